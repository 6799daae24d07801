// The test certificate of one object with 10,000 results against the measurement report's PDF
// of the same 10,000 results, both laid out and written in process from one open project.
// Prints "figure: NAME VALUE (target TARGET)" after the benchmark table.
#include "analysis/Limits.h"
#include "analysis/Statistics.h"
#include "common/BenchSupport.h"
#include "report/Certificate.h"
#include "report/MeasurementReport.h"
#include "report/PdfWriter.h"
#include "report/ResultRowSource.h"
#include "store/FieldTexts.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultDataSet.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace bench;

namespace {

constexpr int kResults = 10000;
TMainDataModule* g_store = nullptr;
QTemporaryDir* g_dir = nullptr;

// Every result of the project taken as one object's, with limits, verdicts and the summary,
// as the certificate command will gather them.
report::CertificateInput certificateInput(const store::ResultDataSet& results) {
    report::CertificateInput in;
    in.particulars.protocolNumber = QStringLiteral("1");
    in.particulars.labName = QStringLiteral("Испытательная лаборатория");
    in.objectName = QStringLiteral("Object");
    in.instrumentModel = QStringLiteral("ZOR-1.0");
    in.unit = report::loadUnitText(0);
    analysis::ObjectLimits limits;
    limits.lower = analysis::LimitValue{20, 0};
    limits.upper = analysis::LimitValue{3000, 1};
    in.lowerLimit = analysis::limitNumberText(20) + QStringLiteral(" кгс");
    in.upperLimit = analysis::limitNumberText(3000) + QStringLiteral(" Н");
    analysis::LoadAccumulator loads;
    for (int row = 0; row < results.recordCount(); ++row) {
        const store::ResultRow& r = results.resultRow(row);
        const std::optional<double> load =
            r.isNull(store::LOAD) ? std::nullopt : std::optional(r.load);
        if (load)
            loads.add(store::deadBandLoad(*load, r.deadBandRated()));
        const analysis::Verdict v = analysis::verdictOf(limits, {load, r.deadBandRated(), false});
        report::CertificateRow c;
        c.date = results.text(row, store::MSR_DATE);
        c.time = results.text(row, store::MSR_TIME);
        c.load = results.text(row, store::LOAD);
        c.comment = results.text(row, store::MSR_COMMENT);
        c.verdict = analysis::verdictText(v);
        c.passed = v == analysis::Verdict::Pass;
        in.rows.push_back(std::move(c));
    }
    in.lowest = store::FormatLoad(0, loads.min(), 0);
    in.highest = store::FormatLoad(0, loads.max(), 0);
    in.mean = store::FormatLoad(0, loads.mean(), 0);
    return in;
}

void ReportPdf(benchmark::State& state) {
    report::MainReport r;
    report::applyMode(r, report::ReportMode::Print);
    report::ResultRowSource rows(*g_store->dsetZOR());
    for (auto _ : state) {
        const double s = timed([&] {
            report::PreparedReport prepared;
            report::prepareReport(
                r, rows, [] { return 0; }, prepared);
            report::writePdf(prepared, g_dir->filePath(QStringLiteral("report.pdf")));
        });
        state.SetIterationTime(s);
        record("report", s);
    }
}

void CertificatePdf(benchmark::State& state) {
    for (auto _ : state) {
        const double s = timed([&] {
            report::writeCertificatePdf(certificateInput(*g_store->dsetZOR()),
                                        g_dir->filePath(QStringLiteral("certificate.pdf")));
        });
        state.SetIterationTime(s);
        record("certificate", s);
    }
}

} // namespace

BENCHMARK(ReportPdf)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(CertificatePdf)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir dir;
    g_dir = &dir;
    const QString project = dir.filePath(QStringLiteral("p.fdb"));
    TMainDataModule store;
    if (!makeProject(project, kResults) || !store.OpenProjectDatabase(project)) {
        std::fprintf(stderr, "cannot make the project\n");
        return 1;
    }
    g_store = &store;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    store.CloseProjectDatabase();
    if (best().count("report") && best().count("certificate"))
        figure("certificate_pdf_10k_ratio", best()["certificate"] / best()["report"], "1.5");
    return 0;
}
