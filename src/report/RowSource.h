#pragma once
#include <QString>

// The rows a data band walks, first to last: the display text of a named field of a row.
namespace report {

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual int rowCount() const = 0;
    // Whether there is a row `row`; asked for 0, 1, 2, ... in turn before the row's texts. A
    // source read from a forward cursor moves to that row here, and answers text() for it only.
    virtual bool hasRow(int row) { return row < rowCount(); }
    // Index of a field by name, -1 when the source has no such field.
    virtual int fieldIndex(const QString& name) const = 0;
    virtual QString text(int row, int field) const = 0;
    // Called once the walk is over with the last row visited (-1 when there was none).
    virtual void walkEnded(int /*lastRow*/) {}
};

} // namespace report
