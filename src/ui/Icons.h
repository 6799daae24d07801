#pragma once
#include <QIcon>
#include <QString>

// The program's icons: SVG files in the resource under ":/icons/" (src/ui/icons), rendered at
// 16 and 32 pixels, so the program looks the same on every desktop.
namespace ui {

// Ours, by its file name without ".svg"; a null icon when the resource has no such file.
QIcon resourceIcon(const QString& name);
// The desktop theme's icon where the theme has one, else ours.
QIcon themedIcon(const QString& themeName, const QString& resourceName);
// The program's own icon (packaging/icons), for the window list and the task bar.
QIcon applicationIcon();

} // namespace ui
