// The real zor, worked as an operator does against an emulated instrument (New, a description,
// two reads, comments, the unit switch, Save, Close, Open, Exit), ends soon after its window
// closes, round after round, and the next copy starts and opens what it saved.
#include "common/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Whether process `pid` has ended (gone, or a zombie waiting for its parent).
bool ended(const QByteArray& pid) {
    QFile stat("/proc/" + pid + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

const QByteArray kScenario = R"({"records": [
    {"date": "2026-03-01 10:00:00", "number": 1, "load": 12.5, "rated_load": 500, "name": "Опора"},
    {"date": "2026-03-01 10:05:00", "number": 2, "load": 13.5, "rated_load": 500, "name": "Трос"},
    {"date": "2026-03-02 09:00:00", "number": 3, "load": 14.5, "rated_load": 500, "name": "Опора"}
]})";

class ProgramExit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(path("main")));
        ASSERT_TRUE(QDir().mkpath(path("runtime")));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ZOR_EXECUTABLE), path("main/zor")));
        ASSERT_TRUE(writeFile(path("scenario.json"), kScenario));
    }
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("ZOR_RUNTIME_DIR", path("runtime"));
        env.remove("UMOCKDEV_DIR");
        return env;
    }

    // Starts zor under the emulated instrument with the driver; returns its process id once
    // the driver closes the window (empty if it never did).
    QByteArray driveUntilClosing(QProcess& zor, bool stuckEnd) {
        QProcessEnvironment env = environment();
        env.insert("ZOR_DRIVE_PROJECT", path("main/p.fdb"));
        env.insert("LD_PRELOAD", QStringLiteral(ZOR_PROGRAM_DRIVER));
        if (stuckEnd)
            env.insert("ZOR_DRIVE_STUCK_END", "1");
        zor.setProcessEnvironment(env);
        zor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        zor.start(QStringLiteral(ZOR_INSTRUMENT), {path("scenario.json"), "--", path("main/zor")});
        EXPECT_TRUE(zor.waitForStarted(10000));
        QElapsedTimer clock; // bounded: two minutes for the whole sequence
        clock.start();
        while (clock.elapsed() < 120000 && zor.state() != QProcess::NotRunning) {
            zor.waitForReadyRead(500);
            m_out += zor.readAllStandardOutput();
            const int at = m_out.indexOf("closing ");
            const int eol = at < 0 ? -1 : m_out.indexOf('\n', at);
            if (eol > 0)
                return m_out.mid(at + 8, eol - at - 8);
        }
        return {};
    }

    // Waits up to 5 s for `pid` to end.
    static bool endsWithinFiveSeconds(const QByteArray& pid) {
        QElapsedTimer clock;
        clock.start();
        while (!ended(pid) && clock.elapsed() < 5000)
            QThread::msleep(20);
        return ended(pid);
    }

    QTemporaryDir m_dir;
    QByteArray m_out;
};

} // namespace

TEST_F(ProgramExit, TheProgramEndsWithinFiveSecondsOfItsWindowRoundAfterRound) {
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        m_out.clear();
        QProcess zor;
        const QByteArray pid = driveUntilClosing(zor, false);
        ASSERT_FALSE(pid.isEmpty()) << m_out.toStdString();
        EXPECT_TRUE(endsWithinFiveSeconds(pid));
        ASSERT_TRUE(zor.waitForFinished(30000));
        m_out += zor.readAllStandardOutput();
        EXPECT_EQ(zor.exitCode(), 0) << m_out.toStdString();
        EXPECT_EQ(m_out.count("summary"), 2) << m_out.toStdString();
        EXPECT_TRUE(
            readFile(path("main/zor.ini")).contains("LastProject=" + path("main/p.fdb").toUtf8()));
        EXPECT_TRUE(readFile(path("main/zor.ini")).contains("LoadUnit=1"));
    }
    // What the last round saved is there, whole.
    QProcess tool;
    tool.start(QStringLiteral(ZOR_TOOL), {"list", path("main/p.fdb")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(tool.readAllStandardOutput().count('\n'), 3);
}

// An end that hangs (behind an engine or a worker that never ends) is cut short, and until the
// process is gone the single-copy guard holds: a copy started meanwhile is refused.
TEST_F(ProgramExit, AHangingEndIsCutShortAndHoldsTheGuardUntilThen) {
    QProcess zor;
    const QByteArray pid = driveUntilClosing(zor, true);
    ASSERT_FALSE(pid.isEmpty()) << m_out.toStdString();

    ASSERT_TRUE(QDir().mkpath(path("second")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZOR_EXECUTABLE), path("second/zor")));
    QProcess second;
    second.setProcessEnvironment(environment());
    second.start(path("second/zor"), {});
    ASSERT_TRUE(second.waitForStarted(10000));
    // A copy that starts normally makes its projects folder at once; a refused one shows its
    // box and makes nothing.
    QThread::msleep(2000);
    EXPECT_FALSE(QDir(path("second/projects")).exists()) << "a second copy ran beside the first";
    second.kill();
    second.waitForFinished(5000);

    EXPECT_TRUE(endsWithinFiveSeconds(pid)) << "still running 5 s after its window closed";
    ASSERT_TRUE(zor.waitForFinished(30000));
    EXPECT_EQ(zor.exitCode(), 0);
}
