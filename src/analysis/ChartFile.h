#pragma once
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// The load chart as a picture: an image (PNG, the clipboard), an SVG document, or a file.
namespace analysis {

struct ChartData;

QImage chartImage(const ChartData& data, QSize size);
QByteArray chartSvg(const ChartData& data, QSize size);
// PNG, or SVG when the name ends in ".svg"; a failed write throws zor::Error with its text.
void saveChart(const ChartData& data, QSize size, const QString& fileName);

} // namespace analysis
