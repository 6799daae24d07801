/*
 * Checks which commands and controls the main window enables in each project state, and how its
 * commands respond. The first test walks the kStates table. For each state it builds a fresh store
 * and window over its own project file, types or deletes as the state says, lets an idle moment
 * pass and compares each command with the expected flags. The other tests cover a command
 * re-checked when triggered, save shortcuts that re-evaluate without an idle moment, shortcuts
 * usable from the load unit box, hints split between tooltip and status panel, and the order one
 * evaluation sets the states in.
 */
#include "MainFormFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QStatusTipEvent>
#include <QTest>
#include <QToolBar>
#include <functional>

#include "platform/Cp1251.h"
#include "store/ResultDataSet.h"
#include "ui/DataMemo.h"

namespace {

// The fields follow the same order as the brace lists in kStates, whose 0 and 1 become false and
// true.
struct Enabled {
    bool save, close, report, exportData, cancel, deleteAll, read, memo;
};

struct StateCase {
    const char* name;
    int results;          // -1: no project
    bool typeDescription; // an unposted description edit
    bool typeComment;     // an unposted comment edit
    bool deleteAll;       // Delete all answered Yes
    Enabled expected;
};

// With results and no edit, save and cancel are off while report, export, delete and the memo are
// on. Typing into a memo or answering Yes to delete all turns save and cancel on.
const StateCase kStates[] = {
    {"no project", -1, false, false, false, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"open, no results", 0, false, false, false, {0, 1, 0, 0, 0, 0, 1, 0}},
    {"open, no results, description typed", 0, true, false, false, {1, 1, 0, 0, 1, 0, 1, 0}},
    {"open, results deleted", 3, false, false, true, {1, 1, 0, 0, 1, 0, 1, 0}},
    {"open, with results", 3, false, false, false, {0, 1, 1, 1, 0, 1, 1, 1}},
    {"open, with results, comment typed", 3, false, true, false, {1, 1, 1, 1, 1, 1, 1, 1}},
};

} // namespace

TEST_F(MainFormTest, EnablingFollowsTheProjectStateInEveryState) {
    for (const auto& c : kStates) {
        SCOPED_TRACE(c.name);
        // The window was given the store's raw pointer, so the window is released before a new
        // store replaces the old one.
        m_form.reset();
        m_store = std::make_unique<TMainDataModule>();
        if (c.results >= 0) {
            // The pointer difference is the case's index, so each state gets its own file, for
            // example "p4.fdb" for the fifth case.
            const QString file = makeProject(QString("p%1.fdb").arg(&c - kStates), c.results);
            writeSettings("[General]\nLastProject=" + file.toUtf8() +
                          "\nProjectPath=" + m_dir.path().toUtf8() + "/\n");
        } else {
            // Without a LastProject entry no project opens, which is also why the page control
            // must be hidden below.
            writeSettings("");
        }
        TMainForm& form = start();
        if (c.typeDescription)
            type(form.DescriptionDBMemo, "x");
        if (c.typeComment)
            type(form.CommentDBMemo, "x");
        if (c.deleteAll) {
            // The scripted answer is queued for the confirmation that delete all asks before it
            // runs.
            m_messages.answer(QMessageBox::Yes);
            form.DeleteAllRecordsAction->trigger();
        }
        // States are evaluated at an idle moment, so one must pass before they are read.
        idle();
        const Enabled& e = c.expected;
        EXPECT_EQ(form.SaveProjectAction->isEnabled(), e.save);
        EXPECT_EQ(form.CloseProjectAction->isEnabled(), e.close);
        EXPECT_EQ(form.PrintReportAction->isEnabled(), e.report);
        EXPECT_EQ(form.ExportAction->isEnabled(), e.exportData);
        EXPECT_EQ(form.CancelChangesAction->isEnabled(), e.cancel);
        EXPECT_EQ(form.DeleteAllRecordsAction->isEnabled(), e.deleteAll);
        // On the current result: there is one exactly when there are results to delete.
        EXPECT_EQ(form.ExcludeResultAction->isEnabled(), e.deleteAll);
        EXPECT_EQ(form.ReadFromDeviceAction->isEnabled(), e.read);
        EXPECT_EQ(form.CommentDBMemo->isEnabled(), e.memo);
        // The tool-bar buttons follow their commands.
        EXPECT_EQ(form.ToolBar->widgetForAction(form.SaveProjectAction)->isEnabled(), e.save);
        EXPECT_EQ(form.ToolBar->widgetForAction(form.DeleteAllRecordsAction)->isEnabled(),
                  e.deleteAll);
        for (QAction* always :
             {form.CreateNewProjectAction, form.OpenProjectAction, form.ExitApplicationAction,
              form.ScreenShotAction, form.AboutMenuItem})
            EXPECT_TRUE(always->isEnabled()) << always->text().toStdString();
        EXPECT_TRUE(form.cboxLoadUnit->isEnabled());
        // The page control shows exactly when a project is open, that is when results is not -1.
        EXPECT_EQ(form.PageControl->isVisible(), c.results >= 0);
    }
}

// A command whose button still looks enabled is checked again when it is asked to run.
TEST_F(MainFormTest, ACommandDisabledNowDoesNotRunEvenWhenItLookedEnabled) {
    TMainForm& form = start();
    // No settings were written, so no project is open and the rules leave delete all disabled.
    // Forcing it on imitates a button that has not caught up yet.
    form.DeleteAllRecordsAction->setEnabled(true); // stale state
    form.DeleteAllRecordsAction->trigger();
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_FALSE(form.DeleteAllRecordsAction->isEnabled());
}

