/*
 * Adds a closing full stop to an error text where needed and shows it in the program's error box,
 * over the given parent or the active window.
 */
#include "ui/GeneralErrorHandler.h"

#include "ui/MessageSeam.h"

#include <QApplication>
#include <QWidget>

namespace ui {

QString errorMessageText(const QString& text) {
    // For example, a text ending in a letter gets a full stop, while one ending in "!" or ")"
    // (codes below ".") or in "." itself is left as it is.
    if (!text.isEmpty() && text.back().unicode() > u'.')
        return text + QLatin1Char('.');
    return text;
}

void showHandlerError(const QString& text, QWidget* parent) {
    if (!parent)
        parent = QApplication::activeWindow();
    showError(parent, errorMessageText(text));
}

} // namespace ui
