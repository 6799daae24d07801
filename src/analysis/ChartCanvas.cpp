/*
 * Two implementations of the same drawing calls. PainterCanvas draws immediately through a
 * QPainter. SvgCanvas appends one SVG element per call to a string, and finish() closes the
 * document and returns it as UTF-8. Both use dashPattern, markerOutline and kRingWidth, so dash
 * lengths, marker shapes and ring weight match in both outputs. A colour that is not valid means
 * "no fill" or "no stroke" in either canvas (NoBrush/NoPen or "none"). Rectangles with an outline
 * are inset by half a pixel in both.
 */
#include "analysis/ChartCanvas.h"

#include "analysis/ChartLayout.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>

namespace analysis {

namespace {

// The outline width of a Marker::Ring, used by both canvases.
constexpr double kRingWidth = 1.5;

// Dashes in pixels, the same in every canvas.
std::vector<double> dashPattern(Dash dash) {
    // Solid returns an empty pattern, which callers read as "draw an unbroken line".
    switch (dash) {
    case Dash::Dashed:
        return {7, 4};
    case Dash::Dotted:
        return {2, 3};
    case Dash::DashDot:
        return {7, 3, 2, 3};
    case Dash::Solid:
        break;
    }
    return {};
}

// The outline of a filled marker other than the circle, about as heavy as a circle of `r`.
QPolygonF markerOutline(QPointF c, double r, Marker shape) {
    // s is the square's half-side and the triangles' short reach; t is the longer reach to the
    // pointed vertices. For r = 4, s = 3.6 and t = 5.
    const double s = r * 0.9, t = r * 1.25;
    switch (shape) {
    case Marker::Square:
        return QPolygonF({{c.x() - s, c.y() - s},
                          {c.x() + s, c.y() - s},
                          {c.x() + s, c.y() + s},
                          {c.x() - s, c.y() + s}});
    case Marker::TriangleUp:
        return QPolygonF({{c.x(), c.y() - t}, {c.x() + t, c.y() + s}, {c.x() - t, c.y() + s}});
    case Marker::TriangleDown:
        return QPolygonF({{c.x(), c.y() + t}, {c.x() + t, c.y() - s}, {c.x() - t, c.y() - s}});
    case Marker::Diamond:
        return QPolygonF(
            {{c.x(), c.y() - t}, {c.x() + t, c.y()}, {c.x(), c.y() + t}, {c.x() - t, c.y()}});
    // Circles and rings are drawn as ellipses or arcs, so they have no polygon outline here.
    case Marker::Circle:
    case Marker::Ring:
        break;
    }
    return {};
}

QPen penOf(const Stroke& s) {
    // Solid lines get round caps and joins. Dashed ones switch to flat caps below, since caps
    // would lengthen each dash.
    QPen pen(s.color, s.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const std::vector<double> pattern = dashPattern(s.dash);
    if (!pattern.empty()) {
        // Qt counts dashes in pen widths.
        QList<qreal> units;
        // For example, a width of 2 and Dashed {7, 4} give {3.5, 2} pen widths, which is still 7
        // and 4 pixels. Widths below 1, including the cosmetic width 0, divide by 1.
        for (double d : pattern)
            units << d / std::max(1.0, s.width);
        pen.setCapStyle(Qt::FlatCap);
        pen.setDashPattern(units);
    }
    return pen;
}

} // namespace

// m_fm measures with the same font the painter is given, so anchored text is shifted by its drawn
// width.
PainterCanvas::PainterCanvas(QPainter& p) : m_p(p), m_fm(ChartLayout::font()) {
    m_p.setRenderHint(QPainter::Antialiasing);
    m_p.setFont(ChartLayout::font());
}

void PainterCanvas::rect(const QRectF& r, const QColor& fill, const QColor& stroke) {
    m_p.setPen(stroke.isValid() ? QPen(stroke, 1) : QPen(Qt::NoPen));
    m_p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    // With an outline, the rectangle is inset by half a pixel so the 1-pixel stroke falls inside r
    // instead of straddling its edge.
    m_p.drawRect(stroke.isValid() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r);
}

void PainterCanvas::line(QPointF a, QPointF b, const Stroke& stroke) {
    m_p.setPen(penOf(stroke));
    m_p.drawLine(a, b);
}

void PainterCanvas::polyline(const std::vector<QPointF>& points, const Stroke& stroke) {
    m_p.setBrush(Qt::NoBrush);
    // Width 0 is Qt's cosmetic one-pixel pen. It is drawn without antialiasing for a crisp line,
    // and antialiasing is turned back on because the constructor set it for every other call.
    if (stroke.width == 0) {
        m_p.setRenderHint(QPainter::Antialiasing, false);
        m_p.setPen(penOf(stroke));
        m_p.drawPolyline(points.data(), static_cast<int>(points.size()));
        m_p.setRenderHint(QPainter::Antialiasing);
        return;
    }
    m_p.setPen(penOf(stroke));
    if (stroke.dash != Dash::Solid) {
        // One path, so the dashes run on across the points.
        m_p.drawPolyline(points.data(), static_cast<int>(points.size()));
        return;
    }
    // In pieces: the stroker's cost grows faster than the length of one path.
    constexpr size_t kPiece = 64;
    // Each piece takes kPiece + 1 points from i, so consecutive pieces share an end point and no
    // segment is lost. 130 points give pieces 0–64, 64–128 and 128–129. Fewer than two points draw
    // nothing.
    for (size_t i = 0; i + 1 < points.size(); i += kPiece)
        m_p.drawPolyline(points.data() + i,
                         static_cast<int>(std::min(kPiece + 1, points.size() - i)));
}

void PainterCanvas::markers(const std::vector<QPointF>& centres, const QColor& color, double radius,
                            Marker shape) {
    // A ring is outlined and unfilled; every other shape is filled with no pen.
    if (shape == Marker::Ring) {
        m_p.setPen(QPen(color, kRingWidth));
        m_p.setBrush(Qt::NoBrush);
    } else {
        m_p.setPen(Qt::NoPen);
        m_p.setBrush(color);
    }
    for (const QPointF& c : centres) {
        if (shape == Marker::Circle || shape == Marker::Ring)
            m_p.drawEllipse(c, radius, radius);
        else
            m_p.drawPolygon(markerOutline(c, radius, shape));
    }
}

void PainterCanvas::text(QPointF at, const QString& text, Anchor anchor, const QColor& color,
                         bool vertical) {
    const double w = m_fm.horizontalAdvance(text);
    // The anchor picks how far the text moves left. A text 40 pixels wide moves by 0 at Start, 20
    // at Middle and 40 otherwise.
    const double shift = anchor == Start ? 0 : anchor == Middle ? w / 2 : w;
    m_p.setPen(color);
    m_p.save();
    // Translating first makes the rotation turn about the anchor point itself; save and restore
    // undo both transforms for the next call.
    m_p.translate(at);
    if (vertical)
        m_p.rotate(-90);
    m_p.drawText(QPointF(-shift, 0), text);
    m_p.restore();
}

namespace {

// One decimal keeps coordinates in the SVG short, at a tenth of a pixel.
QString num(double v) {
    return QString::number(v, 'f', 1);
}

// A text as XML may hold it: a control character (which XML refuses, or a reader drops) becomes
// '?', as in an object name, and so does half of a broken surrogate pair; then the markup
// characters are escaped.
QString svgText(const QString& text) {
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t c = out[i].unicode();
        // A valid surrogate pair is kept: the index skips its low half.
        const bool pair =
            QChar::isHighSurrogate(c) && i + 1 < out.size() && out[i + 1].isLowSurrogate();
        if (pair) {
            ++i;
            continue;
        }
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || QChar::isSurrogate(c) || c == 0xFFFE ||
            c == 0xFFFF)
            out[i] = QLatin1Char('?');
    }
    return out.toHtmlEscaped();
}

QString colour(const QColor& c) {
    // A colour that is not valid becomes "none", matching PainterCanvas's NoBrush and NoPen.
    return c.isValid() ? c.name() : QStringLiteral("none");
}

// The stroke's attributes: colour, width and, for a dashed one, its pattern.
QString strokeAttributes(const Stroke& s) {
    QString out = QStringLiteral("stroke=\"%1\" stroke-width=\"%2\"")
                      .arg(colour(s.color), num(s.width == 0 ? 1 : s.width));
    const std::vector<double> pattern = dashPattern(s.dash);
    if (!pattern.empty()) {
        QStringList parts;
        for (double d : pattern)
            parts << num(d);
        out += QStringLiteral(" stroke-dasharray=\"%1\"").arg(parts.join(QLatin1Char(',')));
    }
    return out;
}

} // namespace

