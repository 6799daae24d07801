#include "ui/WindowPlacement.h"

#include <algorithm>

namespace ui {

WindowPlacement placeWindow(QSize wanted, QSize minimum, const QRect& available) {
    WindowPlacement p;
    p.minimum = minimum.boundedTo(available.size());
    const QSize size = wanted.boundedTo(available.size()).expandedTo(p.minimum);
    QPoint at = available.center() - QRect(QPoint(), size).center();
    at.setX(std::max(available.left(), at.x()));
    at.setY(std::max(available.top(), at.y()));
    p.geometry = QRect(at, size);
    return p;
}

} // namespace ui
