#pragma once
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <vector>

// Where a chart puts what in a picture of a given size: the title line on top when there is
// one, the legend below it (at most a few rows, then "… и ещё N"), the plot below that with
// at least half of the height, the axes' ticks and labels. Everything it places lies inside
// the picture. The load chart's x axis is the date; the histogram's is the load, the control
// chart's the result's number.
namespace analysis {

struct ChartData;

class ChartLayout {
public:
    struct LegendEntry {
        QPointF at;   // where the sample line starts, on the name's baseline
        QString name; // as shown: shortened with "…" when the picture is too narrow for it
    };

    ChartLayout(const ChartData& data, QSize size);
    QSize size() const { return m_size; }
    QRectF plot() const { return m_plot; }
    QPointF map(double x, double y) const;
    double xMin() const { return m_x0; }
    double yMin() const { return m_y0; }
    // No ticks on a chart without results: it shows no made-up period or loads.
    const std::vector<double>& yTicks() const { return m_yTicks; }
    const std::vector<double>& xTicks() const { return m_xTicks; }
    // Date ticks within a day carry the time on a second line.
    int xLabelLines() const { return m_xLabelLines; }
    // The legend entries of the first series, in order; the rest are counted in legendMore().
    const std::vector<LegendEntry>& legend() const { return m_legend; }
    // "… и ещё N" for the series without an entry, with its place; empty when all have one.
    const LegendEntry& legendMore() const { return m_more; }
    // The chart's title line, shortened to the width; empty when the chart has none.
    const LegendEntry& title() const { return m_title; }
    QString xTitle() const { return m_xTitle; } // empty on the load chart: dates need none
    static QFont font();
    QString xLabel(double tick, bool secondLine) const;
    QString yLabel(double tick) const;

    static constexpr int kMargin = 8;
    static constexpr int kTickLength = 4;  // tick marks, outside the plot
    static constexpr int kLabelGap = 6;    // from the plot's edge to a load label's end
    static constexpr int kSampleLine = 22; // legend: the sample line before a name
    static constexpr int kSampleGap = 6;   // between the sample line and the name
    static constexpr int kMaxLegendRows = 3;

private:
    double placeLegend(const ChartData& data, double top, double bottomSpace);
    void placeYAxis(double y0, double y1, double plotHeight);
    void placeDateTicks(double plotWidth);
    void placeNumberTicks(double plotWidth);

    QSize m_size;
    QRectF m_plot;
    bool m_dates = true;                     // x: date-times; otherwise numbers
    bool m_wholeX = false, m_wholeY = false; // result numbers, counts: whole steps
    bool m_xScientific = false, m_yScientific = false;
    double m_x0 = 0, m_x1 = 1, m_y0 = 0, m_y1 = 1;
    std::vector<double> m_yTicks, m_xTicks;
    double m_xStep = 1, m_yStep = 1; // seconds or x units; y units
    int m_xLabelLines = 1;
    std::vector<LegendEntry> m_legend;
    LegendEntry m_more, m_title;
    QString m_xTitle;
};

// A series as the chart draws it at a plot width: per pixel column its first, lowest, highest
// and last point, so the line looks as with every point while its length follows the width.
std::vector<QPointF> decimate(const std::vector<QPointF>& points, const ChartLayout& layout);
// The points as placed in the picture; a series denser than the pixel columns as one point per
// square `cell` pixels wide where any falls, so that markers as wide cover what all would.
std::vector<QPointF> pixelPoints(const std::vector<QPointF>& points, const ChartLayout& layout,
                                 double cell = 1);
// A number on an axis whose ticks are `step` apart; "1,5·10⁶" when `scientific`.
QString axisNumber(double value, double step, bool scientific);
// A number as QString::number writes it, "1.5e+06" as "1,5·10⁶", with the locale's point.
QString timesTenText(const QString& number);

} // namespace analysis
