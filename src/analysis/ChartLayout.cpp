#include "analysis/ChartLayout.h"

#include "analysis/LoadChart.h"
#include "platform/DateTime.h"
#include "store/FieldTexts.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace analysis {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr double kSecondsPerYear = 365 * kSecondsPerDay;
constexpr double kMinSpanDays = 1.0 / 1440; // a single date still gets a minute either side
constexpr double kMinBurstDays = 2 / kSecondsPerDay; // results a second apart fill the width
constexpr double kPadX = 0.03, kPadY = 0.05;         // room around the points, of the span
constexpr double kMinPlotSide = 40;
constexpr double kYTickPitch = 45;     // pixels per load tick, at the least
constexpr double kDateLabelGap = 24;   // pixels between two date labels, at the least
constexpr double kNumberLabelGap = 16; // pixels between two number labels, at the least
constexpr double kLegendGap = 18;      // between two legend entries of a row
constexpr double kLegendRowGap = 2;    // between two legend rows, and below the title
constexpr double kLegendBelow = 12;    // between the legend and the plot
constexpr double kTitleGap = 6;        // between the axis title and the load labels
// Numbers of six digits and more, and below a thousandth, are written as a·10ⁿ.
constexpr double kScientificFrom = 1e5, kScientificBelow = 1e-3;

// Steps of the date axis in seconds, from a second to half a year; whole years after those.
const double kTimeSteps[] = {
    1,         2,         5,          10,         15,         30,         60,         120,   300,
    600,       900,       1800,       3600,       7200,       10800,      21600,      43200, 86400,
    2 * 86400, 7 * 86400, 14 * 86400, 30 * 86400, 61 * 86400, 91 * 86400, 182 * 86400};

// 1, 2 or 5 times a power of ten, at least `raw`.
double niceStep(double raw) {
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw)
            return m * p;
    return 10 * p;
}

// Whole years as a calendar counts them: 1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, …
double niceYears(double raw) {
    for (double p = 1;; p *= 10)
        for (double m : {1.0, 2.0, 2.5, 5.0})
            if ((p > 1 || m != 2.5) && m * p >= raw)
                return m * p;
}

bool scientific(double a, double b) {
    const double m = std::max(std::fabs(a), std::fabs(b));
    return m >= kScientificFrom || (m > 0 && m < kScientificBelow);
}

struct Ranges {
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    bool any = false;
};

// Ranges over every point (bars and reference lines included), padded; a single value or date
// still gets an axis of some length; a histogram's counts start at zero.
Ranges rangesOf(const ChartData& data) {
    Ranges r;
    bool anyX = false, anyY = false;
    const auto addX = [&](double x) {
        r.x0 = anyX ? std::min(r.x0, x) : x;
        r.x1 = anyX ? std::max(r.x1, x) : x;
        anyX = true;
    };
    const auto addY = [&](double y) {
        r.y0 = anyY ? std::min(r.y0, y) : y;
        r.y1 = anyY ? std::max(r.y1, y) : y;
        anyY = true;
    };
    for (const ChartSeries& s : data.series)
        for (const QPointF& p : s.points)
            if (std::isfinite(p.y())) {
                addX(p.x());
                addY(p.y());
            }
    for (const HistogramBin& b : data.bins) {
        addX(b.from);
        addX(b.to);
        addY(0);
        addY(static_cast<double>(b.count));
    }
    r.any = anyX;
    if (!r.any)
        return {};
    const bool histogram = data.kind == ChartKind::Histogram;
    for (const ReferenceLine& l : data.references)
        histogram ? addX(l.value) : addY(l.value);

    if (r.x1 == r.x0) {
        const double d = data.kind == ChartKind::Load ? kMinSpanDays : 1;
        r.x0 -= d;
        r.x1 += d;
    } else if (data.kind == ChartKind::Load && r.x1 - r.x0 < kMinBurstDays) {
        const double mid = (r.x0 + r.x1) / 2;
        r.x0 = mid - kMinBurstDays / 2;
        r.x1 = mid + kMinBurstDays / 2;
    }
    const double padX = (r.x1 - r.x0) * kPadX;
    r.x0 -= padX;
    r.x1 += padX;
    if (r.y1 - r.y0 <= std::max(std::fabs(r.y0), std::fabs(r.y1)) * 1e-9) {
        const double d = std::max(1.0, std::fabs(r.y0) * 0.1);
        r.y0 -= d;
        r.y1 += d;
    }
    const double padY = (r.y1 - r.y0) * kPadY;
    r.y0 = histogram ? 0 : r.y0 - padY;
    r.y1 += padY;
    return r;
}

