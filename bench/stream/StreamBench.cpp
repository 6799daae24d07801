// Peak memory and CPU of zor-tool's listings and exports as the project grows, against listing
// the same project and against the engine's own ordered fetch of the same rows (isql).
// Prints "figure: NAME VALUE (target TARGET)".
// `bench_stream --keep DIR` leaves the projects in DIR (made once, reused by the next run);
// ZOR_TOOL=PATH measures another build of zor-tool.
#include "common/BenchSupport.h"
#include "common/BulkProject.h"
#include "report/MeasurementReport.h"
#include "report/PagedReport.h"
#include "report/ResultRowSource.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultDataSet.h"
#include "store/fb/Fb.h"

#include "store/EngineEnvironment.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A project of n results filled by the engine (BulkProject), kept when it is there already.
bool makeProject(const QString& path, int n) {
    return QFile::exists(path) || makeBulkProject(path, n);
}

struct Run {
    double peakMiB = 0;     // the program's own peak RSS
    double treePeakMiB = 0; // the largest of it and its children's (the tool's trial child)
    double cpuSeconds = 0;  // the program's and its children's
};

// A memory line of a process's status ("VmHWM", "VmRSS") in MiB; 0 once it has ended.
double statusMiB(const QString& process, const QByteArray& key) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// The high-water mark of a running process's RSS.
double highWaterMiB(pid_t pid) {
    return statusMiB(QString::number(pid), "VmHWM");
}

// This process's RSS now.
double currentMiB() {
    return statusMiB(QStringLiteral("self"), "VmRSS");
}

