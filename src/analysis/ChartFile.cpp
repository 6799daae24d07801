/*
 * Turns chart data into a PNG-ready image through a painter, or into SVG text through ChartLayout
 * and SvgCanvas, and saves either one. The chart is laid out at `size`, and only the output is
 * enlarged by `scale`.
 */
#include "analysis/ChartFile.h"

#include "analysis/ChartCanvas.h"
#include "analysis/ChartLayout.h"
#include "analysis/LoadChart.h"
#include "platform/AtomicFile.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

namespace analysis {

QImage chartImage(const ChartData& data, QSize size, double scale) {
    // The pixel size is `size` times `scale`, rounded, and p.scale lets the chart draw in `size`
    // units: 1169x827 at 3 gives 3507x2481.
    QImage image((QSizeF(size) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.scale(scale, scale);
    paintChart(p, data, size);
    return image;
}

QByteArray chartSvg(const ChartData& data, QSize size, double scale) {
    SvgCanvas canvas(size, (QSizeF(size) * scale).toSize());
    drawChart(canvas, data, ChartLayout(data, size));
    return canvas.finish();
}

void saveChart(const ChartData& data, QSize size, const QString& fileName, double scale) {
    if (fileName.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        platform::writeWholeFileOrThrow(fileName, chartSvg(data, size, scale));
        return;
    }
    // Encoding into memory first means a failed PNG encoding throws before the file is touched.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "PNG");
    if (!writer.write(chartImage(data, size, scale)))
        platform::throwNotWritten(fileName, writer.errorString());
    platform::writeWholeFileOrThrow(fileName, bytes);
}

} // namespace analysis
