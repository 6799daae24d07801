// The programs with a project of a million results, filled by the engine's own bulk insert:
// the idle window's CPU with it open, how much more zor-tool list's peak memory grows from
// 1,000 to 1,000,000 results than the engine's own ordered fetch of the same rows (isql-fb), and
// the time from starting the window to its grid against that fetch at 100,000 and 1,000,000.
// Prints "figure: NAME VALUE (target TARGET) ..." lines.
// `bench_bigdata --make-project N PATH` only writes a project of N results (for trying by hand).
#include "common/BenchSupport.h"
#include "common/BulkProject.h"
#include "store/EngineEnvironment.h"
#include "store/ResultDataSet.h"
#include "store/TableSql.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace bench;

namespace {

constexpr int kBig = 1000000;
constexpr int kSmall = 1000;

// Peak resident memory of a program run to its end with its output thrown away, MiB.
double peakMib(const QStringList& command) {
    std::vector<QByteArray> args;
    for (const QString& a : command)
        args.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0)
        return -1;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss / 1024.0 : -1;
}

// zor-tool list's growth minus isql's growth, one pair of runs each, MiB.
void listGrowth(const QString& small, const QString& big, const QString& fetchSql) {
    auto list = [](const QString& p) { return peakMib({ZOR_TOOL_PATH, "list", p}); };
    auto fetch = [&](const QString& p) {
        return peakMib({"/usr/bin/isql-fb", "-q", "-u", "SYSDBA", "-i", fetchSql, p});
    };
    for (int run = 0; run < kRuns; ++run) {
        const double listed = list(big) - list(small);
        const double fetched = fetch(big) - fetch(small);
        std::printf("list grows %.1f MiB, isql %.1f MiB\n", listed, fetched);
        record("list_growth_above_fetch", listed - fetched);
    }
}

qint64 cpuTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return f.size() > 12 ? f[11].toLongLong() + f[12].toLongLong() : -1;
}

qint64 residentKib(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line; !(line = status.readLine()).isEmpty();)
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A copy of zor in a folder of its own, whose settings name the project, started with its
// output thrown away (zor.app's debug lines, when `appLog`, kept on standard error).
QString windowFolder(const QTemporaryDir& dir, const QString& name, const QString& project) {
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder + QStringLiteral("/runtime"));
    QFile::copy(QStringLiteral(ZOR_PATH), folder + QStringLiteral("/zor"));
    QFile ini(folder + QStringLiteral("/zor.ini"));
    if (ini.open(QIODevice::WriteOnly))
        ini.write("[General]\nLastProject=" + project.toUtf8() + "\n");
    return folder;
}

void startWindow(QProcess& zor, const QString& folder, bool appLog = false) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ZOR_RUNTIME_DIR"), folder + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("ZOR_PROBE"), QStringLiteral(ZOR_PROBE_PATH));
    if (appLog)
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zor.app.debug=true"));
    zor.setProcessEnvironment(env);
    zor.setStandardOutputFile(QProcess::nullDevice());
    if (!appLog)
        zor.setStandardErrorFile(QProcess::nullDevice());
    zor.start(folder + QStringLiteral("/zor"), {});
}

// Seconds from starting the window to its grid showing every result of its last project.
double startToGrid(const QString& folder) {
    QProcess zor;
    QElapsedTimer clock;
    clock.start();
    startWindow(zor, folder, true);
    QByteArray err;
    while (!err.contains("grid shown with") && zor.state() != QProcess::NotRunning &&
           clock.elapsed() < 600000) {
        zor.waitForReadyRead(50);
        err += zor.readAllStandardError();
    }
    const double seconds = clock.elapsed() / 1000.0;
    ::kill(static_cast<pid_t>(zor.processId()), SIGTERM);
    zor.waitForFinished(10000);
    return err.contains("grid shown with") ? seconds : -1;
}

// Seconds isql-fb takes to fetch every row of `sql`.
double bareFetch(const QString& sql, const QString& project) {
    QProcess isql;
    isql.setStandardOutputFile(QProcess::nullDevice());
    isql.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    isql.start(QStringLiteral("/usr/bin/isql-fb"), {"-q", "-i", sql, project});
    isql.waitForFinished(600000);
    return clock.elapsed() / 1000.0;
}

