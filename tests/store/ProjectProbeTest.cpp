// The trial of a project file in zor-probe: a healthy project passes however long a busy
// machine makes its trial, the known bad bytes are still refused, a trial the machine held back
// is unfinished rather than damaged, and the programs find the probe where it is installed.
#include "store/ProjectProbe.h"
#include "common/BulkProject.h"
#include "common/DamagedProject.h"
#include "common/HeldBackProbe.h"
#include "common/TestFiles.h"
#include "common/ZorToolRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <vector>

using store::ProbeVerdict;
using OpenFailure = TMainDataModule::OpenFailure;

namespace {

// Eight busy loops and this thread (so the children it starts) on the first core.
class OneBusyCore {
public:
    OneBusyCore() {
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t first;
        CPU_ZERO(&first);
        CPU_SET(0, &first);
        sched_setaffinity(0, sizeof first, &first);
        for (int i = 0; i < 8; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0)
                for (;;)
                    __asm__ volatile(""); // a loop the compiler keeps
            m_loops.push_back(pid);
        }
    }
    ~OneBusyCore() {
        for (pid_t pid : m_loops) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        sched_setaffinity(0, sizeof m_saved, &m_saved);
    }

private:
    cpu_set_t m_saved{};
    std::vector<pid_t> m_loops;
};

class ProjectProbeTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QString project(const QString& name, int results) {
        const QString file = path(name);
        EXPECT_TRUE(makeBulkProject(file, results));
        return file;
    }
    QTemporaryDir m_dir;
};

} // namespace

// The trial has no time limit, only a limit on standing still: on one core shared with eight
// busy loops a project of 100,000 results takes its trial many times the second it may stand
// still, and passes.
TEST_F(ProjectProbeTest, AHealthyProjectPassesOnABusyMachine) {
    const QString file = project(QStringLiteral("big.fdb"), 100000);
    store::ProbeLimits limits;
    limits.stallMilliseconds = 1000;
    QElapsedTimer clock;
    clock.start();
    const ProbeVerdict verdict = [&] {
        const OneBusyCore busy;
        return store::probeProjectFile(file, limits);
    }();
    EXPECT_TRUE(verdict.passed) << verdict.details.toStdString();
    EXPECT_FALSE(verdict.unfinished);
    std::printf("trial of 100,000 results on a busy core: %lld ms\n",
                static_cast<long long>(clock.elapsed()));
}

// The bytes that made the engine sleep for good and that made it read a wrong page are refused
// as damage, with the default limits; bounded, not timed. On the results' own pointer page,
// which no attach reads, they are found by the trial's walk over the results.
TEST_F(ProjectProbeTest, TheKnownBadBytesAreRefusedAsDamage) {
    struct Case {
        Damage damage;
        DamagedTable table;
        const char* detailsHold; // nullptr: the engine's words vary with the page hit
    };
    for (const Case& c : {Case{Damage::HangsTheEngine, DamagedTable::System, "без продвижения"},
                          Case{Damage::WrongPageType, DamagedTable::System, "wrong page type"},
                          Case{Damage::HangsTheEngine, DamagedTable::Results, "без продвижения"},
                          Case{Damage::WrongPageType, DamagedTable::Results, nullptr}}) {
        const QString file =
            project(QStringLiteral("bad%1-%2.fdb").arg(int(c.damage)).arg(int(c.table)), 2000);
        ASSERT_TRUE(damageProject(file, c.damage, c.table));
        QElapsedTimer clock;
        clock.start();
        const ProbeVerdict verdict = store::probeProjectFile(file);
        EXPECT_LT(clock.elapsed(), 60000);
        EXPECT_FALSE(verdict.passed);
        EXPECT_FALSE(verdict.unfinished);
        EXPECT_EQ(verdict.kind, OpenFailure::Damaged) << verdict.details.toStdString();
        if (c.detailsHold) {
            EXPECT_TRUE(verdict.details.contains(QString::fromUtf8(c.detailsHold)))
                << verdict.details.toStdString();
        }
    }
}

// A trial that gets no CPU time (here: its child stopped) says nothing about the file.
TEST_F(ProjectProbeTest, ATrialHeldBackIsUnfinishedNotDamaged) {
    const QString file = project(QStringLiteral("held.fdb"), 10);
    store::ProbeLimits limits;
    limits.stallMilliseconds = 1000;
    const HeldBackProbe holder;
    const ProbeVerdict verdict = store::probeProjectFile(file, limits);
    ASSERT_TRUE(holder.stoppedOne());
    EXPECT_FALSE(verdict.passed);
    EXPECT_TRUE(verdict.unfinished);
    EXPECT_EQ(verdict.kind, OpenFailure::Other);
    EXPECT_EQ(verdict.details, QStringLiteral("Проверка файла не закончилась вовремя."));
}

