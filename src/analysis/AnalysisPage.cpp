#include "analysis/AnalysisPage.h"

#include "analysis/CertificateCommand.h"
#include "analysis/ChartSize.h"
#include "analysis/LimitsDialog.h"
#include "analysis/ParticularsDialog.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "report/CsvExport.h"
#include "store/FieldTexts.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultDataSet.h"
#include "store/ServerAddress.h"
#include "ui/GeneralErrorHandler.h"
#include "ui/MessageSeam.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

namespace analysis {

void ChartView::setData(ChartData data) {
    m_data = std::move(data);
    update();
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintChart(p, m_data, size(), screenScheme(palette()));
}

namespace {
QTableView* statisticsView(QWidget* parent, QAbstractItemModel* model, const QString& name) {
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    // By pixels in both views: the pinned row follows the rows' scroll bar value for value.
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    return view;
}

// A blank box has no digits to type over, so Qt would take none: the first digit typed starts
// from today's date with its day chosen, and "15.11.2026" can be typed straight in.
class BoundDateEdit : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (date() == minimumDate() && !event->text().isEmpty() &&
            event->text().front().isDigit()) {
            setDate(QDate::currentDate());
            setSelectedSection(QDateTimeEdit::DaySection);
        }
        QDateEdit::keyPressEvent(event);
    }
};

// A blank date box stands for "no bound": its lowest date is shown as nothing.
QDateEdit* boundEdit(QWidget* parent, const QString& name) {
    auto* edit = new BoundDateEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setCalendarPopup(true);
    edit->setMinimumDate(QDate(1899, 12, 30));
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setDate(edit->minimumDate());
    return edit;
}

std::optional<int32_t> boundDay(const QDateEdit* edit) {
    const QDate d = edit->date();
    if (d == edit->minimumDate())
        return std::nullopt;
    return platform::daysFromCivil(d.year(), d.month(), d.day());
}
} // namespace

