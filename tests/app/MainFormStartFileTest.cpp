// Opening a project from the desktop: named on the command line, dropped on the window, or
// picked from the last projects in "Файл".
#include "MainFormFixture.h"

#include "store/ResultDataSet.h"
#include "ui/DataMemo.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

namespace {

QStringList fileMenuNames(TMainForm& form) {
    QStringList out;
    QMenu* file = form.menuBar()->actions().constFirst()->menu();
    for (QAction* a : file->actions())
        if (a->isVisible() || a->isSeparator() || !a->objectName().isEmpty())
            out << (a->isSeparator()            ? (a->isVisible() ? "-" : "(-)")
                    : a->objectName().isEmpty() ? QString(a->text()).remove('&')
                                                : a->objectName());
    return out;
}

} // namespace

TEST_F(MainFormTest, AProjectNamedOnTheCommandLineOpensInsteadOfTheLastOne) {
    const QString last = makeProject("last.fdb", 1);
    const QString named = makeProject("named.fdb", 2);
    writeSettings("[General]\nLastProject=" + last.toUtf8() + "\n");
    TMainFormOptions o = options();
    o.projectToOpen = named;
    m_form = std::make_unique<TMainForm>(o, m_store.get());
    idle(); // the project opens once the window's event loop runs
    EXPECT_EQ(m_form->GetProjectName(), named);
    EXPECT_EQ(m_store->dsetZOR()->recordCount(), 2);

    // A named file that is missing is reported, not passed over.
    m_form.reset();
    m_store = std::make_unique<TMainDataModule>();
    o.projectToOpen = path("missing.fdb");
    m_form = std::make_unique<TMainForm>(o, m_store.get());
    idle();
    EXPECT_FALSE(m_store->ProjectActive());
    ASSERT_FALSE(m_messages.shown.empty());
    EXPECT_EQ(m_messages.shown.back().text, QStringLiteral("Не удалось открыть проект!"));
}

TEST_F(MainFormTest, AProjectFileDroppedOnTheWindowOpensAfterTheQuestion) {
    const QString first = makeProject("first.fdb", 1);
    const QString dropped = makeProject("dropped.fdb", 3);
    writeSettings("[General]\nLastProject=" + first.toUtf8() + "\n");
    TMainForm& form = start();
    type(form.CommentDBMemo, "x");
    auto drop = [&](const QString& file, QWidget* on) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        data.setText(file); // file managers add the path as text: no memo may take it
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(on, &enter);
        QDropEvent dropEvent(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(on, &dropEvent);
        return enter.isAccepted() && dropEvent.isAccepted();
    };
    m_messages.answer(QMessageBox::Cancel); // keeps the project
    EXPECT_TRUE(drop(dropped, form.CommentDBMemo));
    EXPECT_EQ(form.GetProjectName(), first);
    EXPECT_EQ(form.CommentDBMemo->toPlainText(), QStringLiteral("x"));
    m_messages.answer(QMessageBox::No);
    EXPECT_TRUE(drop(dropped, &form));
    ASSERT_EQ(m_messages.shown.size(), 2u);
    EXPECT_EQ(form.GetProjectName(), dropped);
    EXPECT_EQ(m_store->dsetZOR()->recordCount(), 3);
    EXPECT_FALSE(drop(path("notes.txt"), &form)); // not a project: left to the memo or no one
}

// Newest first, at most five, between the printer entry's separator and the one before Exit,
// kept in the settings file.
TEST_F(MainFormTest, FileListsTheLastFiveProjectsAndKeepsThem) {
    QStringList files;
    for (int i = 1; i <= 6; ++i)
        files << makeProject(QString("r%1.fdb").arg(i), 0);
    writeSettings("[RecentProjects]\nProject1=" + files[1].toUtf8() +
                  "\nProject2=" + files[0].toUtf8() + "\n");
    TMainForm& form = start();
    QStringList menu = fileMenuNames(form);
    const qsizetype printer = menu.indexOf("PrinterMenuItem");
    ASSERT_GE(printer, 0);
    EXPECT_EQ(menu.mid(printer, 6), (QStringList{"PrinterMenuItem", "-", "1 " + files[1],
                                                 "2 " + files[0], "-", "ExitApplicationAction"}));

    for (int i : {2, 3, 4, 5, 0}) { // the first again: it moves to the front
        m_messages.chooseFile(files[i]);
        form.OpenProjectAction->trigger();
        ASSERT_EQ(form.GetProjectName(), files[i]);
    }
    menu = fileMenuNames(form);
    EXPECT_EQ(menu.mid(printer + 2, 5),
              (QStringList{"1 " + files[0], "2 " + files[5], "3 " + files[4], "4 " + files[3],
                           "5 " + files[2]}));
    EXPECT_EQ(menu.value(printer + 7), "-");

    // Picking an entry opens that project.
    QMenu* file = form.menuBar()->actions().constFirst()->menu();
    for (QAction* a : file->actions())
        if (a->text() == "&3 " + files[4])
            a->trigger();
    EXPECT_EQ(form.GetProjectName(), files[4]);

    form.close();
    const QByteArray ini = settingsText();
    EXPECT_TRUE(ini.contains("[RecentProjects]"));
    EXPECT_TRUE(ini.contains("Project1=" + files[4].toUtf8() + "\n"));
    EXPECT_TRUE(ini.contains("Project5=" + files[2].toUtf8() + "\n"));
}

TEST_F(MainFormTest, WithoutRecentProjectsTheListAndItsSeparatorAreHidden) {
    TMainForm& form = start();
    const QStringList menu = fileMenuNames(form);
    const qsizetype printer = menu.indexOf("PrinterMenuItem");
    EXPECT_EQ(menu.mid(printer, 4),
              (QStringList{"PrinterMenuItem", "(-)", "-", "ExitApplicationAction"}));
    form.close();
    EXPECT_FALSE(settingsText().contains("RecentProjects"));
}
