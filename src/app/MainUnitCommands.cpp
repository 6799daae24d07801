// The main window's commands: one table from which the actions, the menu, the tool bar, the
// hints and the enabling are built; then the handlers.
#include "about/AboutUnit.h"
#include "app/CommandIcons.h"
#include "app/MainUnit.h"
#include "device/USB.h"
#include "download/ReadFromDevice.h"
#include "report/ReportCommands.h"
#include "screenshot/ScreenShotAction.h"
#include "store/DescriptionDataSet.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultDataSet.h"
#include "ui/DataMemo.h"
#include "ui/GeneralErrorHandler.h"
#include "ui/MessageSeam.h"
#include "ui/ResultGrid.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

namespace {

enum Menu { NoMenu, FileMenu, EditMenu, LinkMenu, HelpMenu };
// Each title and each entry has a mnemonic of its own within its menu bar or menu.
const char* const kMenuTitles[] = {"", "&Файл", "&Правка", "&Связь", "По&мощь"};

// A place in a menu or on the tool bar: group * 10 + position; groups are parted by a
// separator.
int groupOf(int slot) {
    return slot / 10;
}

} // namespace

// One row per command or menu entry. Commands come first, in the order of the command list.
struct TMainForm::Command {
    QAction* TMainForm::*action; // where the window keeps it
    const char* name;            // the action's name, also its object name
    const char* caption;         // "&" before the mnemonic
    const char* hint = "";       // "short|long": the tooltip, then the status-line text
    const char* keys = "";       // shortcuts, "Ctrl+S; Ctrl+R"
    int icon = -1;               // app::IconIndex; -1: none
    Handler run = nullptr;       // none: the entry does nothing
    Rule rule = Rule::None;
    int ruleStep = 0; // the rules are applied in this order
    Menu menu = NoMenu;
    int menuSlot = 0;
    int toolSlot = 0; // 0: no tool-bar button
    bool hidden = false;
    bool listed = true; // in the command list; menu entries of their own are not
    bool checkable = false;
};