// However the program that started a trial ends, the trial ends with it: an engine stuck on the
// file does not sleep on as an orphan.
TEST_F(ProjectProbeTest, ATrialEndsWithTheProgramThatStartedIt) {
    const QString file = project(QStringLiteral("hangs.fdb"), 2);
    ASSERT_TRUE(damageProject(file, Damage::HangsTheEngine));
    QProcess tool;
    tool.setProcessEnvironment(zorToolEnvironment());
    tool.start(builtProgram(QStringLiteral("zor-tool")), {QStringLiteral("check"), file});
    ASSERT_TRUE(tool.waitForStarted());
    pid_t trial = 0;
    for (int i = 0; i < 500 && trial == 0; ++i, QThread::msleep(20))
        trial = HeldBackProbe::probeChild(static_cast<pid_t>(tool.processId()));
    ASSERT_NE(trial, 0);
    tool.kill();
    tool.waitForFinished();
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i, QThread::msleep(20))
        gone = !QFile::exists(QStringLiteral("/proc/%1").arg(trial));
    EXPECT_TRUE(gone) << "the trial outlived zor-tool";
    if (!gone)
        ::kill(trial, SIGKILL);
}

// An installed or copied program runs the probe beside itself, else the one in
// ../libexec/zor/; only the environment variable a test sets names another. No program carries
// the build tree's probe.
TEST_F(ProjectProbeTest, TheProgramsFindTheProbeWhereTheyAreInstalled) {
    const QString healthy = project(QStringLiteral("healthy.fdb"), 1);
    const QString tool = path("usr/bin/zor-tool");
    ASSERT_TRUE(QDir().mkpath(path("usr/bin")));
    ASSERT_TRUE(QDir().mkpath(path("usr/libexec/zor")));
    ASSERT_TRUE(QFile::copy(builtProgram(QStringLiteral("zor-tool")), tool));
    // A stand-in probe that refuses every file as damaged, saying which one it is.
    auto fakeProbe = [&](const QString& at, const char* name) {
        ASSERT_TRUE(writeFile(at, QByteArray("#!/bin/sh\nprintf '5\\n") + name + "'\nexit 1\n"));
        QFile(at).setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);
    };
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString named;    // ZOR_PROBE
        const char* said; // the stand-in that answered; nullptr: the file opened untried
    };
    const Case cases[] = {
        {"none", [] {}, {}, nullptr},
        {"installed",
         [&] { fakeProbe(path("usr/libexec/zor/zor-probe"), "libexec"); },
         {},
         "libexec"},
        {"beside wins", [&] { fakeProbe(path("usr/bin/zor-probe"), "beside"); }, {}, "beside"},
        {"named by a test", [&] { fakeProbe(path("named-probe"), "named"); }, path("named-probe"),
         "named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        QProcessEnvironment env = zorToolEnvironment();
        env.remove(QStringLiteral("ZOR_PROBE"));
        if (!c.named.isEmpty())
            env.insert(QStringLiteral("ZOR_PROBE"), c.named);
        QProcess run;
        run.setProcessEnvironment(env);
        run.start(tool, {QStringLiteral("check"), healthy});
        ASSERT_TRUE(run.waitForFinished(60000));
        const QString err = QString::fromUtf8(run.readAllStandardError());
        if (!c.said) {
            EXPECT_EQ(run.exitCode(), 0) << err.toStdString();
            continue;
        }
        EXPECT_EQ(run.exitCode(), 1);
        EXPECT_EQ(err, QStringLiteral("Не удалось открыть проект!\nФайл проекта повреждён.\n") +
                           QLatin1String(c.said) + '\n');
    }
    const QString buildProbe = builtProgram(QStringLiteral("zor-probe"));
    for (const QString& program : {QStringLiteral("zor"), QStringLiteral("zor-tool")}) {
        const QByteArray bytes = readFile(builtProgram(program));
        EXPECT_FALSE(bytes.contains(buildProbe.toUtf8())) << program.toStdString();
        const QByteArray wide(reinterpret_cast<const char*>(buildProbe.utf16()),
                              buildProbe.size() * 2);
        EXPECT_FALSE(bytes.contains(wide)) << program.toStdString();
    }
}
