/*
 * Drives the main window through its project commands and checks what the scripted messages show
 * and what the store, the settings and the project file hold afterwards. Most tests make a project
 * with makeProject, name it as LastProject in the settings so start() opens it, then queue answers
 * or chosen files on m_messages before triggering the action that will ask for them. Assertions
 * read m_messages.shown in order, so messages from start-up are cleared first when the action's
 * own question must be shown[0]. The grid tests read the result model's header, cells and roles to
 * follow the verdict column as limits, exclusions and cancels change it.
 */
#include "MainFormFixture.h"

#include "platform/Cp1251.h"
#include "store/ResultDataSet.h"
#include "ui/DataMemo.h"
#include "ui/ResultGrid.h"
#include "ui/ResultTableModel.h"

#include <QAction>
#include <QFile>
#include <QPalette>
#include <QTabWidget>
#include <QTest>

namespace {

// The four ways of leaving a project that the save-question test loops over; Window stands for
// closing the main window itself.
enum class Entry { Close, New, Open, Window };

// Gives each entry a label for SCOPED_TRACE; any value past Open falls to the default and reads as
// window close.
const char* name(Entry e) {
    switch (e) {
    case Entry::Close:
        return "Close";
    case Entry::New:
        return "New";
    case Entry::Open:
        return "Open";
    default:
        return "window close";
    }
}

} // namespace

