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
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <set>

namespace analysis {

void ChartView::setData(ChartData data) {
    m_data = std::move(data);
    update();
}

void ChartView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintChart(p, m_data, size(), screenScheme(palette()));
    if (hasFocus()) { // reached by Tab: it shows where the keyboard is
        QStyleOptionFocusRect o;
        o.initFrom(this);
        o.rect = rect().adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &o, &p, this);
    }
}

void ChartView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void ChartView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

namespace {
QTableView* statisticsView(QWidget* parent, QAbstractItemModel* model, const QString& name) {
    auto* view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTabKeyNavigation(false); // Tab goes on to the next control; the arrows move within
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
    // By pixels in both views: the pinned row follows the rows' scroll bar value for value.
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    return view;
}

// A blank box has no digits to type over, so Qt would take none: the first digit typed starts
// from today's date with its day chosen, and "15.11.2026" can be typed straight in, with the
// dots or without them.
class BoundDateEdit : public QDateEdit {
public:
    explicit BoundDateEdit(QWidget* parent) : QDateEdit(parent) {
        // A date given otherwise (the calendar, the clear button) is no typed day.
        connect(this, &QDateEdit::dateChanged, this, [this] {
            if (!m_inKey)
                forgetTypedDay();
        });
    }
    // The day typed that its month lacks ("31.02.2026"), which Qt would silently make the
    // month's last; empty when the box holds the day typed.
    QString refusedDate() const { return m_refused; }
    std::function<void()> refusalChanged;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const QString text = event->text();
        const bool digit = !text.isEmpty() && text.front().isDigit();
        const bool separator = text.size() == 1 && QStringLiteral("./,- ").contains(text.front());
        if (date() == minimumDate() && digit) {
            setDate(QDate::currentDate());
            setSelectedSection(QDateTimeEdit::DaySection);
        }
        // Qt moves on by itself once a part is full and takes a dot as one more move, so
        // "15.11.2026" would skip the month: the dot after a full part is typed over.
        if (separator && m_movedOn) {
            m_movedOn = false;
            event->accept();
            return;
        }
        const Section before = currentSection();
        const bool newDay =
            before != DaySection || !m_dayDigitLast || lineEdit()->hasSelectedText();
        m_inKey = true;
        QDateEdit::keyPressEvent(event);
        if (separator) // the next part chosen whole, so that what follows replaces it
            setSelectedSection(currentSection());
        m_movedOn = digit && currentSection() != before;
        m_dayDigitLast = digit && before == DaySection;
        if (m_dayDigitLast)
            m_dayDigits = newDay ? text : m_dayDigits + text;
        checkTypedDay();
        m_inKey = false;
    }

private:
    // Qt makes a day its month lacks the month's last, as soon as the month is typed: the day
    // typed comes back once the year has it (29.02 typed before 2024), else it is refused.
    void checkTypedDay() {
        const int typed = m_dayDigits.toInt();
        QString refused;
        if (typed > 0 && hasAcceptableInput() && date().day() != typed) {
            const QDate meant(date().year(), date().month(), typed);
            if (meant.isValid()) {
                const Section at = currentSection();
                setDate(meant);
                setSelectedSection(at);
            } else {
                refused = QStringLiteral("%1.%2.%3")
                              .arg(typed, 2, 10, QLatin1Char('0'))
                              .arg(date().month(), 2, 10, QLatin1Char('0'))
                              .arg(date().year(), 4, 10, QLatin1Char('0'));
            }
        }
        if (hasAcceptableInput()) // a part half typed says nothing yet
            setRefused(refused);
    }
    void forgetTypedDay() {
        m_dayDigits.clear();
        m_dayDigitLast = m_movedOn = false;
        setRefused(QString());
    }
    void setRefused(const QString& refused) {
        if (refused == m_refused)
            return;
        m_refused = refused;
        if (refusalChanged)
            refusalChanged();
    }

    QString m_dayDigits, m_refused;
    bool m_dayDigitLast = false, m_movedOn = false, m_inKey = false;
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

QString refusedDate(const QDateEdit* edit) {
    return static_cast<const BoundDateEdit*>(edit)->refusedDate();
}
} // namespace

