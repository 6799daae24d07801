// A large project opens while the window answers: status panel 2 counts the results read, the
// project commands stay off, and Esc, New, Open or closing the window end the opening first,
// leaving nothing open, the file as it was and the project kept as the last one, whether the
// results are being read or the trial is still waiting on the file.
#include "MainFormFixture.h"
#include "common/BulkProject.h"
#include "common/DamagedProject.h"
#include "common/HeldBackProbe.h"
#include "store/ResultDataSet.h"

#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <functional>

namespace {

constexpr int kResults = 100000;

// What the window showed while it was opening, and whether the project commands were off.
struct Seen {
    QString panel;
    bool saveEnabled = true;
    bool deleteAllEnabled = true;
};

} // namespace

class MainFormOpeningTest : public MainFormTest {
protected:
    // The project, made once for every case: the engine's own bulk insert.
    static QString bigProject() {
        static QTemporaryDir dir;
        static const QString file = dir.filePath(QStringLiteral("big.fdb"));
        static const bool made = makeBulkProject(file, kResults);
        EXPECT_TRUE(made);
        return file;
    }

    // Opens `file`, and as soon as the panel shows a count, notes what is shown and runs `act`.
    Seen openAndAct(TMainForm& form, const QString& file, const std::function<void()>& act) {
        Seen seen;
        QTimer watch;
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            const QString text = form.StatusPanels[1]->text();
            if (!form.opening() || !text.contains(QRegularExpression(QStringLiteral("\\d"))))
                return;
            watch.stop();
            seen = {text, form.SaveProjectAction->isEnabled(),
                    form.DeleteAllRecordsAction->isEnabled()};
            act();
        });
        watch.start();
        form.OpenProject(file);
        return seen;
    }
};

TEST_F(MainFormOpeningTest, TheOpeningCountsTheResultsAndIsCancelledFirst) {
    const QString file = bigProject();
    const qint64 size = QFileInfo(file).size();
    struct Case {
        const char* name;
        std::function<void(TMainForm&)> act;
        bool closes;
    };
    const Case cases[] = {
        {"Esc", [](TMainForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, false},
        {"New", [](TMainForm& f) { f.CreateNewProjectAction->trigger(); }, false},
        {"Open", [](TMainForm& f) { f.OpenProjectAction->trigger(); }, false},
        {"closing the window", [](TMainForm& f) { f.close(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_messages.clear();
        writeSettings(""); // no project opens at start
        TMainForm& form = start();
        const Seen seen = openAndAct(form, file, [&] { c.act(form); });
        EXPECT_TRUE(seen.panel.contains(QRegularExpression(
            QStringLiteral("^Открытие проекта… \\d{1,3}([ \\x{00A0}]\\d{3})*$"))))
            << seen.panel.toStdString();
        EXPECT_FALSE(seen.saveEnabled);
        EXPECT_FALSE(seen.deleteAllEnabled);
        EXPECT_FALSE(form.opening());
        EXPECT_FALSE(m_store->ProjectActive());
        EXPECT_EQ(m_store->dsetZOR()->recordCount(), 0);
        EXPECT_TRUE(form.GetProjectName().isEmpty());
        EXPECT_TRUE(form.StatusPanels[1]->text().isEmpty());
        // Nothing went wrong, so nothing is said; New and Open only asked for their file.
        for (const ui::ShownMessage& m : m_messages.shown)
            EXPECT_TRUE(m.kind == ui::ShownMessage::SaveFile ||
                        m.kind == ui::ShownMessage::OpenFile)
                << m.text.toStdString();
        if (!c.closes)
            form.close();
        EXPECT_TRUE(settingsText().contains("LastProject=" + file.toUtf8() + "\n"))
            << settingsText().toStdString();
        m_form.reset();
    }
    // The file is as it was: every result is still there, read in full.
    EXPECT_EQ(QFileInfo(file).size(), size);
    writeSettings("");
    TMainForm& form = start();
    form.OpenProject(file);
    EXPECT_TRUE(m_store->ProjectActive());
    EXPECT_EQ(m_store->dsetZOR()->recordCount(), kResults);
    EXPECT_TRUE(form.StatusPanels[1]->text().isEmpty());
}

// A file that makes the engine sleep for good: the window is up and answers while the trial
// waits on it, and Esc ends the trial at once, its child gone, before any verdict is shown.
TEST_F(MainFormOpeningTest, EscEndsATrialThatWaitsOnADamagedFile) {
    const QString file = makeProject("hangs.fdb", 2);
    ASSERT_TRUE(damageProject(file, Damage::HangsTheEngine));
    writeSettings("");
    TMainForm& form = start();
    QString panel;
    bool visible = false;
    pid_t child = 0;
    QTimer::singleShot(500, &form, [&] {
        panel = form.StatusPanels[1]->text();
        visible = form.isVisible();
        child = HeldBackProbe::probeChild();
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    form.OpenProject(file); // the trial alone would take its 10 s limit to give up
    EXPECT_EQ(panel, QStringLiteral("Открытие проекта…"));
    EXPECT_TRUE(visible);
    EXPECT_NE(child, 0);
    EXPECT_EQ(HeldBackProbe::probeChild(), 0);
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_FALSE(m_store->ProjectActive());
    form.close();
    EXPECT_TRUE(settingsText().contains("LastProject=" + file.toUtf8() + "\n"));
}
