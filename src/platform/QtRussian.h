#pragma once
class QCoreApplication;

// Qt's own texts (its error strings for files, the command-line parser's messages, the
// standard dialogs' buttons) in Russian, from Qt's translations (qtbase_ru), whatever the
// system language. Without the translation file Qt's English texts stay.
namespace platform {

void installQtRussian(QCoreApplication& app);

} // namespace platform
