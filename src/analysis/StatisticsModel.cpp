#include "analysis/StatisticsModel.h"

#include "analysis/Capability.h"
#include "analysis/LoadChart.h"
#include "record/LoadUnit.h"

#include <QGuiApplication>
#include <QPalette>

namespace analysis {

namespace {
bool isLoadColumn(int column) {
    return column == ColMin || column == ColMax || column == ColMean || column == ColStdDev ||
           column == ColLower || column == ColUpper;
}
// A limit sorts by its value in newtons: limits of one column may be entered in either unit.
QVariant limitKey(const std::optional<LimitValue>& limit) {
    return limit ? QVariant(limitInNewtons(*limit)) : QVariant();
}
} // namespace

QString headerTitle(int column, int32_t unit) {
    return isLoadColumn(column)
               ? columnTitle(column) + QStringLiteral(", ") + record::loadUnitText(unit)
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
    return parent.isValid() ? 0 : m_table.columnCount();
}

QVariant StatisticsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_table.rowCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return cellText(m_table, index.row(), index.column(), m_unit);
    case Qt::TextAlignmentRole:
        // Numbers right-aligned, the name and the dates as the results' grid has them.
        return QVariant::fromValue(
            (index.column() == ColObject || index.column() == ColFirst || index.column() == ColLast
                 ? Qt::AlignLeft
                 : Qt::AlignRight) |
            Qt::AlignVCenter);
    // Indices from too few results are shown, but greyed, and the tooltip says why.
    case Qt::ForegroundRole:
    case Qt::ToolTipRole: {
        const CapabilityIndices& c = m_table.row(index.row()).capability;
        if (!capabilityIndex(c, index.column()) || c.count >= kCapabilitySureCount)
            return {};
        return role == Qt::ToolTipRole
                   ? QVariant(capabilityCaution(c.count))
                   : QVariant(QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text));
    }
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
        case ColLower:
            return limitKey(s.limits.lower);
        case ColUpper:
            return limitKey(s.limits.upper);
        case ColPassed:
        case ColFailed:
            return s.limits.any()
                       ? QVariant::fromValue<qlonglong>(
                             index.column() == ColPassed ? s.verdicts.passed : s.verdicts.failed)
                       : QVariant();
        case ColPp:
        case ColPpk:
        case ColCp:
        case ColCpk:
            return value(capabilityIndex(s.capability, index.column()));
        default:
            return {};
        }
    }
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
    if (role == Qt::DisplayRole && (section == ColLower || section == ColUpper))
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
    const bool allRow = sourceRow == sourceModel()->rowCount() - 1;
    return allRow == m_allRowOnly;
}

} // namespace analysis
