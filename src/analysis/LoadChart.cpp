/*
 * Turns a statistics table into ChartData for the three chart kinds, and draws ChartData on a
 * ChartCanvas through a ChartLayout. buildChart is the entry point. The load chart takes any
 * number of objects, one series each. The histogram and the control chart need exactly one object
 * and take its limits through withLimitsOf. loadsByDate gives every series in date order, which
 * the titles and the first and last dates rely on. drawChart paints in a fixed order: ground,
 * axes, bars, reference lines, series, rings, legend. Each layer therefore lies over the ones
 * before it.
 */
#include "analysis/LoadChart.h"

#include "analysis/ControlChart.h"
#include "analysis/Histogram.h"

#include "platform/DateTime.h"
#include "record/LoadUnit.h"
#include "store/FieldTexts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <map>

namespace analysis {

namespace {

constexpr double kLineWidth = 1.5; // a series' line while its points stay apart
constexpr double kDotRadius = 3;
constexpr double kDotSpacing = 6;  // joined points are drawn while a series has one per 6 px
constexpr double kSampleWidth = 2; // the legend's sample line
constexpr double kReferenceWidth = 1.5;
constexpr double kLabelInset = 4; // a reference line's label from the plot's edge
constexpr double kMarkRadius = 6; // the ring around a point beyond the control limits

// Limits are alarm-coloured dashes and the mean is text-coloured dash-dot. Control limits, and any
// other role, get a thin text-coloured dash.
Stroke referenceStroke(const ReferenceLine& r, const ChartScheme& scheme) {
    switch (r.role) {
    case ReferenceLine::Limit:
        return {scheme.alarm, kReferenceWidth, Dash::Dashed};
    case ReferenceLine::Mean:
        return {scheme.text, kReferenceWidth, Dash::DashDot};
    case ReferenceLine::ControlLimit:
        break;
    }
    return {scheme.text, 1, Dash::Dashed};
}

// For each y tick: a grid line across the plot, a tick outside its left edge, and a label ending
// before the tick. The label's baseline is lowered by half the ascent to centre it on the tick. X
// ticks do the same below the plot, with a second label line when the layout asks for two. The
// frame is drawn after the grid so it lies over the grid's ends. A histogram's y axis counts
// results instead of showing a load.
void drawAxes(ChartCanvas& canvas, const ChartData& data, const ChartLayout& layout,
              const ChartScheme& scheme) {
    const QFontMetricsF fm(ChartLayout::font());
    const QRectF plot = layout.plot();
    for (double t : layout.yTicks()) {
        const double y = layout.map(layout.xMin(), t).y();
        canvas.line({plot.left(), y}, {plot.right(), y}, {scheme.grid, 1});
        canvas.line({plot.left() - ChartLayout::kTickLength, y}, {plot.left(), y},
                    {scheme.frame, 1});
        canvas.text({plot.left() - ChartLayout::kLabelGap, y + fm.ascent() / 2 - 1},
                    layout.yLabel(t), ChartCanvas::End, scheme.text);
    }
    for (double t : layout.xTicks()) {
        const double x = layout.map(t, layout.yMin()).x();
        canvas.line({x, plot.top()}, {x, plot.bottom()}, {scheme.grid, 1});
        canvas.line({x, plot.bottom()}, {x, plot.bottom() + ChartLayout::kTickLength},
                    {scheme.frame, 1});
        const double base = plot.bottom() + ChartLayout::kTickLength + fm.ascent();
        canvas.text({x, base}, layout.xLabel(t, false), ChartCanvas::Middle, scheme.text);
        if (layout.xLabelLines() == 2)
            canvas.text({x, base + fm.height()}, layout.xLabel(t, true), ChartCanvas::Middle,
                        scheme.text);
    }
    canvas.rect(plot, QColor(), scheme.frame);
    const QString yTitle = data.kind == ChartKind::Histogram ? QStringLiteral("Число результатов")
                                                             : axisTitle(data.unit);
    canvas.text({ChartLayout::kMargin + fm.ascent(), plot.center().y()}, yTitle,
                ChartCanvas::Middle, scheme.text, true);
    if (!layout.xTitle().isEmpty())
        canvas.text(
            {plot.center().x(), layout.size().height() - ChartLayout::kMargin - fm.descent()},
            layout.xTitle(), ChartCanvas::Middle, scheme.text);
    if (!layout.title().name.isEmpty())
        canvas.text(layout.title().at, layout.title().name, ChartCanvas::Start, scheme.text);
}

// Histograms get vertical lines at each value, since x is the load there; the other kinds get
// horizontal lines at the value on y.
void drawReferences(ChartCanvas& canvas, const ChartData& data, const ChartLayout& layout,
                    const ChartScheme& scheme) {
    const QFontMetricsF fm(ChartLayout::font());
    const QRectF plot = layout.plot();
    const bool vertical = data.kind == ChartKind::Histogram;
    for (size_t i = 0; i < data.references.size(); ++i) {
        const ReferenceLine& r = data.references[i];
        const Stroke stroke = referenceStroke(r, scheme);
        if (vertical) {
            const double x = layout.map(r.value, 0).x();
            canvas.line({x, plot.top()}, {x, plot.bottom()}, stroke);
            // Labels one under another, so that close values stay readable.
            const double y = plot.top() + kLabelInset + fm.ascent() + i * fm.height();
            // A line right of the plot's centre gets its label on its left, ending 4 px from it,
            // so the text stays inside the plot.
            const bool left = x > plot.center().x();
            canvas.text({left ? x - kLabelInset : x + kLabelInset, y}, r.label,
                        left ? ChartCanvas::End : ChartCanvas::Start, stroke.color);
        } else {
            const double y = layout.map(layout.xMin(), r.value).y();
            canvas.line({plot.left(), y}, {plot.right(), y}, stroke);
            // The label ends 4 px inside the right edge and sits 4 px above its line.
            canvas.text({plot.right() - kLabelInset, y - kLabelInset}, r.label, ChartCanvas::End,
                        stroke.color);
        }
    }
}

// Without lines, every point is drawn as a marker. With lines, the series is first reduced by
// decimate for the layout, then drawn as a polyline, with markers added only when it is sparse.
void drawSeries(ChartCanvas& canvas, const ChartData& data, const ChartLayout& layout) {
    const QRectF plot = layout.plot();
    // Joined points are drawn while they stay apart; a dense series is its line alone.
    const double dotLimit = plot.width() / kDotSpacing;
    for (const ChartSeries& s : data.series) {
        if (!data.lines) {
            canvas.markers(pixelPoints(s.points, layout, kDotRadius), s.color, kDotRadius,
                           s.marker);
            continue;
        }
        const std::vector<QPointF> line = decimate(s.points, layout);
        // A series denser than the pixel columns is a band: a hairline draws it as well, at
        // a fraction of the cost of a smoothed wide line.
        const bool dense = static_cast<double>(s.points.size()) > plot.width();
        if (line.size() > 1)
            canvas.polyline(line, {s.color, dense ? 0 : kLineWidth, s.dash});
        // The count checked is that of the raw points, while the markers go on the decimated line.
        if (static_cast<double>(s.points.size()) <= dotLimit)
            canvas.markers(line, s.color, kDotRadius, s.marker);
    }
}

// Bars take the one series' colour and are outlined in the ground colour, so neighbouring bars
// stay apart. A bar spans from its left edge at its count down to its right edge at zero. Empty
// bins draw nothing.
void drawBars(ChartCanvas& canvas, const ChartData& data, const ChartLayout& layout,
              const ChartScheme& scheme) {
    if (data.series.empty())
        return;
    for (const HistogramBin& b : data.bins) {
        if (b.count == 0)
            continue;
        const QRectF bar(layout.map(b.from, static_cast<double>(b.count)), layout.map(b.to, 0));
        canvas.rect(bar, data.series[0].color, scheme.background);
    }
}

// The i-th legend entry is drawn with the i-th series' colour, marker and dash.
void drawLegend(ChartCanvas& canvas, const ChartData& data, const ChartLayout& layout,
                const ChartScheme& scheme) {
    const QFontMetricsF fm(ChartLayout::font());
    const std::vector<ChartLayout::LegendEntry>& legend = layout.legend();
    for (size_t i = 0; i < legend.size(); ++i) {
        const QPointF at = legend[i].at;
        const ChartSeries& s = data.series[i];
        // The sample's middle lies about half the ascent above the entry's baseline, level with
        // the text's centre.
        const double mid = at.y() - fm.ascent() / 2 + 2;
        const QPointF centre(at.x() + ChartLayout::kSampleLine / 2.0, mid);
        // A histogram's key is a 10 px swatch. Other kinds show a short line when the series are
        // joined, plus the series' marker.
        if (data.kind == ChartKind::Histogram) {
            canvas.rect(QRectF(centre - QPointF(5, 5), QSizeF(10, 10)), s.color, QColor());
        } else {
            if (data.lines)
                canvas.line({at.x(), mid}, {at.x() + ChartLayout::kSampleLine, mid},
                            {s.color, kSampleWidth, s.dash});
            canvas.markers({centre}, s.color, kDotRadius, s.marker);
        }
        canvas.text({at.x() + ChartLayout::kSampleLine + ChartLayout::kSampleGap, at.y()},
                    legend[i].name, ChartCanvas::Start, scheme.text);
    }
    // An extra line of legend text, drawn when the layout gives it a name.
    if (!layout.legendMore().name.isEmpty())
        canvas.text(layout.legendMore().at, layout.legendMore().name, ChartCanvas::Start,
                    scheme.text);
}

} // namespace

QString legendName(const QString& object) {
    // An object with an empty name still gets a readable legend entry.
    return object.isEmpty() ? QStringLiteral("(без имени)") : object;
}

QString axisTitle(int32_t unit) {
    return QStringLiteral("Усилие, ") + record::loadUnitText(unit);
}

QString valueText(double value, int significant) {
    if (value == 0)
        value = 0; // no "-0"
    return timesTenText(QString::number(value, 'g', significant));
}

// Returns no title at all when the context has no project. Otherwise the parts are joined with " ·
// ": the kind's name (none for the load chart), the project, the objects or "все объекты", the
// period, the unit, and the time of building.
QString chartTitle(ChartKind kind, const ChartContext& context, const QStringList& objects,
                   std::optional<double> first, std::optional<double> last, int32_t unit) {
    if (context.project.isEmpty())
        return {};
    QStringList parts;
    if (kind == ChartKind::Histogram)
        parts << QStringLiteral("Гистограмма");
    else if (kind == ChartKind::Control)
        parts << QStringLiteral("Контрольная карта");
    parts << context.project;
    parts << (objects.isEmpty() ? QStringLiteral("все объекты")
                                : objects.join(QStringLiteral(", ")));
    // The period asked for, or else the span of the results shown; none without results.
    std::optional<double> from = context.from, to = context.to;
    // A period asked for with only one end keeps that end alone ("с …" or "по …"), rather than
    // taking the results' span.
    if (!from && !to) {
        from = first;
        to = last;
    }
    if (from && to) {
        const QString a = store::formatDateText(*from), b = store::formatDateText(*to);
        parts << (a == b ? a : a + QStringLiteral(" – ") + b);
    } else if (from) {
        parts << QStringLiteral("с ") + store::formatDateText(*from);
    } else if (to) {
        parts << QStringLiteral("по ") + store::formatDateText(*to);
    }
    parts << record::loadUnitText(unit);
    if (context.made.isValid()) {
        const QDate d = context.made.date();
        const QTime t = context.made.time();
        // The build time is converted into the same day-number form the store's formatters take.
        // Only the first five characters of the time text are kept.
        const double at =
            platform::encodeDateTime(platform::daysFromCivil(d.year(), d.month(), d.day()),
                                     t.hour(), t.minute(), t.second(), 0);
        parts << QStringLiteral("дата построения %1 %2")
                     .arg(store::formatDateText(at), store::formatTimeText(at).left(5));
    }
    return parts.join(QStringLiteral(" · "));
}

// Each limit given in the options becomes a Limit line labelled with its value. A missing limit
// gives no line.
void addLimitLines(ChartData& data, const ChartOptions& options) {
    if (options.lowerLimit)
        data.references.push_back(
            {ReferenceLine::Limit, *options.lowerLimit,
             QStringLiteral("Нижний предел ") + valueText(*options.lowerLimit)});
    if (options.upperLimit)
        data.references.push_back(
            {ReferenceLine::Limit, *options.upperLimit,
             QStringLiteral("Верхний предел ") + valueText(*options.upperLimit)});
}

// The series starts with no points. The histogram fills bins instead, and the control chart fills
// the points itself. The title's span comes from the first and last of the sorted `byDate`.
ChartData oneObjectChart(ChartKind kind, const ObjectStatistics& object, int32_t unit,
                         const ChartOptions& options, const std::vector<QPointF>& byDate) {
    ChartData data;
    data.kind = kind;
    data.unit = unit;
    data.series.push_back({legendName(object.name), objectColour(object.bytes), {}});
    data.title = chartTitle(kind, options.context, {data.series[0].name},
                            byDate.empty() ? std::nullopt : std::optional(byDate.front().x()),
                            byDate.empty() ? std::nullopt : std::optional(byDate.back().x()), unit);
    return data;
}

ReferenceLine meanLine(double mean) {
    return {ReferenceLine::Mean, mean, QStringLiteral("Среднее ") + valueText(mean)};
}

// x is the date and y the load converted into `unit`.
std::vector<QPointF> loadsByDate(const ObjectStatistics& object, int32_t unit) {
    std::vector<QPointF> points;
    points.reserve(object.samples.size());
    for (const LoadSample& p : object.samples)
        points.emplace_back(p.date, store::loadInUnit(unit, p.load));
    // Rows come by date mostly; a stable sort keeps equal dates in row order.
    const auto byDate = [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); };
    // The sort runs only when the rows are out of order.
    if (!std::is_sorted(points.begin(), points.end(), byDate))
        std::stable_sort(points.begin(), points.end(), byDate);
    return points;
}