// The viewBox is the size the chart was laid out at, and width/height the displayed size, so a
// viewer scales the drawing to `shown`. An empty `shown` means no scaling.
SvgCanvas::SvgCanvas(QSize size, QSize shown) {
    const QFont f = ChartLayout::font();
    if (shown.isEmpty())
        shown = size;
    m_out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                           "height=\"%2\" viewBox=\"0 0 %3 %4\" font-family=\"%5, "
                           "'Liberation Sans', sans-serif\" font-size=\"%6\">\n")
                .arg(shown.width())
                .arg(shown.height())
                .arg(size.width())
                .arg(size.height())
                .arg(svgText(f.family()))
                .arg(f.pixelSize());
}

QByteArray SvgCanvas::finish() {
    return (m_out + QStringLiteral("</svg>\n")).toUtf8();
}

void SvgCanvas::rect(const QRectF& r, const QColor& fill, const QColor& stroke) {
    // The same half-pixel inset as in PainterCanvas, so both outputs put the outline in the same
    // place.
    const QRectF d = stroke.isValid() ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r;
    m_out += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" "
                            "stroke=\"%6\"/>\n")
                 .arg(num(d.x()), num(d.y()), num(d.width()), num(d.height()), colour(fill),
                      colour(stroke));
}

void SvgCanvas::line(QPointF a, QPointF b, const Stroke& stroke) {
    m_out += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" %5/>\n")
                 .arg(num(a.x()), num(a.y()), num(b.x()), num(b.y()), strokeAttributes(stroke));
}

