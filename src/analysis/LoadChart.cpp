#include "analysis/LoadChart.h"

#include "store/FieldTexts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace analysis {

namespace {

const QColor kFrame(0x80, 0x80, 0x80);
const QColor kGrid(0xe4, 0xe4, 0xe4);
const QColor kText(0x20, 0x20, 0x20);
constexpr double kLineWidth = 1.5; // a series' line while its points stay apart
constexpr double kDotRadius = 3;
constexpr double kDotSpacing = 6;  // points are drawn while a series has a point per 6 px
constexpr double kSampleWidth = 2; // the legend's sample line

} // namespace

QColor seriesColor(int objectIndex) {
    // Twenty colours that stay apart from each other and from the white ground.
    static const QRgb palette[] = {0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd,
                                   0x8c564b, 0xe377c2, 0x17becf, 0x7f7f7f, 0xbcbd22,
                                   0x393b79, 0x843c39, 0x637939, 0xe7ba52, 0xce6dbd,
                                   0x000000, 0x008080, 0xfa8072, 0x6b6ecf, 0x8c6d31};
    constexpr int n = sizeof palette / sizeof palette[0];
    if (objectIndex < n)
        return QColor(palette[objectIndex]);
    return QColor::fromHsv(objectIndex * 137 % 360, 200, 190); // golden-angle hues after those
}

QString legendName(const QString& object) {
    return object.isEmpty() ? QStringLiteral("(без имени)") : object;
}

QString axisTitle(int32_t unit) {
    return unit == 1 ? QStringLiteral("Усилие, Н") : QStringLiteral("Усилие, кгс");
}

ChartData buildChartData(const StatisticsTable& table, const QSet<QString>& objects, int32_t unit) {
    ChartData data;
    data.unit = unit;
    for (size_t i = 0; i < table.objects.size(); ++i) {
        const ObjectStatistics& o = table.objects[i];
        if (!objects.isEmpty() && !objects.contains(o.name))
            continue;
        ChartSeries s{legendName(o.name), seriesColor(static_cast<int>(i)), {}};
        s.points.reserve(o.samples.size());
        for (const LoadSample& p : o.samples)
            s.points.emplace_back(p.date, store::loadInUnit(unit, p.load));
        // Rows come by date mostly; a stable sort keeps equal dates in row order.
        const auto byDate = [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); };
        if (!std::is_sorted(s.points.begin(), s.points.end(), byDate))
            std::stable_sort(s.points.begin(), s.points.end(), byDate);
        data.series.push_back(std::move(s));
    }
    return data;
}

void drawChart(ChartCanvas& canvas, const ChartData& data, const ChartLayout& layout) {
    const QFontMetricsF fm(ChartLayout::font());
    const QRectF plot = layout.plot();
    canvas.rect(QRectF(QPointF(0, 0), QSizeF(layout.size())), Qt::white, QColor());
    for (double t : layout.yTicks()) {
        const double y = layout.map(layout.xMin(), t).y();
        canvas.line({plot.left(), y}, {plot.right(), y}, kGrid, 1);
        canvas.line({plot.left() - ChartLayout::kTickLength, y}, {plot.left(), y}, kFrame, 1);
        canvas.text({plot.left() - ChartLayout::kLabelGap, y + fm.ascent() / 2 - 1},
                    layout.yLabel(t), ChartCanvas::End, kText);
    }
    for (double t : layout.xTicks()) {
        const double x = layout.map(t, layout.yMin()).x();
        canvas.line({x, plot.top()}, {x, plot.bottom()}, kGrid, 1);
        canvas.line({x, plot.bottom()}, {x, plot.bottom() + ChartLayout::kTickLength}, kFrame, 1);
        const double base = plot.bottom() + ChartLayout::kTickLength + fm.ascent();
        canvas.text({x, base}, layout.xLabel(t, false), ChartCanvas::Middle, kText);
        if (!layout.xTicksWholeDays())
            canvas.text({x, base + fm.height()}, layout.xLabel(t, true), ChartCanvas::Middle,
                        kText);
    }
    canvas.rect(plot, QColor(), kFrame);
    canvas.text({ChartLayout::kMargin + fm.ascent(), plot.center().y()}, axisTitle(data.unit),
                ChartCanvas::Middle, kText, true);

    const bool anyPoint = std::any_of(data.series.begin(), data.series.end(),
                                      [](const ChartSeries& s) { return !s.points.empty(); });
    if (!anyPoint)
        canvas.text(plot.center(), QStringLiteral("Нет результатов"), ChartCanvas::Middle, kFrame);
    // Points are drawn while they stay apart; a dense series is its line alone.
    const double dotLimit = plot.width() / kDotSpacing;
    for (const ChartSeries& s : data.series) {
        const std::vector<QPointF> line = decimate(s.points, layout);
        // A series denser than the pixel columns is a band: a hairline draws it as well, at
        // a fraction of the cost of a smoothed wide line.
        const bool dense = static_cast<double>(s.points.size()) > plot.width();
        if (line.size() > 1)
            canvas.polyline(line, s.color, dense ? 0 : kLineWidth);
        if (static_cast<double>(s.points.size()) <= dotLimit)
            canvas.dots(line, s.color, kDotRadius);
    }
    const std::vector<ChartLayout::LegendEntry>& legend = layout.legend();
    for (size_t i = 0; i < legend.size(); ++i) {
        const QPointF at = legend[i].at;
        const QColor color = data.series[i].color;
        const double mid = at.y() - fm.ascent() / 2 + 2;
        canvas.line({at.x(), mid}, {at.x() + ChartLayout::kSampleLine, mid}, color, kSampleWidth);
        canvas.dots({{at.x() + ChartLayout::kSampleLine / 2.0, mid}}, color, kDotRadius);
        canvas.text({at.x() + ChartLayout::kSampleLine + ChartLayout::kSampleGap, at.y()},
                    legend[i].name, ChartCanvas::Start, kText);
    }
    if (!layout.legendMore().name.isEmpty())
        canvas.text(layout.legendMore().at, layout.legendMore().name, ChartCanvas::Start, kText);
}

void paintChart(QPainter& painter, const ChartData& data, QSize size) {
    const ChartLayout layout(data, size);
    drawOnPainter(painter, [&](ChartCanvas& canvas) { drawChart(canvas, data, layout); });
}

} // namespace analysis