const std::vector<TMainForm::Command>& TMainForm::commands() {
    using namespace app;
    using F = TMainForm;
    static const std::vector<Command> table = {
        {.action = &F::CreateNewProjectAction,
         .name = "CreateNewProjectAction",
         .caption = "&Создать",
         .hint = "Создать|Создать новый проект",
         .keys = "Ctrl+N",
         .icon = IconNew,
         .run = &F::CreateNewProjectActionExecute,
         .menu = FileMenu,
         .menuSlot = 10,
         .toolSlot = 10},
        {.action = &F::OpenProjectAction,
         .name = "OpenProjectAction",
         .caption = "&Открыть",
         .hint = "Открыть|Открыть проект",
         .keys = "Ctrl+O",
         .icon = IconOpen,
         .run = &F::OpenProjectActionExecute,
         .menu = FileMenu,
         .menuSlot = 12,
         .toolSlot = 11},
        {.action = &F::SaveProjectAction,
         .name = "SaveProjectAction",
         .caption = "Со&хранить",
         .hint = "Сохранить|Сохранить проект",
         .keys = "Ctrl+S; Ctrl+R", // the menu entry's, then the command's own
         .icon = IconSave,
         .run = &F::SaveProjectActionExecute,
         .rule = Rule::ActiveAndModified,
         .ruleStep = 1,
         .menu = FileMenu,
         .menuSlot = 20,
         .toolSlot = 20},
        {.action = &F::SaveProjectAsAction,
         .name = "SaveProjectAsAction",
         .caption = "Сохранить &как...",
         .hint = "Сохранить как...|Сохранить проект как...",
         .menu = FileMenu,
         .menuSlot = 21,
         .hidden = true}, // no handler; only a hidden menu entry uses it
        {.action = &F::CloseProjectAction,
         .name = "CloseProjectAction",
         .caption = "&Закрыть",
         .hint = "Закрыть|Закрыть проект",
         .icon = IconClose,
         .run = &F::CloseProjectActionExecute,
         .rule = Rule::Active,
         .ruleStep = 2,
         .menu = FileMenu,
         .menuSlot = 22,
         .toolSlot = 21},
        {.action = &F::ExitApplicationAction,
         .name = "ExitApplicationAction",
         .caption = "&Выход",
         .hint = "Выход|Завершение приложения",
         .keys = "Ctrl+E; Ctrl+Q", // the program's own, then the desktop's usual one
         .icon = IconExit,
         .run = &F::ExitApplicationActionExecute,
         .menu = FileMenu,
         .menuSlot = 40},
        {.action = &F::DeleteAllRecordsAction,
         .name = "DeleteAllRecordsAction",
         .caption = "&Удалить всё",
         .hint = "Удалить всё|Удалить всё из проекта",
         .icon = IconDeleteAll,
         .run = &F::DeleteAllRecordsActionExecute,
         .rule = Rule::ActiveWithResults,
         .ruleStep = 6,
         .menu = EditMenu,
         .menuSlot = 20,
         .toolSlot = 31},
        {.action = &F::ReadFromDeviceAction,
         .name = "ReadFromDeviceAction",
         .caption = "&Считать из прибора",
         .hint = "Считать|Считать из прибора",
         .icon = IconReadDevice,
         .run = &F::ReadFromDeviceActionExecute,
         .rule = Rule::Active,
         .ruleStep = 7,
         .menu = LinkMenu,
         .menuSlot = 10,
         .toolSlot = 40},
        {.action = &F::PrintReportAction,
         .name = "PrintReportAction",
         .caption = "От&чёт",
         .hint = "Создать отчёт|Создание и печать отчёта",
         .icon = IconReport,
         .run = &F::PrintReportActionExecute,
         .rule = Rule::ActiveWithResults,
         .ruleStep = 3,
         .menu = FileMenu,
         .menuSlot = 30,
         .toolSlot = 41},
        {.action = &F::ExportAction,
         .name = "ExportAction",
         .caption = "&Экспорт",
         .hint = "Экспортировать данные|Экспорт данных проекта",
         .icon = IconExport,
         .run = &F::ExportActionExecute,
         .rule = Rule::ActiveWithResults,
         .ruleStep = 4,
         .menu = FileMenu,
         .menuSlot = 31,
         .toolSlot = 42},
        {.action = &F::CancelChangesAction,
         .name = "CancelChangesAction",
         .caption = "&Отменить изменения",
         .hint = "Отменить изменения|Отменить изменения в проекте",
         .icon = IconCancelChanges,
         .run = &F::CancelChangesActionExecute,
         .rule = Rule::ActiveAndModified,
         .ruleStep = 5,
         .menu = EditMenu,
         .menuSlot = 10,
         .toolSlot = 30},
        {.action = &F::ScreenShotAction,
         .name = "ScreenShotAction",
         .caption = "Снимок &экрана",
         .hint = "Снимок экрана|Снимок экрана прибора",
         .icon = IconScreenShot,
         .run = &F::ScreenShotActionExecute,
         .menu = LinkMenu,
         .menuSlot = 11},
        {.action = &F::ExcludeResultAction,
         .name = "ExcludeResultAction",
         .caption = "&Не учитывать",
         .hint = "Не учитывать|Не учитывать текущий результат в статистике, графиках и оценке",
         .run = &F::ExcludeResultActionExecute,
         .rule = Rule::ActiveWithResults,
         .ruleStep = 8,
         .menu = EditMenu,
         .menuSlot = 30,
         .listed = false,
         .checkable = true},
        {.action = &F::CreateOnServerMenuItem,
         .name = "CreateOnServerMenuItem",
         .caption = "Создать на с&ервере...",
         .hint = "|Создать новый проект на сервере",
         .run = &F::CreateOnServerActionExecute,
         .menu = FileMenu,
         .menuSlot = 11,
         .listed = false},
        {.action = &F::OpenOnServerMenuItem,
         .name = "OpenOnServerMenuItem",
         .caption = "Открыть на се&рвере...",
         .hint = "|Открыть проект на сервере",
         .run = &F::OpenOnServerActionExecute,
         .menu = FileMenu,
         .menuSlot = 13,
         .listed = false},
        {.action = &F::PrinterMenuItem,
         .name = "PrinterMenuItem",
         .caption = "&Принтер...",
         .hint = "Пинтер|Настроить принтер", // the original program's spelling, kept on purpose
         .menu = FileMenu,
         .menuSlot = 32,
         .hidden = true,
         .listed = false},
        {.action = &F::AboutMenuItem,
         .name = "AboutMenuItem",
         .caption = "&О программе",
         .icon = IconAbout,
         .run = &F::miAboutClick,
         .menu = HelpMenu,
         .menuSlot = 10,
         .listed = false},
        // Keyboard commands of the window, in no menu.
        {.action = &F::NextPageAction,
         .name = "NextPageAction",
         .caption = "Следующая страница",
         .keys = "Ctrl+PgDown",
         .run = &F::NextPageActionExecute,
         .listed = false},
        {.action = &F::PriorPageAction,
         .name = "PriorPageAction",
         .caption = "Предыдущая страница",
         .keys = "Ctrl+PgUp",
         .run = &F::PriorPageActionExecute,
         .listed = false},
        {.action = &F::MenuBarAction,
         .name = "MenuBarAction",
         .caption = "Меню",
         .keys = "F10",
         .run = &F::MenuBarActionExecute,
         .listed = false},
    };
    return table;
}

