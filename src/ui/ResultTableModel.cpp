/*
 * Presents a CachedDataset as a read-only Qt table. m_columns maps each view column to a field
 * index, or to -1 for the optional extra column, and placeColumns rebuilds it. The row count and
 * current row are cached in m_rows and m_current and change only when the dataset emits dataReset,
 * stateChanged or currentRowChanged, so the view is never told a count the model later
 * contradicts. data() takes texts from the dataset or the extra column's callbacks and adds
 * dimming from a predicate the caller supplies. The vertical header marks the current row.
 */
#include "ui/ResultTableModel.h"

#include "store/CachedDataset.h"

#include <QFont>
#include <QPalette>
#include <algorithm>

namespace ui {

ResultTableModel::ResultTableModel(store::CachedDataset* dataset, QObject* parent)
    : QAbstractTableModel(parent), m_dataset(dataset) {
    // Columns are placed before the first reset, so that reset already reports the right column
    // count.
    placeColumns();
    connect(dataset, &store::CachedDataset::dataReset, this, &ResultTableModel::resetFromDataset);
    connect(dataset, &store::CachedDataset::stateChanged, this, &ResultTableModel::stateMoved);
    connect(dataset, &store::CachedDataset::currentRowChanged, this,
            &ResultTableModel::currentMoved);
    // Initial sync; without it m_rows stays 0 until the dataset first emits a signal.
    resetFromDataset();
}

void ResultTableModel::placeColumns() {
    m_columns.clear();
    // The extra column takes the slot after field f even when f itself is hidden. Example: three
    // fields with field 1 hidden and afterField 1 give columns {0, -1, 2}. An afterField outside
    // the field range never matches, so no extra column is placed.
    for (int f = 0; f < m_dataset->fieldCount(); ++f) {
        if (m_dataset->fieldDef(f).visible)
            m_columns.push_back(f);
        if (m_extra && m_extra->afterField == f)
            m_columns.push_back(-1);
    }
}

void ResultTableModel::setExtraColumn(std::optional<ExtraColumn> column) {
    // Only title, position and width are compared, not the callbacks. When these three match, no
    // column moves.
    const bool sameShape =
        column.has_value() == m_extra.has_value() &&
        (!column || (column->title == m_extra->title && column->afterField == m_extra->afterField &&
                     column->displayWidth == m_extra->displayWidth));
    if (sameShape) {
        m_extra = std::move(column);
        // If the extra column was never placed, nothing is redrawn.
        const auto at = std::find(m_columns.begin(), m_columns.end(), -1);
        if (at != m_columns.end() && m_rows > 0) {
            const int c = static_cast<int>(at - m_columns.begin());
            emit dataChanged(index(0, c), index(m_rows - 1, c));
        }
        return;
    }
    // A changed shape may add, remove or move a column, so the view is reset instead of just
    // repainted.
    beginResetModel();
    m_extra = std::move(column);
    placeColumns();
    endResetModel();
}

void ResultTableModel::setRowDimmed(std::function<bool(int row)> dimmed, const QString& note) {
    m_dimmed = std::move(dimmed);
    m_dimmedNote = note;
    // The predicate may change any row, so every cell is redrawn.
    if (m_rows > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
}

QString ResultTableModel::columnTitle(int column) const {
    const int field = m_columns.at(column);
    // A -1 entry exists only while m_extra is set, so dereferencing m_extra here is sound. at()
    // throws for a column out of range.
    return field < 0 ? m_extra->title : m_dataset->fieldDef(field).title;
}

int ResultTableModel::columnDisplayWidth(int column) const {
    const int field = m_columns.at(column);
    return field < 0 ? m_extra->displayWidth : m_dataset->fieldDef(field).displayWidth;
}

// The row count is cached so that the model never answers differently from what the view
// was last told; the dataset may change underneath only through its own signals.
void ResultTableModel::resetFromDataset() {
    beginResetModel();
    const bool active = m_dataset && m_dataset->isActive();
    m_rows = active ? m_dataset->recordCount() : 0;
    m_current = active ? m_dataset->currentRow() : -1;
    endResetModel();
}

// Opening or closing redraws everything; an edit starting or ending redraws the current row.
void ResultTableModel::stateMoved() {
    const bool active = m_dataset && m_dataset->isActive();
    // Resets when the dataset is closed, when its row count changed, or when rows exist without a
    // current row (or the reverse). Example: m_rows 5 and m_current -1 force a reset.
    if (!active || m_dataset->recordCount() != m_rows || (m_rows > 0) != (m_current >= 0)) {
        resetFromDataset();
        return;
    }
    if (m_current >= 0 && m_current < m_rows)
        emit dataChanged(index(m_current, 0), index(m_current, columnCount() - 1));
}

void ResultTableModel::currentMoved(int row) {
    const int old = m_current;
    m_current = row;
    // Both the old and the new header sections are refreshed so the marker moves. Rows the view
    // does not have are skipped.
    if (old >= 0 && old < m_rows)
        emit headerDataChanged(Qt::Vertical, old, old);
    if (row >= 0 && row < m_rows)
        emit headerDataChanged(Qt::Vertical, row, row);
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    // Rows at or past the cached count get no data, which keeps answers in line with what the view
    // was told.
    if (!index.isValid() || !m_dataset || index.row() >= m_rows)
        return {};
    const int field = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return field < 0 ? m_extra->text(index.row()) : m_dataset->text(index.row(), field);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            (field < 0 ? Qt::AlignLeft : m_dataset->fieldDef(field).alignment) | Qt::AlignVCenter);
    case Qt::ForegroundRole:
        return foreground(index.row(), field);
    // Grey alone is hard to tell and says nothing to a screen reader.
    case Qt::FontRole:
        if (m_dimmed && m_dimmed(index.row())) {
            QFont font;
            font.setStrikeOut(true);
            return font;
        }
        return {};
    case Qt::ToolTipRole:
        // A non-empty tooltip from the extra column wins. Otherwise the dimmed note, if any, is
        // shown.
        if (field < 0 && m_extra->toolTip)
            if (const QString tip = m_extra->toolTip(index.row()); !tip.isEmpty())
                return tip;
        return m_dimmed && m_dimmed(index.row()) ? QVariant(m_dimmedNote) : QVariant();
    case Qt::AccessibleDescriptionRole:
        return m_dimmed && m_dimmed(index.row()) ? QVariant(m_dimmedNote) : QVariant();
    default:
        return {};
    }
}

QVariant ResultTableModel::foreground(int row, int field) const {
    // Dimming overrides the extra column's colour. An invalid colour from the callback falls back
    // to the default.
    if (m_dimmed && m_dimmed(row))
        return QPalette().color(QPalette::Disabled, QPalette::Text);
    if (field < 0 && m_extra->foreground)
        if (const QColor c = m_extra->foreground(row); c.isValid())
            return c;
    return {};
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return m_dataset ? columnTitle(section) : QString();
    // Sections other than the current row show no text, so rows carry no numbers.
    return section == m_current ? QStringLiteral("▶") : QString();
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const {
    // Every valid cell is enabled and selectable, and none is editable.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

} // namespace ui