AnalysisPage::AnalysisPage(QWidget* parent) : QWidget(parent), m_model(this) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* filters = new QHBoxLayout;
    filters->setContentsMargins(4, 4, 4, 2);
    FromDateEdit = boundEdit(this, QStringLiteral("FromDateEdit"));
    ToDateEdit = boundEdit(this, QStringLiteral("ToDateEdit"));
    ChartKindCombo = new QComboBox(this);
    ChartKindCombo->addItems({QStringLiteral("График"), QStringLiteral("Гистограмма"),
                              QStringLiteral("Контрольная карта")});
    ChartKindCombo->setAccessibleName(QStringLiteral("Вид графика"));
    LinesCheckBox = new QCheckBox(QStringLiteral("Соединять линиями"), this);
    auto* fromLabel = new QLabel(QStringLiteral("С"), this);
    auto* toLabel = new QLabel(QStringLiteral("По"), this);
    fromLabel->setBuddy(FromDateEdit);
    toLabel->setBuddy(ToDateEdit);
    for (const auto& [label, edit] : {std::pair{fromLabel, FromDateEdit}, {toLabel, ToDateEdit}}) {
        // A bound is taken away with the button beside it; a blank box's calendar opens at
        // today, not at its stand-in date.
        auto* clear = new QToolButton(this);
        clear->setText(QStringLiteral("×"));
        clear->setAutoRaise(true);
        clear->setToolTip(QStringLiteral("Без ограничения"));
        clear->setAccessibleName(label->text() + QStringLiteral(": без ограничения"));
        connect(clear, &QToolButton::clicked, edit, [edit] { edit->setDate(edit->minimumDate()); });
        edit->calendarWidget()->installEventFilter(this);
        filters->addWidget(label);
        filters->addWidget(edit);
        filters->addWidget(clear);
    }
    filters->addSpacing(16);
    filters->addWidget(ChartKindCombo);
    filters->addWidget(LinesCheckBox);
    filters->addStretch(1);
    layout->addLayout(filters);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    auto* table = new QWidget(splitter);
    auto* tableLayout = new QVBoxLayout(table);
    tableLayout->setContentsMargins(0, 0, 0, 0);
    tableLayout->setSpacing(0);
    m_rows = new StatisticsRows(false, this);
    m_rows->setSourceModel(&m_model);
    m_allRow = new StatisticsRows(true, this);
    m_model.setTable(StatisticsBuilder().take(), 0); // "Все" named before any project
    m_allRow->setSourceModel(&m_model);
    StatisticsGrid = statisticsView(table, m_rows, QStringLiteral("StatisticsGrid"));
    StatisticsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    StatisticsGrid->horizontalHeader()->setStretchLastSection(true);
    StatisticsGrid->setSortingEnabled(true);
    StatisticsGrid->sortByColumn(ColObject, Qt::AscendingOrder);
    AllRowGrid = statisticsView(table, m_allRow, QStringLiteral("AllRowGrid"));
    AllRowGrid->setAccessibleName(QStringLiteral("Итог по всем объектам"));
    AllRowGrid->horizontalHeader()->hide();
    AllRowGrid->horizontalHeader()->setStretchLastSection(true);
    AllRowGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AllRowGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AllRowGrid->setFixedHeight(AllRowGrid->verticalHeader()->defaultSectionSize() +
                               2 * AllRowGrid->frameWidth());
    // The pinned row keeps the columns of the rows above it, also after a recomputation has
    // reset its own.
    connect(StatisticsGrid->horizontalHeader(), &QHeaderView::sectionResized, this,
            &AnalysisPage::alignAllRow);
    connect(m_allRow, &QAbstractItemModel::modelReset, this, &AnalysisPage::alignAllRow,
            Qt::QueuedConnection);
    connect(StatisticsGrid->horizontalScrollBar(), &QScrollBar::valueChanged,
            AllRowGrid->horizontalScrollBar(), &QScrollBar::setValue);
    tableLayout->addWidget(StatisticsGrid, 1);
    tableLayout->addWidget(AllRowGrid);
    for (QTableView* view : {StatisticsGrid, AllRowGrid})
        view->installEventFilter(this);

    LoadChartView = new ChartView(splitter);
    LoadChartView->setObjectName(QStringLiteral("LoadChartView"));
    LoadChartView->setMinimumHeight(160);
    splitter->addWidget(table);
    splitter->addWidget(LoadChartView);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 2, 4, 4);
    ExportTableButton = new QPushButton(QStringLiteral("Экспорт таблицы..."), this);
    LimitsButton = new QPushButton(QStringLiteral("Пределы..."), this);
    LimitsButton->setToolTip(
        QStringLiteral("Нижний и верхний пределы усилия для объектов, выбранных в таблице"));
    LimitsButton->setEnabled(false);
    ChartSizeCombo = new QComboBox(this);
    ChartSizeCombo->setEditable(true);
    ChartSizeCombo->setInsertPolicy(QComboBox::NoInsert);
    ChartSizeCombo->addItems(
        {QStringLiteral("как на экране"), QStringLiteral("A4 альбомный, 300 dpi")});
    ChartSizeCombo->setToolTip(
        QStringLiteral("Размер сохраняемого графика; свой размер вводится как 1600x900"));
    ChartSizeCombo->setMinimumContentsLength(18);
    auto* sizeLabel = new QLabel(QStringLiteral("Размер:"), this);
    sizeLabel->setBuddy(ChartSizeCombo);
    SaveChartButton = new QPushButton(QStringLiteral("Сохранить график..."), this);
    CopyChartButton = new QPushButton(QStringLiteral("Копировать"), this);
    CertificateButton = new QPushButton(QStringLiteral("Протокол..."), this);
    CertificateButton->setToolTip(
        QStringLiteral("Протокол испытаний выбранных объектов, каждому следующий номер"));
    ParticularsButton = new QPushButton(QStringLiteral("Реквизиты протокола..."), this);
    buttons->addWidget(ExportTableButton);
    buttons->addWidget(LimitsButton);
    buttons->addWidget(CertificateButton);
    buttons->addWidget(ParticularsButton);
    buttons->addStretch(1);
    buttons->addWidget(sizeLabel);
    buttons->addWidget(ChartSizeCombo);
    buttons->addWidget(SaveChartButton);
    buttons->addWidget(CopyChartButton);
    layout->addLayout(buttons);
    connect(ExportTableButton, &QPushButton::clicked, this, &AnalysisPage::exportTable);
    connect(LimitsButton, &QPushButton::clicked, this, &AnalysisPage::editLimits);
    connect(SaveChartButton, &QPushButton::clicked, this, &AnalysisPage::saveChart);
    connect(CopyChartButton, &QPushButton::clicked, this, &AnalysisPage::copyChart);
    connect(CertificateButton, &QPushButton::clicked, this, &AnalysisPage::issueCertificates);
    connect(ParticularsButton, &QPushButton::clicked, this, &AnalysisPage::editParticulars);
    for (QTableView* grid : {StatisticsGrid, AllRowGrid})
        connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &AnalysisPage::updateCertificateButtons);
    updateCertificateButtons();
    for (QDateEdit* edit : {FromDateEdit, ToDateEdit})
        connect(edit, &QDateEdit::dateChanged, this, &AnalysisPage::resultsChanged);
    connect(ChartKindCombo, &QComboBox::currentIndexChanged, this, &AnalysisPage::updateChart);
    connect(LinesCheckBox, &QCheckBox::toggled, this, &AnalysisPage::updateChart);

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, &AnalysisPage::refresh);
    // One choice over both views: choosing in one clears the other.
    connect(StatisticsGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& chosen) {
                if (!chosen.isEmpty())
                    AllRowGrid->selectionModel()->clearSelection();
                updateLimitsButton();
                updateChart();
            });
    connect(AllRowGrid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& chosen) {
                if (!chosen.isEmpty())
                    StatisticsGrid->selectionModel()->clearSelection();
                updateChart();
            });
}

