// The histogram (its bins, its bars, the mean and the limits) and the control chart (the mean
// moving range's σ, its lines, the points beyond them), on the same canvases as the load chart.
#include "AnalysisFixture.h"
#include "RecordingCanvas.h"

#include "analysis/ControlChart.h"
#include "analysis/Histogram.h"

#include <QXmlStreamReader>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

using namespace analysis;

ObjectStatistics object(const QByteArray& name, const std::vector<double>& loads) {
    ObjectStatistics o;
    o.name = QString::fromLatin1(name);
    o.bytes = name;
    for (size_t i = 0; i < loads.size(); ++i)
        o.samples.push_back({AnalysisFixture::minute(int(i)), loads[i]});
    return o;
}

std::vector<double> range(int from, int to) {
    std::vector<double> v;
    for (int i = from; i <= to; ++i)
        v.push_back(i);
    return v;
}

TEST(HistogramBins, FreedmanDiaconisWithSturgesAsTheFloorAndAHundredAsTheCeiling) {
    std::vector<double> outlier(999);
    for (size_t i = 0; i < outlier.size(); ++i)
        outlier[i] = double(i % 100) / 100;
    outlier.push_back(1000);
    // Asks for more bars than an int holds; the widest range overflows a difference.
    std::vector<double> farOutlier(outlier.begin(), outlier.end() - 1);
    farOutlier.push_back(1e15);
    const double most = std::numeric_limits<double>::max();
    const double least = std::numeric_limits<double>::denorm_min();
    const struct {
        const char* what;
        std::vector<double> values;
        size_t bins;
    } cases[] = {
        // IQR 49.5: Freedman–Diaconis 5 bars, Sturges ⌈log2 100⌉ + 1 = 8.
        {"1..100", range(1, 100), 8},
        // IQR 999.5, width 1999 / ∛2000 = 158.7: 13 bars against Sturges' 12.
        {"0..1999", range(0, 1999), 13},
        {"two values", {1, 3}, 2},
        {"one outlier far off", outlier, size_t(kMaxHistogramBins)},
        {"one outlier beyond any count of bars", farOutlier, size_t(kMaxHistogramBins)},
        {"the widest finite range", {-most, 0, 1, 2, most}, size_t(kMaxHistogramBins)},
        {"two neighbouring doubles", {0, least, 0, least}, 1},
        {"one value at the edge of the doubles", {most, most}, 1},
        {"equal values", {7, 7, 7, 7, 7}, 1},
        {"one value", {4}, 1},
        {"none", {}, 0},
        {"only values that are not numbers", {NAN, INFINITY}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<double> values = c.values;
        values.push_back(NAN); // left out
        const std::vector<HistogramBin> bins = histogramBins(values);
        ASSERT_EQ(bins.size(), c.bins);
        if (bins.empty())
            continue;
        const int64_t finite = std::count_if(c.values.begin(), c.values.end(),
                                             [](double v) { return std::isfinite(v); });
        int64_t total = 0;
        for (size_t i = 0; i < bins.size(); ++i) {
            total += bins[i].count;
            EXPECT_TRUE(std::isfinite(bins[i].from) && std::isfinite(bins[i].to)) << i;
            EXPECT_LT(bins[i].from, bins[i].to);
            if (i > 0) {
                EXPECT_DOUBLE_EQ(bins[i].from, bins[i - 1].to);
            }
        }
        EXPECT_EQ(total, finite);
        const auto [lo, hi] = std::minmax_element(c.values.begin(), c.values.end());
        EXPECT_LE(bins.front().from, *lo);
        EXPECT_GE(bins.back().to, *hi);
    }
    // Each value in its own bar: 1 and 2 in the first of [1, 2), [2, 3].
    const std::vector<HistogramBin> two = histogramBins({1, 3, 2.5, 1.5});
    ASSERT_EQ(two.size(), 3u); // Sturges: ⌈log2 4⌉ + 1
    EXPECT_EQ(two[0].count + two[1].count + two[2].count, 4);
    EXPECT_EQ(two[2].count, 2); // 2.5 and the greatest, 3
}

TEST(HistogramChart, BarsMeanAndLimits) {
    const ObjectStatistics o = object("A", {10, 11, 11, 12, 12, 12, 13, 13, 14, 20});
    ChartOptions options;
    options.lowerLimit = 9;
    options.upperLimit = 25;
    options.context.project = QStringLiteral("p.fdb");
    const ChartData data = buildHistogram(o, 0, options);
    EXPECT_EQ(data.kind, ChartKind::Histogram);
    ASSERT_FALSE(data.bins.empty());
    EXPECT_TRUE(data.title.startsWith(QStringLiteral("Гистограмма · p.fdb · A · 01.05.2024")));
    const QSize size(640, 420);
    const ChartLayout layout(data, size);
    RecordingCanvas canvas;
    drawChart(canvas, data, layout);
    for (const char* text : {"Среднее 12.8", "Нижний предел 9", "Верхний предел 25",
                             "Число результатов", "Усилие, кгс"})
        EXPECT_TRUE(canvas.texts.contains(QString::fromUtf8(text))) << text;
    // The mean and the limits are vertical lines from the top of the plot to its bottom.
    for (double v : {12.8, 9.0, 25.0}) {
        const double x = layout.map(v, 0).x();
        EXPECT_TRUE(layout.plot().left() < x && x < layout.plot().right()) << v;
        const bool drawn = std::any_of(canvas.lines.begin(), canvas.lines.end(), [&](auto& l) {
            return std::fabs(l.a.x() - x) < 1e-9 && std::fabs(l.b.x() - x) < 1e-9 &&
                   l.a.y() == layout.plot().top() && l.b.y() == layout.plot().bottom();
        });
        EXPECT_TRUE(drawn) << v;
    }
    // A bar's colour in the middle of its height, in the picture.
    const QImage image = chartImage(data, size);
    const HistogramBin& tallest = *std::max_element(
        data.bins.begin(), data.bins.end(), [](auto& a, auto& b) { return a.count < b.count; });
    const QPointF mid = layout.map((tallest.from + tallest.to) / 2, tallest.count / 2.0);
    EXPECT_EQ(image.pixelColor(mid.toPoint()), objectColour("A"));
    const QPointF top = layout.plot().topLeft();
    EXPECT_GE(canvas.reach.top(), 0);
    EXPECT_LT(canvas.reach.bottom(), size.height() + 0.01);
    EXPECT_LT(top.y(), mid.y());

    // In newtons the bars move with the unit.
    const ChartData newtons = buildHistogram(o, 1, {});
    EXPECT_NEAR(newtons.bins.front().from, 10 * 9.80665, 1e-9);
}

// σ from the mean moving range of the loads in date order, against values worked by hand.
TEST(ControlChartTest, MeanMovingRangeSigmaAndThePointsBeyond) {
    // Stored out of date order: the chart takes them by date.
    ObjectStatistics o = object("A", {10, 12, 11, 13, 10, 30});
    std::swap(o.samples[1], o.samples[4]);
    // Moving ranges 2, 1, 2, 3, 20: MR̄ 5.6, σ 5.6 / 1.128; the mean 86 / 6.
    const double mean = 86.0 / 6, sigma = 5.6 / 1.128;
    const ControlLimits limits = controlLimits({10, 12, 11, 13, 10, 30});
    EXPECT_NEAR(limits.mean, mean, 1e-12);
    ASSERT_TRUE(limits.sigma);
    EXPECT_NEAR(*limits.sigma, sigma, 1e-12);
    EXPECT_FALSE(controlLimits({5}).sigma);

    const ChartData data = buildControlChart(o, 0, {});
    ASSERT_EQ(data.series.size(), 1u);
    ASSERT_EQ(data.series[0].points.size(), 6u);
    EXPECT_EQ(data.series[0].points[1], QPointF(2, 12)); // second by date
    ASSERT_EQ(data.references.size(), 3u);
    EXPECT_NEAR(data.references[1].value, mean + 3 * sigma, 1e-9); // 29.23: 30 is beyond
    EXPECT_NEAR(data.references[2].value, mean - 3 * sigma, 1e-9);
    EXPECT_EQ(data.references[1].label, QStringLiteral("+3σ 29.227"));
    ASSERT_EQ(data.marked.size(), 1u);
    EXPECT_EQ(data.marked[0], QPointF(6, 30));

    const ChartLayout layout(data, {640, 420});
    RecordingCanvas canvas;
    drawChart(canvas, data, layout);
    const auto ring = std::find_if(canvas.markerCalls.begin(), canvas.markerCalls.end(),
                                   [](auto& m) { return m.shape == Marker::Ring; });
    ASSERT_NE(ring, canvas.markerCalls.end());
    ASSERT_EQ(ring->centres.size(), 1u);
    EXPECT_EQ(ring->centres[0], layout.map(6, 30));
    EXPECT_EQ(ring->color, printScheme().alarm);
    EXPECT_EQ(canvas.polylines.size(), 1u); // the results joined in order
    EXPECT_TRUE(canvas.texts.contains(QStringLiteral("Номер результата по дате")));
    // The result numbers are whole.
    for (double t : layout.xTicks())
        EXPECT_EQ(t, std::round(t));
}

// Titles, bars, lines and labels stay inside the picture, however small.
TEST(ChartKindsLayout, EverythingInsideThePicture) {
    std::vector<double> loads;
    for (int i = 0; i < 500; ++i)
        loads.push_back(100 + 10 * std::sin(i * 0.7) + (i == 250 ? 60 : 0));
    const ObjectStatistics o = object("A", loads);
    ChartOptions options;
    options.lowerLimit = 80;
    options.upperLimit = 130;
    options.context.project = QString(80, QLatin1Char('x')) + QStringLiteral(".fdb");
    options.context.made = QDateTime(QDate(2026, 1, 2), QTime(3, 4));
    for (const ChartData& data : {buildHistogram(o, 0, options), buildControlChart(o, 0, options),
                                  buildHistogram(object("E", {}), 0, options)})
        for (const QSize size : {QSize(1200, 800), QSize(320, 240)}) {
            const ChartLayout layout(data, size);
            RecordingCanvas canvas;
            drawChart(canvas, data, layout);
            const QRectF picture(QPointF(0, 0), QSizeF(size));
            EXPECT_TRUE(picture.adjusted(-0.01, -0.01, 0.01, 0.01).contains(canvas.reach))
                << int(data.kind) << " " << size.width();
            EXPECT_GE(layout.plot().height(), size.height() / 2.0);
        }
}

// Every marker shape, dash, bar, ring and title in an SVG file a reader takes whole, a file
// name with markup and control characters too (those become '?', as in object names).
TEST(ChartSvg, EveryShapeAndDashIsWellFormed) {
    StatisticsTable table;
    const QColor shared = objectColour("Object 0");
    for (int i = 0; table.objects.size() < size_t(kMarkerShapes); ++i) {
        const QByteArray name = "Object " + QByteArray::number(i);
        if (objectColour(name) == shared)
            table.objects.push_back(object(name, {10.0 + i, 12.0 + i, 11.0}));
    }
    ChartOptions options;
    options.lines = true;
    options.context.project = QStringLiteral("a<b>&c\x01\x1B\u0098.fdb");
    std::vector<double> loads = {10, 12, 11, 13, 10, 30};
    for (const ChartData& data :
         {buildChartData(table, {}, 0, options), buildHistogram(object("H", loads), 0, options),
          buildControlChart(object("C", loads), 0, options)}) {
        const QByteArray svg = chartSvg(data, {640, 420});
        QXmlStreamReader xml(svg);
        int elements = 0;
        QStringList texts;
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement) {
                ++elements;
                if (xml.name() == QLatin1String("text"))
                    texts << xml.readElementText();
            }
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        EXPECT_GT(elements, 20);
        EXPECT_TRUE(texts.contains(QString(data.title)
                                       .replace(QChar(0x01), '?')
                                       .replace(QChar(0x1B), '?')
                                       .replace(QChar(0x98), '?')))
            << texts.join('|').toStdString();
    }
}

