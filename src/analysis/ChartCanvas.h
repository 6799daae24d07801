#pragma once
#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <functional>
#include <vector>

class QPainter;

// Where the load chart draws: a painter (window, PNG, clipboard) or an SVG document.
namespace analysis {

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

// Runs `draw` on a canvas over the painter (the window, a PNG, the clipboard).
void drawOnPainter(QPainter& painter, const std::function<void(ChartCanvas&)>& draw);
// Runs `draw` on a canvas that writes an SVG document of `size`; returns the document, UTF-8.
QByteArray drawAsSvg(QSize size, const std::function<void(ChartCanvas&)>& draw);

} // namespace analysis
