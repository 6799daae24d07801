#include "analysis/ChartFile.h"

#include "analysis/ChartCanvas.h"
#include "analysis/ChartLayout.h"
#include "analysis/LoadChart.h"
#include "platform/AtomicFile.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

namespace analysis {

QImage chartImage(const ChartData& data, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    paintChart(p, data, size);
    return image;
}

QByteArray chartSvg(const ChartData& data, QSize size) {
    const ChartLayout layout(data, size);
    return drawAsSvg(size, [&](ChartCanvas& canvas) { drawChart(canvas, data, layout); });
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