void AnalysisPage::alignAllRow() {
    const QHeaderView* header = StatisticsGrid->horizontalHeader();
    for (int c = 0; c < m_model.columnCount() - 1; ++c)
        AllRowGrid->setColumnWidth(c, header->sectionSize(c));
}

void AnalysisPage::setProject(const QString& name, const QString& projectsFolder) {
    m_project = name;
    m_folder = name.isEmpty() || store::isServerName(name) ? projectsFolder
                                                           : QFileInfo(name).absolutePath();
}

Period AnalysisPage::period() const {
    return Period{boundDay(FromDateEdit), boundDay(ToDateEdit)};
}

void AnalysisPage::bind(store::ResultDataSet* results, TMainDataModule* project) {
    if (m_results)
        disconnect(m_results, nullptr, this, nullptr);
    if (m_store) {
        disconnect(m_store, nullptr, this, nullptr);
        disconnect(m_store->dsetZOR(), nullptr, this, nullptr);
    }
    m_results = results;
    m_store = project;
    if (project) {
        connect(project, &TMainDataModule::limitsChanged, this, &AnalysisPage::resultsChanged);
        // Opening or closing a project resets the results; queued, so that the store has
        // finished.
        connect(project->dsetZOR(), &store::CachedDataset::dataReset, this,
                &AnalysisPage::updateCertificateButtons, Qt::QueuedConnection);
    }
    // Every change of the results (reads, deletions, cancel, save, the unit) redraws the
    // dataset's views through dataReset; a burst of them is one recomputation.
    if (results)
        connect(results, &store::CachedDataset::dataReset, this, &AnalysisPage::resultsChanged);
    resultsChanged();
    updateCertificateButtons();
}

void AnalysisPage::updateCertificateButtons() {
    const bool project = m_store && m_store->ProjectActive();
    ParticularsButton->setEnabled(project);
    CertificateButton->setEnabled(project && !selectedObjects().empty());
}

void AnalysisPage::issueCertificates() {
    if (!m_store)
        return;
    std::vector<CertificateObject> objects;
    for (const ObjectStatistics* object : selectedObjects())
        objects.push_back({object->name, object->bytes});
    const CertificateRequest request{m_project, m_folder, period(), m_model.unit()};
    ui::guarded([&] { analysis::issueCertificates(this, *m_store, request, objects); }, this);
}