QString superscript(int n) {
    static const QString digits = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    QString out = n < 0 ? QStringLiteral("⁻") : QString();
    for (QChar c : QString::number(std::abs(n)))
        out += digits[c.digitValue()];
    return out;
}

} // namespace

QString timesTenText(const QString& number) {
    const qsizetype e = number.indexOf(QLatin1Char('e'));
    if (e < 0)
        return store::withLocalePoint(number);
    return store::withLocalePoint(number.left(e)) + QStringLiteral("·10") +
           superscript(number.mid(e + 1).toInt());
}

QString axisNumber(double value, double step, bool scientificNotation) {
    if (std::fabs(value) < step / 2)
        return QStringLiteral("0"); // no "-0"
    const int stepDigit = static_cast<int>(std::floor(std::log10(step) + 1e-9));
    if (!scientificNotation)
        return store::withLocalePoint(QString::number(value, 'f', std::max(0, -stepDigit)));
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value)) + 1e-12));
    return timesTenText(QString::number(value, 'e', std::clamp(exponent - stepDigit, 0, 6)));
}

QFont ChartLayout::font() {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    return f;
}

ChartLayout::ChartLayout(const ChartData& data, QSize size) : m_size(size) {
    const QFontMetricsF fm(font());
    const double lineH = fm.height();
    m_dates = data.kind == ChartKind::Load;
    m_wholeX = data.kind == ChartKind::Control;
    m_wholeY = data.kind == ChartKind::Histogram;
    m_xTitle = data.kind == ChartKind::Histogram ? axisTitle(data.unit)
               : data.kind == ChartKind::Control ? QStringLiteral("Номер результата по дате")
                                                 : QString();
    const Ranges r = rangesOf(data);
    m_x0 = r.x0;
    m_x1 = r.x1;
    double top = kMargin;
    if (!data.title.isEmpty()) {
        m_title = {{double(kMargin), kMargin + fm.ascent()},
                   fm.elidedText(data.title, Qt::ElideRight, size.width() - 2.0 * kMargin)};
        top += lineH + kLegendRowGap;
    }
    const double titleSpace = m_xTitle.isEmpty() ? 0 : lineH;
    const double mostBelow = (m_dates ? 2 : 1) * lineH + titleSpace + kTickLength + kMargin;
    top = placeLegend(data, top, mostBelow);
    placeYAxis(r.y0, r.y1, std::max(kMinPlotSide, size.height() - top - mostBelow - kMargin));
    double labelW = 0;
    for (double t : m_yTicks)
        labelW = std::max(labelW, fm.horizontalAdvance(yLabel(t)));
    const double left = kMargin + lineH + kTitleGap + labelW + kLabelGap;
    // Room on the right for half of the last tick's label.
    m_xScientific = !m_dates && !m_wholeX && scientific(m_x0, m_x1);
    const double firstStep = m_dates ? 1 : niceStep((m_x1 - m_x0) / 10);
    const double lastLabelW =
        m_dates ? fm.horizontalAdvance(QStringLiteral("00.00.0000"))
                : std::max(fm.horizontalAdvance(axisNumber(m_x0, firstStep, m_xScientific)),
                           fm.horizontalAdvance(axisNumber(m_x1, firstStep, m_xScientific)));
    const double right = size.width() - std::max<double>(kMargin * 2, lastLabelW / 2 + 2);
    const double plotWidth = std::max(kMinPlotSide, right - left);
    if (m_dates)
        placeDateTicks(plotWidth);
    else
        placeNumberTicks(plotWidth);
    if (!r.any) {
        m_xTicks.clear();
        m_yTicks.clear();
    }
    const double bottomSpace = m_xLabelLines * lineH + titleSpace + kTickLength + kMargin;
    m_plot =
        QRectF(left, top, plotWidth, std::max(kMinPlotSide, size.height() - top - bottomSpace));
}

