/*
 * Implements the seam with Qt's message boxes, Qt's own (non-native) file dialogs and
 * QDesktopServices. messages() hands out an installed replacement when one is set, else a single
 * QtMessages created on first use. The pointer stored by setMessages is not owned and is read on
 * every call.
 */
#include "ui/MessageSeam.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

namespace ui {
namespace {

// The program's texts join lines with a bare carriage return; a label needs a line feed.
QString displayText(QString text) {
    // The pairs go first. Replacing lone "\r" first would turn "a\r\nb" into "a\n\nb", an empty
    // line too many.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// Qt puts the application's name in a title bar left empty; a lone space shows nothing.
QString windowTitle(const QString& caption) {
    return caption.isEmpty() ? QStringLiteral(" ") : caption;
}

QFileDialog::Options dialogOptions() {
    // Qt's own dialog: the same look everywhere and Russian through the loaded translations.
    return QFileDialog::DontUseNativeDialog;
}

void prepare(QFileDialog& dialog, const FileDialogOptions& o) {
    // setOptions replaces every option, so it must come before the single setOption calls below.
    dialog.setOptions(dialogOptions());
    dialog.setOption(QFileDialog::HideNameFilterDetails, o.labelsOnly);
    dialog.setWindowTitle(o.title);
    dialog.setDirectory(o.directory);
    dialog.setNameFilter(o.filter);
    dialog.setDefaultSuffix(o.defaultSuffix);
    // Adds hidden files and folders to whatever the dialog already lists.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (!o.fileName.isEmpty())
        dialog.selectFile(o.fileName);
}

class QtMessages final : public MessageSeam {
public:
    QMessageBox::StandardButton ask(QWidget* parent, const QString& caption, const QString& text,
                                    QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton) override {
        // An empty details text gives the box no details button.
        return askDetailed(parent, caption, text, icon, buttons, defaultButton, QString());
    }

    QMessageBox::StandardButton askDetailed(QWidget* parent, const QString& caption,
                                            const QString& text, QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton,
                                            const QString& details) override {
        QMessageBox box(icon, windowTitle(caption), displayText(text), buttons, parent);
        box.setDefaultButton(defaultButton);
        box.setDetailedText(details);
        // exec returns the chosen standard button's value, so the cast is exact.
        return static_cast<QMessageBox::StandardButton>(box.exec());
    }

    void error(QWidget* parent, const QString& caption, const QString& text) override {
        error(parent, caption, text, QString(), QString());
    }

    // Without a reason or details the box has neither line nor details button.
    void error(QWidget* parent, const QString& caption, const QString& text, const QString& reason,
               const QString& details) override {
        QMessageBox box(QMessageBox::Critical, windowTitle(caption), displayText(text),
                        QMessageBox::Ok, parent);
        box.setInformativeText(displayText(reason));
        box.setDetailedText(details);
        box.exec();
    }

    QString saveFileName(QWidget* parent, const FileDialogOptions& o) override {
        QFileDialog dialog(parent);
        prepare(dialog, o);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The options flag asks for confirmation, while Qt's option suppresses it, hence the
        // negation.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !o.confirmOverwrite);
        if (o.selectedFilter && !o.selectedFilter->isEmpty())
            dialog.selectNameFilter(*o.selectedFilter);
        // On cancel, the caller's selectedFilter string is left untouched.
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        if (o.selectedFilter)
            *o.selectedFilter = dialog.selectedNameFilter();
        // value(0) gives an empty string for an empty list, which reads the same as a cancel.
        return dialog.selectedFiles().value(0);
    }

    QString openFileName(QWidget* parent, const FileDialogOptions& o) override {
        QFileDialog dialog(parent);
        prepare(dialog, o);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
    }

    void openLink(const QString& link) override {
        // The result of openUrl is ignored, and TolerantMode accepts links with stray characters
        // instead of rejecting them.
        QDesktopServices::openUrl(QUrl(link, QUrl::TolerantMode));
    }
};

MessageSeam* g_installed = nullptr;

} // namespace

MessageSeam& qtMessages() {
    // Built on first use and lives to program exit. setMessages(nullptr) falls back to it.
    static QtMessages seam;
    return seam;
}

MessageSeam& messages() {
    return g_installed ? *g_installed : qtMessages();
}

void setMessages(MessageSeam* seam) {
    g_installed = seam;
}

} // namespace ui
