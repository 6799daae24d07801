#include "app/MainUnit.h"

#include "analysis/AnalysisPage.h"
#include "analysis/Limits.h"
#include "platform/ExeFolder.h"
#include "record/LoadUnit.h"
#include "store/DescriptionDataSet.h"
#include "store/FieldTexts.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultDataSet.h"
#include "ui/DataMemo.h"
#include "ui/FormFont.h"
#include "ui/GeneralErrorHandler.h"
#include "ui/MessageSeam.h"
#include "ui/RecordNavigator.h"
#include "ui/ResultGrid.h"
#include "ui/ResultTableModel.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

TMainFormOptions TMainFormOptions::defaults() {
    // One project may be named; further arguments are ignored.
    QString project = QCoreApplication::arguments().value(1);
    if (project.startsWith(QLatin1Char('-')))
        project.clear();
    return {platform::executablePath(),
            platform::dataFolder(),
            platform::settingsFilePath(),
            true,
            {},
            project};
}

TMainForm::TMainForm(const TMainFormOptions& options, TMainDataModule* store, QWidget* parent)
    : QMainWindow(parent), m_store(store), m_options(options) {
    setFont(ui::formFont(this));
    setWindowTitle(platform::appTitle());
    buildActions();
    buildMenu();
    buildToolBar();
    buildRecentProjects();
    buildWorkArea();
    buildStatusBar();
    placeOnScreen(expectedFrame());
    placeFocus();
    setAcceptDrops(true); // a project file dropped anywhere on the window opens
    FormCreate();
}

TMainForm::~TMainForm() = default;

// 720 x 572, centred; on a screen smaller than that (a high scale factor), as large as the
// screen allows with the frame, the title and the menu bar on it.
void TMainForm::placeOnScreen(const QMargins& frame) {
    const QRect available = screen() ? screen()->availableGeometry() : QRect(0, 0, 720, 572);
    const ui::WindowPlacement p = ui::placeWindow({720, 572}, {720, 560}, available, frame);
    setMinimumSize(p.minimum);
    resize(p.geometry.size());
    move(p.geometry.topLeft());
}

// The desktop tells the frame's size only once the window is shown; until then, a title bar
// and borders as this style draws them.
QMargins TMainForm::expectedFrame() const {
    if (const QWindow* w = windowHandle(); w && !w->frameMargins().isNull())
        return w->frameMargins();
    const int border = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, this);
    const int title = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    return {border, title + border, border, border};
}

// The keys go where the operator and a screen reader see them go: into the results grid when
// it shows (the reader is told its current cell has the focus whether or not it has), else the
// page's tabs; without a project into the window itself, so that an arrow key does not switch
// the load unit in a box that was never chosen.
void TMainForm::placeFocus() {
    if (!PageControl->isVisible())
        setFocus(Qt::OtherFocusReason);
    else if (PageControl->currentWidget() == DataTabSheet)
        MainDBGrid->setFocus(Qt::OtherFocusReason);
    else
        PageControl->setFocus(Qt::OtherFocusReason);
}

void TMainForm::buildWorkArea() {
    auto* area = new QWidget(this);
    auto* layout = new QGridLayout(area);
    layout->setContentsMargins(0, 0, 0, 0);
    MainBevel = new QFrame(area);
    MainBevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PageControl = new QTabWidget(area);
    DescriptionDBMemo = new ui::DataMemo;
    DescriptionDBMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    DescriptionDBMemo->setAccessibleName("Описание проекта");
    DescriptionTabSheet = DescriptionDBMemo;
    PageControl->addTab(DescriptionTabSheet, "Описание");
    DataTabSheet = buildDataPage();
    PageControl->addTab(DataTabSheet, "Данные");
    AnalysisTabSheet = new analysis::AnalysisPage;
    AnalysisTabSheet->StatisticsGrid->setAccessibleName("Статистика");
    AnalysisTabSheet->LoadChartView->setAccessibleName("График нагрузки");
    PageControl->addTab(AnalysisTabSheet, "Анализ");
    layout->addWidget(MainBevel, 0, 0);
    layout->addWidget(PageControl, 0, 0); // lies on top of the bevel while visible
    PageControl->hide();
    setCentralWidget(area);
}

QWidget* TMainForm::buildDataPage() {
    auto* gridPanel = new QWidget;
    auto* layout = new QVBoxLayout(gridPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Vertical, gridPanel);
    Splitter1->setHandleWidth(10);
    Splitter1->setChildrenCollapsible(false);
    MainDBGrid = new ui::ResultGrid(Splitter1);
    MainDBGrid->setAccessibleName("Результаты");
    CommentPanel = buildCommentPanel();
    Splitter1->addWidget(MainDBGrid);
    Splitter1->addWidget(CommentPanel);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({400, 80});
    layout->addWidget(Splitter1);
    return gridPanel;
}

