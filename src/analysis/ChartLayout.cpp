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
constexpr double kEmptyChartDate = 45658;    // 1 January 2025: an empty chart still shows axes
constexpr double kMinSpanDays = 1.0 / 1440;  // a single date still gets a minute either side
constexpr double kPadX = 0.03, kPadY = 0.05; // room around the points, of the span
constexpr double kMinPlotSide = 40;
constexpr double kYTickPitch = 45;   // pixels per load tick, at the least
constexpr double kDateLabelGap = 24; // pixels between two date labels, at the least
constexpr double kLegendGap = 18;    // between two legend entries of a row
constexpr double kLegendRowGap = 2;  // between two legend rows
constexpr double kLegendBelow = 12;  // between the legend and the plot
constexpr double kTitleGap = 6;      // between the axis title and the load labels

// Steps of the date axis in seconds: from a second to a year, then whole years.
const double kTimeSteps[] = {
    1,          2,          5,          10,          15,         30,        60,
    120,        300,        600,        900,         1800,       3600,      7200,
    10800,      21600,      43200,      86400,       2 * 86400,  7 * 86400, 14 * 86400,
    30 * 86400, 61 * 86400, 91 * 86400, 182 * 86400, 365 * 86400};

// 1, 2 or 5 times a power of ten, at least `raw`.
double niceStep(double raw) {
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= raw)
            return m * p;
    return 10 * p;
}