namespace {
// The options with the object's own limits in `unit`, unless they bring limits of their own.
ChartOptions withLimitsOf(const ObjectStatistics& object, int32_t unit, ChartOptions options) {
    // Options carrying either limit keep both as given. Example: options with only a lower limit
    // get no upper limit from the object.
    if (!options.lowerLimit && !options.upperLimit) {
        if (object.limits.lower)
            options.lowerLimit = limitIn(*object.limits.lower, unit);
        if (object.limits.upper)
            options.upperLimit = limitIn(*object.limits.upper, unit);
    }
    return options;
}
} // namespace

// An empty `objects` set means every object in the table. Each series gets the object's colour,
// plus a marker and dash from how many earlier objects share that colour.
ChartData buildChartData(const StatisticsTable& table, const QSet<QString>& objects, int32_t unit,
                         const ChartOptions& options) {
    ChartData data;
    data.unit = unit;
    data.lines = options.lines;
    std::map<QRgb, int> sharing; // objects so far per colour
    QStringList names;
    const ObjectStatistics* shown = nullptr;
    for (const ObjectStatistics& o : table.objects) {
        if (!objects.isEmpty() && !objects.contains(o.name))
            continue;
        shown = &o;
        ChartSeries s{legendName(o.name), objectColour(o.bytes), loadsByDate(o, unit)};
        // The second object of a colour gets the second marker and dash, and so on.
        const int k = sharing[s.color.rgb()]++;
        s.marker = static_cast<Marker>(k % kMarkerShapes);
        s.dash = static_cast<Dash>(k % kDashes);
        names << s.name;
        data.series.push_back(std::move(s));
    }
    // Limit lines are drawn only when exactly one object is shown; `shown` then points to it.
    if (data.series.size() == 1)
        addLimitLines(data, withLimitsOf(*shown, unit, options));
    std::optional<double> first, last;
    for (const ChartSeries& s : data.series)
        if (!s.points.empty()) {
            // Each series is sorted by date, so its front and back are its first and last dates.
            first = first ? std::min(*first, s.points.front().x()) : s.points.front().x();
            last = last ? std::max(*last, s.points.back().x()) : s.points.back().x();
        }
    // Names are listed only when objects were chosen; otherwise the title says "все объекты".
    data.title = chartTitle(ChartKind::Load, options.context,
                            objects.isEmpty() ? QStringList() : names, first, last, unit);
    return data;
}

