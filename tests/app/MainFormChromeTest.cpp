// What the main window shows around its work area: icons, menus, dialog buttons.
#include "MainFormFixture.h"

#include "app/ZorApplication.h"
#include "ui/Icons.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenuBar>
#include <QProxyStyle>
#include <QTimer>
#include <QToolBar>

namespace {

// A style that asks for pictures on dialog buttons, as some desktops' themes do.
class IconButtonsStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* o, const QWidget* w,
                  QStyleHintReturn* r) const override {
        return hint == SH_DialogButtonBox_ButtonsHaveIcons ? 1
                                                           : QProxyStyle::styleHint(hint, o, w, r);
    }
};

} // namespace

// Qt's menu with the toggle that hides the tool bar (and the load unit box on it) until the
// next start must not appear wherever the operator right-clicks.
TEST_F(MainFormTest, RightClickOnTheMenuBarOrTheToolBarOffersNoMenu) {
    TMainForm& form = start();
    QWidget* button = form.ToolBar->widgetForAction(form.SaveProjectAction);
    for (QWidget* under :
         {static_cast<QWidget*>(form.menuBar()), static_cast<QWidget*>(form.ToolBar), button}) {
        QString popped;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                popped = popup->metaObject()->className();
                popup->close();
            }
        });
        watch.start();
        const QPoint at(under->width() - 3, under->height() / 2);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, under->mapToGlobal(at));
        QApplication::sendEvent(under, &event);
        idle();
        watch.stop();
        EXPECT_TRUE(popped.isEmpty())
            << under->metaObject()->className() << " offered a " << popped.toStdString();
        EXPECT_TRUE(form.ToolBar->isVisible());
    }
}

TEST_F(MainFormTest, WindowsShowTheProgramsIconAndPlainDialogButtons) {
    TMainForm& form = start();
    ASSERT_FALSE(form.windowIcon().isNull());
    EXPECT_EQ(form.windowIcon().pixmap(48).toImage(), ui::applicationIcon().pixmap(48).toImage());
    EXPECT_EQ(QApplication::style()->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);
    // Whatever the desktop's style would do.
    std::unique_ptr<QStyle> style(app::plainButtonStyle(new IconButtonsStyle));
    EXPECT_EQ(style->styleHint(QStyle::SH_DialogButtonBox_ButtonsHaveIcons), 0);
}
