#pragma once
#include <QMargins>
#include <QRect>
#include <QSize>

// Where a main window goes on a screen: centred, but never larger than the available area with
// its frame (title bar and borders) and never with its top edge (title and menu bar) or left
// edge outside it.
namespace ui {

struct WindowPlacement {
    QRect geometry; // the client area's size at the position for the window's frame
    QSize minimum;
};

WindowPlacement placeWindow(QSize wanted, QSize minimum, const QRect& available,
                            const QMargins& frame = {});

} // namespace ui
