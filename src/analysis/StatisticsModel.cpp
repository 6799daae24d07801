/*
 * Wraps a StatisticsTable and a load unit in a read-only table model; the cells, alignment, sort
 * keys and headers all come from the column functions. A proxy splits the "Все" row from the
 * object rows. setTable swaps the table and the unit inside a model reset, so attached views and
 * proxies re-read everything. The proxy sorts by SortRole, so it gets numeric and byte keys rather
 * than display text.
 */
#include "analysis/StatisticsModel.h"

#include "analysis/Capability.h"

#include <QGuiApplication>
#include <QPalette>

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
    return parent.isValid() ? 0 : m_table.columnCount();
}

QVariant StatisticsModel::data(const QModelIndex& index, int role) const {
    // Rows at or past the table's end are refused here; out-of-range columns are left to the
    // column functions, which give empty values.
    if (!index.isValid() || index.row() >= m_table.rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(m_table, index.row(), index.column(), m_unit);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(columnAlignment(index.column()));
    // Indices from too few results are shown, but greyed, and the tooltip says why.
    case Qt::ForegroundRole:
    case Qt::ToolTipRole: {
        // Both roles share one test. Only a filled index cell whose capability count is below
        // kCapabilitySureCount gets grey text and the caution tooltip; anything else returns null,
        // and the view keeps its defaults.
        const StatisticsColumnInfo& column = statisticsColumn(index.column());
        const CapabilityIndices& c = m_table.row(index.row()).capability;
        if (column.kind != ColumnKind::Index || !column.number(m_table, index.row()) ||
            c.count >= kCapabilitySureCount)
            return {};
        return role == Qt::ToolTipRole
                   ? QVariant(capabilityCaution(c.count))
                   : QVariant(QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
    }
    case SortRole:
        return sortKey(m_table, index.row(), index.column());
    default:
        return {};
    }
}

QVariant StatisticsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    const QString title = headerTitle(section, m_unit);
    // The limits' long titles take two lines on screen, so the indices after them fit beside
    // the rest; the copy, the export and the tooltip keep the title on one line.
    if (role == Qt::DisplayRole && section >= 0 && section < WithLimitsColumnCount &&
        statisticsColumn(section).kind == ColumnKind::Limit)
        return QString(title).replace(title.indexOf(QLatin1Char(' ')), 1, QLatin1Char('\n'));
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return title;
    return {};
}

StatisticsRows::StatisticsRows(bool allRowOnly, QObject* parent)
    : QSortFilterProxyModel(parent), m_allRowOnly(allRowOnly) {
    setSortRole(StatisticsModel::SortRole);
}

bool StatisticsRows::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    // The source's last row is "Все"; each proxy accepts either only that row or only the others,
    // depending on m_allRowOnly.
    const bool allRow = sourceRow == sourceModel()->rowCount() - 1;
    return allRow == m_allRowOnly;
}

} // namespace analysis
