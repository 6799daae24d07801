#include "analysis/StatisticsModel.h"

#include "analysis/LoadChart.h"

namespace analysis {

namespace {
bool isLoadColumn(int column) {
    return column == ColMin || column == ColMax || column == ColMean || column == ColStdDev;
}
} // namespace

QString headerTitle(int column, int32_t unit) {
    return isLoadColumn(column) ? columnTitle(column) + QStringLiteral(", ") + unitName(unit)
                                : columnTitle(column);
}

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
        // Numbers right-aligned, the name and the dates as the results' grid has them.
        return QVariant::fromValue((index.column() == ColCount || isLoadColumn(index.column())
                                        ? Qt::AlignRight
                                        : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    case SortRole: {
        const ObjectStatistics& s = m_table.row(index.row());
        const auto value = [](std::optional<double> v) { return v ? QVariant(*v) : QVariant(); };
        const bool loads = s.load.count() > 0;
        switch (index.column()) {
        case ColObject:
            return s.bytes;
        case ColCount:
            return QVariant::fromValue<qlonglong>(s.rows);
        case ColMin:
            return loads ? QVariant(s.load.min()) : QVariant();
        case ColMax:
            return loads ? QVariant(s.load.max()) : QVariant();
        case ColMean:
            return loads ? QVariant(s.load.mean()) : QVariant();
        case ColStdDev:
            return value(s.load.standardDeviation());
        case ColFirst:
            return value(s.first);
        case ColLast:
            return value(s.last);
        default:
            return {};
        }
    }
    default:
        return {};
    }
}

QVariant StatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    return headerTitle(section, m_unit);
}

StatisticsRows::StatisticsRows(bool allRowOnly, QObject* parent)
    : QSortFilterProxyModel(parent), m_allRowOnly(allRowOnly) {
    setSortRole(StatisticsModel::SortRole);
}

bool StatisticsRows::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    const bool allRow = sourceRow == sourceModel()->rowCount() - 1;
    return allRow == m_allRowOnly;
}

} // namespace analysis