struct Ranges {
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// Ranges over every point, padded; a single value or date still gets an axis of some length.
Ranges rangesOf(const ChartData& data) {
    Ranges r;
    bool any = false;
    for (const ChartSeries& s : data.series)
        for (const QPointF& p : s.points) {
            if (!std::isfinite(p.y()))
                continue;
            r.x0 = any ? std::min(r.x0, p.x()) : p.x();
            r.x1 = any ? std::max(r.x1, p.x()) : p.x();
            r.y0 = any ? std::min(r.y0, p.y()) : p.y();
            r.y1 = any ? std::max(r.y1, p.y()) : p.y();
            any = true;
        }
    if (!any) {
        r.x0 = kEmptyChartDate;
        r.x1 = r.x0 + 1;
        r.y1 = 1;
    }
    if (r.x1 - r.x0 < kMinSpanDays) {
        const double mid = (r.x0 + r.x1) / 2;
        r.x0 = mid - kMinSpanDays;
        r.x1 = mid + kMinSpanDays;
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
    r.y0 -= padY;
    r.y1 += padY;
    return r;
}

} // namespace

QFont ChartLayout::font() {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    return f;
}

ChartLayout::ChartLayout(const ChartData& data, QSize size) : m_size(size) {
    const QFontMetricsF fm(font());
    const double lineH = fm.height();
    const Ranges r = rangesOf(data);
    m_x0 = r.x0;
    m_x1 = r.x1;
    const double top = placeLegend(data);
    placeYAxis(r.y0, r.y1, std::max(kMinPlotSide, size.height() - top - 3 * lineH - 2 * kMargin));
    double labelW = 0;
    for (double t : m_yTicks)
        labelW = std::max(labelW, fm.horizontalAdvance(yLabel(t)));
    const double left = kMargin + lineH + kTitleGap + labelW + kLabelGap;
    const double dateW = fm.horizontalAdvance(QStringLiteral("00.00.0000"));
    const double right = size.width() - std::max<double>(kMargin * 2, dateW / 2 + 2);
    const double plotWidth = std::max(kMinPlotSide, right - left);
    placeXTicks(plotWidth);
    const double bottomSpace = (m_wholeDays ? 1 : 2) * lineH + kTickLength + kMargin;
    m_plot =
        QRectF(left, top, plotWidth, std::max(kMinPlotSide, size.height() - top - bottomSpace));
}

// Entries flow in rows across the top, as many rows as leave the plot half of the height (and
// no more than kMaxLegendRows); the series that find no place are counted at the end of the
// last row. Returns the plot's top.
double ChartLayout::placeLegend(const ChartData& data) {
    const QFontMetricsF fm(font());
    const double lineH = fm.height(), rowPitch = lineH + kLegendRowGap;
    const double noLegend = kMargin + lineH / 2;
    const auto topBelow = [&](int rows) {
        return kMargin + fm.ascent() + (rows - 1) * rowPitch + fm.descent() + kLegendBelow;
    };
    const double dateLabels = 2 * lineH + kTickLength + kMargin; // at the most
    int rows = kMaxLegendRows;
    while (rows > 0 && topBelow(rows) + dateLabels > m_size.height() / 2.0)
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
        m_legend.push_back({{x, kMargin + fm.ascent() + row * rowPitch}, name});
        ends.push_back(x + w);
        x += w + kLegendGap;
    }
    // The count of the rest ends the last row; entries give way to it until it fits.
    while (m_legend.size() < data.series.size()) {
        const QString more = QStringLiteral("… и ещё %1").arg(data.series.size() - m_legend.size());
        const QPointF at = m_legend.empty()
                               ? QPointF(kMargin, kMargin + fm.ascent())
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
    return topBelow(
        1 + static_cast<int>(std::lround((lastBaseline - kMargin - fm.ascent()) / rowPitch)));
}

void ChartLayout::placeYAxis(double y0, double y1, double plotHeight) {
    m_yStep = niceStep((y1 - y0) / std::max(2.0, std::floor(plotHeight / kYTickPitch)));
    m_y0 = std::floor(y0 / m_yStep) * m_yStep;
    m_y1 = std::ceil(y1 / m_yStep) * m_yStep;
    for (double t = m_y0; t <= m_y1 + m_yStep / 2; t += m_yStep)
        m_yTicks.push_back(t);
}

void ChartLayout::placeXTicks(double plotWidth) {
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
        m_xStep = std::ceil(raw / (365 * kSecondsPerDay)) * 365 * kSecondsPerDay;
    m_wholeDays = m_xStep >= kSecondsPerDay;
    if (m_xStep >= 30 * kSecondsPerDay) {
        // Steps of a month and more fall on the first of a month: 1, 2, 3, 6 or 12k months.
        const int months = m_xStep < 61 * kSecondsPerDay    ? 1
                           : m_xStep < 91 * kSecondsPerDay  ? 2
                           : m_xStep < 182 * kSecondsPerDay ? 3
                           : m_xStep < 365 * kSecondsPerDay
                               ? 6
                               : 12 * static_cast<int>(std::ceil(m_xStep / (365 * kSecondsPerDay)));
        const platform::CivilDateTime from = platform::decodeDateTime(m_x0);
        int index = from.year * 12 + from.month - 1;
        index = (index + months - 1) / months * months;
        for (;; index += months) {
            const double day = platform::daysFromCivil(index / 12, index % 12 + 1, 1);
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

QPointF ChartLayout::map(double date, double load) const {
    return {m_plot.left() + (date - m_x0) / (m_x1 - m_x0) * m_plot.width(),
            m_plot.bottom() - (load - m_y0) / (m_y1 - m_y0) * m_plot.height()};
}

QString ChartLayout::xLabel(double tick, bool secondLine) const {
    // Half a millisecond on: a tick on a whole minute must not read as the second before it.
    const double at = tick + 0.0005 / kSecondsPerDay;
    if (!secondLine)
        return store::formatDateText(at);
    const QString time = store::formatTimeText(at);
    return std::fmod(m_xStep, 60) == 0 ? time.left(5) : time;
}

QString ChartLayout::yLabel(double tick) const {
    const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(m_yStep) + 1e-9)));
    if (std::fabs(tick) < m_yStep / 2)
        tick = 0; // no "-0"
    return store::withLocalePoint(QString::number(tick, 'f', decimals));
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

} // namespace analysis