// Runs a program to its end, its output to /dev/null, and takes its peak RSS and CPU time.
// The program's own peak is read until it ends: a child it waits for (zor-tool's trial of the
// file) is not the listing's memory.
Run measure(const std::vector<QByteArray>& argv) {
    std::vector<char*> args;
    for (const QByteArray& a : argv)
        args.push_back(const_cast<char*>(a.constData()));
    args.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    Run r;
    int status = 0;
    struct rusage use {};
    while (::wait4(pid, &status, WNOHANG, &use) == 0) {
        r.peakMiB = std::max(r.peakMiB, highWaterMiB(pid));
        ::usleep(10000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // A figure over a failed run would mean nothing: it shows as nan.
        std::fprintf(stderr, "%s failed (%d)\n", args[0], status);
        r.peakMiB = r.cpuSeconds = std::nan("");
    }
    r.treePeakMiB = use.ru_maxrss / 1024.0;
    r.cpuSeconds = use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6 + use.ru_stime.tv_sec +
                   use.ru_stime.tv_usec / 1e6;
    return r;
}

void show(const char* what, const QString& project, const Run& r) {
    std::printf("%-10s %-10s peak %7.1f MiB (with its children %7.1f MiB)  cpu %6.2f s\n", what,
                qPrintable(QFileInfo(project).fileName()), r.peakMiB, r.treePeakMiB, r.cpuSeconds);
}

Run tool(const char* command, const QString& project, const QString& out = {}) {
    // ZOR_TOOL names another build of the tool to measure (the one before a change).
    const QByteArray program =
        qEnvironmentVariableIsSet("ZOR_TOOL") ? qgetenv("ZOR_TOOL") : QByteArray(ZOR_TOOL_PATH);
    std::vector<QByteArray> argv{program, command, QFile::encodeName(project)};
    if (!out.isEmpty())
        argv.push_back(QFile::encodeName(out));
    const Run r = measure(argv);
    show(command, project, r);
    return r;
}

// The floor: the engine's own fetch of every row in the grid's order.
Run bareFetch(const QString& project, const QString& dir) {
    const QString script = dir + QStringLiteral("/fetch.sql");
    QFile f(script);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write("CONNECT '" + QFile::encodeName(project) +
            "' USER 'SYSDBA';\nSELECT MSR_DATE, MSR_TIME, MSR_NUMBER, OBJECT_NAME, LOAD, "
            "RATED_LOAD, MSR_RESULT_TABLE_PK FROM MSR_RESULT_TABLE ORDER BY MSR_DATE, "
            "MSR_NUMBER;\n");
    f.close();
    const Run r = measure({"/usr/bin/isql-fb", "-q", "-i", QFile::encodeName(script)});
    show("fetch", project, r);
    return r;
}

// The window's report preview over an open project, in this process: its memory while the
// first, a middle and the last page are shown, and after it is gone.
void previewMemory(const QString& project) {
    TMainDataModule store;
    if (!store.OpenProjectDatabase(project))
        return;
    const double before = currentMiB();
    double shown = 0;
    {
        report::MainReport r;
        report::applyMode(r, report::ReportMode::Print);
        report::ResultRowSource rows(*store.dsetZOR());
        report::PagedReport paged(r, rows, [] { return 0; });
        for (int page : {0, paged.pageCount() / 2, paged.pageCount() - 1})
            paged.page(page);
        shown = currentMiB();
        std::printf("preview    %-10s %d pages\n", qPrintable(QFileInfo(project).fileName()),
                    paged.pageCount());
    }
    std::printf("preview    RSS %.1f MiB with the project open, %.1f MiB while paging, %.1f MiB "
                "after\n",
                before, shown, currentMiB());
}

// Saving one edited comment in an open project: what the save adds to the memory.
void saveMemory(const QString& project) {
    TMainDataModule store;
    if (!store.OpenProjectDatabase(project))
        return;
    store::ResultDataSet& results = *store.dsetZOR();
    results.moveTo(results.recordCount() / 2);
    const double before = currentMiB();
    results.edit();
    results.setFieldValue(store::MSR_COMMENT, QByteArray("bench"));
    results.post();
    store.SaveChanges();
    std::printf("save       RSS %.1f MiB before saving one comment, %.1f MiB after\n", before,
                currentMiB());
    store.CancelChanges();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    store::prepareEngineEnvironment(); // the children share its lock folder
    QTemporaryDir tmp;
    QString dir = tmp.path();
    if (argc > 2 && QByteArray(argv[1]) == "--keep") {
        dir = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(dir);
    }
    const QString small = dir + "/r1k.fdb", medium = dir + "/r100k.fdb", large = dir + "/r1m.fdb";
    for (auto [path, n] : {std::pair{small, 1000}, {medium, 100000}, {large, 1000000}})
        if (!makeProject(path, n)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(path));
            return 1;
        }
    const QString csv = dir + "/out.csv", pdf = dir + "/out.pdf", png = dir + "/out.png";

    // Each ratio from runs taken in pairs, so a busy moment weighs on both sides alike.
    std::vector<double> csvPeak, csvCpu, pdfCpu;
    Run list1m;
    Run csv1m;
    for (int i = 0; i < bench::kRuns; ++i) {
        list1m = tool("list", large);
        csv1m = tool("export-csv", large, csv);
        csvPeak.push_back(csv1m.peakMiB / list1m.peakMiB);
        csvCpu.push_back(csv1m.cpuSeconds / list1m.cpuSeconds);
        const Run list100k = tool("list", medium);
        const Run pdf100k = tool("export-pdf", medium, pdf);
        pdfCpu.push_back(pdf100k.cpuSeconds / list100k.cpuSeconds);
    }
    bench::figure("csv_1m_peak_vs_list_ratio", csvPeak, 1.25);
    bench::figure("csv_1m_cpu_vs_list_ratio", csvCpu, 1.5);
    bench::figure("pdf_100k_cpu_vs_list_ratio", pdfCpu, 3);

    // How much more than the engine's own fetch each command's peak grows from 1,000 to
    // 1,000,000 results; the worst command counts.
    const double fetchGrowth = bareFetch(large, dir).peakMiB - bareFetch(small, dir).peakMiB;
    const auto worse = [](double a, double b) {
        return std::isnan(a) || std::isnan(b) ? std::nan("") : std::max(a, b);
    };
    double worst = list1m.peakMiB - tool("list", small).peakMiB;
    worst = worse(worst, csv1m.peakMiB - tool("export-csv", small, csv).peakMiB);
    worst = worse(worst, tool("stats", large).peakMiB - tool("stats", small).peakMiB);
    worst = worse(worst, tool("chart", large, png).peakMiB - tool("chart", small, png).peakMiB);
    // One run: the 1,000,000-result commands above already took their turns.
    bench::figure("listings_growth_1k_to_1m_above_fetch_growth_mib",
                  std::vector<double>{worst - fetchGrowth}, 32);
    previewMemory(large);
    saveMemory(large);
    return 0;
}
