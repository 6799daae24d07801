/*
 * Tests how the main window reads its settings file at start-up and writes it at close: first-run
 * defaults, the load unit round trip, a last project that is missing, a settings file or projects
 * folder that cannot be made, and a settings file that is a device or a FIFO. Each case writes the
 * settings with writeSettings(), starts the window, closes it so the settings are written, then
 * checks settingsText() and the messages collected in m_messages.
 */
#include "MainFormFixture.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QTabWidget>

#include <sys/stat.h>

TEST_F(MainFormTest, FirstRunCreatesTheProjectsFolderAndWritesEveryKeyAtExit) {
    TMainForm& form = start();
    // With no ProjectPath setting, a "projects" folder is made under the test folder and the
    // project path is given with a trailing slash.
    EXPECT_TRUE(QDir(path("projects")).exists());
    EXPECT_EQ(form.GetProjectPath(), path("projects/"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ЗОР-1.0"));
    EXPECT_EQ(form.cboxLoadUnit->currentText(), QStringLiteral("кгс"));
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_EQ(form.size(), QSize(720, 572));
    EXPECT_EQ(form.minimumSize(), QSize(720, 560));
    // Without "MS Sans Serif" the window and its controls use "Arial", 11 pixels high.
    const QFontInfo shown(form.CommentLabel->font());
    EXPECT_EQ(shown.family(), QFontInfo(QFont("Arial")).family());
    EXPECT_EQ(shown.pixelSize(), 11);
    form.close();
    const QByteArray ini = settingsText();
    // Every key is written at exit even though none was read, with these default values.
    for (const char* line :
         {"LastProject=\n", "InkColor=0\n", "BackgroundColor=16777215\n", "LoadUnit=0\n"})
        EXPECT_TRUE(ini.contains(line)) << line;
    EXPECT_TRUE(ini.contains("ProjectPath=" + path("projects/").toUtf8()));
}

// Each case gives the stored LoadUnit, the box text it must show, an optional operator pick, and
// the line expected at close; for example stored "2" shows "Н" and, with no pick, is written back
// as LoadUnit=2, not folded into 1.
TEST_F(MainFormTest, LoadUnitSettingSelectsTheBoxEntryAndIsWrittenBackAsChosen) {
    const struct {
        const char* stored;
        const char* shown;
        int pick; // -1: the operator picks nothing
        const char* written;
    } cases[] = {
        {"1", "Н", -1, "LoadUnit=1"}, {"0", "кгс", -1, "LoadUnit=0"}, {"2", "Н", -1, "LoadUnit=2"},
        {"1", "Н", 0, "LoadUnit=0"},  {"0", "кгс", 1, "LoadUnit=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The previous round's window is destroyed first so the next start() reads the newly
        // written file.
        m_form.reset();
        // The unrelated [Mine] section must survive the rewrite at close.
        writeSettings(QByteArray("[Processing]\nLoadUnit=") + c.stored + "\n[Mine]\nKeep=1\n");
        TMainForm& form = start();
        EXPECT_EQ(form.cboxLoadUnit->currentText(), QString::fromUtf8(c.shown));
        // The store's unit follows the stored digit: '1' gives 1, '2' gives 2, anything else 0.
        EXPECT_EQ(m_store->LoadUnit(), c.stored[0] == '1' ? 1 : c.stored[0] == '2' ? 2 : 0);
        if (c.pick >= 0) {
            form.cboxLoadUnit->setCurrentIndex(c.pick);
            // setCurrentIndex does not emit activated, so the signal is emitted by hand to stand
            // for an operator's choice.
            emit form.cboxLoadUnit->activated(c.pick);
            EXPECT_EQ(m_store->LoadUnit(), c.pick);
        }
        form.close();
        EXPECT_TRUE(settingsText().contains(c.written));
        EXPECT_TRUE(settingsText().contains("Keep=1"));
    }
}

TEST_F(MainFormTest, AMissingLastProjectIsForgottenWithoutAMessage) {
    // A folder named like a project file must be passed over just as a missing file is.
    ASSERT_TRUE(QDir().mkpath(path("folder.fdb"))); // a folder is not a project file either
    for (const char* last : {"gone.fdb", "folder.fdb"}) {
        writeSettings("[General]\nLastProject=" + path(last).toUtf8() +
                      "\nProjectPath=" + path("nowhere/").toUtf8() + "\n");
        TMainForm& form = start();
        EXPECT_TRUE(m_messages.shown.empty()) << last;
        EXPECT_EQ(form.windowTitle(), QStringLiteral("ЗОР-1.0"));
        EXPECT_FALSE(form.PageControl->isVisible());
        // A non-empty folder setting is taken as it stands, not created.
        EXPECT_EQ(form.GetProjectPath(), path("nowhere/"));
        EXPECT_FALSE(QDir(path("nowhere")).exists());
        form.close();
        EXPECT_TRUE(settingsText().contains("LastProject=\n")) << last;
        EXPECT_TRUE(settingsText().contains("ProjectPath=" + path("nowhere/").toUtf8()));
        // Window and messages are cleared so the next entry starts from nothing.
        m_form.reset();
        m_messages.clear();
    }
}

TEST_F(MainFormTest, AnUnwritableSettingsFileIsReportedAndTheWindowStillCloses) {
    // A file where the settings folder should be: no one can write there, not even root.
    QFile blocker(path("blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TMainFormOptions o = options();
    o.settingsPath = path("blocked/zor.ini");
    // Built directly rather than through start() so that the changed settings path is used.
    m_form = std::make_unique<TMainForm>(o, m_store.get());
    m_form->show();
    m_form->close();
    EXPECT_FALSE(m_form->isVisible());
    // The failed write at close gives exactly one error box, and the window closes regardless.
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].kind, ui::ShownMessage::Error);
    EXPECT_EQ(m_messages.shown[0].caption, QStringLiteral("ЗОР-1.0"));
    EXPECT_EQ(m_messages.shown[0].text, "Unable to write to " + o.settingsPath + ".");
}

TEST_F(MainFormTest, AProjectsFolderThatCannotBeMadeIsReportedAndStartUpGoesOn) {
    QFile blocker(path("projects")); // a file in the folder's place
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString file = makeProject("still.fdb", 1);
    writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
    TMainForm& form = start();
    ASSERT_EQ(m_messages.shown.size(), 1u);
    // The message names the folder that could not be made; start-up then goes on with an empty
    // project path and still opens the last project.
    EXPECT_EQ(m_messages.shown[0].text, path("projects") + ".");
    EXPECT_TRUE(form.GetProjectPath().isEmpty());
    EXPECT_TRUE(m_store->ProjectActive());
}

// A settings file that never ends, blocks or is no file at all: the window comes up at once
// with the defaults, and at its close says the settings were not written instead of replacing
// what is there.
TEST_F(MainFormTest, ASettingsFileThatIsNoOrdinaryFileGivesTheDefaultsAndStaysAsItIs) {
    const QString ini = path("zor.ini");
    // /dev/zero never ends, /dev/full refuses writes, and a FIFO blocks a reader; the first two
    // are linked in as symbolic links, the FIFO is made in place.
    for (const char* target : {"/dev/zero", "/dev/full", "fifo"}) {
        SCOPED_TRACE(target);
        if (QString(target) == "fifo")
            ASSERT_EQ(::mkfifo(QFile::encodeName(ini).constData(), 0644), 0);
        else
            ASSERT_TRUE(QFile::link(target, ini));
        TMainForm& form = start();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.cboxLoadUnit->currentText(), QStringLiteral("кгс"));
        EXPECT_EQ(form.GetProjectPath(), path("projects/"));
        EXPECT_TRUE(m_messages.shown.empty());
        form.close();
        EXPECT_FALSE(form.isVisible());
        ASSERT_EQ(m_messages.shown.size(), 1u);
        EXPECT_EQ(m_messages.shown[0].text, "Unable to write to " + ini + ".");
        const QFileInfo after(ini);
        // The settings file must stay a link or a non-regular file, showing it was not replaced at
        // close.
        EXPECT_TRUE(after.isSymLink() || !after.isFile());
        m_form.reset();
        m_messages.clear();
        // Removed so that the next round's link or mkfifo can create the name anew.
        QFile::remove(ini);
    }
}
