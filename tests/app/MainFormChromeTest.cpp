// What the main window shows around its work area: icons, menus, dialog buttons.
#include "MainFormFixture.h"

#include "app/ZorApplication.h"
#include "ui/Icons.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QMenu>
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

// What the command table builds: each menu's entries and separators, the tool bar, the
// shortcuts, and the hidden entries.
TEST_F(MainFormTest, MenusAndToolBarHoldTheirEntriesInOrder) {
    TMainForm& form = start();
    auto names = [&form](const QList<QAction*>& actions) {
        QStringList out;
        for (QAction* a : actions)
            // The list of recent projects, empty here, is hidden and left out.
            if (a->isVisible() || !(a->isSeparator() || a->objectName().isEmpty()))
                out << (a->isSeparator() ? QStringLiteral("-")
                        : form.ToolBar->widgetForAction(a) == form.cboxLoadUnit ? "cboxLoadUnit"
                                                                                : a->objectName());
        return out;
    };
    QStringList titles;
    QList<QStringList> menus;
    for (QAction* m : form.menuBar()->actions()) {
        titles << QString(m->text()).remove(QLatin1Char('&'));
        menus << names(m->menu()->actions());
    }
    EXPECT_EQ(titles, (QStringList{"Файл", "Правка", "Связь", "Помощь"}));
    ASSERT_EQ(menus.size(), 4);
    EXPECT_EQ(menus[0],
              (QStringList{"CreateNewProjectAction", "CreateOnServerMenuItem", "OpenProjectAction",
                           "OpenOnServerMenuItem", "-", "SaveProjectAction", "SaveProjectAsAction",
                           "CloseProjectAction", "-", "PrintReportAction", "ExportAction",
                           "PrinterMenuItem", "-", "ExitApplicationAction"}));
    EXPECT_EQ(menus[1], (QStringList{"CancelChangesAction", "-", "DeleteAllRecordsAction", "-",
                                     "ExcludeResultAction"}));
    EXPECT_EQ(menus[2], (QStringList{"ReadFromDeviceAction", "ScreenShotAction"}));
    EXPECT_EQ(menus[3], (QStringList{"AboutMenuItem"}));
    EXPECT_EQ(names(form.ToolBar->actions()),
              (QStringList{"CreateNewProjectAction", "OpenProjectAction", "-", "SaveProjectAction",
                           "CloseProjectAction", "-", "CancelChangesAction",
                           "DeleteAllRecordsAction", "-", "ReadFromDeviceAction",
                           "PrintReportAction", "ExportAction", "-", "cboxLoadUnit"}));
    QStringList listed;
    for (QAction* a : form.ActionList)
        listed << a->objectName();
    EXPECT_EQ(listed,
              (QStringList{"CreateNewProjectAction", "OpenProjectAction", "SaveProjectAction",
                           "SaveProjectAsAction", "CloseProjectAction", "ExitApplicationAction",
                           "DeleteAllRecordsAction", "ReadFromDeviceAction", "PrintReportAction",
                           "ExportAction", "CancelChangesAction", "ScreenShotAction"}));
    EXPECT_EQ(form.SaveProjectAction->shortcuts().value(0), QKeySequence("Ctrl+S")); // shown
    EXPECT_TRUE(form.SaveProjectAction->shortcuts().contains(QKeySequence("Ctrl+R")));
    EXPECT_EQ(form.ExitApplicationAction->shortcut(), QKeySequence("Ctrl+E"));
    EXPECT_FALSE(form.SaveProjectAsAction->isVisible());
    // The printer entry: hidden, and its hint keeps the original program's spelling on purpose.
    EXPECT_FALSE(form.PrinterMenuItem->isVisible());
    EXPECT_EQ(QString(form.PrinterMenuItem->text()).remove('&'), QStringLiteral("Принтер..."));
    EXPECT_EQ(form.PrinterMenuItem->toolTip(), QStringLiteral("Пинтер"));
    EXPECT_EQ(form.PrinterMenuItem->statusTip(), QStringLiteral("Настроить принтер"));
}
