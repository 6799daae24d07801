#include "app/ZorApplication.h"

#include "app/GeneralErrorHandler.h"
#include "platform/QtRussian.h"
#include "ui/Icons.h"
#include "ui/MessageSeam.h"

#include <QProxyStyle>
#include <QStyleFactory>

namespace app {
namespace {

class PlainButtonStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* data) const override {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

QStyle* plainButtonStyle(QStyle* base) {
    return new PlainButtonStyle(base);
}

ZorApplication::ZorApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool ZorApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    guarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void prepareLook(QApplication& app) {
    app.setWindowIcon(ui::applicationIcon());
    // Over the style Qt chose (a -style option or QT_STYLE_OVERRIDE included).
    app.setStyle(plainButtonStyle(QStyleFactory::create(QApplication::style()->name())));
}

void prepareApplication(QApplication& app) {
    // X11 names the windows' class (WM_CLASS) after the application: ASCII "zor", as the
    // desktop entry's StartupWMClass says, not the Cyrillic title the captions show.
    app.setApplicationName(QStringLiteral("zor"));
    app.setDesktopFileName(QStringLiteral("zor"));
    prepareLook(app);
    // Message-box buttons and file dialogs in Russian, whatever the system language.
    platform::installQtRussian(app);
}

} // namespace app
