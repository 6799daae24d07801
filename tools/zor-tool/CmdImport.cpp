#include "Commands.h"

#include "device/Protocol.h"
#include "device/USB.h"
#include "download/Download.h"
#include "platform/Error.h"
#include "store/MainDataModuleUnit.h"
#include "store/ServerFailure.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <csignal>

// zor-tool import PROJECT [--simulate SCENARIO]
namespace zortool {

namespace {

constexpr int kExitLinkFailed = 2;
constexpr int kExitNoInstrument = 3;
// The USB layer reports an instrument already plugged in shortly after the link opens.
constexpr int kAttachWaitMs = 1000;

// The signal that asked the import to stop, 0 while none has.
std::atomic<int> g_interrupt{0};
static_assert(std::atomic<int>::is_always_lock_free);

void onInterrupt(int signal) {
    g_interrupt.store(signal);
}

// Replaces the database engine's handlers, which it installs when a project is first opened:
// they shut the engine under the open project and let the read-out run on for as long as it
// takes. Ours only asks the download to stop, as the window's Cancel does.
void stopOnInterrupt() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM})
        ::sigaction(signal, &action, nullptr);
}

// 128 + the signal, as a shell reports a process that a signal ended.
int interrupted() {
    printErr(QStringLiteral("Чтение из прибора прервано, проект не изменён."));
    return 128 + g_interrupt.load();
}

bool waitForInstrument() {
    QElapsedTimer timer;
    timer.start();
    while (!DeviceConnected() && timer.elapsed() < kAttachWaitMs)
        QThread::msleep(10);
    return DeviceConnected();
}

// Reads the instrument and merges into the open project; returns the exit status.
int importInto(TMainDataModule& store, std::unique_ptr<device::UsbBackend> instrument) {
    // A link that cannot open shows as no instrument, as in the program.
    device::programLink().open(std::move(instrument));
    if (!waitForInstrument()) {
        CloseUSB();
        printErr(QStringLiteral("Прибор не подключен!"));
        return kExitNoInstrument;
    }
    TArrayOfMsrResult results;
    store.RefreshFromServer();
    const download::DownloadOutcome outcome =
        download::downloadAll(results, [] { return g_interrupt.load() != 0; });
    CloseUSB();
    if (g_interrupt.load() != 0) // also when it came after the last record: nothing is merged
        return interrupted();
    if (outcome.status != 0 || !outcome.completed) {
        printErr(QStringLiteral("Ошибка связи ") +
                 QString::fromLatin1(device::statusText(outcome.status)));
        return kExitLinkFailed;
    }
    int added = download::mergeResults(store, results);
    store.SaveChanges();
    added -= store.lastSaveSkipped(); // another workstation saved those meanwhile
    printOut(QStringLiteral("В памяти прибора: %1").arg(results.size()));
    printOut(QStringLiteral("Добавлено в проект: %1").arg(added));
    return 0;
}

} // namespace

int cmdImport(const Arguments& args) {
    std::optional<std::unique_ptr<device::UsbBackend>> instrument = instrumentBackend(args);
    if (!instrument)
        return kExitScenario;
    return withProject(args, [&](TMainDataModule& store) {
        stopOnInterrupt();
        try {
            return importInto(store, std::move(*instrument));
        } catch (const zor::Error& e) {
            // The save failed: nothing of this import is kept.
            try {
                store.CancelChanges();
            } catch (const zor::Error&) {
            }
            const auto* failure = dynamic_cast<const store::ServerFailure*>(&e);
            if (!failure)
                throw;
            printErr(failure->toolText()); // "Проект не изменён.", as the tool exits
            return 1;
        }
    });
}

} // namespace zortool
