// What the window says when a project cannot be opened or created, and that no file, however
// damaged, can hang it.
#include "MainFormFixture.h"
#include "common/DamagedProject.h"
#include "common/TestFiles.h"
#include "store/ProjectConnection.h"
#include "store/ResultDataSet.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <functional>

namespace {

const QString kOpenFailed = QStringLiteral("Не удалось открыть проект!");

} // namespace

// The box's text is the bare sentence; a line below says why in Russian, and the engine's
// English stays behind the details button.
TEST_F(MainFormTest, AnOpenThatFailsSaysWhyBelowAndKeepsTheEngineTextInTheDetails) {
    struct Case {
        const char* name;
        std::function<QString()> make;
        QString reason;
        const char* detailsHold; // nullptr: no details
    };
    TMainDataModule holder; // another program's engine holding a project open
    const Case cases[] = {
        {"vanished file", [&] { return path("gone.fdb"); },
         QStringLiteral("Файл или папка не существует."), "No such file"},
        {"text file",
         [&] {
             writeFile(path("notes.fdb"), "these are not the pages of a database\n");
             return path("notes.fdb");
         },
         QStringLiteral("Файл не является базой данных или повреждён."), "I/O error"},
        {"pages of something else",
         [&] {
             writeFile(path("pages.fdb"), QByteArray(64 * 1024, 'x'));
             return path("pages.fdb");
         },
         QStringLiteral("Файл не является базой данных или повреждён."), "not a valid database"},
        {"database without the project's tables",
         [&] {
             store::ProjectConnection db;
             db.create(path("bare.fdb"));
             db.disconnect();
             return path("bare.fdb");
         },
         QStringLiteral("Файл не является проектом этой программы."), "DESC_TABLE"},
        {"another instrument's project",
         [&] {
             const QString file = makeProject("other.fdb", 0);
             store::ProjectConnection db;
             db.connect(file);
             db.execSql("UPDATE DESC_TABLE SET DEVICE_NAME = 'ZOR-2.0'");
             db.disconnect();
             return file;
         },
         QStringLiteral("Файл не является проектом этой программы."), nullptr},
        {"held open by another program",
         [&] {
             const QString file = makeProject("held.fdb", 1);
             EXPECT_TRUE(holder.OpenProjectDatabase(file));
             return file;
         },
         QStringLiteral("Файл открыт другой программой."), "already opened"},
        {"damaged page",
         [&] {
             const QString file = makeProject("page.fdb", 1);
             EXPECT_TRUE(damageProject(file, Damage::WrongPageType));
             return file;
         },
         QStringLiteral("Файл проекта повреждён."), "wrong page type"},
    };
    TMainForm& form = start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        const QString file = c.make();
        m_messages.chooseFile(file);
        form.OpenProjectAction->trigger();
        ASSERT_EQ(m_messages.shown.size(), 2u);
        const ui::ShownMessage& box = m_messages.shown[1];
        EXPECT_EQ(box.kind, ui::ShownMessage::Error);
        EXPECT_EQ(box.caption, QStringLiteral("ЗОР-1.0"));
        EXPECT_EQ(box.text, kOpenFailed);
        EXPECT_EQ(box.reason, c.reason);
        if (c.detailsHold)
            EXPECT_TRUE(box.details.contains(QLatin1String(c.detailsHold)))
                << box.details.toStdString();
        else
            EXPECT_TRUE(box.details.isEmpty()) << box.details.toStdString();
        EXPECT_FALSE(m_store->ProjectActive());
        EXPECT_EQ(form.windowTitle(), QStringLiteral("ЗОР-1.0"));
    }
}

TEST_F(MainFormTest, ACreateThatFailsShowsTheBareSentenceAndTheEngineTextInTheDetails) {
    TMainForm& form = start();
    // A file name longer than the file system allows.
    m_messages.chooseFile(path(QString(300, QLatin1Char('n')) + ".fdb"));
    form.CreateNewProjectAction->trigger();
    ASSERT_EQ(m_messages.shown.size(), 2u);
    EXPECT_EQ(m_messages.shown[1].text, QStringLiteral("Не удалось создать проект!"));
    EXPECT_TRUE(m_messages.shown[1].details.contains("File name too long"))
        << m_messages.shown[1].details.toStdString();
    EXPECT_FALSE(m_store->ProjectActive());
}

