#pragma once
#include "platform/Product.h"

#include <QMessageBox>
#include <QString>

class QWidget;

// The one road by which windows reach the operator outside their own widgets: message boxes,
// file dialogs and links opened with the desktop's program. Production code calls
// ui::messages(); tests install a scripted replacement (tests/common/ui/ScriptedMessages.h)
// and read back what was shown.
namespace ui {

struct FileDialogOptions {
    QString title;                // window title
    QString directory;            // initial folder (used unchanged, even when missing)
    QString filter;               // Qt filter list, e.g. "Файлы проектов (*.fdb)"
    QString defaultSuffix;        // without a dot; appended to a name typed without extension
    QString fileName;             // initial file name, may be empty
    bool confirmOverwrite = true; // save dialogs: ask before replacing an existing file
    // Show each filter's label as written, without the pattern in brackets that ends it
    // ("Файлы проектов (.fdb) (*.fdb)" reads "Файлы проектов (.fdb)").
    bool labelsOnly = false;
    // Save dialogs: the filter to preselect (the first when empty), set to the one chosen.
    QString* selectedFilter = nullptr;
};

class MessageSeam {
public:
    virtual ~MessageSeam() = default;

    // A modal message box; returns the button chosen (Escape / close box give the escape
    // button Qt picks: Cancel, or No when there is no Cancel). The text may separate lines
    // with "\r" as the program's texts do.
    virtual QMessageBox::StandardButton ask(QWidget* parent, const QString& caption,
                                            const QString& text, QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton) = 0;
    // The same with `details` behind the box's details button, where they can be copied.
    virtual QMessageBox::StandardButton askDetailed(QWidget* parent, const QString& caption,
                                                    const QString& text, QMessageBox::Icon icon,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton,
                                                    [[maybe_unused]] const QString& details) {
        return ask(parent, caption, text, icon, buttons, defaultButton);
    }
    // A modal failure box: OK button, error icon. An empty caption leaves the title bar blank.
    virtual void error(QWidget* parent, const QString& caption, const QString& text) = 0;
    // The same with a line that says why below the text (none when `reason` is empty) and
    // `details` behind the box's details button (none when empty).
    virtual void error(QWidget* parent, const QString& caption, const QString& text,
                       const QString& reason, [[maybe_unused]] const QString& details) {
        error(parent, caption, reason.isEmpty() ? text : text + QLatin1Char('\r') + reason);
    }
    // Modal file dialogs; an empty string means the operator cancelled.
    virtual QString saveFileName(QWidget* parent, const FileDialogOptions& options) = 0;
    virtual QString openFileName(QWidget* parent, const FileDialogOptions& options) = 0;
    // Opens a link (a web address, "mailto:...") with the desktop's program for it; a failure
    // is not reported, as no such program may be set up.
    virtual void openLink(const QString& link) = 0;
};

// The seam in force: the installed replacement, else the one that shows Qt's dialogs.
MessageSeam& messages();
// Installs a replacement (not owned); nullptr restores Qt's dialogs.
void setMessages(MessageSeam* seam);

// The production seam, for code that wants Qt's dialogs explicitly.
MessageSeam& qtMessages();

// Shorthands with the program's caption.
inline void showError(QWidget* parent, const QString& text) {
    messages().error(parent, platform::appTitle(), text);
}
inline QMessageBox::StandardButton askYesNo(QWidget* parent, const QString& text) {
    return messages().ask(parent, platform::appTitle(), text, QMessageBox::Question,
                          QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

} // namespace ui