TEST_F(MainFormTest, SaveShortcutsDoNothingWithoutChangesAndSaveTheTypedCommentWithoutLeaving) {
    const QString file = makeProject("short.fdb", 2);
    writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
    TMainForm& form = start();
    QString expected;
    for (auto key : {Qt::Key_S, Qt::Key_R}) {
        SCOPED_TRACE(key == Qt::Key_S ? "Ctrl+S" : "Ctrl+R");
        form.CommentDBMemo->setFocus();
        // Nothing is modified yet, so this must save nothing and show nothing. The final check on
        // shown messages covers this.
        QTest::keyClick(form.CommentDBMemo, key, Qt::ControlModifier); // nothing to save
        const QString more = key == Qt::Key_S ? "Проверка" : " вторая";
        // After the Ctrl+S pass the first row's comment is "Проверка". After the Ctrl+R pass it is
        // "Проверка вторая", stored in CP1251.
        expected += more;
        type(form.CommentDBMemo, more);
        // No idle moment between typing and the shortcut: the shortcut itself re-evaluates.
        QTest::keyClick(form.CommentDBMemo, key, Qt::ControlModifier);
        EXPECT_TRUE(form.CommentDBMemo->hasFocus());
        EXPECT_FALSE(m_store->ProjectModified());
        const auto stored = commentsIn(file);
        // The project was made with two results, so the file holds two comment rows.
        ASSERT_EQ(stored.size(), 2u);
        EXPECT_EQ(stored[0], platform::toCp1251(expected));
    }
    EXPECT_TRUE(m_messages.shown.empty());
}

TEST_F(MainFormTest, ShortcutsOfAlwaysEnabledCommandsWorkFromAnyControl) {
    TMainForm& form = start();
    form.cboxLoadUnit->setFocus();
    // Ctrl+N asks for a file to save the new project into, Ctrl+O for one to open, and Ctrl+E
    // hides the window. All are sent while the combo box has the focus.
    QTest::keyClick(form.cboxLoadUnit, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].kind, ui::ShownMessage::SaveFile);
    QTest::keyClick(form.cboxLoadUnit, Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(m_messages.shown.size(), 2u);
    EXPECT_EQ(m_messages.shown[1].kind, ui::ShownMessage::OpenFile);
    QTest::keyClick(form.cboxLoadUnit, Qt::Key_E, Qt::ControlModifier);
    EXPECT_FALSE(form.isVisible());
}

// Tooltips show the short part of a hint, the first status panel the long part.
TEST_F(MainFormTest, HintsSplitBetweenTooltipAndStatusLine) {
    TMainForm& form = start();
    EXPECT_EQ(form.PrintReportAction->toolTip(), QStringLiteral("Создать отчёт"));
    EXPECT_EQ(form.PrintReportAction->statusTip(), QStringLiteral("Создание и печать отчёта"));
    EXPECT_TRUE(form.cboxLoadUnit->toolTip().isEmpty());
    const struct {
        QWidget* under;
        QString tip;
    } cases[] = {
        {form.ToolBar->widgetForAction(form.SaveProjectAction), "Сохранить проект"},
        {form.cboxLoadUnit, "Единицы измерения усилия"},
        {form.ToolBar, QString()},
    };
    for (const auto& c : cases) {
        // The tool bar's status tip is empty, so its case checks that the first panel is cleared
        // again.
        QStatusTipEvent tip(c.under->statusTip()); // what Qt sends on hover
        QApplication::sendEvent(c.under, &tip);
        EXPECT_EQ(form.StatusPanels.front()->text(), c.tip);
    }
    ASSERT_EQ(form.StatusPanels.size(), 3u);
    EXPECT_EQ(form.StatusPanels[0]->width(), 350);
}

namespace {
// Records the order in which widgets learn of a change of their enabled state.
class EnabledOrder : public QObject {
public:
    QStringList order;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange)
            order << watched->objectName();
        // Returning false lets the memo still receive the event.
        return false;
    }
};
} // namespace

// One evaluation sets the states in the rules' order, the comment memo last.
TEST_F(MainFormTest, TheRulesSetTheStatesInTheirOrderWithTheMemoLast) {
    const QString file = makeProject("order.fdb", 2);
    // Only commands whose state changes emit enabledChanged, so the always-enabled ones do not
    // appear in the recorded order.
    TMainForm& form = start(); // no project: every ruled command disabled
    EnabledOrder spy;
    for (QAction* a : form.actions())
        QObject::connect(a, &QAction::enabledChanged, &spy,
                         [&spy, a] { spy.order << a->objectName(); });
    // The memo has no object name of its own, and the filter records names.
    form.CommentDBMemo->setObjectName("CommentDBMemo");
    form.CommentDBMemo->installEventFilter(&spy);
    ASSERT_TRUE(m_store->OpenProjectDatabase(file));
    m_store->dsetZOR()->edit(); // modified: every rule now holds
    form.ActionListUpdate();
    EXPECT_EQ(spy.order,
              (QStringList{"SaveProjectAction", "CloseProjectAction", "PrintReportAction",
                           "ExportAction", "CancelChangesAction", "DeleteAllRecordsAction",
                           "ReadFromDeviceAction", "ExcludeResultAction", "CommentDBMemo"}));
}
