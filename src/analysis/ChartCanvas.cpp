#include "analysis/ChartCanvas.h"

#include "analysis/ChartLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>

namespace analysis {

namespace {

class PainterCanvas final : public ChartCanvas {
public:
    explicit PainterCanvas(QPainter& p) : m_p(p), m_fm(ChartLayout::font()) {
        m_p.setRenderHint(QPainter::Antialiasing);
        m_p.setFont(ChartLayout::font());
    }
    void rect(const QRectF& r, const QColor& fill, const QColor& stroke) override {
        m_p.setPen(stroke.isValid() ? QPen(stroke, 1) : QPen(Qt::NoPen));
        m_p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
        m_p.drawRect(stroke.isValid() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r);
    }
    void line(QPointF a, QPointF b, const QColor& color, double width) override {
        m_p.setPen(QPen(color, width));
        m_p.drawLine(a, b);
    }
    void polyline(const std::vector<QPointF>& points, const QColor& color, double width) override {
        if (width == 0) {
            m_p.setRenderHint(QPainter::Antialiasing, false);
            m_p.setPen(QPen(color, 0));
            m_p.drawPolyline(points.data(), static_cast<int>(points.size()));
            m_p.setRenderHint(QPainter::Antialiasing);
            return;
        }
        // In pieces: the stroker's cost grows faster than the length of one path.
        m_p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        constexpr size_t kPiece = 64;
        for (size_t i = 0; i + 1 < points.size(); i += kPiece)
            m_p.drawPolyline(points.data() + i,
                             static_cast<int>(std::min(kPiece + 1, points.size() - i)));
    }
    void dots(const std::vector<QPointF>& centres, const QColor& color, double radius) override {
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(color);
        for (const QPointF& c : centres)
            m_p.drawEllipse(c, radius, radius);
    }
    void text(QPointF at, const QString& text, Anchor anchor, const QColor& color,
              bool vertical) override {
        const double w = m_fm.horizontalAdvance(text);
        const double shift = anchor == Start ? 0 : anchor == Middle ? w / 2 : w;
        m_p.setPen(color);
        m_p.save();
        m_p.translate(at);
        if (vertical)
            m_p.rotate(-90);
        m_p.drawText(QPointF(-shift, 0), text);
        m_p.restore();
    }

private:
    QPainter& m_p;
    QFontMetricsF m_fm;
};

QString num(double v) {
    return QString::number(v, 'f', 1);
}

QString colour(const QColor& c) {
    return c.isValid() ? c.name() : QStringLiteral("none");
}

class SvgCanvas final : public ChartCanvas {
public:
    explicit SvgCanvas(QSize size) {
        const QFont f = ChartLayout::font();
        m_out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                               "height=\"%2\" viewBox=\"0 0 %1 %2\" font-family=\"%3, "
                               "'Liberation Sans', sans-serif\" font-size=\"%4\">\n")
                    .arg(size.width())
                    .arg(size.height())
                    .arg(f.family())
                    .arg(f.pixelSize());
    }
    QByteArray finish() { return (m_out + QStringLiteral("</svg>\n")).toUtf8(); }

    void rect(const QRectF& r, const QColor& fill, const QColor& stroke) override {
        const QRectF d = stroke.isValid() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r;
        m_out += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" "
                                "stroke=\"%6\"/>\n")
                     .arg(num(d.x()), num(d.y()), num(d.width()), num(d.height()), colour(fill),
                          colour(stroke));
    }
    void line(QPointF a, QPointF b, const QColor& color, double width) override {
        m_out +=
            QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" "
                           "stroke-width=\"%6\"/>\n")
                .arg(num(a.x()), num(a.y()), num(b.x()), num(b.y()), colour(color), num(width));
    }
    void polyline(const std::vector<QPointF>& points, const QColor& color, double width) override {
        m_out += QStringLiteral("<polyline fill=\"none\" stroke=\"%1\" stroke-width=\"%2\" "
                                "stroke-linejoin=\"round\" points=\"")
                     .arg(colour(color), num(width == 0 ? 1 : width));
        for (const QPointF& p : points)
            m_out += num(p.x()) + QLatin1Char(',') + num(p.y()) + QLatin1Char(' ');
        m_out += QStringLiteral("\"/>\n");
    }
    void dots(const std::vector<QPointF>& centres, const QColor& color, double radius) override {
        // One path of circles per call: two arcs each.
        m_out += QStringLiteral("<path fill=\"%1\" d=\"").arg(colour(color));
        const QString r = num(radius), d = num(2 * radius);
        for (const QPointF& c : centres)
            m_out += QStringLiteral("M%1,%2a%3,%3 0 1,0 %4,0a%3,%3 0 1,0 -%4,0")
                         .arg(num(c.x() - radius), num(c.y()), r, d);
        m_out += QStringLiteral("\"/>\n");
    }
    void text(QPointF at, const QString& text, Anchor anchor, const QColor& color,
              bool vertical) override {
        static const char* const anchors[] = {"start", "middle", "end"};
        m_out += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"%3\" fill=\"%4\"%5>%6"
                                "</text>\n")
                     .arg(num(at.x()), num(at.y()), QLatin1String(anchors[anchor]), colour(color),
                          vertical ? QStringLiteral(" transform=\"rotate(-90 %1 %2)\"")
                                         .arg(num(at.x()), num(at.y()))
                                   : QString(),
                          text.toHtmlEscaped());
    }

private:
    QString m_out;
};

} // namespace

void drawOnPainter(QPainter& painter, const std::function<void(ChartCanvas&)>& draw) {
    PainterCanvas canvas(painter);
    draw(canvas);
}

QByteArray drawAsSvg(QSize size, const std::function<void(ChartCanvas&)>& draw) {
    SvgCanvas canvas(size);
    draw(canvas);
    return canvas.finish();
}

} // namespace analysis
