#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The load chart as a picture: an image (PNG, the clipboard), an SVG document, or a file.
namespace analysis {

struct ChartData;

// `size` is the chart's own size: its texts, markers and lines keep their size in it. `scale`
// enlarges the whole picture, e.g. 3 for A4 at 300 dpi from a chart laid out at 100 dpi
// (1169 x 827), so that print keeps the proportions of the screen.
QImage chartImage(const ChartData& data, QSize size, double scale = 1);
QByteArray chartSvg(const ChartData& data, QSize size, double scale = 1);
// PNG, or SVG when the name ends in ".svg"; a failed write throws zor::Error with its text.
void saveChart(const ChartData& data, QSize size, const QString& fileName, double scale = 1);

} // namespace analysis
