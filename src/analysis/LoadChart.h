#pragma once
#include "analysis/ChartCanvas.h"
#include "analysis/ChartFile.h"
#include "analysis/ChartLayout.h"
#include "analysis/ChartStyle.h"
#include "analysis/Statistics.h"

#include <QColor>
#include <QDateTime>
#include <QSet>
#include <QSize>
#include <optional>
#include <vector>

class QPainter;

// The charts of the results: the load chart (the load in the shown unit against MSR_DATE, one
// series per object), and for one object its histogram and its control chart. Drawn by the
// program itself onto a canvas, so the window, a PNG and an SVG file get the same picture and
// a script draws it without a window. The layout (ChartLayout), the canvases (ChartCanvas),
// the colours (ChartStyle) and the picture files (ChartFile) have files of their own; the
// histogram and the control chart are built in Histogram and ControlChart.
namespace analysis {

enum class ChartKind { Load, Histogram, Control };

struct ChartSeries {
    QString name;
    QColor color;
    std::vector<QPointF> points; // x: date-time (days) or result number, y: load; by x
    Marker marker = Marker::Circle;
    Dash dash = Dash::Solid;
};

// A value drawn across the plot with its label: horizontal on the load and control charts,
// vertical on a histogram.
struct ReferenceLine {
    enum Role { Limit, Mean, ControlLimit };
    Role role;
    double value; // in the shown unit
    QString label;
};

struct HistogramBin {
    double from, to; // in the shown unit; a value on a border falls in the upper bin
    int64_t count;
};

// What a saved or copied chart says of itself in its title line.
struct ChartContext {
    QString project;                // the project's file name; empty: no title line
    std::optional<double> from, to; // the period asked for (date-times); none: the results'
    QDateTime made;                 // when it was made; invalid: not stated
};

// The chart's input besides the results.
struct ChartOptions {
    bool lines = false; // join each object's results in date order ("Соединять линиями")
    // The object's limits in the shown unit, drawn when the chart shows one object; none
    // given: that object's own limits from the table, if it has any.
    std::optional<double> lowerLimit, upperLimit;
    ChartContext context;
};

struct ChartData {
    ChartKind kind = ChartKind::Load;
    std::vector<ChartSeries> series;
    int32_t unit = 0;
    bool lines = false;
    std::vector<ReferenceLine> references;
    std::vector<HistogramBin> bins; // a histogram's bars
    std::vector<QPointF> marked;    // a control chart's points beyond its limits
    QString title;                  // the title line; empty: none
    QString note; // shown in place of "Нет результатов" when not empty
};

// The objects named in `objects` (an empty set: every object), from a table computed with
// samples. An object's colour follows from its name; objects shown together that share a
// colour get different markers and dashes.
ChartData buildChartData(const StatisticsTable& table, const QSet<QString>& objects, int32_t unit,
                         const ChartOptions& options = {});

// The chart of `kind` over the objects chosen (an empty set: every object): the load chart, or
// the histogram or the control chart of the one object chosen. Without exactly one object those
// two show "Выберите в таблице один объект" and nothing more.
ChartData buildChart(ChartKind kind, const StatisticsTable& table, const QSet<QString>& objects,
                     int32_t unit, const ChartOptions& options = {});

QString legendName(const QString& object); // the empty name is shown as "(без имени)"
QString axisTitle(int32_t unit);           // "Усилие, кгс" or "Усилие, Н"
// A number as the chart writes it: up to `significant` digits, the locale's decimal point,
// large and small ones as a·10ⁿ.
QString valueText(double value, int significant = 5);
// The title line: the kind, the project's file name, the objects, the period, the unit and
// the date the chart was made. `objects` empty: "все объекты".
// `first` and `last` are the results' dates, the period when the context gives none.
QString chartTitle(ChartKind kind, const ChartContext& context, const QStringList& objects,
                   std::optional<double> first, std::optional<double> last, int32_t unit);

// The options' limits as reference lines "Нижний предел …", "Верхний предел …".
void addLimitLines(ChartData& data, const ChartOptions& options);
// A chart of one object, its series (name and colour, no points yet) and title set, with
// the dates of `byDate` as its period.
ChartData oneObjectChart(ChartKind kind, const ObjectStatistics& object, int32_t unit,
                         const ChartOptions& options, const std::vector<QPointF>& byDate);
ReferenceLine meanLine(double mean); // "Среднее …"
// The loads of one object in the shown unit, with their date-times, in date order.
std::vector<QPointF> loadsByDate(const ObjectStatistics& object, int32_t unit);

// The scheme: black on white for files, the clipboard and paper; the widget's palette on screen.
void drawChart(ChartCanvas& canvas, const ChartData& data, const ChartLayout& layout,
               const ChartScheme& scheme = printScheme());
void paintChart(QPainter& painter, const ChartData& data, QSize size,
                const ChartScheme& scheme = printScheme());

} // namespace analysis