// Start to grid against the engine's bare fetch of the rows the window reads, in the window's
// order, in pairs of runs.
void startToGridRuns(const QTemporaryDir& dir, const QString& label, int results) {
    const QString project = dir.filePath(QStringLiteral("grid%1.fdb").arg(label));
    // Cyrillic names, so that the window's read joins the added table of exact names as it does
    // for a lab's file.
    BulkNames names;
    names.prefix = "\xCE\xE1\xFA\xE5\xEA\xF2 "; // "Объект " in Windows-1251
    if (!makeBulkProject(project, results, names))
        return;
    const store::TableSql& table = store::ResultDataSet::tableSql();
    std::vector<bool> present(table.added.size());
    for (size_t a = 0; a < present.size(); ++a)
        present[a] = table.added[a].table == store::ResultDataSet::kExactNameTable;
    const QString sql = dir.filePath(QStringLiteral("grid%1.sql").arg(label));
    QFile f(sql);
    if (f.open(QIODevice::WriteOnly))
        f.write(table.selectOf(present) +
                " ORDER BY MSR_RESULT_TABLE.MSR_DATE, MSR_RESULT_TABLE.MSR_NUMBER DESC;\n");
    f.close();
    const QString folder = windowFolder(dir, QStringLiteral("grid%1").arg(label), project);
    for (int run = 0; run < kRuns; ++run) {
        const double fetched = bareFetch(sql, project);
        const double shown = startToGrid(folder);
        std::printf("%s results: fetch %.2f s, start to grid %.2f s\n", qPrintable(label), fetched,
                    shown);
        record("fetch_" + label.toStdString(), fetched);
        record("grid_" + label.toStdString(), shown < 0 ? 1e9 : shown);
    }
}

// The window with the project open and no instrument: its CPU over five windows of 4 s once the
// opening is over.
void idleWindow(const QTemporaryDir& dir, const QString& project) {
    QProcess zor;
    startWindow(zor, windowFolder(dir, QStringLiteral("window"), project));
    if (!zor.waitForStarted())
        return;
    const qint64 pid = zor.processId();
    const long tick = ::sysconf(_SC_CLK_TCK);
    // Open: the rows are in memory (over 120 MiB resident), and the CPU has settled.
    for (int s = 0; s < 600 && residentKib(pid) < 120 * 1024; ++s)
        QThread::sleep(1);
    for (qint64 before = cpuTicks(pid);;) {
        QThread::sleep(2);
        const qint64 now = cpuTicks(pid);
        if (now - before < tick / 10)
            break;
        before = now;
    }
    for (int run = 0; run < kRuns; ++run) {
        const qint64 a = cpuTicks(pid);
        QThread::sleep(4);
        record("idle_cpu", 100.0 * static_cast<double>(cpuTicks(pid) - a) / (4.0 * tick));
    }
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    zor.waitForFinished(10000);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    store::prepareEngineEnvironment(); // its children share the lock folder
    if (argc == 4 && std::string(argv[1]) == "--make-project")
        return makeBulkProject(QString::fromLocal8Bit(argv[3]), std::atoi(argv[2])) ? 0 : 1;
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("p1k.fdb"));
    const QString big = dir.filePath(QStringLiteral("p1m.fdb"));
    const double made = timed([&] {
        if (!makeBulkProject(small, kSmall) || !makeBulkProject(big, kBig))
            std::exit(1);
    });
    std::printf("projects of %d and %d results made in %.1f s\n", kSmall, kBig, made);
    const QString fetchSql = dir.filePath(QStringLiteral("fetch.sql"));
    QFile sql(fetchSql);
    if (sql.open(QIODevice::WriteOnly))
        sql.write("SELECT * FROM MSR_RESULT_TABLE ORDER BY MSR_DATE, MSR_NUMBER DESC;\n");
    sql.close();

    idleWindow(dir, big);
    listGrowth(small, big, fetchSql);
    startToGridRuns(dir, QStringLiteral("100k"), 100000);
    startToGridRuns(dir, QStringLiteral("1m"), kBig);
    figure("idle_cpu_1m_percent", "idle_cpu", 1);
    figure("list_growth_1k_to_1m_above_fetch_growth_mib", "list_growth_above_fetch", 32);
    figure("start_to_grid_100k_vs_fetch_ratio", ratios("grid_100k", "fetch_100k"), 1.3);
    figure("start_to_grid_1m_vs_fetch_ratio", ratios("grid_1m", "fetch_1m"), 1.3);
    return 0;
}
