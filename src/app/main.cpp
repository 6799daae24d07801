#include "app/MainUnit.h"
#include "app/ZorApplication.h"
#include "platform/AtomicFile.h"
#include "platform/ExeFolder.h"
#include "platform/InstanceGuard.h"
#include "store/EngineEnvironment.h"
#include "ui/MessageSeam.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <csignal>
#include <ibase.h>
#include <thread>
#include <unistd.h>

namespace {

// A second copy says why it does not start, holding the guard while the box is up so that a
// third copy started meanwhile is refused too.
int refuseSecondCopy(int argc, char** argv) {
    QApplication app(argc, argv);
    app::prepareApplication(app);
    ui::showError(nullptr, QStringLiteral("Копия данной программы уже запущена.\r"
                                          "Повторный запуск программы не разрешен."));
    return 0;
}

// An installed copy cannot write beside itself: say once where its files go instead.
void announcePerUserFolder() {
    if (!platform::dataFolderIsPerUser() || QFile::exists(platform::settingsFilePath()))
        return;
    ui::messages().ask(
        nullptr, platform::appTitle(),
        QStringLiteral("Программа установлена в папку %1.\nСвои настройки и проекты она "
                       "хранит в папке %2")
            .arg(QDir::toNativeSeparators(platform::executableFolder()),
                 QDir::toNativeSeparators(platform::dataFolder())),
        QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok);
}

// The database engine takes over SIGTERM and SIGINT when it first opens a project: it shuts
// the project under the running window and leaves the process alive, holding the single-copy
// guard (and spinning at exit if the display goes away). Our handler, installed first, is the
// one the engine calls first: the process ends at once, as a killed process does, writing nothing
// more; a file it was writing leaves no temporary file beside its target.
void endOnSignal(int signal) {
    platform::removeUnfinishedOutputs();
    ::_exit(128 + signal);
}

void endOnTerminationSignals() {
    struct sigaction action {};
    action.sa_handler = endOnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT})
        ::sigaction(signal, &action, nullptr);
}

// Once the window has closed, the settings are written and every Save has committed: whatever
// the rest of the ending waits for (the engine's shutdown, a worker whose USB transfer ignored
// its cancel), the process is gone within this time, and only then is the guard free for good.
constexpr auto kEndWithin = std::chrono::milliseconds(4500);

void endWithin(std::chrono::milliseconds limit, int status) {
    std::thread([limit, status] {
        std::this_thread::sleep_for(limit);
        ::_exit(status);
    }).detach();
}

} // namespace

int main(int argc, char** argv) {
    endOnTerminationSignals();
    platform::InstanceGuard guard;
    if (guard.acquire() != platform::InstanceGuard::Result::FirstCopy) {
        const int status = refuseSecondCopy(argc, argv);
        guard.release();
        return status;
    }
    int status = 0;
    {
        app::ZorApplication app(argc, argv);
        store::prepareEngineEnvironment();
        app::prepareApplication(app);
        announcePerUserFolder();
        TMainForm form;
        form.show();
        status = app.exec();
        endWithin(kEndWithin, status);
    }
    // The window and the store (a child of the application object) are gone; the engine's
    // threads and lock files go now, bounded, so that the next copy finds no engine of ours.
    fb_shutdown(2000, fb_shutrsn_app_stopped);
    guard.release();
    return status;
}
