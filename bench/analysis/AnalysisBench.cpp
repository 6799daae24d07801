// The analysis page over 100,000 results: recomputing the statistics against the grid's load
// texts, with a period against without, and drawing the chart against one plain polyline of the
// same points. Prints "figure: NAME VALUE (target TARGET)" lines after the benchmark table.
#include "common/BenchSupport.h"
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

void BM_LoadTexts100k(benchmark::State& state) {
    const store::ResultDataSet& results = *store().dsetZOR();
    for (auto _ : state)
        record("load_texts", timed([&] {
                   for (int row = 0; row < results.recordCount(); ++row)
                       benchmark::DoNotOptimize(results.text(row, store::LOAD));
               }));
}

void BM_Statistics100k(benchmark::State& state) {
    const store::ResultDataSet& results = *store().dsetZOR();
    for (auto _ : state)
        record("stats", timed([&] {
                   const analysis::StatisticsTable t = analysis::computeStatistics(results);
                   benchmark::DoNotOptimize(t.all.rows);
               }));
}

// The same with the page's period set to every day the results span: each row is checked and
// still counted, the period's whole cost.
void BM_StatisticsPeriod100k(benchmark::State& state) {
    const store::ResultDataSet& results = *store().dsetZOR();
    const analysis::StatisticsTable all = analysis::computeStatistics(results);
    const analysis::Period period{static_cast<int32_t>(std::floor(*all.all.first)),
                                  static_cast<int32_t>(std::floor(*all.all.last))};
    for (auto _ : state)
        record("stats_period", timed([&] {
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
        record("stats_with_samples", timed([&] {
                   benchmark::DoNotOptimize(analysis::computeStatistics(results, true));
               }));
        record("chart", timed([&] {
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
        record("polyline", timed([&] {
                   QImage image(kChartSize, QImage::Format_ARGB32_Premultiplied);
                   image.fill(Qt::white);
                   QPainter p(&image);
                   p.drawPolyline(points.data(), static_cast<int>(points.size()));
               }));
}

BENCHMARK(BM_LoadTexts100k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Statistics100k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatisticsPeriod100k)
    ->Iterations(1)
    ->Repetitions(kRuns)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Chart100k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polyline100k)->Iterations(1)->Repetitions(kRuns)->Unit(benchmark::kMillisecond);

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
    std::printf("medians: stats %.1f ms, with samples %.1f ms, chart %.1f ms, polyline %.1f ms\n",
                median(runsOf("stats")) * 1e3, median(runsOf("stats_with_samples")) * 1e3,
                median(runsOf("chart")) * 1e3, median(runsOf("polyline")) * 1e3);
    return 0;
}
