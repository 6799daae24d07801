// The preview by keyboard and screen reader: Tab reaches every button, the commands have their
// shortcuts and mnemonics, and the tree names the buttons, the zoom box and the page.
#include "ProjectFixture.h"
#include "report/ReportCommands.h"
#include "report/ReportPreviewForm.h"
#include "ui/ScriptedMessages.h"

#include <QAccessible>
#include <QApplication>
#include <QPrintDialog>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <functional>

using namespace report;

namespace {

// Runs `check` on the preview once it is shown modally, then closes it.
void onPreview(std::function<void(ReportPreviewForm&)> check, bool* seen) {
    QTimer::singleShot(0, [check, seen] {
        auto* form = qobject_cast<ReportPreviewForm*>(QApplication::activeModalWidget());
        if (!form)
            return onPreview(check, seen);
        *seen = true;
        check(*form);
        form->accept();
    });
}

QString spokenName(QWidget* w) {
    return w ? QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name) : QString();
}

// A key as the desktop reports it, a Cyrillic letter included (QTest takes Latin keys only).
void press(QWidget* to, QKeyCombination k) {
    const QString text = k.key() >= 0x400 && k.key() < 0x500 ? QString(QChar(k.key())) : QString();
    QKeyEvent down(QEvent::KeyPress, k.key(), k.keyboardModifiers(), text);
    QKeyEvent up(QEvent::KeyRelease, k.key(), k.keyboardModifiers(), text);
    QApplication::sendEvent(to, &down);
    QApplication::sendEvent(to, &up);
}

void exportCommand(QWidget* owner, TMainDataModule& store, int32_t loadUnit) {
    ExportActionExecute(owner, store, loadUnit, QString());
}

} // namespace

class PreviewKeyboard : public ProjectFixture {};

TEST_F(PreviewKeyboard, TabReachesEveryButtonAndTheCommandsHaveTheirKeys) {
    using Command = void (*)(QWidget*, TMainDataModule&, int32_t);
    const struct {
        Command command;
        const char* command_button; // "Сохранить" or "Печать"
        QStringList keys; // the shortcut, the mnemonic and the shortcut in the Russian layout
    } modes[] = {
        {exportCommand, "Сохранить", {"Ctrl+S", "Alt+С", "Ctrl+Ы"}},
        {PrintReportActionExecute, "Печать", {"Ctrl+P", "Alt+П", "Ctrl+З"}},
    };
    numberedProject(60);
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.command_button);
        ui::ScriptedMessages messages; // every save dialog is cancelled
        bool seen = false;
        onPreview(
            [&](ReportPreviewForm& f) {
                QApplication::setActiveWindow(&f);
                ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
                // One round of Tab from the page: the tool bar in its order, then the page.
                QStringList walk;
                for (int i = 0; i < 12 && (walk.isEmpty() || QApplication::focusWidget() !=
                                                                 f.findChild<QScrollArea*>());
                     ++i) {
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                    walk << spokenName(QApplication::focusWidget());
                }
                EXPECT_EQ(walk,
                          (QStringList{"По ширине страницы", "Первая страница",
                                       "Предыдущая страница", "Следующая страница",
                                       "Последняя страница", QString::fromUtf8(mode.command_button),
                                       "Закрыть", "Страница отчёта"}));

                // Each key runs the command from the page: Ctrl+S or Ctrl+P, the mnemonic with
                // the Russian letter (a button pressed by its mnemonic clicks a moment later),
                // Ctrl and the Cyrillic letter on the same key; Space on the focused button.
                const bool save = !f.hasAction("PrintAction");
                int printDialogs = 0;
                QTimer closer;
                QObject::connect(&closer, &QTimer::timeout, [&] {
                    if (auto* d = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget())) {
                        ++printDialogs;
                        d->reject();
                    }
                });
                closer.start(5);
                const auto runs = [&] { return save ? int(messages.shown.size()) : printDialogs; };
                for (const QString& key : mode.keys) {
                    QApplication::setActiveWindow(&f); // back from the print dialog
                    const int before = runs();
                    press(f.findChild<QScrollArea*>(), QKeySequence(key)[0]);
                    EXPECT_TRUE(QTest::qWaitFor([&] { return runs() == before + 1; }, 2000))
                        << key.toStdString();
                }
                QWidget* button = f.findChild<QToolBar*>()->widgetForAction(
                    f.findChild<QAction*>(save ? "SaveAction" : "PrintAction"));
                QApplication::setActiveWindow(&f);
                button->setFocus();
                const int before = runs();
                QTest::keyClick(button, Qt::Key_Space);
                EXPECT_TRUE(QTest::qWaitFor([&] { return runs() == before + 1; }, 2000)) << "Space";
                EXPECT_TRUE(f.isVisible());
            },
            &seen);
        mode.command(nullptr, store, 0);
        EXPECT_TRUE(seen);
    }
}

TEST_F(PreviewKeyboard, TheZoomBoxAndThePageHaveNames) {
    numberedProject(60);
    bool seen = false;
    onPreview(
        [&](ReportPreviewForm& f) {
            // This desktop names a combo box by its value; the label relation gives its name.
            QAccessibleInterface* zoom =
                QAccessible::queryAccessibleInterface(f.findChild<QWidget*>("ZoomBox"));
            QStringList labels;
            for (const auto& [other, relation] : zoom->relations(QAccessible::Label))
                labels << other->text(QAccessible::Name);
            EXPECT_EQ(labels, QStringList{"Масштаб"});
            QWidget* page = f.findChild<QScrollArea*>()->widget();
            EXPECT_EQ(spokenName(page), "Страница 1 из 2");
            f.showPage(1);
            EXPECT_EQ(spokenName(page), "Страница 2 из 2");
        },
        &seen);
    PrintReportActionExecute(nullptr, store, 0);
    EXPECT_TRUE(seen);
}
