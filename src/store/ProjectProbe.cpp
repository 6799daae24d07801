/*
 * Tries a project file in a zor-probe child process and turns how the child fares into a
 * ProbeVerdict. ProjectTrial starts the child with a parent-death signal and an address-space
 * limit. Each step() samples the child's /proc counters into ProgressWatch and kills the child
 * when the watch reports Stuck or HeldBack. Once the child has ended, its exit status, exit code
 * and, on refusal, its report on standard output decide the verdict. probeProjectFile drives
 * step() from a timer and the finished signal, and openProjectTried attaches the file in this
 * process only after a passed trial.
 */
#include "ProjectProbe.h"

#include "ServerAddress.h"

#include "StoreLog.h"
#include "platform/ExeFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace store {

using OpenFailure = TMainDataModule::OpenFailure;

namespace {

ProbeVerdict damaged(const QString& why) {
    return {false, OpenFailure::Damaged, why};
}

// The fourth field sets `unfinished`, so a trial stopped for lack of time is told apart from a
// damaged file.
ProbeVerdict unfinished() {
    return {false, OpenFailure::Other, QStringLiteral("Проверка файла не закончилась вовремя."),
            true};
}

// Parses what probeReport writes. A kind that does not parse, or lies outside None < kind <=
// Other, becomes Other. With no newline, the whole output is read as the kind and details stay
// empty: "4\ntext" gives kind 4, if in range, and details "text".
ProbeVerdict readReport(const QByteArray& out) {
    const int eol = out.indexOf('\n');
    bool ok = false;
    const int kind = out.left(eol < 0 ? out.size() : eol).toInt(&ok);
    const bool known = ok && kind > static_cast<int>(OpenFailure::None) &&
                       kind <= static_cast<int>(OpenFailure::Other);
    return {false, known ? static_cast<OpenFailure>(kind) : OpenFailure::Other,
            eol < 0 ? QString() : QString::fromUtf8(out.mid(eol + 1))};
}

QByteArray procFile(qint64 pid, const char* name) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    // Empty when the file cannot be opened, for example when the process is already gone.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fields of a /proc stat line after the command name (which may hold blanks), from the
// state on: [0] state, [7] minor faults, [9] major faults, [11] user time, [12] system time.
QList<QByteArray> statFields(const QByteArray& stat) {
    // The last ')' is used because the command name may itself hold one; +2 skips the ") " before
    // the state.
    const int close = stat.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>() : stat.mid(close + 2).split(' ');
}

// What the child has done so far, as the kernel counts it for the whole process.
struct ChildProgress {
    bool known = false;
    qint64 cpuTicks = 0;
    qint64 work = 0;     // bytes read and written, pages of memory first touched
    bool asleep = false; // every thread waits on something of its own (not on CPU, disk, stop)
};

ChildProgress sampleChild(qint64 pid) {
    ChildProgress p;
    const QList<QByteArray> f = statFields(procFile(pid, "stat"));
    // Fewer than 13 fields means the stat could not be read: `known` stays false.
    if (f.size() < 13)
        return p;
    p.known = true;
    // User plus system time, in clock ticks.
    p.cpuTicks = f[11].toLongLong() + f[12].toLongLong();
    p.work = f[7].toLongLong() + f[9].toLongLong();
    for (const QByteArray& line : procFile(pid, "io").split('\n'))
        if (line.startsWith("rchar:") || line.startsWith("wchar:"))
            p.work += line.mid(6).trimmed().toLongLong();
    // Starts true and is cleared by any thread whose state is not S; a thread whose stat cannot be
    // read gives no fields and is passed over.
    p.asleep = true;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + QLatin1Char('/') + task + QStringLiteral("/stat"));
        const QList<QByteArray> t =
            statFields(stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray());
        if (!t.isEmpty() && t[0] != "S")
            p.asleep = false;
    }
    return p;
}

// Turns the child's progress samples into a verdict: still running, stuck asleep, or held back.
class ProgressWatch {
public:
    enum Outcome { Running, Stuck, HeldBack };

    explicit ProgressWatch(const ProbeLimits& limits)
        : m_limits(limits), m_tick(::sysconf(_SC_CLK_TCK) > 0 ? ::sysconf(_SC_CLK_TCK) : 100) {
        m_clock.start();
    }