// Entries flow in rows from `top`, as many rows as leave the plot half of the height (and no
// more than kMaxLegendRows); the series that find no place are counted at the end of the last
// row. Returns the plot's top.
double ChartLayout::placeLegend(const ChartData& data, double top, double bottomSpace) {
    const QFontMetricsF fm(font());
    const double lineH = fm.height(), rowPitch = lineH + kLegendRowGap;
    const double noLegend = top + lineH / 2;
    const auto topBelow = [&](int rows) {
        return top + fm.ascent() + (rows - 1) * rowPitch + fm.descent() + kLegendBelow;
    };
    int rows = kMaxLegendRows;
    while (rows > 0 && topBelow(rows) + bottomSpace > m_size.height() / 2.0)
        --rows;
    if (data.series.empty() || rows == 0)
        return noLegend;

    const double right = m_size.width() - kMargin;
    const double nameRoom = std::max(0.0, right - kMargin - kSampleLine - kSampleGap);
    const auto widthOf = [&](const QString& name) {
        return kSampleLine + kSampleGap + fm.horizontalAdvance(name);
    };
    std::vector<double> ends; // each entry's right edge
    double x = kMargin;
    int row = 0;
    for (const ChartSeries& s : data.series) {
        const QString name = fm.elidedText(s.name, Qt::ElideRight, nameRoom);
        const double w = widthOf(name);
        if (x > kMargin && x + w > right) {
            if (row + 1 == rows)
                break;
            x = kMargin;
            ++row;
        }
        m_legend.push_back({{x, top + fm.ascent() + row * rowPitch}, name});
        ends.push_back(x + w);
        x += w + kLegendGap;
    }
    // The count of the rest ends the last row; entries give way to it until it fits.
    while (m_legend.size() < data.series.size()) {
        const QString more = QStringLiteral("… и ещё %1").arg(data.series.size() - m_legend.size());
        const QPointF at = m_legend.empty()
                               ? QPointF(kMargin, top + fm.ascent())
                               : QPointF(ends.back() + kLegendGap, m_legend.back().at.y());
        if (m_legend.empty() || at.x() + fm.horizontalAdvance(more) <= right) {
            m_more = {at, more};
            break;
        }
        m_legend.pop_back();
        ends.pop_back();
    }
    const double lastBaseline =
        std::max(m_more.at.y(), m_legend.empty() ? 0.0 : m_legend.back().at.y());
    return topBelow(1 +
                    static_cast<int>(std::lround((lastBaseline - top - fm.ascent()) / rowPitch)));
}

void ChartLayout::placeYAxis(double y0, double y1, double plotHeight) {
    m_yStep = niceStep((y1 - y0) / std::max(2.0, std::floor(plotHeight / kYTickPitch)));
    if (m_wholeY)
        m_yStep = std::max(1.0, m_yStep);
    m_y0 = std::floor(y0 / m_yStep) * m_yStep;
    m_y1 = std::ceil(y1 / m_yStep) * m_yStep;
    m_yScientific = scientific(m_y0, m_y1);
    for (double t = m_y0; t <= m_y1 + m_yStep / 2; t += m_yStep)
        m_yTicks.push_back(t);
}

void ChartLayout::placeDateTicks(double plotWidth) {
    const QFontMetricsF fm(font());
    const double dateW = fm.horizontalAdvance(QStringLiteral("00.00.0000"));
    const double span = (m_x1 - m_x0) * kSecondsPerDay;
    const double raw = span / std::max(1.0, std::floor(plotWidth / (dateW + kDateLabelGap)));
    m_xStep = 0;
    for (double st : kTimeSteps)
        if (st >= raw) {
            m_xStep = st;
            break;
        }
    if (m_xStep == 0)
        m_xStep = niceYears(raw / kSecondsPerYear) * kSecondsPerYear;
    m_xLabelLines = m_xStep >= kSecondsPerDay ? 1 : 2;
    if (m_xStep >= 30 * kSecondsPerDay) {
        // Steps of a month and more fall on the first of a month: 1, 2, 3 or 6 months, or
        // whole years on the years the step divides.
        const int months = m_xStep < 61 * kSecondsPerDay    ? 1
                           : m_xStep < 91 * kSecondsPerDay  ? 2
                           : m_xStep < 182 * kSecondsPerDay ? 3
                           : m_xStep < kSecondsPerYear      ? 6
                                                            : 0;
        const double years = m_xStep / kSecondsPerYear;
        const platform::CivilDateTime from = platform::decodeDateTime(m_x0);
        for (int index = from.year * 12 + from.month - 1;; ++index) {
            const int year = index / 12, month = index % 12 + 1;
            const bool onStep =
                months > 0 ? (index % months) == 0 : month == 1 && std::fmod(year, years) == 0;
            if (!onStep)
                continue;
            const double day = platform::daysFromCivil(year, month, 1);
            if (day > m_x1)
                break;
            if (day >= m_x0)
                m_xTicks.push_back(day);
        }
        return;
    }
    // Ticks on whole multiples of the step counted from the date origin (midnight for days).
    const double first = std::ceil(m_x0 * kSecondsPerDay / m_xStep - 1e-9);
    for (double k = first; k * m_xStep <= m_x1 * kSecondsPerDay + 1e-6; ++k)
        m_xTicks.push_back(k * m_xStep / kSecondsPerDay);
}

