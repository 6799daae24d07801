#pragma once
#include "analysis/ChartCanvas.h"
#include "analysis/ChartFile.h"
#include "analysis/ChartLayout.h"
#include "analysis/Statistics.h"

#include <QColor>
#include <QSet>
#include <QSize>
#include <vector>

class QPainter;

// The load chart: the load in the shown unit against MSR_DATE, one line-and-point series per
// object. Drawn by the program itself onto a canvas, so the window, a PNG and an SVG file get
// the same picture and a script draws it without a window. The layout (ChartLayout), the
// canvases (ChartCanvas) and the picture files (ChartFile) have files of their own.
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

void drawChart(ChartCanvas& canvas, const ChartData& data, const ChartLayout& layout);
void paintChart(QPainter& painter, const ChartData& data, QSize size);

} // namespace analysis