// Every way of closing a modified project asks the same question, and each answer does what
// it says: Yes saves the typed comment, No drops it, Cancel keeps everything as it was.
TEST_F(MainFormTest, SaveQuestionAnswersFromEveryWayOfClosing) {
    // Four entries times three answers make twelve runs, each rebuilt from nothing so a comment
    // saved or settings written in one run cannot show up in the next.
    for (Entry entry : {Entry::Close, Entry::New, Entry::Open, Entry::Window}) {
        for (auto answer : {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}) {
            SCOPED_TRACE(std::string(name(entry)) + " / " +
                         (answer == QMessageBox::Yes  ? "Yes"
                          : answer == QMessageBox::No ? "No"
                                                      : "Cancel"));
            // The previous run's form and store are dropped, and zor.ini and q.fdb removed, before
            // a fresh two-result project is made and named as the last project.
            m_form.reset();
            m_store = std::make_unique<TMainDataModule>();
            QFile::remove(path("zor.ini"));
            QFile::remove(path("q.fdb"));
            const QString file = makeProject("q.fdb", 2);
            writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
            TMainForm& form = start();
            // The typed comment is the pending change that makes every entry below ask the save
            // question.
            type(form.CommentDBMemo, "Комментарий");
            // Start-up messages are cleared so the save question is shown[0]; the queued answer
            // goes to that question.
            m_messages.clear();
            m_messages.answer(answer);
            switch (entry) {
            case Entry::Close:
                form.CloseProjectAction->trigger();
                break;
            case Entry::New:
                form.CreateNewProjectAction->trigger();
                break;
            case Entry::Open:
                form.OpenProjectAction->trigger();
                break;
            case Entry::Window:
                form.close();
                break;
            }
            // Only a lower bound here, since New and Open add their file dialog after the
            // question; the exact count is checked once the answer is known.
            ASSERT_GE(m_messages.shown.size(), 1u);
            const auto& q = m_messages.shown[0];
            // The original spelling, kept on purpose.
            EXPECT_EQ(q.text, QStringLiteral("Сохранить изменеия в проекте\rq.fdb ?"));
            EXPECT_EQ(q.caption, QStringLiteral("ЗОР-1.0"));
            EXPECT_EQ(q.icon, QMessageBox::Question);
            EXPECT_EQ(q.buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            EXPECT_EQ(q.defaultButton, QMessageBox::Yes);
            // For example Open answered No gives two messages, the question and the Open dialog,
            // while Cancel on any entry gives just the question.
            const bool cancelled = answer == QMessageBox::Cancel;
            // New and Open go on to their file dialog (cancelled by the script).
            const bool dialog = !cancelled && (entry == Entry::New || entry == Entry::Open);
            EXPECT_EQ(m_messages.shown.size(), dialog ? 2u : 1u);
            // Cancel leaves the project open, modified and titled with its file, and the window
            // up; the test then drops the edit, cancels the data set and closes the database
            // itself, since the window kept them.
            if (cancelled) {
                EXPECT_TRUE(m_store->ProjectActive());
                EXPECT_TRUE(m_store->ProjectModified());
                EXPECT_EQ(form.windowTitle(), QStringLiteral("ЗОР-1.0 - [q.fdb]"));
                EXPECT_TRUE(form.isVisible());
                EXPECT_TRUE(settingsText().contains("LastProject=" + file.toUtf8()));
                EXPECT_FALSE(settingsText().contains("LoadUnit")); // not written
                m_store->CancelChanges();
                m_store->dsetZOR()->cancel();
                m_store->CloseProjectDatabase();
            } else {
                EXPECT_FALSE(m_store->ProjectActive());
                // Yes or No on window close hides the window; every other entry keeps it with the
                // bare caption and no page control.
                if (entry == Entry::Window) {
                    EXPECT_FALSE(form.isVisible());
                    // The project is remembered and reopened at the next start.
                    EXPECT_TRUE(settingsText().contains("LastProject=" + file.toUtf8()));
                } else {
                    EXPECT_EQ(form.windowTitle(), QStringLiteral("ЗОР-1.0"));
                    EXPECT_FALSE(form.PageControl->isVisible());
                }
            }
            // Two results mean two stored comments; only Yes puts the typed text into the first,
            // compared as CP1251 bytes, and No or Cancel leave it empty.
            const auto stored = commentsIn(file);
            ASSERT_EQ(stored.size(), 2u);
            EXPECT_EQ(stored[0], answer == QMessageBox::Yes ? platform::toCp1251("Комментарий")
                                                            : QByteArray());
        }
    }
}

// A project opened from the settings with nothing typed closes without a single message.
TEST_F(MainFormTest, NothingIsAskedWhenTheProjectHasNoChanges) {
    const QString file = makeProject("calm.fdb", 1);
    writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
    TMainForm& form = start();
    form.CloseProjectAction->trigger();
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_FALSE(m_store->ProjectActive());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ЗОР-1.0"));
}

// Yes to the delete question empties both the data set and the grid as a pending change only; No
// to the save question on Close leaves all three comments in the file.
TEST_F(MainFormTest, DeleteAllThenNoOnCloseLeavesTheFileAsItWas) {
    const QString file = makeProject("keep.fdb", 3);
    writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
    TMainForm& form = start();
    m_messages.answer(QMessageBox::Yes);
    form.DeleteAllRecordsAction->trigger();
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].text, QStringLiteral("Удалить все записи из проекта?"));
    EXPECT_EQ(m_messages.shown[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(m_messages.shown[0].defaultButton, QMessageBox::Yes);
    EXPECT_EQ(m_store->dsetZOR()->recordCount(), 0);
    EXPECT_EQ(form.MainDBGrid->model()->rowCount(), 0);
    m_messages.answer(QMessageBox::No);
    form.CloseProjectAction->trigger();
    EXPECT_EQ(commentsIn(file).size(), 3u);
}

// No to the delete question keeps both results and leaves nothing to save.
TEST_F(MainFormTest, DeleteAllAnsweredNoChangesNothing) {
    const QString file = makeProject("no.fdb", 2);
    writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
    TMainForm& form = start();
    m_messages.answer(QMessageBox::No);
    form.DeleteAllRecordsAction->trigger();
    EXPECT_EQ(m_store->dsetZOR()->recordCount(), 2);
    EXPECT_FALSE(m_store->ProjectModified());
}

// A project with results opens on the data page and an empty one on the description page, each
// with its file name in the caption; the last message of each round is its own Open dialog.
TEST_F(MainFormTest, OpenShowsCaptionAndThePageThatSuitsTheProject) {
    const QString withResults = makeProject("full.fdb", 2);
    const QString empty = makeProject("empty.fdb", 0);
    TMainForm& form = start();
    const struct {
        QString file;
        QWidget* page;
        const char* caption;
    } cases[] = {{withResults, form.DataTabSheet, "ЗОР-1.0 - [full.fdb]"},
                 {empty, form.DescriptionTabSheet, "ЗОР-1.0 - [empty.fdb]"}};
    for (const auto& c : cases) {
        m_messages.chooseFile(c.file);
        form.OpenProjectAction->trigger();
        const auto& dialog = m_messages.shown.back();
        EXPECT_EQ(dialog.kind, ui::ShownMessage::OpenFile);
        EXPECT_EQ(dialog.file.title, QStringLiteral("Открыть проект"));
        EXPECT_EQ(dialog.file.filter, QStringLiteral("Файлы проектов (.fdb) (*.fdb)"));
        EXPECT_TRUE(dialog.file.labelsOnly);
        // The dialog's folder is compared with the project path as it stands after the open.
        EXPECT_EQ(dialog.file.directory, form.GetProjectPath());
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_TRUE(form.PageControl->isVisible());
        EXPECT_EQ(form.PageControl->currentWidget(), c.page);
        EXPECT_EQ(form.GetProjectName(), c.file);
    }
    EXPECT_EQ(m_messages.unanswered, 0);
}

// A text file with the project suffix is refused: the error comes after the Open dialog, and the
// window is left with the bare caption, no pages and no project name.
TEST_F(MainFormTest, OpeningAFileThatIsNoProjectSaysSoAndLeavesNoProjectOpen) {
    QFile junk(path("notes.fdb"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("these are not the pages of a database\n");
    junk.close();
    TMainForm& form = start();
    m_messages.chooseFile(junk.fileName());
    form.OpenProjectAction->trigger();
    ASSERT_EQ(m_messages.shown.size(), 2u);
    EXPECT_EQ(m_messages.shown[1].kind, ui::ShownMessage::Error);
    EXPECT_TRUE(m_messages.shown[1].text.startsWith("Не удалось открыть проект!"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ЗОР-1.0"));
    EXPECT_FALSE(form.PageControl->isVisible());
    EXPECT_TRUE(form.GetProjectName().isEmpty());
    EXPECT_FALSE(m_store->ProjectActive());
}

// Choosing an existing project in the New dialog replaces it with an empty one: the three results
// are gone and the description page shows; the save dialog is the only message, overwrite
// confirmation being left to it.
TEST_F(MainFormTest, NewReplacesAnExistingFileWithAnEmptyProject) {
    const QString file = makeProject("old.fdb", 3);
    TMainForm& form = start();
    m_messages.chooseFile(file);
    form.CreateNewProjectAction->trigger();
    const auto& dialog = m_messages.shown.at(0);
    EXPECT_EQ(dialog.kind, ui::ShownMessage::SaveFile);
    EXPECT_EQ(dialog.file.title, QStringLiteral("Новый проект"));
    EXPECT_EQ(dialog.file.filter, QStringLiteral("Файлы проектов (*.fdb)"));
    EXPECT_EQ(dialog.file.defaultSuffix, QStringLiteral("fdb"));
    EXPECT_TRUE(dialog.file.confirmOverwrite);
    EXPECT_EQ(m_messages.shown.size(), 1u);
    EXPECT_TRUE(m_store->ProjectActive());
    EXPECT_TRUE(m_store->ResultsEmpty());
    EXPECT_EQ(form.PageControl->currentWidget(), form.DescriptionTabSheet);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ЗОР-1.0 - [old.fdb]"));
}

TEST_F(MainFormTest, NewOrOpenCancelledInTheDialogLeavesThePreviousProjectClosed) {
    const QString file = makeProject("prev.fdb", 1);
    writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
    TMainForm& form = start();
    for (QAction* command : {form.CreateNewProjectAction, form.OpenProjectAction}) {
        // The first pass finds the project opened at start; the second reopens it, since the
        // cancelled New closed it.
        if (!m_store->ProjectActive())
            form.OpenProject(file);
        ASSERT_TRUE(form.PageControl->isVisible());
        command->trigger(); // the script cancels the dialog
        EXPECT_FALSE(m_store->ProjectActive());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("ЗОР-1.0"));
    }
}

// Cancel changes also drops text still being typed: the memo shows the saved text again.
TEST_F(MainFormTest, CancelChangesDiscardsAnEditStillInProgress) {
    // Cancel changes while the description memo still holds typed text must empty the memo and
    // leave nothing to post when focus leaves it.
    const QString file = makeProject("undo.fdb", 2);
    writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
    TMainForm& form = start();
    type(form.DescriptionDBMemo, "Описание");
    form.CancelChangesAction->trigger();
    EXPECT_FALSE(m_store->ProjectModified());
    EXPECT_TRUE(form.DescriptionDBMemo->toPlainText().isEmpty());
    form.CommentDBMemo->setFocus(); // leaving the memo posts nothing now
    idle();
    EXPECT_FALSE(m_store->ProjectModified());
    EXPECT_TRUE(m_messages.shown.empty());
}

// While the memo has focus the data set is in Edit; moving focus to the grid posts the text and
// returns it to Browse with the project modified, and Save writes "abc" as the first comment.
TEST_F(MainFormTest, LeavingAMemoMakesItsTextAPendingChange) {
    const QString file = makeProject("exit.fdb", 2);
    writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
    TMainForm& form = start();
    type(form.CommentDBMemo, "abc");
    EXPECT_EQ(m_store->dsetZOR()->state(), store::DataSetState::Edit);
    form.MainDBGrid->setFocus();
    EXPECT_EQ(m_store->dsetZOR()->state(), store::DataSetState::Browse);
    EXPECT_TRUE(m_store->ProjectModified());
    form.SaveProjectAction->trigger();
    EXPECT_EQ(commentsIn(file).at(0), QByteArray("abc"));
}

// "Не учитывать" on the current result greys its row and turns its verdict; the grid's
// "Оценка" column is there exactly while the project has a limit, "Не годен" in red.
TEST_F(MainFormTest, AResultNotCountedIsGreyedAndTheVerdictColumnFollowsTheLimits) {
    const QString file = makeProject("marks.fdb", 3); // "Obj": 10.5, 21, 31.5 kgf
    writeSettings("[General]\nLastProject=" + file.toUtf8() +
                  "\nProjectPath=" + m_dir.path().toUtf8() + "/\n");
    TMainForm& form = start();
    ui::ResultTableModel& grid = *form.MainDBGrid->resultModel();
    // Column titles in model order, used to see the verdict column appear and go.
    auto header = [&] {
        QStringList titles;
        for (int c = 0; c < grid.columnCount(); ++c)
            titles << grid.headerData(c, Qt::Horizontal).toString();
        return titles;
    };
    auto widths = [&] {
        QList<int> out;
        for (int c = 0; c < grid.columnCount(); ++c)
            out << form.MainDBGrid->columnWidth(c);
        return out;
    };
    // The sixth column, index 5, holds the verdict; all rows are joined with '|' for one
    // comparison.
    auto verdicts = [&] {
        QStringList out;
        for (int r = 0; r < grid.rowCount(); ++r)
            out << grid.index(r, 5).data().toString();
        return out.join('|');
    };
    const QStringList fiveColumns{"Дата", "Время", "№", "Объект", "Усилие"};
    EXPECT_EQ(header(), fiveColumns);
    const QList<int> fiveWidths = widths();

    // Only the first limit is set, to 20: 10.5 kgf fails and 21 and 31.5 pass, so only row 0's
    // verdict is red, and the five earlier widths must stay as they were.
    m_store->setObjectLimits("Obj", store::ObjectLimits{store::LimitValue{20, 0}, std::nullopt});
    EXPECT_EQ(header(), fiveColumns + QStringList{"Оценка"});
    EXPECT_EQ(widths().mid(0, 5), fiveWidths);
    EXPECT_EQ(verdicts(), QStringLiteral("Не годен|Годен|Годен"));
    EXPECT_EQ(grid.index(0, 5).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_FALSE(grid.index(1, 5).data(Qt::ForegroundRole).isValid());
    form.ActionListUpdate(); // as the window's pulse does
    // Saving here leaves the exclusion below as the only pending change, so cancelling it brings
    // back the saved verdicts.
    form.SaveProjectAction->trigger();
    ASSERT_FALSE(m_store->ProjectModified());

    // Excluding row 0 keeps it in the grid, turns its verdict to "Не учтён" and greys every cell
    // with the palette's disabled text colour; row 1 keeps no foreground.
    m_store->dsetZOR()->moveTo(0);
    form.ExcludeResultAction->trigger();
    idle();
    EXPECT_TRUE(form.ExcludeResultAction->isChecked());
    EXPECT_EQ(grid.rowCount(), 3) << "the marked result stays in the grid";
    EXPECT_EQ(verdicts(), QStringLiteral("Не учтён|Годен|Годен"));
    const QColor grey = QPalette().color(QPalette::Disabled, QPalette::Text);
    for (int c = 0; c < grid.columnCount(); ++c)
        EXPECT_EQ(grid.index(0, c).data(Qt::ForegroundRole).value<QColor>(), grey) << c;
    EXPECT_FALSE(grid.index(1, 0).data(Qt::ForegroundRole).isValid());
    m_store->dsetZOR()->moveTo(1);
    idle();
    EXPECT_FALSE(form.ExcludeResultAction->isChecked()) << "the check follows the current row";

    // Cancel changes undoes the exclusion: the verdict is "Не годен" again and the grey is gone.
    form.CancelChangesAction->trigger();
    idle();
    EXPECT_EQ(verdicts(), QStringLiteral("Не годен|Годен|Годен"));
    EXPECT_FALSE(grid.index(0, 0).data(Qt::ForegroundRole).isValid());

    // Empty limits remove the column and give back the exact five widths.
    m_store->setObjectLimits("Obj", store::ObjectLimits{});
    EXPECT_EQ(header(), fiveColumns);
    EXPECT_EQ(widths(), fiveWidths);
}

// Limits in kgf, the grid in newtons: the "Оценка" tip gives the load as it was judged. A limit
// kept for an object without results adds no column; deleting an object's last result keeps its
// limit but takes the column away.
TEST_F(MainFormTest, VerdictTipInTheLimitsUnitAndNoColumnForObjectsWithoutResults) {
    const QString file = makeProject("tip.fdb", 3); // "Obj": 10.5, 21, 31.5 kgf
    writeSettings("[General]\nLastProject=" + file.toUtf8() +
                  "\nProjectPath=" + m_dir.path().toUtf8() + "/\n");
    start();
    ui::ResultTableModel& grid = *m_form->MainDBGrid->resultModel();
    // A limit for "Gone", which has no results, adds no column.
    m_store->setObjectLimits("Gone", {store::LimitValue{1, 0}, std::nullopt});
    EXPECT_FALSE(grid.hasExtraColumn());
    m_store->setObjectLimits("Obj", {store::LimitValue{20, 0}, std::nullopt});
    m_store->SaveChanges();
    ASSERT_TRUE(grid.hasExtraColumn());
    // With the grid already in kgf there is nothing to restate, so no tip.
    EXPECT_FALSE(grid.index(0, 5).data(Qt::ToolTipRole).isValid()) << "the grid shows kgf";
    // After the unit switch the tip restates row 0's load in the limits' unit, 10.5 kgf with three
    // decimals.
    m_store->SetLoadUnit(1);
    EXPECT_EQ(grid.index(0, 5).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Усилие в единицах пределов: 10.500 кгс"));
    // Deleting the current first row three times removes every result of "Obj"; its limit stays
    // but the column goes.
    for (int i = 0; i < 3; ++i) {
        m_store->dsetZOR()->moveTo(0);
        m_store->dsetZOR()->deleteCurrent();
    }
    idle();
    EXPECT_FALSE(grid.hasExtraColumn());
    EXPECT_TRUE(m_store->objectLimits("Obj").any());
    // Cancel changes brings the three results back, and with them the column.
    m_store->CancelChanges();
    idle();
    EXPECT_TRUE(grid.hasExtraColumn()) << "the results back, the column back";
}
