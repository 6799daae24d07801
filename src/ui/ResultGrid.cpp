/*
 * A read-only table view over a ResultTableModel made for each dataset. The selection and the
 * dataset's current row follow each other both ways, and m_syncing stops the echo of one move from
 * starting another. Column widths come from each field's display width in digits, but are never
 * narrower than the heading.
 */
#include "ui/ResultGrid.h"

#include "store/CachedDataset.h"
#include "ui/ResultTableModel.h"

#include <QHeaderView>

#include <QKeyEvent>

namespace ui {

ResultGrid::ResultGrid(QWidget* parent) : QTableView(parent) {
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setShowGrid(true);
    setTabKeyNavigation(true);
    setWordWrap(false);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setHighlightSections(false);
}

void ResultGrid::setDataset(store::CachedDataset* dataset) {
    auto* old = m_model;
    // The new model is set on the view before the old one is deleted, so the view never refers to
    // a freed model.
    m_model = new ResultTableModel(dataset, this);
    setModel(m_model);
    delete old;
    // A reset can change columns and rows, so widths are reapplied and the dataset's row is
    // selected again.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyLayout();
        followDataset(m_model->dataset()->currentRow());
    });
    connect(dataset, &store::CachedDataset::currentRowChanged, this, &ResultGrid::followDataset);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { selectionMoved(current); });
    applyLayout();
    followDataset(dataset->currentRow());
}

int ResultGrid::columnWidthFor(int displayWidth, const QString& title) const {
    // For example, with a digit 7 px wide, display width 10 and a 50 px title, cells is 74,
    // heading is 54, and the column is 74 px.
    const int cells = fontMetrics().horizontalAdvance(QLatin1Char('0')) * displayWidth + 4;
    const int heading = horizontalHeader()->fontMetrics().horizontalAdvance(title) + 4;
    return std::max(cells, heading);
}

void ResultGrid::applyLayout() {
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(fontMetrics().height() + 2);
    for (int c = 0; c < m_model->columnCount(); ++c)
        setColumnWidth(c, columnWidthFor(m_model->columnDisplayWidth(c), m_model->columnTitle(c)));
}

void ResultGrid::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int key = event->key();
    if (ctrl && (key == Qt::Key_Tab || key == Qt::Key_Backtab)) {
        const bool back = key == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        // Tab key navigation is on, so QTableView's override would move between cells. Calling
        // QWidget's version moves the focus out of the grid instead.
        QWidget::focusNextPrevChild(!back); // the view's own would move between cells
        return;
    }
    // Only a bare Delete key is taken here; with modifiers, the key goes to the view.
    if (key == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        emit deleteRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

// Dataset -> grid: select the dataset's current row.
void ResultGrid::followDataset(int row) {
    if (m_syncing)
        return;
    // setCurrentIndex emits the selection model's currentRowChanged, and selectionMoved returns
    // while the flag is set, so the grid does not write the row back to the dataset.
    m_syncing = true;
    if (row >= 0 && row < m_model->rowCount()) {
        const QModelIndex current = currentIndex();
        const int column = current.isValid() ? current.column() : 0;
        setCurrentIndex(m_model->index(row, column));
        scrollTo(m_model->index(row, column));
    } else {
        // A row outside the model, such as -1 for an empty dataset, leaves nothing selected.
        selectionModel()->clear();
    }
    m_syncing = false;
}

// Grid -> dataset: the operator picked a row.
void ResultGrid::selectionMoved(const QModelIndex& current) {
    if (m_syncing || !current.isValid())
        return;
    auto* ds = m_model->dataset();
    if (ds->isActive() && ds->currentRow() != current.row()) {
        // The flag stops the currentRowChanged signal that moveTo triggers from reselecting
        // mid-move. The grid then follows the row the dataset actually holds.
        m_syncing = true;
        ds->moveTo(current.row());
        m_syncing = false;
        followDataset(ds->currentRow()); // the move may have been refused
    }
}

} // namespace ui