void AnalysisPage::editParticulars() {
    if (!m_store)
        return;
    ParticularsDialog dialog(*m_store, this);
    dialog.exec();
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
    m_model.setTable(m_results
                         ? computeStatistics(*m_results, true, period(),
                                             m_store ? m_store->allObjectLimits() : LimitsByName())
                         : StatisticsBuilder().take(),
                     unit);
    QItemSelection keep;
    for (int r = 0; r < m_rows->rowCount(); ++r)
        if (selected.contains(
                m_model.table().objects[m_rows->mapToSource(m_rows->index(r, 0)).row()].name))
            keep.select(m_rows->index(r, 0), m_rows->index(r, m_model.columnCount() - 1));
    // The reset cleared the selection: selecting again redraws the chart through the
    // selection's signal, so it is drawn here only when nothing is selected.
    StatisticsGrid->selectionModel()->select(keep, QItemSelectionModel::ClearAndSelect);
    if (keep.isEmpty())
        updateChart();
    updateLimitsButton();
}

QList<int> AnalysisPage::selectedSourceRows() const {
    QList<int> rows;
    // In the order shown, "Все" last.
    for (int r = 0; r < m_rows->rowCount(); ++r)
        if (StatisticsGrid->selectionModel()->isRowSelected(r))
            rows.append(m_rows->mapToSource(m_rows->index(r, 0)).row());
    if (AllRowGrid->selectionModel()->hasSelection())
        rows.append(m_model.rowCount() - 1);
    return rows;
}

std::vector<const ObjectStatistics*> AnalysisPage::selectedObjects() const {
    std::vector<const ObjectStatistics*> objects;
    const int allRow = m_model.rowCount() - 1;
    for (const int row : selectedSourceRows())
        if (row < allRow)
            objects.push_back(&m_model.table().objects[row]);
    return objects;
}

QSet<QString> AnalysisPage::chartedObjects() const {
    QSet<QString> names;
    const int allRow = m_model.rowCount() - 1;
    for (const int row : selectedSourceRows()) {
        if (row >= allRow)
            return {}; // "Все" chosen: every object
        names.insert(m_model.table().objects[row].name);
    }
    return names;
}

ChartData AnalysisPage::chart(bool titled) const {
    static const ChartKind kinds[] = {ChartKind::Load, ChartKind::Histogram, ChartKind::Control};
    const ChartKind kind = kinds[std::clamp(ChartKindCombo->currentIndex(), 0, 2)];
    ChartOptions o;
    o.lines = LinesCheckBox->isChecked();
    // The window shows what the page around it says; a picture that leaves it says it itself.
    if (titled && !m_project.isEmpty()) {
        o.context.project = store::projectFileName(m_project);
        o.context.from = period().fromDateTime();
        o.context.to = period().toDateTime();
        o.context.made = QDateTime::currentDateTime();
    }
    return buildChart(kind, m_model.table(), chartedObjects(), m_model.unit(), o);
}

void AnalysisPage::updateChart() {
    LoadChartView->setData(chart(false));
}

QList<QStringList> AnalysisPage::tableRows() const {
    QList<QStringList> rows;
    QStringList header;
    for (int c = 0; c < m_model.columnCount(); ++c)
        header << headerTitle(c, m_model.unit());
    rows << header;
    QList<int> chosen = selectedSourceRows();
    if (chosen.isEmpty()) {
        for (int r = 0; r < m_rows->rowCount(); ++r)
            chosen.append(m_rows->mapToSource(m_rows->index(r, 0)).row());
        chosen.append(m_model.rowCount() - 1);
    }
    // The grid pads loads with a blank; a spreadsheet takes the bare text as a number.
    for (const int row : chosen) {
        QStringList cells = rowTexts(m_model.table(), row, m_model.unit());
        for (QString& cell : cells)
            cell = cell.trimmed();
        rows << cells;
    }
    return rows;
}

QString AnalysisPage::tableText() const {
    QString text;
    for (const QStringList& row : tableRows())
        text += row.join(QLatin1Char('\t')) + QLatin1Char('\n');
    return text;
}

QByteArray AnalysisPage::tableCsv() const {
    QString text;
    for (const QStringList& row : tableRows()) {
        QStringList cells;
        for (const QString& cell : row)
            cells << report::csvCell(cell);
        text += cells.join(QLatin1Char(';')) + QStringLiteral("\r\n");
    }
    return platform::toCp1251(text);
}

bool AnalysisPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == StatisticsGrid || watched == AllRowGrid) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copyTable();
        return true;
    }
    if (event->type() == QEvent::Show)
        for (QDateEdit* edit : {FromDateEdit, ToDateEdit})
            if (watched == edit->calendarWidget() && !boundDay(edit))
                edit->calendarWidget()->setCurrentPage(QDate::currentDate().year(),
                                                       QDate::currentDate().month());
    return QWidget::eventFilter(watched, event);
}

