#pragma once
#include "analysis/Statistics.h"

#include <QAbstractTableModel>

// The statistics table as a read-only model: one row per object, "Все" last.
namespace analysis {

class StatisticsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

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

} // namespace analysis