void ChartLayout::placeNumberTicks(double plotWidth) {
    const QFontMetricsF fm(font());
    const double span = m_x1 - m_x0;
    const auto whole = [&](double step) { return m_wholeX ? std::max(1.0, step) : step; };
    const double guess = whole(niceStep(span / 10));
    const double labelW = std::max(fm.horizontalAdvance(axisNumber(m_x0, guess, m_xScientific)),
                                   fm.horizontalAdvance(axisNumber(m_x1, guess, m_xScientific)));
    m_xStep =
        whole(niceStep(span / std::max(1.0, std::floor(plotWidth / (labelW + kNumberLabelGap)))));
    const double first = std::ceil(m_x0 / m_xStep - 1e-9);
    for (double k = first; k * m_xStep <= m_x1 + m_xStep * 1e-9; ++k)
        m_xTicks.push_back(k * m_xStep);
}

QPointF ChartLayout::map(double x, double y) const {
    return {m_plot.left() + (x - m_x0) / (m_x1 - m_x0) * m_plot.width(),
            m_plot.bottom() - (y - m_y0) / (m_y1 - m_y0) * m_plot.height()};
}

QString ChartLayout::xLabel(double tick, bool secondLine) const {
    if (!m_dates)
        return axisNumber(tick, m_xStep, m_xScientific);
    // Half a millisecond on: a tick on a whole minute must not read as the second before it.
    const double at = tick + 0.0005 / kSecondsPerDay;
    if (!secondLine)
        return store::formatDateText(at);
    const QString time = store::formatTimeText(at);
    return std::fmod(m_xStep, 60) == 0 ? time.left(5) : time;
}

QString ChartLayout::yLabel(double tick) const {
    return axisNumber(tick, m_yStep, m_yScientific);
}

std::vector<QPointF> decimate(const std::vector<QPointF>& points, const ChartLayout& layout) {
    std::vector<QPointF> out;
    const double width = layout.plot().width();
    if (points.size() <= static_cast<size_t>(4 * width)) {
        out.reserve(points.size());
        for (const QPointF& p : points)
            out.push_back(layout.map(p.x(), p.y()));
        return out;
    }
    out.reserve(static_cast<size_t>(4 * width) + 4);
    size_t i = 0;
    while (i < points.size()) {
        // One pixel column: its first, lowest, highest and last point, in date order.
        const QPointF start = layout.map(points[i].x(), points[i].y());
        const double column = std::floor(start.x());
        size_t lo = i, hi = i, j = i + 1;
        QPointF last = start;
        for (; j < points.size(); ++j) {
            const QPointF p = layout.map(points[j].x(), points[j].y());
            if (std::floor(p.x()) != column)
                break;
            if (points[j].y() < points[lo].y())
                lo = j;
            if (points[j].y() > points[hi].y())
                hi = j;
            last = p;
        }
        out.push_back(start);
        const size_t a = std::min(lo, hi), b = std::max(lo, hi);
        if (a != i)
            out.push_back(layout.map(points[a].x(), points[a].y()));
        if (b != a && b != j - 1)
            out.push_back(layout.map(points[b].x(), points[b].y()));
        if (j - 1 != i)
            out.push_back(last);
        i = j;
    }
    return out;
}

std::vector<QPointF> pixelPoints(const std::vector<QPointF>& points, const ChartLayout& layout,
                                 double cell) {
    std::vector<QPointF> out;
    if (static_cast<double>(points.size()) <= layout.plot().width()) {
        out.reserve(points.size());
        for (const QPointF& p : points)
            out.push_back(layout.map(p.x(), p.y()));
        return out;
    }
    // Points come by date, so the points of one column of cells come together.
    std::vector<double> rows;
    double column = 0;
    const auto flush = [&] {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (double y : rows)
            out.emplace_back((column + 0.5) * cell, (y + 0.5) * cell);
        rows.clear();
    };
    for (const QPointF& p : points) {
        const QPointF q = layout.map(p.x(), p.y());
        if (!std::isfinite(q.y()))
            continue;
        if (std::floor(q.x() / cell) != column)
            flush();
        column = std::floor(q.x() / cell);
        rows.push_back(std::floor(q.y() / cell));
    }
    flush();
    return out;
}

} // namespace analysis