void AnalysisPage::copyTable() {
    QGuiApplication::clipboard()->setText(tableText());
}

void AnalysisPage::exportTable() {
    ui::FileDialogOptions o;
    o.title = QStringLiteral("Экспорт таблицы");
    o.directory = m_folder;
    o.filter = QStringLiteral("Таблица CSV (*.csv)");
    o.defaultSuffix = QStringLiteral("csv");
    const QString file = ui::messages().saveFileName(this, o);
    if (file.isEmpty())
        return;
    // Written whole or not at all; a failure is shown and the page stays as it was.
    ui::guarded(
        [&] {
            platform::AtomicFile out(file);
            const QByteArray bytes = tableCsv();
            if (!out.open() || out.write(bytes) != bytes.size() || !out.commit())
                throw report::cannotCreateFile(file, out.errorString());
        },
        this);
}

void AnalysisPage::updateLimitsButton() {
    LimitsButton->setEnabled(m_store && m_results && m_results->isActive() &&
                             StatisticsGrid->selectionModel()->hasSelection());
}

void AnalysisPage::editLimits() {
    updateLimitsButton();
    if (!LimitsButton->isEnabled())
        return;
    QStringList names;
    std::vector<QByteArray> keys;
    std::vector<ObjectLimits> current;
    for (const ObjectStatistics* object : selectedObjects()) {
        names << object->name;
        keys.push_back(object->bytes);
        current.push_back(m_store->objectLimits(object->bytes));
    }
    // Limits kept for objects that have no results (their results deleted, or never read) are
    // listed so they can be cleared.
    std::set<QByteArray> withResults;
    const store::ResultReader rows(*m_results);
    for (int row = 0; row < rows.count(); ++row)
        withResults.insert(rows.nameBytes(row));
    std::vector<LimitsDialog::Orphan> orphans;
    std::vector<QByteArray> orphanKeys;
    for (const auto& [name, limits] : m_store->allObjectLimits())
        if (!withResults.count(name)) {
            orphans.emplace_back(store::objectNameText(name), limits);
            orphanKeys.push_back(name);
        }
    LimitsDialog dialog(names, current, m_model.unit(), this, std::move(orphans));
    if (dialog.exec() != QDialog::Accepted || !m_store)
        return;
    // Pending like every other change: the save writes them, "Отменить изменения" drops them.
    ui::guarded(
        [&] {
            for (size_t i = 0; i < keys.size(); ++i)
                m_store->setObjectLimits(keys[i], dialog.limits()[i]);
            for (size_t i : dialog.clearedWithoutResults())
                m_store->setObjectLimits(orphanKeys[i], ObjectLimits());
        },
        this);
}

void AnalysisPage::saveChart() {
    // The size is read first: a mistyped one is said before any dialog.
    QSize size = LoadChartView->size();
    double scale = 1;
    const QString sizeText = ChartSizeCombo->currentText().trimmed();
    if (sizeText == ChartSizeCombo->itemText(1)) {
        size = kA4LandscapeSize;
        scale = kA4LandscapeScale;
    } else if (sizeText != ChartSizeCombo->itemText(0)) {
        const std::optional<QSize> typed = parseChartSize(sizeText);
        if (!typed) {
            ui::showError(this, badChartSizeText(sizeText) + QLatin1Char('.'));
            return;
        }
        size = *typed;
    }
    ui::FileDialogOptions o;
    o.title = QStringLiteral("Сохранить график");
    o.filter = QStringLiteral("Рисунок PNG (*.png);;Рисунок SVG (*.svg)");
    o.defaultSuffix = QStringLiteral("png");
    o.directory = m_folder;
    const QString file = ui::messages().saveFileName(this, o);
    if (file.isEmpty())
        return;
    // A file that cannot be written is shown, and the page stays as it was.
    ui::guarded([&] { analysis::saveChart(chart(true), size, file, scale); }, this);
}

void AnalysisPage::copyChart() {
    QGuiApplication::clipboard()->setImage(chartImage(chart(true), LoadChartView->size()));
}

} // namespace analysis
