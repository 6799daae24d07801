#include "analysis/LoadChart.h"

#include "platform/AtomicFile.h"
#include "platform/DateTime.h"
#include "store/FieldTexts.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QLocale>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace analysis {

namespace {

constexpr double kSecondsPerDay = 86400;
constexpr int kMargin = 8;
constexpr int kSampleLine = 22; // legend: the sample line before a name
constexpr int kLegendGap = 18;
const QColor kFrame(0x80, 0x80, 0x80);
const QColor kGrid(0xe4, 0xe4, 0xe4);
const QColor kText(0x20, 0x20, 0x20);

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

// ---- layout ------------------------------------------------------------------------------------

QFont ChartLayout::font() {
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    return f;
}

ChartLayout::ChartLayout(const ChartData& data, QSize size) : m_size(size) {
    const QFontMetricsF fm(font());
    const double lineH = fm.height();
    // Ranges over every point; a single value or date still gets an axis of some length.
    bool any = false;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    for (const ChartSeries& s : data.series)
        for (const QPointF& p : s.points) {
            if (!std::isfinite(p.y()))
                continue;
            x0 = any ? std::min(x0, p.x()) : p.x();
            x1 = any ? std::max(x1, p.x()) : p.x();
            y0 = any ? std::min(y0, p.y()) : p.y();
            y1 = any ? std::max(y1, p.y()) : p.y();
            any = true;
        }
    if (!any) {
        x0 = 45658; // an empty chart still shows axes
        x1 = x0 + 1;
        y1 = 1;
    }
    if (x1 - x0 < 1.0 / 1440) {
        const double mid = (x0 + x1) / 2;
        x0 = mid - 1.0 / 1440;
        x1 = mid + 1.0 / 1440;
    }
    const double padX = (x1 - x0) * 0.03;
    m_x0 = x0 - padX;
    m_x1 = x1 + padX;
    if (y1 - y0 <= std::max(std::fabs(y0), std::fabs(y1)) * 1e-9) {
        const double d = std::max(1.0, std::fabs(y0) * 0.1);
        y0 -= d;
        y1 += d;
    }
    const double padY = (y1 - y0) * 0.05;
    y0 -= padY;
    y1 += padY;

    // Legend rows across the top.
    double lx = kMargin, ly = kMargin + fm.ascent();
    for (const ChartSeries& s : data.series) {
        const double w = kSampleLine + 6 + fm.horizontalAdvance(s.name);
        if (lx > kMargin && lx + w > size.width() - kMargin) {
            lx = kMargin;
            ly += lineH + 2;
        }
        m_legendAt.emplace_back(lx, ly);
        lx += w + kLegendGap;
    }
    const double top =
        data.series.empty() ? kMargin + lineH / 2 : ly + fm.descent() + kMargin * 1.5;

    const double plotHeight0 = std::max(40.0, size.height() - top - 3 * lineH - 2 * kMargin);
    m_yStep = niceStep((y1 - y0) / std::max(2.0, std::floor(plotHeight0 / 45)));
    m_y0 = std::floor(y0 / m_yStep) * m_yStep;
    m_y1 = std::ceil(y1 / m_yStep) * m_yStep;
    double labelW = 0;
    for (double t = m_y0; t <= m_y1 + m_yStep / 2; t += m_yStep) {
        m_yTicks.push_back(t);
        labelW = std::max(labelW, fm.horizontalAdvance(yLabel(t)));
    }

    const double left = kMargin + lineH + 6 + labelW + 6;
    const double dateW = fm.horizontalAdvance(QStringLiteral("00.00.0000"));
    const double right = size.width() - std::max<double>(kMargin * 2, dateW / 2 + 2);
    const double plotWidth = std::max(40.0, right - left);
    const double span = (m_x1 - m_x0) * kSecondsPerDay;
    const double raw = span / std::max(1.0, std::floor(plotWidth / (dateW + 24)));
    m_xStep = 0;
    for (double st : kTimeSteps)
        if (st >= raw) {
            m_xStep = st;
            break;
        }
    if (m_xStep == 0)
        m_xStep = std::ceil(raw / (365 * kSecondsPerDay)) * 365 * kSecondsPerDay;
    m_wholeDays = m_xStep >= kSecondsPerDay;
    const double bottomSpace = (m_wholeDays ? 1 : 2) * lineH + 4 + kMargin;
    m_plot = QRectF(left, top, plotWidth, std::max(40.0, size.height() - top - bottomSpace));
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

// ---- drawing -----------------------------------------------------------------------------------

void drawChart(ChartCanvas& canvas, const ChartData& data, const ChartLayout& layout) {
    const QFontMetricsF fm(ChartLayout::font());
    const QRectF plot = layout.plot();
    canvas.rect(QRectF(QPointF(0, 0), QSizeF(layout.size())), Qt::white, QColor());
    for (double t : layout.yTicks()) {
        const double y = layout.map(layout.xMin(), t).y();
        canvas.line({plot.left(), y}, {plot.right(), y}, kGrid, 1);
        canvas.line({plot.left() - 4, y}, {plot.left(), y}, kFrame, 1);
        canvas.text({plot.left() - 6, y + fm.ascent() / 2 - 1}, layout.yLabel(t), ChartCanvas::End,
                    kText);
    }
    for (double t : layout.xTicks()) {
        const double x = layout.map(t, layout.yMin()).x();
        canvas.line({x, plot.top()}, {x, plot.bottom()}, kGrid, 1);
        canvas.line({x, plot.bottom()}, {x, plot.bottom() + 4}, kFrame, 1);
        const double base = plot.bottom() + 4 + fm.ascent();
        canvas.text({x, base}, layout.xLabel(t, false), ChartCanvas::Middle, kText);
        if (!layout.xTicksWholeDays())
            canvas.text({x, base + fm.height()}, layout.xLabel(t, true), ChartCanvas::Middle,
                        kText);
    }
    canvas.rect(plot, QColor(), kFrame);
    canvas.text({kMargin + fm.ascent(), plot.center().y()}, axisTitle(data.unit),
                ChartCanvas::Middle, kText, true);

    const bool anyPoint = std::any_of(data.series.begin(), data.series.end(),
                                      [](const ChartSeries& s) { return !s.points.empty(); });
    if (!anyPoint)
        canvas.text(plot.center(), QStringLiteral("Нет результатов"), ChartCanvas::Middle, kFrame);
    // Points are drawn while they stay apart; a dense series is its line alone.
    const double dotLimit = plot.width() / 6;
    for (size_t i = 0; i < data.series.size(); ++i) {
        const ChartSeries& s = data.series[i];
        const std::vector<QPointF> line = decimate(s.points, layout);
        // A series denser than the pixel columns is a band: a hairline draws it as well, at
        // a fraction of the cost of a smoothed wide line.
        const bool dense = static_cast<double>(s.points.size()) > plot.width();
        if (line.size() > 1)
            canvas.polyline(line, s.color, dense ? 0 : 1.5);
        if (static_cast<double>(s.points.size()) <= dotLimit)
            canvas.dots(line, s.color, 3);
        const QPointF at = layout.legendAt()[i];
        const double mid = at.y() - fm.ascent() / 2 + 2;
        canvas.line({at.x(), mid}, {at.x() + kSampleLine, mid}, s.color, 2);
        canvas.dots({{at.x() + kSampleLine / 2.0, mid}}, s.color, 3);
        canvas.text({at.x() + kSampleLine + 6, at.y()}, s.name, ChartCanvas::Start, kText);
    }
}

namespace {

class PainterCanvas final : public ChartCanvas {
public:
    explicit PainterCanvas(QPainter& p) : m_p(p), m_fm(ChartLayout::font()) {
        m_p.setRenderHint(QPainter::Antialiasing);
        m_p.setFont(ChartLayout::font());
    }
    void rect(const QRectF& r, const QColor& fill, const QColor& stroke) override {
        m_p.setPen(stroke.isValid() ? QPen(stroke, 1) : QPen(Qt::NoPen));
        m_p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
        m_p.drawRect(stroke.isValid() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r);
    }
    void line(QPointF a, QPointF b, const QColor& color, double width) override {
        m_p.setPen(QPen(color, width));
        m_p.drawLine(a, b);
    }
    void polyline(const std::vector<QPointF>& points, const QColor& color, double width) override {
        if (width == 0) {
            m_p.setRenderHint(QPainter::Antialiasing, false);
            m_p.setPen(QPen(color, 0));
            m_p.drawPolyline(points.data(), static_cast<int>(points.size()));
            m_p.setRenderHint(QPainter::Antialiasing);
            return;
        }
        // In pieces: the stroker's cost grows faster than the length of one path.
        m_p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        constexpr size_t kPiece = 64;
        for (size_t i = 0; i + 1 < points.size(); i += kPiece)
            m_p.drawPolyline(points.data() + i,
                             static_cast<int>(std::min(kPiece + 1, points.size() - i)));
    }
    void dots(const std::vector<QPointF>& centres, const QColor& color, double radius) override {
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(color);
        for (const QPointF& c : centres)
            m_p.drawEllipse(c, radius, radius);
    }
    void text(QPointF at, const QString& text, Anchor anchor, const QColor& color,
              bool vertical) override {
        const double w = m_fm.horizontalAdvance(text);
        const double shift = anchor == Start ? 0 : anchor == Middle ? w / 2 : w;
        m_p.setPen(color);
        m_p.save();
        m_p.translate(at);
        if (vertical)
            m_p.rotate(-90);
        m_p.drawText(QPointF(-shift, 0), text);
        m_p.restore();
    }

private:
    QPainter& m_p;
    QFontMetricsF m_fm;
};

QString num(double v) {
    return QString::number(v, 'f', 1);
}

QString colour(const QColor& c) {
    return c.isValid() ? c.name() : QStringLiteral("none");
}

class SvgCanvas final : public ChartCanvas {
public:
    explicit SvgCanvas(QSize size) {
        const QFont f = ChartLayout::font();
        m_out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                               "height=\"%2\" viewBox=\"0 0 %1 %2\" font-family=\"%3, "
                               "'Liberation Sans', sans-serif\" font-size=\"%4\">\n")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(f.family())
                    .arg(f.pixelSize());
    }
    QByteArray finish() { return (m_out + QStringLiteral("</svg>\n")).toUtf8(); }

    void rect(const QRectF& r, const QColor& fill, const QColor& stroke) override {
        const QRectF d = stroke.isValid() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r;
        m_out += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" "
                                "stroke=\"%6\"/>\n")
                     .arg(num(d.x()), num(d.y()), num(d.width()), num(d.height()), colour(fill),
                          colour(stroke));
    }
    void line(QPointF a, QPointF b, const QColor& color, double width) override {
        m_out +=
            QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" "
                           "stroke-width=\"%6\"/>\n")
                .arg(num(a.x()), num(a.y()), num(b.x()), num(b.y()), colour(color), num(width));
    }
    void polyline(const std::vector<QPointF>& points, const QColor& color, double width) override {
        m_out += QStringLiteral("<polyline fill=\"none\" stroke=\"%1\" stroke-width=\"%2\" "
                                "stroke-linejoin=\"round\" points=\"")
                     .arg(colour(color), num(width == 0 ? 1 : width));
        for (const QPointF& p : points)
            m_out += num(p.x()) + QLatin1Char(',') + num(p.y()) + QLatin1Char(' ');
        m_out += QStringLiteral("\"/>\n");
    }
    void dots(const std::vector<QPointF>& centres, const QColor& color, double radius) override {
        // One path of circles per call: two arcs each.
        m_out += QStringLiteral("<path fill=\"%1\" d=\"").arg(colour(color));
        const QString r = num(radius), d = num(2 * radius);
        for (const QPointF& c : centres)
            m_out += QStringLiteral("M%1,%2a%3,%3 0 1,0 %4,0a%3,%3 0 1,0 -%4,0")
                         .arg(num(c.x() - radius), num(c.y()), r, d);
        m_out += QStringLiteral("\"/>\n");
    }
    void text(QPointF at, const QString& text, Anchor anchor, const QColor& color,
              bool vertical) override {
        static const char* const anchors[] = {"start", "middle", "end"};
        m_out += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"%3\" fill=\"%4\"%5>%6"
                                "</text>\n")
                     .arg(num(at.x()), num(at.y()), QLatin1String(anchors[anchor]), colour(color),
                          vertical ? QStringLiteral(" transform=\"rotate(-90 %1 %2)\"")
                                         .arg(num(at.x()), num(at.y()))
                                   : QString(),
                          text.toHtmlEscaped());
    }

private:
    QString m_out;
};

} // namespace

void paintChart(QPainter& painter, const ChartData& data, QSize size) {
    PainterCanvas canvas(painter);
    drawChart(canvas, data, ChartLayout(data, size));
}

QImage chartImage(const ChartData& data, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    paintChart(p, data, size);
    return image;
}

QByteArray chartSvg(const ChartData& data, QSize size) {
    SvgCanvas canvas(size);
    drawChart(canvas, data, ChartLayout(data, size));
    return canvas.finish();
}

void saveChart(const ChartData& data, QSize size, const QString& fileName) {
    if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        platform::writeWholeFileOrThrow(fileName, chartSvg(data, size));
        return;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    if (!writer.write(chartImage(data, size)))
        platform::throwNotWritten(fileName, writer.errorString());
    platform::writeWholeFileOrThrow(fileName, bytes);
}

} // namespace analysis