void SvgCanvas::polyline(const std::vector<QPointF>& points, const Stroke& stroke) {
    // fill="none" is needed because SVG fills a polyline by default.
    m_out += QStringLiteral("<polyline fill=\"none\" %1 stroke-linejoin=\"round\" points=\"")
                 .arg(strokeAttributes(stroke));
    for (const QPointF& p : points)
        m_out += num(p.x()) + QLatin1Char(',') + num(p.y()) + QLatin1Char(' ');
    m_out += QStringLiteral("\"/>\n");
}

void SvgCanvas::markers(const std::vector<QPointF>& centres, const QColor& color, double radius,
                        Marker shape) {
    // One path per call: a circle is two arcs, another shape its outline.
    m_out += shape == Marker::Ring
                 ? QStringLiteral("<path fill=\"none\" stroke=\"%1\" stroke-width=\"%2\" d=\"")
                       .arg(colour(color), num(kRingWidth))
                 : QStringLiteral("<path fill=\"%1\" d=\"").arg(colour(color));
    const QString r = num(radius), d = num(2 * radius);
    for (const QPointF& c : centres) {
        if (shape == Marker::Circle || shape == Marker::Ring) {
            // A circle moves to its leftmost point and draws two half arcs of radius r, across 2r
            // and back. Centre (10, 5) with r = 3 gives M7.0,5.0a3.0,3.0 0 1,0 6.0,0a3.0,3.0 0 1,0
            // -6.0,0.
            m_out += QStringLiteral("M%1,%2a%3,%3 0 1,0 %4,0a%3,%3 0 1,0 -%4,0")
                         .arg(num(c.x() - radius), num(c.y()), r, d);
            continue;
        }
        const QPolygonF outline = markerOutline(c, radius, shape);
        for (qsizetype i = 0; i < outline.size(); ++i)
            m_out += (i == 0 ? QLatin1Char('M') : QLatin1Char('L')) + num(outline[i].x()) +
                     QLatin1Char(',') + num(outline[i].y());
        // Z closes the outline, so the last vertex joins the first.
        m_out += QLatin1Char('Z');
    }
    m_out += QStringLiteral("\"/>\n");
}

void SvgCanvas::text(QPointF at, const QString& text, Anchor anchor, const QColor& color,
                     bool vertical) {
    // Indexed by the anchor value, so this order must follow the Anchor enumeration, beginning
    // with Start and Middle.
    static const char* const anchors[] = {"start", "middle", "end"};
    // Vertical text is rotated by -90 degrees about its own anchor point, as PainterCanvas rotates
    // it.
    m_out += QStringLiteral("<text x=\"%1\" y=\"%2\" text-anchor=\"%3\" fill=\"%4\"%5>%6"
                            "</text>\n")
                 .arg(num(at.x()), num(at.y()), QLatin1String(anchors[anchor]), colour(color),
                      vertical ? QStringLiteral(" transform=\"rotate(-90 %1 %2)\"")
                                     .arg(num(at.x()), num(at.y()))
                               : QString(),
                      svgText(text));
}

} // namespace analysis
