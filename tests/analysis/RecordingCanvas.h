/*
 * Implements the chart canvas by recording each call instead of painting. Every drawing method
 * appends its arguments to a public list and widens `reach`, the box that holds everything drawn
 * so far, so a test can check both what was drawn and how far it extends. Strokes widen their box
 * by half their width, markers by their radius, and texts by the metrics of the chart layout's
 * font.
 */
#pragma once
#include "analysis/ChartCanvas.h"
#include "analysis/ChartLayout.h"

#include <QFontMetricsF>
#include <QStringList>
#include <vector>

// A canvas that notes how far every stroke, marker and text reaches, and what was drawn.
class RecordingCanvas final : public analysis::ChartCanvas {
public:
    struct Line {
        QPointF a, b;
        analysis::Stroke stroke;
    };
    struct Markers {
        std::vector<QPointF> centres;
        QColor color;
        analysis::Marker shape;
    };
    QRectF reach;
    QStringList texts;
    std::vector<Line> lines;
    std::vector<analysis::Stroke> polylines;
    std::vector<Markers> markerCalls;
    std::vector<QRectF> filled;

    // Only rectangles with a valid fill colour go into `filled`, but every rectangle counts toward
    // the reach, and the outline colour is ignored.
    void rect(const QRectF& r, const QColor& fill, const QColor&) override {
        if (fill.isValid())
            filled.push_back(r);
        add(r);
    }
    void line(QPointF a, QPointF b, const analysis::Stroke& s) override {
        lines.push_back({a, b, s});
        extend(a, b, s.width);
    }
    void polyline(const std::vector<QPointF>& points, const analysis::Stroke& s) override {
        polylines.push_back(s);
        // Only consecutive pairs of points are measured, so a polyline of fewer than two points
        // records its stroke but adds no reach.
        for (size_t i = 0; i + 1 < points.size(); ++i)
            extend(points[i], points[i + 1], s.width);
    }
    void markers(const std::vector<QPointF>& centres, const QColor& c, double r,
                 analysis::Marker shape) override {
        markerCalls.push_back({centres, c, shape});
        for (const QPointF& p : centres)
            add(QRectF(p.x() - r, p.y() - r, 2 * r, 2 * r));
    }
    void text(QPointF at, const QString& text, Anchor anchor, const QColor&,
              bool vertical) override {
        texts << text;
        const QFontMetricsF fm(analysis::ChartLayout::font());
        const double w = fm.horizontalAdvance(text);
        const double start = anchor == Start ? 0 : anchor == Middle ? -w / 2 : -w;
        // Along the baseline from `start`, from the ascent above it to the descent below.
        QRectF box(start, -fm.ascent(), w, fm.ascent() + fm.descent());
        // Turns the box a quarter turn about the anchor (x takes y, y takes minus x), so the end
        // of the text lies above its start and vertical text runs upward.
        if (vertical)
            box = QRectF(box.top(), -box.right(), box.height(), box.width());
        add(box.translated(at));
    }

private:
    void extend(QPointF a, QPointF b, double width) {
        add(QRectF(a, b).normalized().adjusted(-width / 2, -width / 2, width / 2, width / 2));
    }
    // The first box becomes the reach, and every later one is united into it.
    void add(const QRectF& r) { reach = reach.isNull() ? r : reach.united(r); }
};