QWidget* TMainForm::buildCommentPanel() {
    auto* panel = new QWidget;
    panel->setMinimumHeight(40);
    auto* layout = new QGridLayout(panel);
    layout->setContentsMargins(0, 2, 0, 0);
    layout->setVerticalSpacing(2);
    CommentLabel = new QLabel("Комментарий:", panel);
    ResultDBNavigator = new ui::RecordNavigator(panel);
    CommentDBMemo = new ui::DataMemo(panel);
    CommentDBMemo->setAccessibleName("Комментарий");
    layout->addWidget(CommentLabel, 0, 0, Qt::AlignLeft | Qt::AlignBottom);
    layout->addWidget(ResultDBNavigator, 0, 1, Qt::AlignRight);
    layout->addWidget(CommentDBMemo, 1, 0, 1, 2);
    layout->setRowStretch(1, 1);
    return panel;
}

void TMainForm::buildStatusBar() {
    QStatusBar* bar = statusBar();
    bar->setFixedHeight(19);
    for (int width : {350, kStatusPanel2Width, 150}) {
        auto* panel = new QLabel(bar);
        panel->setFixedWidth(width);
        if (!StatusPanels.empty())
            panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addWidget(panel);
        StatusPanels.push_back(panel);
    }
}

// The hint line: status tips of the controls and menu entries under the pointer.
bool TMainForm::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        ApplicationEventsHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    // The first move or resize after the desktop has framed the window: placed again with the
    // real frame when it is larger than the one expected, so the status bar stays on screen.
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && !m_framePlaced &&
        windowHandle() && !windowHandle()->frameMargins().isNull()) {
        m_framePlaced = true;
        const QMargins frame = windowHandle()->frameMargins();
        const QRect available = screen() ? screen()->availableGeometry() : QRect();
        if (!windowState() && !available.contains(frameGeometry()))
            placeOnScreen(frame);
    }
    return QMainWindow::event(event);
}

// A shortcut is matched against the commands' enabled state: bring it up to date first, so a
// shortcut runs exactly when its command is enabled now. Input also marks an idle moment.
bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == this)
            ActionListUpdate();
        break;
    case QEvent::KeyPress:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == this) {
            if (m_opening && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                cancelOpening();
                return true;
            }
            if (runByLatinShortcut(static_cast<QKeyEvent*>(event)))
                return true;
        }
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->window() == this)
            if (openDroppedProject(static_cast<QDropEvent*>(event)))
                return true; // not for a memo to take as text
        break;
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
        scheduleUpdate();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::ApplicationEventsHint(const QString& hint) {
    StatusPanels.front()->setText(hint);
}

void TMainForm::bindStore() {
    MainDBGrid->setDataset(m_store->dsetZOR());
    ResultDBNavigator->bind(m_store->dsetZOR());
    CommentDBMemo->bind(m_store->dsetZOR(), store::MSR_COMMENT);
    DescriptionDBMemo->bind(m_store->DescriptionDataSet(), store::PROJECT_DESC);
    AnalysisTabSheet->bind(m_store->dsetZOR(), m_store);
    AnalysisTabSheet->setSave([this] {
        m_store->PostEdits();
        saveResolvingConflicts();
    });
    const store::ResultDataSet* results = m_store->dsetZOR();
    MainDBGrid->resultModel()->setRowDimmed(
        [results](int row) { return store::ResultReader(*results).excluded(row); },
        QStringLiteral("Не учитывается в статистике, графиках и оценке"));
    connect(m_store, &TMainDataModule::limitsChanged, this, &TMainForm::showVerdictColumn);
    // A deleted last result of an object with a limit may take the column away (or a cancel
    // bring it back).
    connect(m_store->dsetZOR(), &store::CachedDataset::dataReset, this, [this] {
        if (anyResultHasLimit() != MainDBGrid->resultModel()->hasExtraColumn())
            showVerdictColumn();
    });
    showVerdictColumn();
    connect(CommentDBMemo, &ui::DataMemo::exited, this, &TMainForm::CommentDBMemoExit);
    connect(DescriptionDBMemo, &ui::DataMemo::exited, this, &TMainForm::DescriptionDBMemoExit);
    connect(MainDBGrid, &ui::ResultGrid::deleteRequested, this, [this] {
        ResultDBNavigator->button(ui::RecordNavigator::Delete)->click(); // exactly the button
    });
    for (store::CachedDataset* ds :
         {static_cast<store::CachedDataset*>(m_store->dsetZOR()),
          static_cast<store::CachedDataset*>(m_store->DescriptionDataSet())}) {
        connect(ds, &store::CachedDataset::stateChanged, this, &TMainForm::scheduleUpdate);
        connect(ds, &store::CachedDataset::dataReset, this, &TMainForm::scheduleUpdate);
        connect(ds, &store::CachedDataset::currentRowChanged, this, &TMainForm::scheduleUpdate);
    }
    // Limits set on the "Анализ" page are pending changes too: "Сохранить" follows them.
    connect(m_store, &TMainDataModule::limitsChanged, this, &TMainForm::scheduleUpdate);
}

