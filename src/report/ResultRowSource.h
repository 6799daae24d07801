#pragma once
#include "RowSource.h"

namespace store {
class ResultDataSet;
class ResultCursor;
} // namespace store

// The project's results as the report's rows: every field gives the text the grid shows.
namespace report {

class ResultRowSource final : public RowSource {
public:
    explicit ResultRowSource(store::ResultDataSet& results) : m_results(results) {}
    int rowCount() const override;
    int fieldIndex(const QString& name) const override;
    QString text(int row, int field) const override;
    // The engine leaves the dataset on its last row, as the grid then shows.
    void walkEnded(int lastRow) override;

private:
    store::ResultDataSet& m_results;
};

// The results read forward from the file, one row held at a time (zor-tool's exports): the same
// texts as ResultRowSource for the same rows, walked once.
class ResultCursorRowSource final : public RowSource {
public:
    explicit ResultCursorRowSource(store::ResultCursor& results) : m_results(results) {}
    int rowCount() const override { return m_rowsRead; } // known only once walked
    bool hasRow(int row) override;
    int fieldIndex(const QString& name) const override;
    QString text(int row, int field) const override;

private:
    store::ResultCursor& m_results;
    int m_rowsRead = 0;
    bool m_ended = false;
};

} // namespace report
