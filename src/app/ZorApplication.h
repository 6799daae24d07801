#pragma once
#include <QApplication>
#include <QLoggingCategory>

class QStyle;

// The application object. Its event dispatch is the last resort of the general error handler:
// an error that escapes an event handler is logged, shown in a message box, and the program
// goes on.
namespace app {

// zor.app: errors that escaped every slot (on by default), and the opening of a project.
Q_DECLARE_LOGGING_CATEGORY(lcApp)

class ZorApplication : public QApplication {
public:
    ZorApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The application title, the Russian texts of Qt's own dialogs, and the look below.
void prepareApplication(QApplication& app);
// The program's icon on every window; dialog buttons without pictures.
void prepareLook(QApplication& app);

// `base` with dialog buttons that show their text only, without Qt's pictures on OK and
// Cancel. Takes ownership of `base`.
QStyle* plainButtonStyle(QStyle* base);

} // namespace app