// The hint's short part is the tooltip (an empty one leaves Qt's), the long part the
// status-line text; a hint without "|" is both.
QAction* TMainForm::addCommand(const Command& c) {
    auto* action = new QAction(QString::fromUtf8(c.caption), this);
    action->setObjectName(QLatin1String(c.name));
    const QString hint = QString::fromUtf8(c.hint);
    const int bar = hint.indexOf(QLatin1Char('|'));
    if (const QString tip = bar < 0 ? hint : hint.left(bar); !tip.isEmpty())
        action->setToolTip(tip);
    if (!hint.isEmpty())
        action->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
    if (c.icon >= 0)
        action->setIcon(app::commandIcon(app::IconIndex(c.icon)));
    action->setShortcuts(QKeySequence::listFromString(QLatin1String(c.keys)));
    action->setShortcutContext(Qt::WindowShortcut);
    action->setVisible(!c.hidden);
    action->setCheckable(c.checkable);
    addAction(action); // shortcuts work whichever control has the focus
    if (c.run)
        connect(action, &QAction::triggered, this,
                [this, action, run = c.run] { runCommand(action, run); });
    return action;
}

void TMainForm::buildActions() {
    std::vector<std::pair<int, std::pair<QAction*, Rule>>> rules;
    for (const Command& c : commands()) {
        QAction* action = addCommand(c);
        this->*c.action = action;
        if (c.listed)
            ActionList.push_back(action);
        if (c.rule != Rule::None)
            rules.push_back({c.ruleStep, {action, c.rule}});
    }
    std::sort(rules.begin(), rules.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& r : rules)
        m_enabling.push_back(r.second);
}

namespace {

// The rows placed by `slotOf`, in the order of their slots.
template <typename Row, typename SlotOf>
std::vector<const Row*> placed(const std::vector<Row>& all, SlotOf slotOf) {
    std::vector<const Row*> rows;
    for (const Row& c : all)
        if (slotOf(c) > 0)
            rows.push_back(&c);
    std::sort(rows.begin(), rows.end(),
              [&](const Row* a, const Row* b) { return slotOf(*a) < slotOf(*b); });
    return rows;
}

} // namespace

void TMainForm::buildMenu() {
    for (int m = FileMenu; m <= HelpMenu; ++m) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(kMenuTitles[m]));
        const auto rows =
            placed(commands(), [m](const Command& c) { return c.menu == m ? c.menuSlot : 0; });
        for (size_t i = 0; i < rows.size(); ++i) {
            if (i > 0 && groupOf(rows[i]->menuSlot) != groupOf(rows[i - 1]->menuSlot))
                menu->addSeparator();
            menu->addAction(this->*rows[i]->action);
        }
        connect(menu, &QMenu::aboutToShow, this, &TMainForm::ActionListUpdate);
    }
}

