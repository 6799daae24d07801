/*
 * Checks the message seam. A ui::ScriptedMessages object stands in for ui::messages() while it
 * lives, answering from its script or with the escape answer. ui::qtMessages() is the Qt-backed
 * seam, whose filter label and title are read back from the live modal window.
 */
#include "ui/MessageSeam.h"
#include "ui/ScriptedMessages.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

TEST(MessageSeam, AScriptedSeamIsInForceForItsLifetimeOnly) {
    {
        ui::ScriptedMessages scripted;
        // Constructing the scripted seam makes it the one ui::messages() returns.
        EXPECT_EQ(&ui::messages(), &scripted);
        scripted.answer(QMessageBox::No);
        EXPECT_EQ(ui::askYesNo(nullptr, "?"), QMessageBox::No);
        // Unscripted: the escape answer, counted.
        EXPECT_EQ(ui::messages().ask(nullptr, "c", "t", QMessageBox::Question,
                                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                     QMessageBox::Yes),
                  QMessageBox::Cancel);
        EXPECT_TRUE(ui::messages().openFileName(nullptr, {}).isEmpty());
        // Both unscripted calls above, the ask and the file name, are counted.
        EXPECT_EQ(scripted.unanswered, 2);
        ui::showError(nullptr, "x");
        EXPECT_EQ(scripted.last()->caption, QStringLiteral("ЗОР-1.0"));
        EXPECT_EQ(scripted.last()->icon, QMessageBox::Critical);
    }
    // Once the scripted object is destroyed, ui::messages() is the Qt seam again.
    EXPECT_EQ(&ui::messages(), &ui::qtMessages());
}

// Qt's own file dialog shows the filter label the program wrote, with or without the pattern.
TEST(MessageSeam, FileDialogShowsTheFilterLabelAsWritten) {
    const struct {
        const char* filter;
        bool labelsOnly;
        const char* shown;
    } cases[] = {{"Файлы проектов (.fdb) (*.fdb)", true, "Файлы проектов (.fdb)"},
                 {"Файлы проектов (*.fdb)", false, "Файлы проектов (*.fdb)"}};
    for (const auto& c : cases) {
        ui::FileDialogOptions o;
        o.filter = QString::fromUtf8(c.filter);
        o.labelsOnly = c.labelsOnly;
        QString label;
        // The zero-delay timer fires inside the modal dialog's event loop after openFileName has
        // shown it; it reads the label and rejects, so openFileName returns empty.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // If no combo has that object name, the label stays empty and the comparison fails.
            if (auto* types = dialog->findChild<QComboBox*>("fileTypeCombo"))
                label = types->currentText();
            dialog->reject();
        });
        EXPECT_TRUE(ui::qtMessages().openFileName(nullptr, o).isEmpty());
        EXPECT_EQ(label.toStdString(), c.shown);
    }
}

// Qt writes the application's name into a title left empty, so an empty caption must reach
// the window as a title that is not empty and shows nothing.
TEST(MessageSeam, AnEmptyCaptionLeavesTheTitleBarBlank) {
    for (const char* caption : {"", "ЗОР-1.0"}) {
        QString title;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            ASSERT_NE(box->windowHandle(), nullptr);
            title = box->windowHandle()->title();
            box->close();
        });
        ui::qtMessages().error(nullptr, QString::fromUtf8(caption), "Ошибка связи с прибором!");
        if (*caption) {
            EXPECT_EQ(title, QString::fromUtf8(caption));
        } else {
            EXPECT_FALSE(title.isEmpty());
            // A title of whitespace only: not empty for Qt, blank on screen.
            EXPECT_TRUE(title.trimmed().isEmpty()) << title.toStdString();
        }
    }
}