    Outcome update(const ChildProgress& p) {
        const qint64 now = m_clock.elapsed();
        if (!p.known) { // gone between two looks: it is ending
            m_progressAt = now;
            return Running;
        }
        // Any change in CPU time or work counts as progress and restarts the asleep-throughout
        // tracking.
        if (p.cpuTicks != m_last.cpuTicks || p.work != m_last.work) {
            m_progressAt = now;
            m_asleepThroughout = true;
        }
        // The CPU time at the last work is where spinning is measured from.
        if (p.work != m_last.work)
            m_cpuAtWork = p.cpuTicks;
        m_asleepThroughout = m_asleepThroughout && p.asleep;
        m_last = p;
        // A stall is Stuck only if every sample since the last progress found all threads asleep.
        if (now - m_progressAt >= m_limits.stallMilliseconds)
            return m_asleepThroughout ? Stuck : HeldBack;
        // With 100 ticks per second, 6000 ticks past m_cpuAtWork give 60000 ms, which reaches the
        // default spinMilliseconds.
        if ((p.cpuTicks - m_cpuAtWork) * 1000 / m_tick >= m_limits.spinMilliseconds)
            return HeldBack;
        return Running;
    }

private:
    // Refers to the trial's own m_limits, passed in when Child is made, so it outlives the watch.
    const ProbeLimits& m_limits;
    const qint64 m_tick; // clock ticks per second
    QElapsedTimer m_clock;
    ChildProgress m_last;
    qint64 m_progressAt = 0;
    qint64 m_cpuAtWork = 0;
    bool m_asleepThroughout = true;
};

qint64 addressSpaceFor(const QString& fileName, const ProbeLimits& limits) {
    // For a 95 MB file with the defaults: 2 GiB plus 8 × 95 MB, about 2.9 GB.
    return limits.addressSpace + limits.addressSpacePerFileByte * QFileInfo(fileName).size();
}

} // namespace

QByteArray probeReport(OpenFailure kind, const QString& details) {
    return QByteArray::number(static_cast<int>(kind)) + '\n' + details.toUtf8();
}

