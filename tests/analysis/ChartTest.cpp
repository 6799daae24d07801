// The chart image: each series' colour where its points must be, also after decimation.
#include "AnalysisFixture.h"

#include "analysis/LoadChart.h"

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

} // namespace