AnalysisPage::AnalysisPage(QWidget* parent) : QWidget(parent), m_model(this) {
    // On a small screen or with large fonts the page scrolls rather than cut a caption off or
    // push the window past the screen's edge.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(scroll);
    auto* content = new QWidget(scroll);
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);

    // The page reads top to bottom: the period, the table with its buttons, the chart's options
    // and the chart; Tab walks it in the same order.
    auto* filters = new QHBoxLayout;
    filters->setContentsMargins(4, 4, 4, 2);
    FromDateEdit = boundEdit(content, QStringLiteral("FromDateEdit"));
    ToDateEdit = boundEdit(content, QStringLiteral("ToDateEdit"));
    auto* fromLabel = new QLabel(QStringLiteral("С"), content);
    auto* toLabel = new QLabel(QStringLiteral("По"), content);
    fromLabel->setBuddy(FromDateEdit);
    toLabel->setBuddy(ToDateEdit);
    QList<QWidget*> tabOrder;
    for (const auto& [label, edit] : {std::pair{fromLabel, FromDateEdit}, {toLabel, ToDateEdit}}) {
        // A bound is taken away with the button beside it; a blank box's calendar opens at
        // today, not at its stand-in date.
        auto* clear = new QToolButton(content);
        clear->setText(QStringLiteral("×"));
        clear->setAutoRaise(true);
        clear->setToolTip(QStringLiteral("Без ограничения"));
        clear->setAccessibleName(label->text() + QStringLiteral(": без ограничения"));
        connect(clear, &QToolButton::clicked, edit, [edit] { edit->setDate(edit->minimumDate()); });
        edit->calendarWidget()->installEventFilter(this);
        edit->installEventFilter(this); // a blank box lets Tab go on
        filters->addWidget(label);
        filters->addWidget(edit);
        filters->addWidget(clear);
        tabOrder << edit << clear;
    }
    PeriodProblemLabel = new QLabel(this);
    PeriodProblemLabel->setObjectName(QStringLiteral("PeriodProblemLabel"));
    PeriodProblemLabel->setStyleSheet(QStringLiteral("color: #c00000"));
    PeriodProblemLabel->hide();
    filters->addWidget(PeriodProblemLabel);
    filters->addStretch(1);
    layout->addLayout(filters);

    auto* splitter = new QSplitter(Qt::Vertical, content);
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
    tabOrder << StatisticsGrid << AllRowGrid;

    // The table's buttons and the saved chart's, in two rows so that a narrow window (twice
    // the scale on a small screen) still shows every caption whole.
    ExportTableButton = new QPushButton(QStringLiteral("Экспорт таблицы..."), table);
    LimitsButton = new QPushButton(QStringLiteral("Пределы..."), table);
    LimitsButton->setToolTip(
        QStringLiteral("Нижний и верхний пределы усилия для объектов, выбранных в таблице"));
    LimitsButton->setEnabled(false);
    CertificateButton = new QPushButton(QStringLiteral("Протокол..."), table);
    CertificateButton->setToolTip(
        QStringLiteral("Протокол испытаний выбранных объектов, каждому следующий номер"));
    ParticularsButton = new QPushButton(QStringLiteral("Реквизиты протокола..."), table);
    auto* sizeLabel = new QLabel(QStringLiteral("Размер:"), table);
    ChartSizeCombo = new QComboBox(table);
    ChartSizeCombo->setEditable(true);
    ChartSizeCombo->setInsertPolicy(QComboBox::NoInsert);
    ChartSizeCombo->addItems(
        {QStringLiteral("как на экране"), QStringLiteral("A4 альбомный, 300 dpi")});
    ChartSizeCombo->setToolTip(
        QStringLiteral("Размер сохраняемого графика; свой размер вводится как 1600x900"));
    ChartSizeCombo->setMinimumContentsLength(18);
    sizeLabel->setBuddy(ChartSizeCombo);
    SaveChartButton = new QPushButton(QStringLiteral("Сохранить график..."), table);
    CopyChartButton = new QPushButton(QStringLiteral("Копировать"), table);
    for (const QList<QWidget*>& row :
         {QList<QWidget*>{ExportTableButton, LimitsButton, CertificateButton, ParticularsButton},
          QList<QWidget*>{sizeLabel, ChartSizeCombo, SaveChartButton, CopyChartButton}}) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(4, 4, 4, 0);
        line->setSpacing(6); // the table's own layout has none
        for (QWidget* w : row)
            line->addWidget(w);
        line->addStretch(1);
        tableLayout->addLayout(line);
        if (row.first() != sizeLabel)
            tabOrder << row;
        else
            tabOrder << ChartSizeCombo << SaveChartButton << CopyChartButton;
    }

    auto* chartPart = new QWidget(splitter);
    auto* chartLayout = new QVBoxLayout(chartPart);
    chartLayout->setContentsMargins(0, 4, 0, 0);
    auto* options = new QHBoxLayout;
    options->setContentsMargins(4, 2, 4, 2);
    ChartKindCombo = new QComboBox(chartPart);
    ChartKindCombo->addItems({QStringLiteral("График"), QStringLiteral("Гистограмма"),
                              QStringLiteral("Контрольная карта")});
    ChartKindCombo->setAccessibleName(QStringLiteral("Вид графика"));
    // This desktop names a combo box by its value; a screen reader takes the name from its
    // label.
    auto* kindLabel = new QLabel(QStringLiteral("Вид графика"), chartPart);
    kindLabel->setBuddy(ChartKindCombo);
    kindLabel->hide();
    LinesCheckBox = new QCheckBox(QStringLiteral("Соединять линиями"), chartPart);
    options->addWidget(ChartKindCombo);
    options->addWidget(LinesCheckBox);
    options->addStretch(1);
    chartLayout->addLayout(options);
    LoadChartView = new ChartView(chartPart);
    LoadChartView->setObjectName(QStringLiteral("LoadChartView"));
    LoadChartView->setMinimumHeight(160);
    LoadChartView->setFocusPolicy(Qt::TabFocus); // a screen reader names the chart
    chartLayout->addWidget(LoadChartView, 1);
    tabOrder << ChartKindCombo << LinesCheckBox << LoadChartView;
    for (qsizetype i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    splitter->addWidget(table);
    splitter->addWidget(chartPart);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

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
    for (QDateEdit* edit : {FromDateEdit, ToDateEdit}) {
        connect(edit, &QDateEdit::dateChanged, this, &AnalysisPage::resultsChanged);
        static_cast<BoundDateEdit*>(edit)->refusalChanged = [this] { resultsChanged(); };
    }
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
    return m_period;
}