QString probeProgram() {
    const QString named = qEnvironmentVariable("ZOR_PROBE");
    const QString folder = platform::executableFolder();
    for (const QString& candidate :
         {named, folder + QStringLiteral("zor-probe"),
          QDir::cleanPath(folder + QStringLiteral("../libexec/zor/zor-probe"))}) {
        // An unset ZOR_PROBE gives an empty candidate, which is skipped.
        if (!candidate.isEmpty() && QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return {};
}

struct ProjectTrial::Child {
    QProcess probe;
    ProgressWatch watch;
    qint64 space;
    LogTimer t;
    Child(const ProbeLimits& limits, qint64 space) : watch(limits), space(space) {}
};

// In three cases the file passes untried and the verdict is in at once: a server name, no probe
// program, or a child that does not start.
ProjectTrial::ProjectTrial(const QString& fileName, const ProbeLimits& limits) : m_limits(limits) {
    // A project on a server is read by the server's engine, not ours; its attach has a timeout.
    if (isServerName(fileName)) {
        decide({true, OpenFailure::None, {}});
        return;
    }
    const QString program = probeProgram();
    if (program.isEmpty()) {
        qCDebug(lcStore) << "no zor-probe found: the file is opened untried";
        decide({true, OpenFailure::None, {}});
        return;
    }
    // The Child gets m_limits, not `limits`, so the watch's reference stays valid.
    m_child = std::make_unique<Child>(m_limits, addressSpaceFor(fileName, limits));
    QProcess& probe = m_child->probe;
    probe.setProgram(program);
    probe.setArguments({fileName});
    probe.setStandardInputFile(QProcess::nullDevice());
    probe.setStandardErrorFile(QProcess::nullDevice());
    const qint64 space = m_child->space;
    // The modifier runs in the child before exec; `space` is captured by value for that reason.
    probe.setChildProcessModifier([space] {
        // The trial ends with this process, however this process ends: an engine stuck on
        // the file would otherwise sleep on as an orphan.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (kProbeLimitsAddressSpace) {
            const rlimit lim{static_cast<rlim_t>(space), static_cast<rlim_t>(space)};
            ::setrlimit(RLIMIT_AS, &lim);
        }
    });
    probe.start();
    if (!probe.waitForStarted()) {
        qCDebug(lcStore) << "zor-probe did not start: the file is opened untried";
        m_child.reset();
        decide({true, OpenFailure::None, {}});
    }
}

ProjectTrial::~ProjectTrial() {
    // Only a child still running is killed; one that has ended needs nothing.
    if (m_child && m_child->probe.state() != QProcess::NotRunning) {
        m_child->probe.kill(); // the trial's caller gave up on it
        m_child->probe.waitForFinished(-1);
    }
}

QProcess* ProjectTrial::process() const {
    // Null once the verdict is in, so a caller has nothing to wait for.
    return m_child && !m_decided ? &m_child->probe : nullptr;
}

void ProjectTrial::decide(ProbeVerdict verdict) {
    m_verdict = std::move(verdict);
    m_decided = true;
}

bool ProjectTrial::step() {
    if (m_decided)
        return true;
    QProcess& probe = m_child->probe;
    if (probe.state() != QProcess::NotRunning) {
        const auto outcome = m_child->watch.update(sampleChild(probe.processId()));
        // The state is checked again because the child may have ended while it was sampled; its
        // exit is then read on the next step.
        if (outcome == ProgressWatch::Running || probe.state() == QProcess::NotRunning)
            return false;
        probe.kill(); // SIGKILL: an engine stuck in its attach hears nothing else
        probe.waitForFinished(-1);
        qCDebug(lcStore) << "zor-probe killed after" << m_child->t.ms() << "ms,"
                         << (outcome == ProgressWatch::Stuck ? "stuck" : "held back");
        if (outcome == ProgressWatch::HeldBack)
            decide(unfinished());
        else
            decide(damaged(QStringLiteral("Проверка файла остановилась: %1 с без продвижения.")
                               .arg(m_limits.stallMilliseconds / 1000.0)));
        return true;
    }
    qCDebug(lcStore) << "zor-probe ended in" << m_child->t.ms() << "ms with" << probe.exitStatus()
                     << probe.exitCode();
    // A crash, including one caused by the address-space limit, counts as damage.
    if (probe.exitStatus() != QProcess::NormalExit)
        decide(damaged(QStringLiteral("Проверка файла завершилась аварийно.")));
    else if (probe.exitCode() == kProbePassed)
        decide({true, OpenFailure::None, {}});
    else if (probe.exitCode() == kProbeRefused)
        decide(readReport(probe.readAllStandardOutput()));
    else if (probe.exitCode() == kProbeOutOfMemory)
        decide(damaged(
            QStringLiteral("Проверке файла не хватило %1 МБ памяти.").arg(m_child->space >> 20)));
    else
        decide(damaged(
            QStringLiteral("Проверка файла завершилась с кодом %1.").arg(probe.exitCode())));
    return true;
}

ProbeVerdict probeProjectFile(const QString& fileName, const ProbeLimits& limits) {
    ProjectTrial trial(fileName, limits);
    QProcess* probe = trial.process();
    // Without an application object there is no event loop to keep turning.
    if (probe && QCoreApplication::instance()) {
        // The window keeps painting while it waits; what the operator does waits with it.
        QEventLoop loop;
        QTimer sampler;
        auto step = [&] {
            if (trial.step())
                loop.quit();
        };
        QObject::connect(&sampler, &QTimer::timeout, &loop, step);
        QObject::connect(probe, &QProcess::finished, &loop, step);
        sampler.start(kProbeSampleMs);
        // Painting and timers run, but user input waits until the loop quits.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else if (probe) {
        // Each timeout of waitForFinished takes one sample; a finished child leaves the loop
        // undecided, and the step below reads its exit.
        while (!probe->waitForFinished(kProbeSampleMs) && !trial.step()) {
        }
    }
    // Decides a child that ended inside the waits; a trial already decided just returns true.
    trial.step();
    return trial.verdict();
}

ProbeVerdict openProjectTried(TMainDataModule& store, const QString& fileName,
                              const ProbeLimits& limits) {
    ProbeVerdict trial = probeProjectFile(fileName, limits);
    // Only a passed trial is opened here; when that open fails, the store's failure kind and
    // reason replace the verdict.
    if (trial.passed && !store.OpenProjectDatabase(fileName))
        trial = {false, store.lastFailureKind(), store.lastFailureReason()};
    return trial;
}

} // namespace store