bool TMainForm::anyResultHasLimit() const {
    const auto& limits = m_store->allObjectLimits();
    if (limits.empty())
        return false;
    const store::ResultReader rows(*m_store->dsetZOR());
    for (int row = 0; row < rows.count(); ++row)
        if (limits.count(rows.nameBytes(row)))
            return true;
    return false;
}

// "Оценка" after "Усилие" while an object with results has a limit (a limit kept for an object
// without results adds no empty column); "Не годен" in red so it stands out.
void TMainForm::showVerdictColumn() {
    ui::ResultTableModel* model = MainDBGrid->resultModel();
    if (!anyResultHasLimit()) {
        model->setExtraColumn(std::nullopt);
        return;
    }
    const auto verdict = [this](int row) {
        const store::ResultReader rows(*m_store->dsetZOR());
        return analysis::verdictOf(m_store->objectLimits(rows.nameBytes(row)),
                                   {rows.load(row), rows.deadBandRated(row), rows.excluded(row)});
    };
    // The verdict is decided in the limits' unit: where the grid shows the other one, the tip
    // gives the load as it was judged.
    const auto judged = [this](int row) -> QString {
        const store::ResultReader rows(*m_store->dsetZOR());
        const record::ObjectLimits& limits = m_store->objectLimits(rows.nameBytes(row));
        const int32_t unit = record::limitsUnit(limits);
        const std::optional<double> load = rows.load(row);
        if (!limits.any() || !load || rows.excluded(row) ||
            record::sameUnit(unit, m_store->LoadUnit()))
            return {};
        return QStringLiteral("Усилие в единицах пределов: %1 %2")
            .arg(store::FormatLoad(unit, *load, rows.deadBandRated(row)).trimmed(),
                 record::loadUnitText(unit));
    };
    model->setExtraColumn(ui::ExtraColumn{
        QStringLiteral("Оценка"), 10, store::LOAD,
        [verdict](int row) { return analysis::verdictText(verdict(row)); },
        [verdict](int row) {
            return verdict(row) == analysis::Verdict::Fail ? QColor(Qt::red) : QColor();
        },
        judged});
}

// Enabling runs at idle moments: after every change of the datasets (coalesced into one run
// when the event loop is next idle), and on a slow pulse for anything else.
void TMainForm::scheduleUpdate() {
    if (!m_idleTimer->isActive())
        m_idleTimer->start();
}

void TMainForm::FormCreate() {
    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    m_idleTimer->setInterval(0);
    connect(m_idleTimer, &QTimer::timeout, this, &TMainForm::ActionListUpdate);
    m_pulseTimer = new QTimer(this);
    m_pulseTimer->setInterval(250);
    connect(m_pulseTimer, &QTimer::timeout, this, &TMainForm::ActionListUpdate);

    if (!m_store)
        m_store = new TMainDataModule(QCoreApplication::instance());
    bindStore();
    LoadSettings();
    m_store->SetLoadUnit(m_loadUnit);
    cboxLoadUnit->setCurrentIndex(m_loadUnit == 0 ? 0 : 1);
    m_actionsSuspended = false;
    ActionListUpdate();
    m_pulseTimer->start();
    qApp->installEventFilter(this);
    // A projects folder that cannot be made is reported; start-up goes on without it.
    if (ProjectPath.isEmpty())
        ui::guarded([this] { CreateProjectDir(); }, this);
    if (m_options.openUsb)
        openUsbLink();
    // The project opens once the window is up: a large one is read while the window shows how
    // far it is, and a damaged one is refused in a window the operator can see.
    QTimer::singleShot(0, this, [this] {
        openAtStart();
        ActionListUpdate();
    });
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (m_closed) {
        event->accept();
        return;
    }
    event->ignore(); // stays so when the query ends in an error, which is shown here
    cancelOpening();
    bool mayClose = false;
    if (!ui::guarded([&] { mayClose = FormCloseQuery(); }, this) || !mayClose)
        return;
    FormClose();
    m_closed = true;
    event->accept();
}

bool TMainForm::FormCloseQuery() {
    return mayCloseProject();
}

// A settings file that cannot be written is reported, and the window closes all the same:
// refusing to close would trap the operator in the same error at every attempt.
void TMainForm::FormClose() {
    ui::guarded([this] { SaveSettings(); }, this);
    closeUsbLink();
}
