/*
 * Subtracts the frame from the available area to cap the window's size and minimum. It centres the
 * framed window and keeps its top-left inside the area, returning the frame's position with the
 * client size.
 */
#include "ui/WindowPlacement.h"

#include <algorithm>

namespace ui {

WindowPlacement placeWindow(QSize wanted, QSize minimum, const QRect& available,
                            const QMargins& frame) {
    WindowPlacement p;
    const QSize border(frame.left() + frame.right(), frame.top() + frame.bottom());
    const QSize room = (available.size() - border).expandedTo(QSize(0, 0));
    p.minimum = minimum.boundedTo(room);
    const QSize size = wanted.boundedTo(room).expandedTo(p.minimum);
    QPoint at = available.center() - QRect(QPoint(), size + border).center();
    at.setX(std::max(available.left(), at.x()));
    at.setY(std::max(available.top(), at.y()));
    p.geometry = QRect(at, size);
    return p;
}

} // namespace ui
