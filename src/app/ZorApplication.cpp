#include "app/ZorApplication.h"

#include "platform/QtRussian.h"
#include "ui/GeneralErrorHandler.h"
#include "ui/Icons.h"
#include "ui/MessageSeam.h"

#include <QLoggingCategory>
#include <QProxyStyle>
#include <QStyleFactory>

namespace app {

Q_LOGGING_CATEGORY(lcApp, "zor.app", QtWarningMsg)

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

// Slots catch their own errors where they happen. One that still escapes an event handler is
// a fault of ours: it is logged with where it came from, and shown all the same.
bool ZorApplication::notify(QObject* receiver, QEvent* event) {
    bool handled = false;
    const QEvent::Type type = event->type(); // the event may be gone after an error
    if (!ui::guarded([&] { handled = QApplication::notify(receiver, event); }))
        qCWarning(lcApp) << "an error escaped the handler of event" << type << "of"
                         << receiver->metaObject()->className();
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
