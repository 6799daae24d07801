// Report and CSV export of a large project, and the verdicts of one with limits, against listing
// the same project.
// Prints "figure: NAME VALUE (target TARGET)" after the benchmark table.
// `bench_report --make-project N PATH` only writes a project of N results (for trying by hand).
#include "common/BenchSupport.h"
#include "platform/DateTime.h"
#include "report/CsvExport.h"
#include "report/MeasurementReport.h"
#include "report/ResultRowSource.h"
#include "store/EngineEnvironment.h"
#include "store/MainDataModuleUnit.h"

#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

using namespace bench;

namespace {

constexpr int kResults = 100000;
QTemporaryDir* g_dir = nullptr;
QString project() {
    const QString p = g_dir->filePath(QStringLiteral("p.fdb"));
    if (!QFile::exists(p))
        makeProject(p, kResults);
    return p;
}

double runTool(const QStringList& args) {
    QProcess proc;
    proc.setStandardOutputFile(QProcess::nullDevice());
    return timed([&] {
        proc.start(QStringLiteral(ZOR_TOOL_PATH), args);
        proc.waitForFinished(-1);
    });
}

// The baseline: zor-tool list prints every result's texts.
void ToolList(benchmark::State& state) {
    const QString p = project();
    for (auto _ : state) {
        const double s = runTool({QStringLiteral("list"), p});
        state.SetIterationTime(s);
        record("list", s);
    }
}

// zor-tool export-csv: open, build the export report, write the CSV file.
void ToolExportCsv(benchmark::State& state) {
    const QString p = project();
    for (auto _ : state) {
        const double s =
            runTool({QStringLiteral("export-csv"), p, g_dir->filePath(QStringLiteral("t.csv"))});
        state.SetIterationTime(s);
        record("export-csv", s);
    }
}

// The same project with a lower limit in kilogram-force and an upper one in newtons for every
// object, so that each verdict is decided and both kinds occur.
QString limitsProject() {
    const QString p = g_dir->filePath(QStringLiteral("limits.fdb"));
    if (QFile::exists(p))
        return p;
    makeProject(p, kResults);
    TMainDataModule store;
    store.OpenProjectDatabase(p);
    for (int object = 0; object < 50; ++object)
        store.setObjectLimits(sample(object).ObjectName,
                              {store::LimitValue{20, 0}, store::LimitValue{3000, 1}});
    store.SaveChanges();
    store.CloseProjectDatabase();
    return p;
}

// zor-tool verdicts against zor-tool list of the same file, run in turns.
void ToolVerdicts(benchmark::State& state) {
    const QString p = limitsProject();
    QProcess check;
    check.start(QStringLiteral(ZOR_TOOL_PATH), {QStringLiteral("verdicts"), p});
    check.waitForFinished(-1);
    const QString out = QString::fromUtf8(check.readAllStandardOutput());
    if (out.count(QStringLiteral("\tГоден\n")) == 0 ||
        out.count(QStringLiteral("\tНе годен\n")) == 0)
        state.SkipWithError("zor-tool verdicts decided no verdicts");
    for (auto _ : state) {
        record("list_limits", runTool({QStringLiteral("list"), p}));
        const double s = runTool({QStringLiteral("verdicts"), p});
        state.SetIterationTime(s);
        record("verdicts", s);
    }
}

// In-process parts of the export: build the pages, then the CSV bytes.
void PrepareAndCsv(benchmark::State& state) {
    TMainDataModule store;
    store.OpenProjectDatabase(project());
    report::MainReport r;
    report::applyMode(r, report::ReportMode::Export);
    report::ResultRowSource rows(*store.dsetZOR());
    for (auto _ : state) {
        report::PreparedReport prepared;
        const double prep = timed([&] {
            report::prepareReport(
                r, rows, [] { return 0; }, prepared);
        });
        const double csv =
            timed([&] { report::writeCsv(prepared, g_dir->filePath(QStringLiteral("b.csv"))); });
        state.SetIterationTime(prep + csv);
        record("prepare", prep);
        record("csv", csv);
    }
    store.CloseProjectDatabase();
}

} // namespace

BENCHMARK(ToolList)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(ToolExportCsv)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(ToolVerdicts)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(PrepareAndCsv)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    store::prepareEngineEnvironment();
    if (argc == 4 && std::string(argv[1]) == "--make-project")
        return makeProject(QString::fromLocal8Bit(argv[3]), std::atoi(argv[2])) ? 0 : 1;
    QTemporaryDir dir;
    g_dir = &dir;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("report parts (in process, medians): prepare %.3f s, CSV %.3f s\n",
                median(runsOf("prepare")), median(runsOf("csv")));
    figure("report_csv_100k_ratio", ratios("export-csv", "list"), 3);
    figure("verdicts_100k_vs_list_100k_ratio", ratios("verdicts", "list_limits"), 1.2);
    return 0;
}