void TMainForm::buildToolBar() {
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName("ToolBar");
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->setFixedHeight(35);
    ToolBar->setContentsMargins(2, 2, 2, 2);
    ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    addToolBar(Qt::TopToolBarArea, ToolBar);
    const auto rows = placed(commands(), [](const Command& c) { return c.toolSlot; });
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0 && groupOf(rows[i]->toolSlot) != groupOf(rows[i - 1]->toolSlot))
            ToolBar->addSeparator();
        QAction* a = this->*rows[i]->action;
        ToolBar->addAction(a);
        if (auto* b = qobject_cast<QToolButton*>(ToolBar->widgetForAction(a))) {
            b->setFixedSize(23, 22);
            b->setAutoRaise(true);
        }
    }
    ToolBar->addSeparator();
    cboxLoadUnit = new QComboBox(ToolBar);
    cboxLoadUnit->addItems({"кгс", "Н"});
    cboxLoadUnit->setEditable(false);
    cboxLoadUnit->setFixedWidth(63);
    cboxLoadUnit->setStatusTip("Единицы измерения усилия"); // empty short part: no tooltip
    // A combo box's name on this desktop is its text; a screen reader names it by its label.
    cboxLoadUnit->setAccessibleName("Единицы измерения");
    auto* label = new QLabel("Единицы измерения", ToolBar);
    label->setBuddy(cboxLoadUnit);
    label->hide();
    ToolBar->addWidget(cboxLoadUnit);
    connect(cboxLoadUnit, &QComboBox::activated, this, &TMainForm::cboxLoadUnitChange);
}
// A, M and E are asked once each, in this order, and the rules applied in the order of their
// steps; the comment memo comes last and asks E again, only while a project is open.
void TMainForm::ActionListUpdate() {
    if (m_actionsSuspended)
        return;
    const bool active = m_store->ProjectActive();
    const bool modified = m_store->ProjectModified();
    const bool empty = m_store->ResultsEmpty();
    for (const auto& [action, rule] : m_enabling) {
        switch (rule) {
        case Rule::None:
            break;
        case Rule::Active:
            action->setEnabled(active);
            break;
        case Rule::ActiveAndModified:
            action->setEnabled(active && modified);
            break;
        case Rule::ActiveWithResults:
            action->setEnabled(active && !empty);
            break;
        }
    }
    CommentDBMemo->setEnabled(active && !m_store->ResultsEmpty());
    const store::ResultDataSet& results = *m_store->dsetZOR();
    ExcludeResultAction->setChecked(ExcludeResultAction->isEnabled() && results.currentRow() >= 0 &&
                                    store::ResultReader(results).excluded(results.currentRow()));
}

// A command runs only when the rules, evaluated right now, enable it. Its error is shown here,
// where it happens, and the window goes on.
void TMainForm::runCommand(QAction* action, Handler handler) {
    if (m_actionsSuspended)
        return;
    ActionListUpdate();
    if (!action->isEnabled())
        return;
    ui::guarded([&] { (this->*handler)(); }, this);
    scheduleUpdate();
}

void TMainForm::SaveProjectActionExecute() {
    m_store->PostEdits();
    saveResolvingConflicts();
}

void TMainForm::CloseProjectActionExecute() {
    closeProjectAfterAsking();
}

void TMainForm::ExitApplicationActionExecute() {
    close();
}

void TMainForm::DeleteAllRecordsActionExecute() {
    if (ui::askYesNo(this, "Удалить все записи из проекта?") != QMessageBox::Yes)
        return;
    m_store->PostEdits();
    m_store->DeleteAllResults();
}

// An edit still in progress in a memo is discarded along with the posted changes: the operator
// asked to go back to the saved project, and that text is part of what was changed.
void TMainForm::CancelChangesActionExecute() {
    for (store::CachedDataset* ds :
         {static_cast<store::CachedDataset*>(m_store->dsetZOR()),
          static_cast<store::CachedDataset*>(m_store->DescriptionDataSet())})
        if (ds->state() == store::DataSetState::Edit || ds->state() == store::DataSetState::Insert)
            ds->cancel();
    m_store->CancelChanges();
}

