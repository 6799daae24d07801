#pragma once
#include "analysis/Statistics.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSize>
#include <vector>

class QPainter;

// The load chart: the load in the shown unit against MSR_DATE, one line-and-point series per
// object. Drawn by the program itself onto a canvas, so the window, a PNG and an SVG file get
// the same picture and a script draws it without a window.
namespace analysis {

struct ChartSeries {
    QString name;
    QColor color;
    std::vector<QPointF> points; // x: date-time (days), y: load in the shown unit; by x
};

struct ChartData {
    std::vector<ChartSeries> series;
    int32_t unit = 0;
};

// The objects named in `objects` (an empty set: every object), from a table computed with
// samples. An object keeps its colour whichever objects are shown with it.
ChartData buildChartData(const StatisticsTable& table, const QSet<QString>& objects, int32_t unit);

QColor seriesColor(int objectIndex);
QString legendName(const QString& object); // the empty name is shown as "(без имени)"
QString axisTitle(int32_t unit);           // "Усилие, кгс" or "Усилие, Н"

// What the chart puts where in an image of a given size.
class ChartLayout {
public:
    ChartLayout(const ChartData& data, QSize size);
    QSize size() const { return m_size; }
    QRectF plot() const { return m_plot; }
    QPointF map(double date, double load) const;
    double xMin() const { return m_x0; }
    double yMin() const { return m_y0; }
    const std::vector<double>& yTicks() const { return m_yTicks; }
    const std::vector<double>& xTicks() const { return m_xTicks; }
    bool xTicksWholeDays() const { return m_wholeDays; }
    // Where each series' legend entry starts: its sample line, then its name.
    const std::vector<QPointF>& legendAt() const { return m_legendAt; }
    static QFont font();
    QString xLabel(double tick, bool secondLine) const;
    QString yLabel(double tick) const;

private:
    QSize m_size;
    QRectF m_plot;
    double m_x0 = 0, m_x1 = 1, m_y0 = 0, m_y1 = 1;
    std::vector<double> m_yTicks, m_xTicks;
    double m_xStep = 1, m_yStep = 1; // seconds; load units
    bool m_wholeDays = false;
    std::vector<QPointF> m_legendAt;
};

// A series as the chart draws it at a plot width: per pixel column its first, lowest, highest
// and last point, so the line looks as with every point while its length follows the width.
std::vector<QPointF> decimate(const std::vector<QPointF>& points, const ChartLayout& layout);

// Where the chart draws: a painter (window, PNG, clipboard) or an SVG document.
class ChartCanvas {
public:
    enum Anchor { Start, Middle, End };
    virtual ~ChartCanvas() = default;
    virtual void rect(const QRectF& r, const QColor& fill, const QColor& stroke) = 0;
    virtual void line(QPointF a, QPointF b, const QColor& color, double width) = 0;
    // Width 0: a hairline without smoothing, for series denser than the pixel columns.
    virtual void polyline(const std::vector<QPointF>& points, const QColor& color,
                          double width) = 0;
    virtual void dots(const std::vector<QPointF>& centres, const QColor& color, double radius) = 0;
    // Text on a baseline starting, centred or ending at `at`; vertical reads bottom to top.
    virtual void text(QPointF at, const QString& text, Anchor anchor, const QColor& color,
                      bool vertical = false) = 0;
};

void drawChart(ChartCanvas& canvas, const ChartData& data, const ChartLayout& layout);
void paintChart(QPainter& painter, const ChartData& data, QSize size);
QImage chartImage(const ChartData& data, QSize size);
QByteArray chartSvg(const ChartData& data, QSize size);
// PNG, or SVG when the name ends in ".svg"; a failed write throws zor::Error with its text.
void saveChart(const ChartData& data, QSize size, const QString& fileName);

} // namespace analysis
