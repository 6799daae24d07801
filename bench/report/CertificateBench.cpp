// The test certificate of one object with 10,000 results against the measurement report's PDF
// of the same 10,000 results, both laid out and written in process from one open project.
// Prints "figure: NAME VALUE (target TARGET)" after the benchmark table.
#include "analysis/CertificateData.h"
#include "common/BenchSupport.h"
#include "report/Certificate.h"
#include "report/MeasurementReport.h"
#include "report/PdfWriter.h"
#include "report/ResultRowSource.h"
#include "store/EngineEnvironment.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultDataSet.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace bench;

namespace {

// Both PDFs are made from the same project of this many results, so the ratio compares the two
// layouts over identical rows.
constexpr int kResults = 10000;
// Set by main only after the project has opened, and read by every benchmark, so the benchmarks
// must run after that point.
TMainDataModule* g_store = nullptr;
// Owned by main, so the folder outlives every benchmark; each iteration overwrites the same file
// name in it.
QTemporaryDir* g_dir = nullptr;

// Every result of the project taken as one object's, with limits, as the certificate
// command gathers them.
report::CertificateInput certificateInput(const store::ResultDataSet& results) {
    report::CertificateInput in;
    in.particulars.protocolNumber = QStringLiteral("1");
    in.particulars.labName = QStringLiteral("Испытательная лаборатория");
    in.objectName = QStringLiteral("Object");
    in.instrumentModel = QStringLiteral("ZOR-1.0");
    analysis::ObjectLimits limits;
    limits.lower = analysis::LimitValue{20, 0};
    limits.upper = analysis::LimitValue{3000, 1};
    std::vector<analysis::ObjectResult> object;
    // Row indices of the reader and of results.text are the same, so each row's view is paired
    // with its own comment.
    const store::ResultReader rows(results);
    for (int row = 0; row < rows.count(); ++row)
        object.push_back(
            analysis::objectResult(rows.view(row), results.text(row, store::MSR_COMMENT)));
    analysis::fillCertificate(in, std::move(object), limits, 0);
    return in;
}

// The report and its row source are set up outside the timed part, so only preparing the pages and
// writing the PDF are measured.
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
        // With UseManualTime the table shows this measured time rather than the whole loop's,
        // matching the value recorded for the figure.
        state.SetIterationTime(s);
        // ratios pairs the i-th report run with the i-th certificate run, so both benchmarks must
        // make the same number of runs.
        bench::record("report", s);
    }
}

void CertificatePdf(benchmark::State& state) {
    for (auto _ : state) {
        const double s = timed([&] {
            // certificateInput is called inside the timed part, so gathering the 10,000 rows
            // counts toward the certificate, as preparing the report counts toward the report.
            report::writeCertificatePdf(certificateInput(*g_store->dsetZOR()),
                                        g_dir->filePath(QStringLiteral("certificate.pdf")));
        });
        state.SetIterationTime(s);
        bench::record("certificate", s);
    }
}

// One result whose comment is 64 KB without a blank: cut into lines of the comment column, it
// takes time in proportion to its length.
void LongCommentPdf(benchmark::State& state) {
    report::CertificateInput in;
    in.particulars.protocolNumber = QStringLiteral("1");
    in.objectName = QStringLiteral("Object");
    in.unit = QStringLiteral("кгс");
    report::CertificateRow row;
    row.date = QStringLiteral("01.03.2026");
    row.time = QStringLiteral("10:00:00");
    row.load = QStringLiteral("12,500 ");
    row.verdict = QStringLiteral("Годен");
    row.passed = true;
    // 64 × 1024 = 65,536 letters with no blank, so no break point shortens the line cutting.
    row.comment = QString(64 * 1024, QLatin1Char('x'));
    in.rows = {row};
    for (auto _ : state) {
        const double s = timed([&] {
            report::writeCertificatePdf(in, g_dir->filePath(QStringLiteral("comment.pdf")));
        });
        state.SetIterationTime(s);
        bench::record("long_comment", s);
    }
}

} // namespace

BENCHMARK(ReportPdf)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(CertificatePdf)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(LongCommentPdf)->UseManualTime()->Iterations(kRuns)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    store::prepareEngineEnvironment();
    QTemporaryDir dir;
    g_dir = &dir;
    const QString project = dir.filePath(QStringLiteral("p.fdb"));
    TMainDataModule store;
    // Any failure here exits with 1 before a benchmark can touch a null g_store.
    if (!makeProject(project, kResults) || !store.OpenProjectDatabase(project)) {
        std::fprintf(stderr, "cannot make the project\n");
        return 1;
    }
    g_store = &store;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    store.CloseProjectDatabase();
    // For example, a certificate run of 0.30 s paired with a report run of 0.25 s gives 1.2, under
    // the 1.5 target.
    figure("certificate_pdf_10k_ratio", ratios("certificate", "report"), 1.5);
    // An absolute time in seconds, not a ratio, since no baseline is run for the long comment.
    figure("certificate_64k_comment_s", "long_comment", 1.0);
    return 0;
}
