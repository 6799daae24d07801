#include "analysis/StatisticsModel.h"

namespace analysis {

void StatisticsModel::setTable(StatisticsTable table, int32_t unit) {
    beginResetModel();
    m_table = std::move(table);
    m_unit = unit;
    endResetModel();
}

int StatisticsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_table.rowCount();
}

int StatisticsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : StatisticsColumnCount;
}

QVariant StatisticsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_table.rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(m_table, index.row(), index.column(), m_unit);
    case Qt::TextAlignmentRole:
        // Loads keep the grid's left alignment (their texts end in blanks); the count is a number.
        return QVariant::fromValue((index.column() == ColCount ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant StatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return columnTitle(section);
}

} // namespace analysis