// The mark follows the current result, not the action's check state, which Qt has already
// turned by the time the command runs.
void TMainForm::ExcludeResultActionExecute() {
    m_store->PostEdits();
    store::ResultDataSet& results = *m_store->dsetZOR();
    if (results.currentRow() >= 0)
        results.setCurrentExcluded(!store::ResultReader(results).excluded(results.currentRow()));
}

void TMainForm::ReadFromDeviceActionExecute() {
    download::ReadFromDeviceActionExecute(this, *m_store, MainDBGrid);
}

void TMainForm::PrintReportActionExecute() {
    report::PrintReportActionExecute(this, *m_store, m_loadUnit);
}

void TMainForm::ExportActionExecute() {
    report::ExportActionExecute(this, *m_store, m_loadUnit, GetProjectName());
}

void TMainForm::ScreenShotActionExecute() {
    screenshot::ScreenShotActionExecute(this, m_inkColor, m_backgroundColor);
}

void TMainForm::miAboutClick() {
    about::showAbout(this, m_options.executablePath);
}

void TMainForm::cboxLoadUnitChange(int index) {
    m_loadUnit = index == 0 ? 0 : 1;
    m_store->SetLoadUnit(m_loadUnit);
}

void TMainForm::CommentDBMemoExit() {
    postEditsOnLeaving();
}

void TMainForm::DescriptionDBMemoExit() {
    postEditsOnLeaving();
}

// The focus moves on whatever happens: a failure to post is shown, and the edit stays pending.
void TMainForm::postEditsOnLeaving() {
    if (m_store->ProjectActive())
        ui::guarded([this] { m_store->PostEdits(); }, this);
}

// Ctrl+PgDown and Ctrl+PgUp turn the pages of an open project, round.
void TMainForm::NextPageActionExecute() {
    if (PageControl->isVisible())
        PageControl->setCurrentIndex((PageControl->currentIndex() + 1) % PageControl->count());
}

void TMainForm::PriorPageActionExecute() {
    if (PageControl->isVisible())
        PageControl->setCurrentIndex((PageControl->currentIndex() + PageControl->count() - 1) %
                                     PageControl->count());
}

// F10 opens the first menu, as on the other desktops' programs.
void TMainForm::MenuBarActionExecute() {
    if (!menuBar()->actions().isEmpty())
        menuBar()->setActiveAction(menuBar()->actions().constFirst());
}

namespace {

// The Latin key at the place of a Cyrillic letter on the Russian keyboard; 0 for other keys.
int latinKeyAt(int key) {
    static const QString cyrillic = QStringLiteral("ЙЦУКЕНГШЩЗФЫВАПРОЛДЯЧСМИТЬ");
    static const char latin[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
    const qsizetype i = key > 0 && key <= 0xFFFF ? cyrillic.indexOf(QChar(key)) : -1;
    return i < 0 ? 0 : latin[i];
}

} // namespace

// With the Russian layout some desktops report Ctrl+S as Ctrl+Ы: the command whose shortcut
// has the Latin key at that place runs, when its rules enable it now.
bool TMainForm::runByLatinShortcut(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    const int latin = latinKeyAt(event->key());
    if (!(mods & Qt::ControlModifier) || latin == 0)
        return false;
    const QKeySequence sequence(QKeyCombination(mods, Qt::Key(latin)));
    for (QAction* a : actions()) {
        if (!a->shortcuts().contains(sequence))
            continue;
        ActionListUpdate();
        if (a->isEnabled())
            a->trigger();
        return true;
    }
    return false;
}

// The link's status is not examined: without it no instrument ever counts as connected, and
// the device commands say so when used.
void TMainForm::openUsbLink() {
    OpenUSB();
}

void TMainForm::closeUsbLink() {
    if (m_options.openUsb)
        CloseUSB();
}