// The New dialog refuses a name in a folder that does not exist, as the Open dialog does, and
// offers itself again with the name typed; nothing is created.
TEST_F(MainFormTest, NewRefusesAFolderThatDoesNotExist) {
    TMainForm& form = start();
    m_messages.chooseFile(path("missing/folder/new.fdb"));
    m_messages.chooseFile(QString()); // then the operator gives up
    form.CreateNewProjectAction->trigger();
    ASSERT_EQ(m_messages.shown.size(), 3u);
    EXPECT_EQ(m_messages.shown[0].kind, ui::ShownMessage::SaveFile);
    EXPECT_EQ(m_messages.shown[1].kind, ui::ShownMessage::Error);
    EXPECT_EQ(m_messages.shown[1].text,
              QStringLiteral("Папка %1 не существует.").arg(path("missing/folder")));
    EXPECT_EQ(m_messages.shown[2].kind, ui::ShownMessage::SaveFile);
    EXPECT_EQ(m_messages.shown[2].file.fileName, QStringLiteral("new.fdb"));
    EXPECT_FALSE(QFile::exists(path("missing")));
    EXPECT_FALSE(m_store->ProjectActive());
}

// One byte that makes the engine's attach sleep for good: start-up and Open give up on the file
// at the trial's time limit, say it is damaged, and the program goes on working.
TEST_F(MainFormTest, AFileThatHangsTheEngineIsRefusedAsDamagedAndTheWindowGoesOn) {
    const QString file = makeProject("hangs.fdb", 2);
    ASSERT_TRUE(damageProject(file, Damage::HangsTheEngine));
    const QString healthy = makeProject("healthy.fdb", 2);
    writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
    m_probeLimits.stallMilliseconds = 2000;

    QElapsedTimer clock;
    clock.start();
    TMainForm& form = start(); // the start-up reopen
    m_messages.chooseFile(file);
    form.OpenProjectAction->trigger(); // and the Open command
    // Bounded, not timed: without the trial either of them never returns.
    EXPECT_LT(clock.elapsed(), 60000);

    ASSERT_EQ(m_messages.shown.size(), 3u);
    for (int i : {0, 2}) {
        EXPECT_EQ(m_messages.shown[i].text, kOpenFailed);
        EXPECT_EQ(m_messages.shown[i].reason, QStringLiteral("Файл проекта повреждён."));
    }
    EXPECT_TRUE(form.GetProjectName().isEmpty());
    form.OpenProject(healthy);
    EXPECT_TRUE(m_store->ProjectActive());
    EXPECT_EQ(m_store->dsetZOR()->recordCount(), 2);
}

// The trial's memory limit holds: with room for far less than an engine needs, even a healthy
// project is refused as damaged, and nothing is left open.
TEST_F(MainFormTest, TheTrialRunsUnderItsMemoryLimit) {
    if (!store::kProbeLimitsAddressSpace)
        GTEST_SKIP() << "a sanitizer build's trial runs without an address-space limit";
    const QString file = makeProject("small.fdb", 1);
    m_probeLimits.addressSpace = 48LL << 20;
    TMainForm& form = start();
    form.OpenProject(file);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].text, kOpenFailed);
    EXPECT_EQ(m_messages.shown[0].reason, QStringLiteral("Файл проекта повреждён."));
    EXPECT_FALSE(m_store->ProjectActive());
}

// A table the program adds that another writer changed is named in a warning after the open;
// the project opens with its results all the same.
TEST_F(MainFormTest, AnAddedTableThatDoesNotFitIsNamedInAWarning) {
    const QString file = makeProject("foreign.fdb", 2);
    {
        store::ProjectConnection db;
        db.connect(file);
        db.execSql("CREATE TABLE ZOR_OBJECT_LIMITS (OBJECT_NAME VARCHAR(32) CHARACTER SET OCTETS "
                   "NOT NULL PRIMARY KEY, LOW_VALUE VARCHAR(20))");
        db.disconnect();
    }
    TMainForm& form = start();
    m_messages.chooseFile(file);
    form.OpenProjectAction->trigger();
    ASSERT_EQ(m_messages.shown.size(), 2u);
    const ui::ShownMessage& box = m_messages.shown[1];
    EXPECT_EQ(box.kind, ui::ShownMessage::Ask);
    EXPECT_EQ(box.icon, QMessageBox::Warning);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Таблица «ZOR_OBJECT_LIMITS» в файле проекта")))
        << box.text.toStdString();
    EXPECT_TRUE(m_store->ProjectActive());
    EXPECT_EQ(m_store->dsetZOR()->recordCount(), 2);
}
