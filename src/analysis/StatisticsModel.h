#pragma once
#include "analysis/Statistics.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

// The statistics table as a read-only model: one row per object, "Все" last.
namespace analysis {

class StatisticsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    // The value a column sorts by: numbers and dates as numbers, the object by its name bytes.
    static constexpr int SortRole = Qt::UserRole;

    void setTable(StatisticsTable table, int32_t unit);
    const StatisticsTable& table() const { return m_table; }
    int32_t unit() const { return m_unit; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    StatisticsTable m_table;
    int32_t m_unit = 0;
};

// The objects' rows, sorted as the header is clicked; or the row "Все" alone, which the page
// shows pinned below them so that it stays last and in view.
class StatisticsRows : public QSortFilterProxyModel {
    Q_OBJECT
public:
    StatisticsRows(bool allRowOnly, QObject* parent);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool m_allRowOnly;
};

} // namespace analysis
