#include "analysis/AnalysisPage.h"

#include "store/ResultDataSet.h"
#include "ui/GeneralErrorHandler.h"
#include "ui/MessageSeam.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace analysis {

void ChartView::setData(ChartData data) {
    m_data = std::move(data);
    update();
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintChart(p, m_data, size(), screenScheme(palette()));
}

AnalysisPage::AnalysisPage(QWidget* parent) : QWidget(parent), m_model(this) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(Qt::Vertical, this);
    StatisticsGrid = new QTableView(splitter);
    StatisticsGrid->setObjectName(QStringLiteral("StatisticsGrid"));
    StatisticsGrid->setModel(&m_model);
    StatisticsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    StatisticsGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    StatisticsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StatisticsGrid->verticalHeader()->hide();
    StatisticsGrid->verticalHeader()->setDefaultSectionSize(StatisticsGrid->fontMetrics().height() +
                                                            6);
    StatisticsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    StatisticsGrid->horizontalHeader()->setStretchLastSection(true);
    LoadChartView = new ChartView(splitter);
    LoadChartView->setObjectName(QStringLiteral("LoadChartView"));
    LoadChartView->setMinimumHeight(160);
    splitter->addWidget(StatisticsGrid);
    splitter->addWidget(LoadChartView);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 2, 4, 4);
    SaveChartButton = new QPushButton(QStringLiteral("Сохранить график..."), this);
    CopyChartButton = new QPushButton(QStringLiteral("Копировать"), this);
    buttons->addStretch(1);
    buttons->addWidget(SaveChartButton);
    buttons->addWidget(CopyChartButton);
    layout->addLayout(buttons);
    connect(SaveChartButton, &QPushButton::clicked, this, &AnalysisPage::saveChart);
    connect(CopyChartButton, &QPushButton::clicked, this, &AnalysisPage::copyChart);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &AnalysisPage::refresh);
    connect(StatisticsGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AnalysisPage::updateChart);
}

void AnalysisPage::bind(store::ResultDataSet* results) {
    if (m_results)
        disconnect(m_results, nullptr, this, nullptr);
    m_results = results;
    // Every change of the results (reads, deletions, cancel, save, the unit) redraws the
    // dataset's views through dataReset; a burst of them is one recomputation.
    if (results)
        connect(results, &store::CachedDataset::dataReset, this, &AnalysisPage::resultsChanged);
    resultsChanged();
}

void AnalysisPage::resultsChanged() {
    m_stale = true;
    if (isVisible())
        m_timer->start();
}

bool AnalysisPage::refreshPending() const {
    return m_stale;
}

void AnalysisPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_stale)
        m_timer->start();
}

void AnalysisPage::refresh() {
    m_timer->stop();
    m_stale = false;
    // The selection is kept by object name across the recomputation.
    const QSet<QString> selected = chartedObjects();
    const int32_t unit = m_results ? m_results->loadUnit() : 0;
    m_model.setTable(m_results ? computeStatistics(*m_results, true) : StatisticsTable{}, unit);
    QItemSelection keep;
    for (int r = 0; r < m_model.rowCount() - 1; ++r)
        if (selected.contains(m_model.table().objects[r].name))
            keep.select(m_model.index(r, 0), m_model.index(r, StatisticsColumnCount - 1));
    // The reset cleared the selection: selecting again redraws the chart through the
    // selection's signal, so it is drawn here only when nothing is selected.
    StatisticsGrid->selectionModel()->select(keep, QItemSelectionModel::ClearAndSelect);
    if (keep.isEmpty())
        updateChart();
}

QSet<QString> AnalysisPage::chartedObjects() const {
    QSet<QString> names;
    const int allRow = m_model.rowCount() - 1;
    for (const QModelIndex& i : StatisticsGrid->selectionModel()->selectedRows()) {
        if (i.row() >= allRow)
            return {}; // "Все" chosen: every object
        names.insert(m_model.table().objects[i.row()].name);
    }
    return names;
}

void AnalysisPage::updateChart() {
    LoadChartView->setData(buildChartData(m_model.table(), chartedObjects(), m_model.unit()));
}

void AnalysisPage::saveChart() {
    ui::FileDialogOptions o;
    o.title = QStringLiteral("Сохранить график");
    o.filter = QStringLiteral("Рисунок PNG (*.png);;Рисунок SVG (*.svg)");
    o.defaultSuffix = QStringLiteral("png");
    const QString file = ui::messages().saveFileName(this, o);
    if (file.isEmpty())
        return;
    // A file that cannot be written is shown, and the page stays as it was.
    ui::guarded([&] { analysis::saveChart(LoadChartView->data(), LoadChartView->size(), file); },
                this);
}

void AnalysisPage::copyChart() {
    QGuiApplication::clipboard()->setImage(
        chartImage(LoadChartView->data(), LoadChartView->size()));
}

} // namespace analysis
