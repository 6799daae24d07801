/*
 * Builds QIcons by rendering an SVG resource once per requested size into a transparent square
 * pixmap. themedIcon prefers the desktop theme and falls back to the resource.
 */
#include "ui/Icons.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace ui {
namespace {

QIcon rendered(const QString& file, std::initializer_list<int> sizes) {
    QSvgRenderer svg(file);
    // A missing or unparsable file gives a null icon, not an empty pixmap.
    if (!svg.isValid())
        return {};
    QIcon icon;
    for (int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        // Rendering without a target rectangle scales the whole picture to the pixmap's size.
        svg.render(&p);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon resourceIcon(const QString& name) {
    return rendered(QStringLiteral(":/icons/%1.svg").arg(name), {16, 32});
}

QIcon themedIcon(const QString& themeName, const QString& resourceName) {
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName);
    return resourceIcon(resourceName);
}

QIcon applicationIcon() {
    return rendered(QStringLiteral(":/icons/zor.svg"), {16, 24, 32, 48, 64, 128, 256});
}

} // namespace ui
