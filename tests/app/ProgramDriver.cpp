// Loaded into the unchanged zor (LD_PRELOAD) to work its window as an operator does: New, a
// description, two reads, comments, the unit switch, Save, Close, Open, Exit. Dialogs are
// answered as they come: file dialogs with the project ZOR_DRIVE_PROJECT, questions with "Да",
// the download summary with OK. Each step is printed to standard output; "closing PID" is
// printed just before Exit closes the window. With ZOR_DRIVE_STUCK_END set, the end of the
// process then hangs in a destructor, as it would behind an engine or a worker that never ends.
#include "app/MainUnit.h"
#include "common/TypedText.h"
#include "ui/DataMemo.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

void say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The window, by its class: no symbol of the program is needed, only its members' layout.
TMainForm* mainForm() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qstrcmp(w->metaObject()->className(), "TMainForm") == 0 && w->isVisible())
            return static_cast<TMainForm*>(w);
    return nullptr;
}

void answerDialogs() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
        // Named once, accepted a moment later, named again if it is still up a while after:
        // naming it over and over races with its folder model.
        static QWidget* seen = nullptr;
        static QElapsedTimer since;
        if (seen == modal && since.elapsed() < 2000)
            return;
        seen = modal;
        since.start();
        say("file dialog");
        // The whole path typed into the name box, as an operator may: the dialog then takes it
        // whatever its folder view has loaded so far.
        if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(qEnvironmentVariable("ZOR_DRIVE_PROJECT"));
        QTimer::singleShot(300, files, [files] { QMetaObject::invokeMethod(files, "accept"); });
    } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        say("box: " + box->text().toUtf8().replace('\r', ' '));
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        (yes ? yes : ok ? ok : box->buttons().value(0))->click();
    } else if (qstrcmp(modal->metaObject()->className(), "TDownloadSummaryForm") == 0) {
        say("summary");
        static_cast<QDialog*>(modal)->accept();
    } else if (static QWidget* seen = nullptr; seen != modal) {
        seen = modal;
        say(QByteArray("waiting on ") + modal->metaObject()->className());
    }
}

void type(QWidget* memo, const QString& text) {
    memo->setFocus();
    typeText(memo, text);
}

struct StuckEnd : QObject {
    using QObject::QObject;
    ~StuckEnd() override { ::sleep(60); }
};

void drive(TMainForm& form) {
    form.activateWindow();
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"new", [&] { form.CreateNewProjectAction->trigger(); }},
        {"description",
         [&] {
             form.PageControl->setCurrentWidget(form.DescriptionTabSheet);
             type(form.DescriptionDBMemo, "Описание");
         }},
        {"read", [&] { form.ReadFromDeviceAction->trigger(); }},
        {"read", [&] { form.ReadFromDeviceAction->trigger(); }},
        {"comment",
         [&] {
             form.PageControl->setCurrentWidget(form.DataTabSheet);
             type(form.CommentDBMemo, "Комментарий");
         }},
        {"unit",
         [&] {
             form.cboxLoadUnit->setCurrentIndex(1);
             emit form.cboxLoadUnit->activated(1); // as a choice of the operator
         }},
        {"save", [&] { form.SaveProjectAction->trigger(); }},
        {"close", [&] { form.CloseProjectAction->trigger(); }},
        {"open", [&] { form.OpenProjectAction->trigger(); }},
        {"exit",
         [&] {
             if (qEnvironmentVariableIsSet("ZOR_DRIVE_STUCK_END"))
                 new StuckEnd(qApp); // destroyed with the application object
             say("closing " + QByteArray::number(::getpid()));
             form.ExitApplicationAction->trigger();
         }},
    };
    for (const auto& [name, step] : steps) {
        say(name);
        step();
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
    }
}

void start() {
    if (!qApp->applicationFilePath().endsWith(QLatin1String("/zor")))
        return; // the preload reaches zor-instrument too
    auto* answer = new QTimer(qApp);
    QObject::connect(answer, &QTimer::timeout, answerDialogs);
    answer->start(20);
    auto* wait = new QTimer(qApp);
    QObject::connect(wait, &QTimer::timeout, [wait] {
        if (TMainForm* form = mainForm()) {
            wait->stop();
            drive(*form);
        }
    });
    wait->start(100);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(start)