// The boxes' period is taken when it is sound; otherwise the page says why and keeps the last
// one, so neither the table nor a certificate shows a period the operator did not mean.
void AnalysisPage::applyPeriod() {
    const Period typed{boundDay(FromDateEdit), boundDay(ToDateEdit)};
    QString problem;
    for (const QDateEdit* edit : {FromDateEdit, ToDateEdit})
        if (const QString date = refusedDate(edit); !date.isEmpty() && problem.isEmpty())
            problem = QStringLiteral("Даты %1 нет в календаре").arg(date);
    if (problem.isEmpty() && typed.isReversed())
        problem = QStringLiteral("Дата «С» позже даты «По»");
    if (problem.isEmpty())
        m_period = typed;
    else
        problem += QStringLiteral(": показан прежний период.");
    PeriodProblemLabel->setText(problem);
    PeriodProblemLabel->setVisible(!problem.isEmpty());
    for (QDateEdit* edit : {FromDateEdit, ToDateEdit})
        edit->setAccessibleDescription(problem);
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
    const CertificateRequest request{m_project, m_folder, period(), m_model.unit(), m_save};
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
    applyPeriod();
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
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        if (watched == StatisticsGrid || watched == AllRowGrid) {
            if (key->matches(QKeySequence::Copy)) {
                copyTable();
                return true;
            }
            // As in the results grid, Ctrl+Tab and Ctrl+Shift+Tab leave the table.
            if (tab && ctrl) {
                focusNextPrevChild(!back);
                return true;
            }
        }
        // A blank box has no part for Tab to move to, and would keep the focus for good.
        for (QDateEdit* edit : {FromDateEdit, ToDateEdit})
            if (watched == edit && tab && !ctrl && !boundDay(edit)) {
                focusNextPrevChild(!back);
                return true;
            }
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
            // In Russian, as the chart's save beside it.
            if (!out.open() || out.write(bytes) != bytes.size() || !out.commit())
                platform::throwNotWritten(file, out.errorString());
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
