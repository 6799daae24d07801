/*
 * Draws one prepared page with a QPainter at s device pixels per report unit. The rules of each
 * placed band are drawn first, with antialiasing off, then each text at its baseline, with
 * antialiasing on. pixelsPerUnit takes the scale from a device's logical horizontal DPI.
 * paperLayout gives A4 portrait with zero margins, so the page's own coordinates set every margin.
 */
#include "PageRenderer.h"

#include "ReportUnits.h"
#include "TextMeasure.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <cmath>

namespace report {

double pixelsPerUnit(const QPaintDevice& device) {
    return device.logicalDpiX() / kUnitsPerInch;
}

QPageLayout paperLayout() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

namespace {

void drawLine(QPainter& p, const LineItem& l, double top, double s) {
    QPen pen(Qt::black);
    // The pen is at least one device pixel wide, so a thin rule stays visible at small zoom; flat
    // caps keep it from running past its ends.
    pen.setWidthF(std::max(1.0, l.width * s));
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    const QPointF a(l.x * s, (top + l.y) * s);
    const QPointF b = l.horizontal ? a + QPointF(l.length * s, 0) : a + QPointF(0, l.length * s);
    p.drawLine(a, b);
    if (l.doubleLine) {
        // The second stroke lies two widths away, below or to the right: width 1 at s 2 gives a
        // 4-pixel gap.
        const QPointF gap =
            l.horizontal ? QPointF(0, 2 * l.width * s) : QPointF(2 * l.width * s, 0);
        p.drawLine(a + gap, b + gap);
    }
}

} // namespace

void renderPage(QPainter& painter, const PreparedReport& report, int page, double s) {
    if (page < 0 || page >= int(report.pages.size()))
        return;
    const PreparedPage& pg = report.pages[page];
    painter.save();
    // Crisp rules; the text keeps the caller's antialiasing, since without it some glyphs
    // come out of the font's hinting for monochrome output quite misshapen.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const PlacedBand& pb : pg.bands)
        for (const LineItem& l : report.bands[pb.band].lines)
            drawLine(painter, l, pb.top, s);
    painter.restore();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true); // glyphs drawn as outlines

    // Fonts and metrics are built once per call and indexed the same way as report.fonts.
    std::vector<QFont> fonts;
    std::vector<QFontMetricsF> metrics;
    for (const FontSpec& f : report.fonts) {
        fonts.push_back(reportFont(f, s));
        metrics.emplace_back(fonts.back(), painter.device());
    }
    painter.setPen(Qt::black);
    int current = -1;
    for (const PreparedText& t : pg.texts) {
        if (t.hidden)
            continue;
        if (t.font != current) {
            painter.setFont(fonts[t.font]);
            current = t.font;
        }
        // Placed at its baseline: the rectangle form of drawText renders some glyphs of this
        // face misshapen at screen sizes.
        const QFontMetricsF& m = metrics[t.font];
        const double x = t.x * s + t.alignedShift(t.width * s, m.horizontalAdvance(t.text));
        const QPointF baseline(x, (t.y + kLineSpacing / 2) * s + m.ascent());
        if (!t.clipped) {
            painter.drawText(baseline, t.text);
            continue;
        }
        // Only text that did not fit its width at layout is clipped to its cell, so it cannot
        // spill into neighbours.
        painter.save();
        painter.setClipRect(QRectF(QPointF(t.cellLeft() * s, t.cellTop * s),
                                   QPointF(t.cellRight() * s, t.cellBottom * s)));
        painter.drawText(baseline, t.text);
        painter.restore();
    }
    painter.restore();
}

} // namespace report
