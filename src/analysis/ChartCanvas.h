#pragma once
#include "analysis/ChartStyle.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <vector>

class QPainter;

// Where the charts draw: a painter (window, PNG, clipboard, printer) or an SVG document.
namespace analysis {

struct Stroke {
    QColor color;
    double width = 1; // 0: a hairline without smoothing, for series denser than the pixels
    Dash dash = Dash::Solid;
};

class ChartCanvas {
public:
    enum Anchor { Start, Middle, End };
    virtual ~ChartCanvas() = default;
    virtual void rect(const QRectF& r, const QColor& fill, const QColor& stroke) = 0;
    virtual void line(QPointF a, QPointF b, const Stroke& stroke) = 0;
    virtual void polyline(const std::vector<QPointF>& points, const Stroke& stroke) = 0;
    virtual void markers(const std::vector<QPointF>& centres, const QColor& color, double radius,
                         Marker shape) = 0;
    // Text on a baseline starting, centred or ending at `at`; vertical reads bottom to top.
    virtual void text(QPointF at, const QString& text, Anchor anchor, const QColor& color,
                      bool vertical = false) = 0;
};

class PainterCanvas final : public ChartCanvas {
public:
    explicit PainterCanvas(QPainter& p);
    void rect(const QRectF& r, const QColor& fill, const QColor& stroke) override;
    void line(QPointF a, QPointF b, const Stroke& stroke) override;
    void polyline(const std::vector<QPointF>& points, const Stroke& stroke) override;
    void markers(const std::vector<QPointF>& centres, const QColor& color, double radius,
                 Marker shape) override;
    void text(QPointF at, const QString& text, Anchor anchor, const QColor& color,
              bool vertical) override;

private:
    QPainter& m_p;
    QFontMetricsF m_fm;
};

class SvgCanvas final : public ChartCanvas {
public:
    // Drawn in `size` units, shown `shown` large (the size itself when empty).
    explicit SvgCanvas(QSize size, QSize shown = {});
    QByteArray finish(); // the whole document, UTF-8
    void rect(const QRectF& r, const QColor& fill, const QColor& stroke) override;
    void line(QPointF a, QPointF b, const Stroke& stroke) override;
    void polyline(const std::vector<QPointF>& points, const Stroke& stroke) override;
    void markers(const std::vector<QPointF>& centres, const QColor& color, double radius,
                 Marker shape) override;
    void text(QPointF at, const QString& text, Anchor anchor, const QColor& color,
              bool vertical) override;

private:
    QString m_out;
};

} // namespace analysis
