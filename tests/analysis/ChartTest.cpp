// The load chart: each series' colour where its points must be (also after decimation), an
// object's colour for good, points or lines, limits, the title line, the axes' steps, the
// colour scheme, and a legend that never pushes the plot off the picture.
#include "AnalysisFixture.h"
#include "RecordingCanvas.h"

#include "analysis/LoadChart.h"

#include "platform/DateTime.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPalette>
#include <array>
#include <cmath>
#include <set>

namespace {

using namespace analysis;

// The colour on the pixel of the point or, for a hairline, on one next to it.
bool colourAt(const QImage& image, const ChartLayout& layout, double date, double load,
              const QColor& colour, int near = 0) {
    // Maps the result to picture coordinates and truncates them to a pixel. With near 1 the 3×3
    // square around that pixel is searched, so a hairline drawn on a neighbouring pixel still
    // counts.
    const QPointF p = layout.map(date, load);
    for (int dx = -near; dx <= near; ++dx)
        for (int dy = -near; dy <= near; ++dy)
            if (image.pixelColor(int(p.x()) + dx, int(p.y()) + dy) == colour)
                return true;
    // Reached only when no pixel in the square has exactly this colour; antialiased edges, blended
    // with the ground, do not match.
    return false;
}

// The fixture supplies openNewProject, addPulls, results and minute, which the TEST_F cases below
// use.
class ChartTest : public AnalysisFixture {};

TEST_F(ChartTest, SeriesColourWherePointsAre) {
    openNewProject();
    // Four pulls alternating between A and B; the expectations below take them at minute(0) to
    // minute(3) in this order.
    addPulls({{"A", 10}, {"B", 40}, {"A", 30}, {"B", 25}});
    const StatisticsTable table = computeStatistics(results(), true);
    const QSize size(640, 420);

    // An empty set of names charts every object. Unit 0 keeps the loads as entered, while unit 1
    // below multiplies them by 9.80665.
    const ChartData both = buildChartData(table, {}, 0);
    ASSERT_EQ(both.series.size(), 2u);
    const QImage image = chartImage(both, size);
    const ChartLayout layout(both, size);
    const QColor a = objectColour("A"), b = objectColour("B");
    // Without two distinct colours the checks below could not tell A's pixel from B's.
    ASSERT_NE(a, b);
    EXPECT_TRUE(colourAt(image, layout, minute(0), 10, a));
    EXPECT_TRUE(colourAt(image, layout, minute(2), 30, a));
    EXPECT_TRUE(colourAt(image, layout, minute(1), 40, b));
    EXPECT_TRUE(colourAt(image, layout, minute(3), 25, b));

    // Only B chosen: it keeps its colour, and A's point is gone.
    const ChartData onlyB = buildChartData(table, {QStringLiteral("B")}, 1);
    ASSERT_EQ(onlyB.series.size(), 1u);
    const QImage bImage = chartImage(onlyB, size);
    const ChartLayout bLayout(onlyB, size);
    // With unit 1 the load 40 is drawn at 40 × 9.80665 = 392.266, so the point is looked up at
    // that height.
    EXPECT_TRUE(colourAt(bImage, bLayout, minute(1), 40 * 9.80665, b));
    // Had A been drawn, its first point would sit here in A's own colour.
    EXPECT_FALSE(colourAt(bImage, bLayout, minute(0), 10 * 9.80665, a));
}

// 100,000 points drawn as a few per pixel column: a lone spike still reaches its height, joined
// (the line decimated) and as points (one per pixel) alike.
TEST(ChartDecimation, KeepsTheExtremesOfEveryColumn) {
    // Both drawing modes must keep the spike: the polyline through decimation, and the markers at
    // one per pixel.
    for (const bool lines : {true, false}) {
        SCOPED_TRACE(lines ? "lines" : "points");
        ChartData data;
        data.lines = lines;
        const QColor colour(chartPalette()[0]);
        ChartSeries s{QStringLiteral("A"), colour, {}};
        // One point a minute (1/1440 of a day) from day 45000. Every load cycles through 10..16,
        // except index 61234, which jumps to 90.
        for (int i = 0; i < 100000; ++i)
            s.points.emplace_back(45000 + i / 1440.0, i == 61234 ? 90.0 : 10.0 + (i % 7));
        data.series.push_back(s);
        const QSize size(1200, 800);
        const ChartLayout layout(data, size);
        // 4 × 1200 = 4800 is the bound: a few points per column of the 1200-pixel picture instead
        // of 100,000.
        EXPECT_LT(decimate(data.series[0].points, layout).size(), 4 * 1200u);
        const QImage image = chartImage(data, size);
        // near 1 lets the spike's top fall on a neighbouring pixel after rounding.
        EXPECT_TRUE(colourAt(image, layout, 45000 + 61234 / 1440.0, 90.0, colour, 1));
        // Index 30000 has a load of at most 16, so this colour at height 90 there would mean the
        // spike leaked into other columns.
        EXPECT_FALSE(colourAt(image, layout, 45000 + 30000 / 1440.0, 90.0, colour, 1));
    }
}

using ExtentCanvas = RecordingCanvas;

// Each object gets one point, a minute after the previous object's, with a load one higher. The
// palette's colours repeat once n exceeds its size, and names number from 1.
ChartData manyObjects(int n, const QString& prefix = QStringLiteral("Объект ")) {
    ChartData data;
    const std::vector<QRgb>& palette = chartPalette();
    for (int i = 0; i < n; ++i)
        data.series.push_back({prefix + QString::number(i + 1),
                               QColor(palette[size_t(i) % palette.size()]),
                               {{45000 + i / 1440.0, 10.0 + i}}});
    return data;
}

// However many objects and however small the picture, the plot keeps half of the height, the
// legend at most a few rows with the rest counted, and nothing reaches outside the picture.
TEST(ChartLayoutTest, TheLegendNeverPushesThePlotOffThePicture) {
    const struct {
        int objects;
        QSize size;
        // Defaulted so most cases give only the count and the size; the last case overrides it.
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
        // Must hold in every case, including 200 objects on a 200×150 picture.
        EXPECT_GE(layout.plot().height(), c.size.height() / 2.0);
        const QRectF picture(QPointF(0, 0), QSizeF(c.size));
        EXPECT_TRUE(picture.contains(layout.plot()));

        const size_t shown = layout.legend().size();
        const QString more = layout.legendMore().name;
        // Hidden entries are counted: with 1000 objects and 25 of them shown, the text would read
        // "… и ещё 975".
        if (shown < data.series.size()) {
            EXPECT_EQ(more, QStringLiteral("… и ещё %1").arg(data.series.size() - shown));
        } else {
            EXPECT_TRUE(more.isEmpty());
        }
        // Entries on one row share a y, so the number of distinct y values is the number of legend
        // rows.
        std::set<double> rows;
        for (const ChartLayout::LegendEntry& e : layout.legend()) {
            rows.insert(e.at.y());
            // Smaller y is higher on the picture, so each entry sits above the plot.
            EXPECT_LT(e.at.y(), layout.plot().top());
        }
        EXPECT_LE(rows.size(), size_t(ChartLayout::kMaxLegendRows));

        ExtentCanvas canvas;
        drawChart(canvas, data, layout);
        // reach is the bounding box of everything the canvas was asked to draw. The 0.01 margin
        // absorbs floating-point rounding at the edges.
        EXPECT_TRUE(picture.adjusted(-0.01, -0.01, 0.01, 0.01).contains(canvas.reach))
            << canvas.reach.x() << "," << canvas.reach.y() << " " << canvas.reach.width() << "x"
            << canvas.reach.height();
        // The overflow line, when there is one, must actually be drawn and not just laid out.
        if (!more.isEmpty()) {
            EXPECT_TRUE(canvas.texts.contains(more));
        }
    }
    // Few objects on a wide picture: every one has its entry.
    EXPECT_EQ(ChartLayout(manyObjects(3), {1200, 800}).legend().size(), 3u);
    // A thousand objects still fill at least 20 entries before the count takes over.
    EXPECT_GE(ChartLayout(manyObjects(1000), {1200, 800}).legend().size(), 20u);
}

// CIE76 in CIE L*a*b* (D65) of an sRGB colour, worked here apart from the program.
std::array<double, 3> labOf(const QColor& c) {
    // Undoes the sRGB curve: channel values up to 0.04045 are divided linearly, and the rest
    // follow the 2.4 power.
    const auto linear = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    const double r = linear(c.redF()), g = linear(c.greenF()), b = linear(c.blueF());
    // X and Z are divided by the D65 white's 0.95047 and 1.08883, so white maps to 1, 1, 1; Y's
    // white is already 1.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    // The cube root applies above the 216/24389 threshold, and a linear segment below it, so very
    // dark colours avoid the cube root's steep start.
    const auto f = [](double t) {
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    // L* runs from 0 for black to 100 for white; a* and b* are differences of the transformed
    // components.
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double deltaE(const QColor& a, const QColor& b) {
    const auto p = labOf(a), q = labOf(b);
    // CIE76 is the plain Euclidean distance in L*a*b*, taken with the three-argument hypot.
    return std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
}

TEST(ChartPalette, NoNearTwinsAndNoneNearTheFrameTextOrGround) {
    const std::vector<QRgb>& palette = chartPalette();
    ASSERT_GE(palette.size(), 12u);
    // Black is L* 0 and white is L* 100, with a* and b* near 0, so their distance of 100 checks
    // the conversion.
    EXPECT_NEAR(deltaE(Qt::white, Qt::black), 100, 0.01); // the conversion itself
    // Pure red is about L* 53.24, a* 80.09, b* 67.20, and √(53.24² + 80.09² + 67.20²) ≈ 117.34.
    EXPECT_NEAR(deltaE(QColor(0xff0000), Qt::black), 117.34, 0.1);
    const ChartScheme print = printScheme();
    // Smallest distance between any two palette entries; starting j after i takes each pair once.
    double closest = 1e9;
    for (size_t i = 0; i < palette.size(); ++i) {
        const QColor c(palette[i]);
        // Each palette colour must stand at least 20 apart from the print scheme's ground, text
        // and frame.
        for (const QColor& fixed : {print.background, print.text, print.frame})
            EXPECT_GE(deltaE(c, fixed), 20)
                << c.name().toStdString() << " near " << fixed.name().toStdString();
        for (size_t j = i + 1; j < palette.size(); ++j)
            closest = std::min(closest, deltaE(c, QColor(palette[j])));
    }
    EXPECT_GE(closest, 20);
}

// FNV-1a's published values: the same in every process, unlike a seeded hash table's.
TEST(ChartPalette, TheNameHashIsFixed) {
    // An empty name hashes to the FNV-1a 32-bit offset basis itself, since no byte is mixed in.
    EXPECT_EQ(nameHash(""), 0x811c9dc5u);
    EXPECT_EQ(nameHash("a"), 0xe40c292cu);
    EXPECT_EQ(nameHash("foobar"), 0xbf9cf968u);
}

TEST_F(ChartTest, AnObjectKeepsItsColourWhenAnotherSortsBeforeIt) {
    openNewProject();
    addPulls({{"Sample 4", 10}, {"Sample 7", 12}});
    // Statistics are recomputed on each call, so pulls added later are seen. An absent name gives
    // an invalid colour, which the assertion catches.
    const auto colourOf = [&](const QString& name) {
        const ChartData d = buildChartData(computeStatistics(results(), true), {}, 0);
        for (const ChartSeries& s : d.series)
            if (s.name == name)
                return s.color;
        return QColor();
    };
    const QColor before = colourOf(QStringLiteral("Sample 4"));
    ASSERT_TRUE(before.isValid());
    // Both new names sort before "Sample 4"; its colour must stay the same although objects now
    // come before it.
    addPulls({{"Sample 0", 11}, {"A", 3}});
    EXPECT_EQ(colourOf(QStringLiteral("Sample 4")), before);
    // The same in a chart of it alone.
    const ChartData alone =
        buildChartData(computeStatistics(results(), true), {QStringLiteral("Sample 4")}, 0);
    EXPECT_EQ(alone.series.at(0).color, before);
}

// A hand-made object of the table: its loads one a minute from minute(0).
ObjectStatistics object(const QByteArray& name, const std::vector<double>& loads) {
    ObjectStatistics o;
    o.name = QString::fromLatin1(name);
    o.bytes = name;
    for (size_t i = 0; i < loads.size(); ++i) {
        o.samples.push_back({AnalysisFixture::minute(int(i)), loads[i]});
        // load accumulates the same values as the samples, so the object's summary agrees with its
        // points, and rows counts them.
        o.load.add(loads[i]);
    }
    o.rows = int64_t(loads.size());
    return o;
}

TEST(ChartStyle, ObjectsSharingAColourDifferByMarkerAndDash) {
    // Four names of one colour, and one of another.
    StatisticsTable table;
    const QColor shared = objectColour("Object 0");
    // Searches the names "Object 0", "Object 1", … for four whose colour equals that of "Object
    // 0", which is itself the first found.
    for (int i = 0; table.objects.size() < 4; ++i) {
        const QByteArray name = "Object " + QByteArray::number(i);
        if (objectColour(name) == shared)
            table.objects.push_back(object(name, {10.0 + i, 11.0 + i}));
    }
    // The first "Other" name of a different colour gives the fifth series, the only one in its
    // colour.
    for (int i = 0;; ++i) {
        const QByteArray name = "Other " + QByteArray::number(i);
        if (objectColour(name) != shared) {
            table.objects.push_back(object(name, {5, 6}));
            break;
        }
    }
    ChartOptions options;
    // Lines are needed so that the dashes reach the canvas as polylines.
    options.lines = true;
    const ChartData data = buildChartData(table, {}, 0, options);
    ASSERT_EQ(data.series.size(), 5u);
    std::set<Marker> markers;
    std::set<Dash> dashes;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(data.series[i].color, shared);
        markers.insert(data.series[i].marker);
        dashes.insert(data.series[i].dash);
    }
    // Four objects of one colour must be told apart by four different markers and four different
    // dashes.
    EXPECT_EQ(markers.size(), 4u);
    EXPECT_EQ(dashes.size(), 4u);
    EXPECT_EQ(data.series[4].marker, Marker::Circle); // alone in its colour: the plain style
    EXPECT_EQ(data.series[4].dash, Dash::Solid);

    RecordingCanvas canvas;
    drawChart(canvas, data, ChartLayout(data, {800, 500}));
    std::set<Dash> drawn;
    // Only polylines in the shared colour count, so the fifth object's solid line is left out.
    for (const Stroke& s : canvas.polylines)
        if (s.color == shared)
            drawn.insert(s.dash);
    EXPECT_EQ(drawn.size(), 4u);
}

// Proof tests are separate events: points unless lines are asked for.
TEST(LoadChartDrawing, PointsByDefaultLinesOnRequest) {
    StatisticsTable table;
    table.objects = {object("A", {10, 20, 15}), object("B", {12, 8})};
    for (const bool lines : {false, true}) {
        ChartOptions options;
        options.lines = lines;
        const ChartData data = buildChartData(table, {}, 0, options);
        RecordingCanvas canvas;
        drawChart(canvas, data, ChartLayout(data, {640, 420}));
        // One polyline per object when the points are joined, and none when only points are drawn.
        EXPECT_EQ(canvas.polylines.size(), lines ? 2u : 0u);
        size_t points = 0;
        // Only markers in A's or B's colour are counted, so markers drawn in other colours do not
        // add to the total.
        for (const RecordingCanvas::Markers& m : canvas.markerCalls)
            if (m.color == objectColour("A") || m.color == objectColour("B"))
                points += m.centres.size();
        EXPECT_EQ(points, 5u + 2u); // every result, and a sample per legend entry
    }
}

TEST(LoadChartDrawing, OneObjectsLimitsAreLinesWithTheirValues) {
    StatisticsTable table;
    table.objects = {object("A", {12, 14, 13}), object("B", {12, 8})};
    ChartOptions options;
    options.lowerLimit = 10;
    options.upperLimit = 40; // above every load: the axis reaches it
    // Limits become reference lines only when exactly one object is chosen.
    const ChartData one = buildChartData(table, {QStringLiteral("A")}, 0, options);
    const QSize size(640, 420);
    const ChartLayout layout(one, size);
    RecordingCanvas canvas;
    drawChart(canvas, one, layout);
    EXPECT_TRUE(canvas.texts.contains(QStringLiteral("Нижний предел 10")));
    EXPECT_TRUE(canvas.texts.contains(QStringLiteral("Верхний предел 40")));
    for (double limit : {10.0, 40.0}) {
        const double y = layout.map(0, limit).y();
        // y grows downward, so a y at or below the plot's top keeps the limit of 40 within the
        // plot.
        EXPECT_GE(y, layout.plot().top());
        const bool across = std::any_of(canvas.lines.begin(), canvas.lines.end(), [&](auto& l) {
            // Exact equality: the limit is a dashed horizontal line from the plot's left edge to
            // its right, at the limit's height.
            return l.a.y() == y && l.b.y() == y && l.a.x() == layout.plot().left() &&
                   l.b.x() == layout.plot().right() && l.stroke.dash == Dash::Dashed;
        });
        EXPECT_TRUE(across) << limit;
    }
    // Two objects: whose limits would they be?
    EXPECT_TRUE(buildChartData(table, {}, 0, options).references.empty());
}

TEST(LoadChartDrawing, TheTitleLineCarriesTheContext) {
    StatisticsTable table;
    table.objects = {object("A", {12, 14}), object("B", {1})};
    ChartContext context;
    context.project = QStringLiteral("опыт.fdb");
    context.made = QDateTime(QDate(2026, 12, 13), QTime(9, 5, 41));
    const struct {
        QSet<QString> objects;
        // Dates are day numbers. from alone gives a title beginning with "с", and from with to
        // gives a range, in which a fractional to is shown by its day only.
        std::optional<double> from, to;
        int32_t unit;
        QString title;
    } cases[] = {
        {{},
         {},
         {},
         0,
         "опыт.fdb · все объекты · 01.05.2024 · кгс · дата построения 13.12.2026 09:05"},
        {{"A", "B"},
         45000,
         45400.5,
         1,
         "опыт.fdb · A, B · 15.03.2023 – 18.04.2024 · Н · дата построения 13.12.2026 09:05"},
        {{"B"},
         45000,
         {},
         0,
         "опыт.fdb · B · с 15.03.2023 · кгс · дата построения 13.12.2026 09:05"},
    };
    // Without from and to the title shows the results' own date. Unit 0 writes кгс and unit 1
    // writes Н.
    for (const auto& c : cases) {
        ChartOptions options;
        options.context = context;
        options.context.from = c.from;
        options.context.to = c.to;
        const ChartData data = buildChartData(table, c.objects, c.unit, options);
        EXPECT_EQ(data.title, c.title);
        RecordingCanvas canvas;
        const ChartLayout layout(data, {1200, 600});
        drawChart(canvas, data, layout);
        EXPECT_TRUE(canvas.texts.contains(c.title));
        // The title line is laid out above the first legend row.
        EXPECT_LT(layout.title().at.y(), layout.legend().at(0).at.y());
    }
    // On screen: no project given, no title line.
    EXPECT_TRUE(buildChartData(table, {}, 0).title.isEmpty());
}

// Labels for the ticks of one axis: the x axis without times, the y axis as plain numbers.
std::vector<QString> labels(const ChartLayout& layout, bool x) {
    std::vector<QString> out;
    for (double t : x ? layout.xTicks() : layout.yTicks())
        out.push_back(x ? layout.xLabel(t, false) : layout.yLabel(t));
    return out;
}

TEST(ChartAxes, WholeYearsInNaturalSteps) {
    // The steps a year axis may take; every tick year must be a multiple of the step in use.
    const std::set<int> natural = {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500};
    // Spans whose ticks are a year and more apart at that width.
    const std::pair<int, int> cases[] = {{6, 300},   {12, 1200}, {12, 300}, {40, 1200},
                                         {40, 300},  {90, 1200}, {90, 300}, {300, 1200},
                                         {300, 300}, {1000, 640}};
    for (const auto& [years, width] : cases) {
        SCOPED_TRACE(testing::Message() << years << " years, " << width << " px");
        ChartData data;
        // Two points on 1 March, years apart, so ticks on 1 January fall inside the span.
        data.series.push_back({QStringLiteral("A"),
                               Qt::blue,
                               {{double(platform::daysFromCivil(1990, 3, 1)), 1},
                                {double(platform::daysFromCivil(1990 + years, 3, 1)), 2}}});
        const ChartLayout layout(data, {width, 400});
        ASSERT_GE(layout.xTicks().size(), 2u);
        std::vector<int> tickYears;
        for (double t : layout.xTicks()) {
            const platform::CivilDateTime c = platform::decodeDateTime(t);
            // month × 100 + day equals 101 only for 1 January.
            EXPECT_EQ(c.month * 100 + c.day, 101); // on the first of January
            tickYears.push_back(c.year);
        }
        // The step is read from the first two ticks. With a step of 5, for example, every tick
        // year must be divisible by 5.
        const int step = tickYears[1] - tickYears[0];
        EXPECT_TRUE(natural.count(step)) << step;
        for (int y : tickYears)
            EXPECT_EQ(y % step, 0) << y;
    }
}

TEST(ChartAxes, LargeLoadsInScientificNotation) {
    const struct {
        double low, high;
        bool scientific;
    } cases[] = {
        {1.2e6, 3.4e6, true}, {120000, 180000, true}, {12, 340, false}, {2000, 9000, false}};
    for (const auto& c : cases) {
        ChartData data;
        data.series.push_back({QStringLiteral("A"), Qt::blue, {{45000, c.low}, {45001, c.high}}});
        const std::vector<QString> y = labels(ChartLayout(data, {640, 420}), false);
        ASSERT_GE(y.size(), 3u);
        // Distinct labels show the precision is enough to tell neighbouring ticks apart.
        EXPECT_EQ(std::set<QString>(y.begin(), y.end()).size(), y.size()); // no two alike
        for (const QString& label : y)
            if (label != QStringLiteral("0")) {
                EXPECT_EQ(label.contains(QStringLiteral("·10")), c.scientific)
                    << label.toStdString();
            }
    }
    EXPECT_EQ(axisNumber(1.5e6, 5e5, true), QStringLiteral("1.5·10⁶"));
    EXPECT_EQ(axisNumber(2e-4, 1e-4, true), QStringLiteral("2·10⁻⁴"));
    // Negative zero prints as "0", without a sign.
    EXPECT_EQ(axisNumber(-0.0, 1, false), QStringLiteral("0"));
    EXPECT_EQ(valueText(2.5e6), QStringLiteral("2.5·10⁶")); // a limit's or the mean's label
    EXPECT_EQ(valueText(12.34), QStringLiteral("12.34"));
}

TEST(ChartAxes, ABurstSecondsApartFillsTheWidth) {
    ChartData data;
    // s is one second as a fraction of a day.
    const double t0 = AnalysisFixture::minute(0), s = 1.0 / 86400;
    data.series.push_back(
        {QStringLiteral("A"), Qt::blue, {{t0, 1}, {t0 + s, 2}, {t0 + 2 * s, 1}, {t0 + 4 * s, 3}}});
    const ChartLayout layout(data, {640, 420});
    const double span = layout.map(t0 + 4 * s, 0).x() - layout.map(t0, 0).x();
    // The four seconds must cover at least 90% of the plot width, rather than being padded out to
    // a longer period.
    EXPECT_GE(span, 0.9 * layout.plot().width());
    std::set<QString> times;
    for (double t : layout.xTicks())
        times.insert(layout.xLabel(t, true));
    // Labels with times let at least three ticks read differently.
    EXPECT_GE(times.size(), 3u); // ticks seconds apart, told apart by their times
}

TEST(ChartAxes, AnEmptyChartMakesUpNoPeriod) {
    const ChartData empty;
    const ChartLayout layout(empty, {640, 420});
    EXPECT_TRUE(layout.xTicks().empty());
    EXPECT_TRUE(layout.yTicks().empty());
    RecordingCanvas canvas;
    drawChart(canvas, empty, layout);
    // An empty chart says that there are no results.
    EXPECT_TRUE(canvas.texts.contains(QStringLiteral("Нет результатов")));
    for (const QString& t : canvas.texts)
        EXPECT_FALSE(t.contains(QLatin1Char('.')) && t.at(0).isDigit()) << t.toStdString();
}

// On screen the chart follows the desktop's palette; files and the clipboard stay black on white.
TEST(ChartScheme, TheScreenFollowsThePaletteAndFilesStayWhite) {
    StatisticsTable table;
    table.objects = {object("A", {10, 12})};
    const ChartData data = buildChartData(table, {}, 0);
    // Only Base and Text are set; the screen scheme takes its background and its text from them.
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(0x23, 0x26, 0x29));
    dark.setColor(QPalette::Text, QColor(0xef, 0xf0, 0xf1));
    const ChartScheme screen = screenScheme(dark);
    EXPECT_EQ(screen.background, QColor(0x23, 0x26, 0x29));
    EXPECT_EQ(screen.text, QColor(0xef, 0xf0, 0xf1));
    QImage onScreen(400, 300, QImage::Format_ARGB32_Premultiplied);
    // The image is filled with magenta first, so the pixel at (1, 1) proves that paintChart
    // covered it with the background.
    onScreen.fill(Qt::magenta);
    QPainter p(&onScreen);
    paintChart(p, data, onScreen.size(), screen);
    p.end();
    EXPECT_EQ(onScreen.pixelColor(1, 1), screen.background);
    const QImage file = chartImage(data, {400, 300});
    // Three times as large for paper: the same picture, each pixel thrice.
    const QImage print = chartImage(data, {400, 300}, 3);
    // Scale 3 turns the 400×300 picture into 1200×900.
    ASSERT_EQ(print.size(), QSize(1200, 900));
    const ChartLayout layout(data, {400, 300});
    const QPointF point = layout.map(AnalysisFixture::minute(1), 12);
    EXPECT_EQ(file.pixelColor(point.toPoint()), objectColour("A"));
    // The same point at three times its coordinates carries the same colour in the enlarged
    // picture.
    EXPECT_EQ(print.pixelColor((point * 3).toPoint()), objectColour("A"));
    // The SVG is enlarged through its width and height, while the viewBox keeps the 400×300
    // coordinates.
    EXPECT_TRUE(chartSvg(data, {400, 300}, 3)
                    .contains("width=\"1200\" height=\"900\" "
                              "viewBox=\"0 0 400 300\""));
    // The file picture ignores the dark palette and keeps a white ground.
    EXPECT_EQ(file.pixelColor(1, 1), QColor(Qt::white));
    EXPECT_EQ(printScheme().background, QColor(Qt::white));
}

} // namespace
