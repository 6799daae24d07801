#pragma once
#include "store/CachedDataset.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

// The grid's view of a dataset: one column per visible field in field order, the texts every
// view shows, read-only. Resets whenever the dataset redraws; the vertical header marks the
// current row as the row indicator does.
namespace ui {

// A column the window adds after a field's column, worked out per row by its owner (the grid
// knows nothing of what it means).
struct ExtraColumn {
    QString title;
    int displayWidth = 0; // in characters, as FieldDef's
    int afterField = 0;
    std::function<QString(int row)> text;
    std::function<QColor(int row)> foreground; // an invalid colour: the grid's own
    std::function<QString(int row)> toolTip;   // none or empty: no tip
};

class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultTableModel(store::CachedDataset* dataset, QObject* parent = nullptr);

    store::CachedDataset* dataset() const { return m_dataset; }
    // Field index of a column; -1 for the extra column.
    int fieldOf(int column) const { return m_columns.at(column); }
    QString columnTitle(int column) const;
    int columnDisplayWidth(int column) const;

    // Shows the column, or (none) takes it away. The same column set again keeps the grid's
    // rows and redraws its cells only.
    void setExtraColumn(std::optional<ExtraColumn> column);
    bool hasExtraColumn() const { return m_extra.has_value(); }
    // Rows for which `dimmed` answers true are drawn in the disabled text colour and struck
    // through (a mark besides the colour), with `note` as their tooltip and the description a
    // screen reader says; their texts stay as they are.
    void setRowDimmed(std::function<bool(int row)> dimmed, const QString& note = {});

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void resetFromDataset();
    void stateMoved();
    void currentMoved(int row);
    void placeColumns();
    QVariant foreground(int row, int field) const;

    QPointer<store::CachedDataset> m_dataset;
    std::vector<int> m_columns; // field of each column, -1 for the extra one
    std::optional<ExtraColumn> m_extra;
    std::function<bool(int)> m_dimmed;
    QString m_dimmedNote;
    int m_rows = 0;
    int m_current = -1;
};

} // namespace ui
