// The analysis page over 100,000 results: recomputing the statistics against the grid's load
// texts, with a period against without, and drawing the chart against one plain polyline of the
// same points. Over a million results (filled by the engine): the recomputation with a period
// against without, and the histogram of one object against its load chart.
// Prints "figure: NAME VALUE (target TARGET)" lines after the benchmark table.
#include "common/BenchSupport.h"
#include "common/BulkProject.h"
#include "store/EngineEnvironment.h"

#include "analysis/LoadChart.h"
#include "analysis/Statistics.h"
#include "store/ResultDataSet.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

using namespace bench;

namespace {

constexpr int kResults = 100000;
constexpr int kMillion = 1000000;
const QSize kChartSize(1200, 800);

// One open project of 100,000 saved results (50 objects), made once.
TMainDataModule& store() {
    static QTemporaryDir dir;
    static std::unique_ptr<TMainDataModule> s = [] {
        const QString p = dir.filePath(QStringLiteral("p.fdb"));
        makeProject(p, kResults);
        auto m = std::make_unique<TMainDataModule>();
        m->OpenProjectDatabase(p);
        return m;
    }();
    return *s;
}

// An open project of a million results of `objects` objects, made by the engine. One is open at a
// time: a million results take a few hundred MiB.
TMainDataModule& million(int objects) {
    static QTemporaryDir dir;
    static std::unique_ptr<TMainDataModule> open;
    static int openObjects = 0;
    if (!open || openObjects != objects) {
        open.reset();
        const QString p = dir.filePath(QStringLiteral("m%1.fdb").arg(objects));
        makeBulkProject(p, kMillion, {"Object ", objects});
        open = std::make_unique<TMainDataModule>();
        open->OpenProjectDatabase(p);
        openObjects = objects;
    }
    return *open;
}

// A period of every day the results span: each row is checked and still counted.
analysis::Period wholeSpan(const analysis::StatisticsTable& table) {
    return {static_cast<int32_t>(std::floor(*table.all.first)),
            static_cast<int32_t>(std::floor(*table.all.last))};
}

void BM_LoadTexts100k(benchmark::State& state) {
    const store::ResultDataSet& results = *store().dsetZOR();
    for (auto _ : state)
        bench::record("load_texts", timed([&] {
                          for (int row = 0; row < results.recordCount(); ++row)
                              benchmark::DoNotOptimize(results.text(row, store::LOAD));
                      }));
}

void BM_Statistics100k(benchmark::State& state) {
    const store::ResultDataSet& results = *store().dsetZOR();
    for (auto _ : state)
        bench::record("stats", timed([&] {
                          const analysis::StatisticsTable t = analysis::computeStatistics(results);
                          benchmark::DoNotOptimize(t.all.rows);
                      }));
}

// The same with the page's period set to every day the results span: each row is checked and
// still counted, the period's whole cost.
void BM_StatisticsPeriod100k(benchmark::State& state) {
    const store::ResultDataSet& results = *store().dsetZOR();
    const analysis::StatisticsTable all = analysis::computeStatistics(results);
    const analysis::Period period = wholeSpan(all);
    for (auto _ : state)
        bench::record("stats_period", timed([&] {
                          const analysis::StatisticsTable t =
                              analysis::computeStatistics(results, false, period);
                          benchmark::DoNotOptimize(t.all.rows);
                      }));
    if (analysis::computeStatistics(results, false, period).all.rows != all.all.rows)
        state.SkipWithError("the period left results out");
}

// What the page does after a change: the table with the chart's samples, then the chart.
void BM_Chart100k(benchmark::State& state) {
    const store::ResultDataSet& results = *store().dsetZOR();
    const analysis::StatisticsTable table = analysis::computeStatistics(results, true);
    for (auto _ : state) {
        bench::record("stats_with_samples", timed([&] {
                          benchmark::DoNotOptimize(analysis::computeStatistics(results, true));
                      }));
        bench::record("chart", timed([&] {
                          const analysis::ChartData data = analysis::buildChartData(table, {}, 0);
                          benchmark::DoNotOptimize(analysis::chartImage(data, kChartSize));
                      }));
    }
}

// The same points mapped as the chart maps them, drawn with one call and QPainter's own pen.
void BM_Polyline100k(benchmark::State& state) {
    const analysis::StatisticsTable table = analysis::computeStatistics(*store().dsetZOR(), true);
    const analysis::ChartData data = analysis::buildChartData(table, {}, 0);
    const analysis::ChartLayout layout(data, kChartSize);
    std::vector<QPointF> points;
    for (const analysis::ChartSeries& s : data.series)
        for (const QPointF& p : s.points)
            points.push_back(layout.map(p.x(), p.y()));
    for (auto _ : state)
        bench::record("polyline", timed([&] {
                          QImage image(kChartSize, QImage::Format_ARGB32_Premultiplied);
                          image.fill(Qt::white);
                          QPainter p(&image);
                          p.drawPolyline(points.data(), static_cast<int>(points.size()));
                      }));
}

// The page's recomputation (with the chart's samples) over a million results of fifty objects,
// with the period set and without it, in turns.
void BM_StatisticsPeriod1m(benchmark::State& state) {
    const store::ResultDataSet& results = *million(50).dsetZOR();
    const analysis::StatisticsTable all = analysis::computeStatistics(results);
    const analysis::Period period = wholeSpan(all);
    if (all.all.rows != kMillion ||
        analysis::computeStatistics(results, false, period).all.rows != all.all.rows)
        state.SkipWithError("the period left results out");
    for (auto _ : state) {
        bench::record("stats_1m", timed([&] {
                          benchmark::DoNotOptimize(
                              analysis::computeStatistics(results, true).all.rows);
                      }));
        bench::record("stats_period_1m", timed([&] {
                          benchmark::DoNotOptimize(
                              analysis::computeStatistics(results, true, period).all.rows);
                      }));
    }
}

// One object of a million results: its histogram against its load chart, each built and drawn
// into an image as the page's copy does, in turns.
void BM_Histogram1m(benchmark::State& state) {
    const analysis::StatisticsTable table =
        analysis::computeStatistics(*million(1).dsetZOR(), true);
    const QSet<QString> object{table.objects.front().name};
    auto drawn = [&](analysis::ChartKind kind) {
        const analysis::ChartData data = analysis::buildChart(kind, table, object, 0);
        benchmark::DoNotOptimize(analysis::chartImage(data, kChartSize));
        return data;
    };
    const analysis::ChartData histogram = drawn(analysis::ChartKind::Histogram);
    int64_t counted = 0;
    for (const analysis::HistogramBin& bin : histogram.bins)
        counted += bin.count;
    if (table.objects.size() != 1 || counted != kMillion ||
        drawn(analysis::ChartKind::Load).series.front().points.size() != kMillion)
        state.SkipWithError("the charts do not show the million results");
    for (auto _ : state) {
        bench::record("load_chart_1m", timed([&] { drawn(analysis::ChartKind::Load); }));
        bench::record("histogram_1m", timed([&] { drawn(analysis::ChartKind::Histogram); }));
    }
}

BENCHMARK(BM_LoadTexts100k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Statistics100k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatisticsPeriod100k)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chart100k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polyline100k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatisticsPeriod1m)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Histogram1m)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts for the chart's texts
    store::prepareEngineEnvironment();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    figure("stats_100k_vs_load_texts_100k_ratio", ratios("stats", "load_texts"), 0.5);
    figure("stats_period_100k_vs_stats_100k_ratio", ratios("stats_period", "stats"), 1.1);
    figure("chart_100k_vs_polyline_ratio", ratios("chart", "polyline"), 3);
    figure("stats_period_1m_vs_stats_1m_ratio", ratios("stats_period_1m", "stats_1m"), 1.1);
    figure("histogram_1m_vs_load_chart_1m_ratio", ratios("histogram_1m", "load_chart_1m"), 1.0);
    std::printf("medians: stats %.1f ms, with samples %.1f ms, chart %.1f ms, polyline %.1f ms\n",
                median(runsOf("stats")) * 1e3, median(runsOf("stats_with_samples")) * 1e3,
                median(runsOf("chart")) * 1e3, median(runsOf("polyline")) * 1e3);
    std::printf("medians at 1,000,000: stats %.0f ms, with a period %.0f ms; load chart %.0f ms, "
                "histogram %.0f ms\n",
                median(runsOf("stats_1m")) * 1e3, median(runsOf("stats_period_1m")) * 1e3,
                median(runsOf("load_chart_1m")) * 1e3, median(runsOf("histogram_1m")) * 1e3);
    return 0;
}