// The page and zor-tool ask for a kind: the histogram and the control chart need one object.
TEST(ChartKindChoice, TheHistogramAndTheControlChartTakeOneObject) {
    StatisticsTable two;
    two.objects = {object("A", {1, 2, 3}), object("B", {4, 5})};
    StatisticsTable one;
    one.objects = {object("A", {1, 2, 3})};
    const struct {
        ChartKind kind;
        const StatisticsTable& table;
        QSet<QString> objects;
        bool drawn;
    } cases[] = {
        {ChartKind::Histogram, two, {"B"}, true}, {ChartKind::Control, two, {"A"}, true},
        {ChartKind::Histogram, two, {}, false},   {ChartKind::Control, two, {"A", "B"}, false},
        {ChartKind::Histogram, one, {}, true}, // every object, and there is one
        {ChartKind::Load, two, {}, true},
    };
    for (const auto& c : cases) {
        const ChartData data = buildChart(c.kind, c.table, c.objects, 0);
        EXPECT_EQ(data.kind, c.kind);
        RecordingCanvas canvas;
        drawChart(canvas, data, ChartLayout(data, {640, 420}));
        EXPECT_EQ(canvas.texts.contains(QStringLiteral("Выберите в таблице один объект")),
                  !c.drawn);
        if (c.drawn && c.kind != ChartKind::Load) {
            ASSERT_EQ(data.series.size(), 1u);
            EXPECT_EQ(data.series[0].name,
                      c.objects.isEmpty() ? QStringLiteral("A") : *c.objects.begin());
        }
    }
}

} // namespace
