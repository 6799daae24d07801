// The chart image: each series' colour where its points must be, also after decimation.
#include "AnalysisFixture.h"

#include "analysis/LoadChart.h"

#include <QFontMetricsF>
#include <set>

namespace {

using namespace analysis;

// The colour on the pixel of the point or, for a hairline, on one next to it.
bool colourAt(const QImage& image, const ChartLayout& layout, double date, double load,
              const QColor& colour, int near = 0) {
    const QPointF p = layout.map(date, load);
    for (int dx = -near; dx <= near; ++dx)
        for (int dy = -near; dy <= near; ++dy)
            if (image.pixelColor(int(p.x()) + dx, int(p.y()) + dy) == colour)
                return true;
    return false;
}

class ChartTest : public AnalysisFixture {};

TEST_F(ChartTest, SeriesColourWherePointsAre) {
    openNewProject();
    addPulls({{"A", 10}, {"B", 40}, {"A", 30}, {"B", 25}});
    const StatisticsTable table = computeStatistics(results(), true);
    const QSize size(640, 420);

    const ChartData both = buildChartData(table, {}, 0);
    ASSERT_EQ(both.series.size(), 2u);
    const QImage image = chartImage(both, size);
    const ChartLayout layout(both, size);
    EXPECT_TRUE(colourAt(image, layout, minute(0), 10, seriesColor(0)));
    EXPECT_TRUE(colourAt(image, layout, minute(2), 30, seriesColor(0)));
    EXPECT_TRUE(colourAt(image, layout, minute(1), 40, seriesColor(1)));
    EXPECT_TRUE(colourAt(image, layout, minute(3), 25, seriesColor(1)));

    // Only B chosen: it keeps its colour, and A's point is gone.
    const ChartData onlyB = buildChartData(table, {QStringLiteral("B")}, 1);
    ASSERT_EQ(onlyB.series.size(), 1u);
    const QImage bImage = chartImage(onlyB, size);
    const ChartLayout bLayout(onlyB, size);
    EXPECT_TRUE(colourAt(bImage, bLayout, minute(1), 40 * 9.80665, seriesColor(1)));
    EXPECT_FALSE(colourAt(bImage, bLayout, minute(0), 10 * 9.80665, seriesColor(0)));
}

// 100,000 points drawn as a few per pixel column: a lone spike still reaches its height.
TEST(ChartDecimation, KeepsTheExtremesOfEveryColumn) {
    ChartData data;
    ChartSeries s{QStringLiteral("A"), seriesColor(0), {}};
    for (int i = 0; i < 100000; ++i)
        s.points.emplace_back(45000 + i / 1440.0, i == 61234 ? 90.0 : 10.0 + (i % 7));
    data.series.push_back(s);
    const QSize size(1200, 800);
    const ChartLayout layout(data, size);
    EXPECT_LT(decimate(data.series[0].points, layout).size(), 4 * 1200u);
    const QImage image = chartImage(data, size);
    EXPECT_TRUE(colourAt(image, layout, 45000 + 61234 / 1440.0, 90.0, seriesColor(0), 1));
    EXPECT_FALSE(colourAt(image, layout, 45000 + 30000 / 1440.0, 90.0, seriesColor(0), 1));
}

// A canvas that notes how far every stroke, dot and text reaches.
class ExtentCanvas final : public ChartCanvas {
public:
    QRectF reach;
    QStringList texts;

    void rect(const QRectF& r, const QColor&, const QColor&) override { add(r); }
    void line(QPointF a, QPointF b, const QColor&, double width) override {
        add(QRectF(a, b).normalized().adjusted(-width / 2, -width / 2, width / 2, width / 2));
    }
    void polyline(const std::vector<QPointF>& points, const QColor& c, double width) override {
        for (size_t i = 0; i + 1 < points.size(); ++i)
            line(points[i], points[i + 1], c, width);
    }
    void dots(const std::vector<QPointF>& centres, const QColor&, double r) override {
        for (const QPointF& c : centres)
            add(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
    }
    void text(QPointF at, const QString& text, Anchor anchor, const QColor&,
              bool vertical) override {
        texts << text;
        const QFontMetricsF fm(ChartLayout::font());
        const double w = fm.horizontalAdvance(text);
        const double start = anchor == Start ? 0 : anchor == Middle ? -w / 2 : -w;
        // Along the baseline from `start`, from the ascent above it to the descent below.
        QRectF box(start, -fm.ascent(), w, fm.ascent() + fm.descent());
        if (vertical)
            box = QRectF(box.top(), -box.right(), box.height(), box.width());
        add(box.translated(at));
    }

private:
    void add(const QRectF& r) { reach = reach.isNull() ? r : reach.united(r); }
};

ChartData manyObjects(int n, const QString& prefix = QStringLiteral("Объект ")) {
    ChartData data;
    for (int i = 0; i < n; ++i)
        data.series.push_back(
            {prefix + QString::number(i + 1), seriesColor(i), {{45000 + i / 1440.0, 10.0 + i}}});
    return data;
}

// However many objects and however small the picture, the plot keeps half of the height, the
// legend at most a few rows with the rest counted, and nothing reaches outside the picture.
TEST(ChartLayoutTest, TheLegendNeverPushesThePlotOffThePicture) {
    const struct {
        int objects;
        QSize size;
        QString prefix = QStringLiteral("Объект ");
    } cases[] = {
        {1000, {1200, 800}},
        {200, {1200, 800}},
        {200, {200, 150}},
        {3, {200, 150}},
        {3, {1200, 800}},
        {0, {200, 150}},
        {40, {640, 420}},
        {5, {200, 150}, QString(60, QLatin1Char('W'))}, // names wider than the picture
    };
    for (const auto& c : cases) {
        const ChartData data = manyObjects(c.objects, c.prefix);
        SCOPED_TRACE(testing::Message()
                     << c.objects << " objects at " << c.size.width() << "x" << c.size.height());
        const ChartLayout layout(data, c.size);
        EXPECT_GE(layout.plot().height(), c.size.height() / 2.0);
        const QRectF picture(QPointF(0, 0), QSizeF(c.size));
        EXPECT_TRUE(picture.contains(layout.plot()));

        const size_t shown = layout.legend().size();
        const QString more = layout.legendMore().name;
        if (shown < data.series.size()) {
            EXPECT_EQ(more, QStringLiteral("… и ещё %1").arg(data.series.size() - shown));
        } else {
            EXPECT_TRUE(more.isEmpty());
        }
        std::set<double> rows;
        for (const ChartLayout::LegendEntry& e : layout.legend()) {
            rows.insert(e.at.y());
            EXPECT_LT(e.at.y(), layout.plot().top());
        }
        EXPECT_LE(rows.size(), size_t(ChartLayout::kMaxLegendRows));

        ExtentCanvas canvas;
        drawChart(canvas, data, layout);
        EXPECT_TRUE(picture.adjusted(-0.01, -0.01, 0.01, 0.01).contains(canvas.reach))
            << canvas.reach.x() << "," << canvas.reach.y() << " " << canvas.reach.width() << "x"
            << canvas.reach.height();
        if (!more.isEmpty()) {
            EXPECT_TRUE(canvas.texts.contains(more));
        }
    }
    // Few objects on a wide picture: every one has its entry.
    EXPECT_EQ(ChartLayout(manyObjects(3), {1200, 800}).legend().size(), 3u);
    EXPECT_GE(ChartLayout(manyObjects(1000), {1200, 800}).legend().size(), 20u);
}

} // namespace
