/*
 * Checks that each SVG in the :/icons resource renders at 16 and 32 pixels, through
 * ui::applicationIcon for zor and ui::resourceIcon otherwise, and that unknown names give a null
 * or a drawn icon.
 */
#include "ui/Icons.h"

#include <QDirIterator>
#include <QImage>
#include <gtest/gtest.h>

namespace {

// Some pixel is drawn: the file rendered, not just a transparent square.
bool drawn(const QIcon& icon, int size) {
    const QImage image = icon.pixmap(size, size).toImage();
    // A pixmap narrower than asked for counts as not drawn.
    if (image.width() != size)
        return false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return true;
    return false;
}

} // namespace

TEST(Icons, EveryIconInTheResourceRendersAtBothSizes) {
    int count = 0;
    for (QDirIterator it(":/icons", {"*.svg"}); it.hasNext(); ++count) {
        const QString name = it.nextFileInfo().completeBaseName();
        const QIcon icon = name == "zor" ? ui::applicationIcon() : ui::resourceIcon(name);
        for (int size : {16, 32})
            EXPECT_TRUE(drawn(icon, size)) << name.toStdString() << " at " << size;
    }
    EXPECT_GT(count, 0) << "the icon resource is linked into the program";
    EXPECT_TRUE(ui::resourceIcon("no-such-icon").isNull());
    // An unknown theme name must still yield a drawn 16-pixel icon.
    EXPECT_TRUE(drawn(ui::themedIcon("no-such-theme-icon", "document-new"), 16));
}