ChartData buildChart(ChartKind kind, const StatisticsTable& table, const QSet<QString>& objects,
                     int32_t unit, const ChartOptions& options) {
    if (kind == ChartKind::Load)
        return buildChartData(table, objects, unit, options);
    const ObjectStatistics* one = nullptr;
    int chosen = 0;
    for (const ObjectStatistics& o : table.objects)
        if (objects.isEmpty() || objects.contains(o.name)) {
            one = &o;
            ++chosen;
        }
    // No object or several objects give a chart with no points but a note, which drawChart then
    // shows in the middle of the plot.
    if (chosen != 1) {
        ChartData data;
        data.kind = kind;
        data.unit = unit;
        data.note = QStringLiteral("Выберите в таблице один объект");
        return data;
    }
    const ChartOptions limited = withLimitsOf(*one, unit, options);
    return kind == ChartKind::Histogram ? buildHistogram(*one, unit, limited)
                                        : buildControlChart(*one, unit, limited);
}

void drawChart(ChartCanvas& canvas, const ChartData& data, const ChartLayout& layout,
               const ChartScheme& scheme) {
    // The ground covers the whole picture, so every layer after it is drawn on the scheme's
    // background.
    canvas.rect(QRectF(QPointF(0, 0), QSizeF(layout.size())), scheme.background, QColor());
    drawAxes(canvas, data, layout, scheme);
    const bool anyPoint =
        !data.bins.empty() || std::any_of(data.series.begin(), data.series.end(),
                                          [](const ChartSeries& s) { return !s.points.empty(); });
    // A chart with neither bins nor points shows its note, or "Нет результатов", in the frame
    // colour instead of bars and lines.
    if (!anyPoint) {
        canvas.text(layout.plot().center(),
                    data.note.isEmpty() ? QStringLiteral("Нет результатов") : data.note,
                    ChartCanvas::Middle, scheme.frame);
    } else {
        drawBars(canvas, data, layout, scheme);
        drawReferences(canvas, data, layout, scheme);
        drawSeries(canvas, data, layout);
        std::vector<QPointF> rings;
        // Marked points are in chart values and are mapped to pixels here, then ringed with a 6 px
        // radius in the alarm colour over the series.
        for (const QPointF& p : data.marked)
            rings.push_back(layout.map(p.x(), p.y()));
        if (!rings.empty())
            canvas.markers(rings, scheme.alarm, kMarkRadius, Marker::Ring);
    }
    drawLegend(canvas, data, layout, scheme);
}

void paintChart(QPainter& painter, const ChartData& data, QSize size, const ChartScheme& scheme) {
    PainterCanvas canvas(painter);
    // The layout is worked out afresh for the given size on each paint.
    drawChart(canvas, data, ChartLayout(data, size), scheme);
}

} // namespace analysis
