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

bool waitForInstrument(const device::UsbLink& link) {
    QElapsedTimer timer;
    timer.start();
    while (!link.connected() && timer.elapsed() < kAttachWaitMs)
        QThread::msleep(10);
    return link.connected();
}

// Reads the instrument and merges into the open project; returns the exit status.
int importInto(TMainDataModule& store, std::unique_ptr<device::UsbBackend> instrument) {
    auto link = std::make_unique<device::UsbLink>();
    // A link that cannot open shows as no instrument, as in the program.
    link->open(std::move(instrument));
    if (!waitForInstrument(*link)) {
        printErr(platform::deviceNotConnectedText());
        return kExitNoInstrument;
    }
    TArrayOfMsrResult results;
    store.RefreshFromServer();
    const download::DownloadOutcome outcome =
        download::downloadAll(*link, results, [] { return g_interrupt.load() != 0; });
    link->close();
    // A worker left inside a transfer that ignored the cancel still holds the link: it stays
    // until the process ends, as the window's link does.
    if (!outcome.ended)
        (void)link.release();
    if (g_interrupt.load() != 0) // also when it came after the last record: nothing is merged
        return interrupted();
    if (outcome.status != 0 || !outcome.completed) {
        printErr(platform::linkErrorPrefix() +
                 QString::fromLatin1(device::statusText(outcome.status)));
        return kExitLinkFailed;
    }
    int added = download::mergeResults(store, results);
    store.SaveChanges();
    added -= store.lastSaveSkipped(); // another workstation saved those meanwhile
    try {
        printOut(QStringLiteral("В памяти прибора: %1").arg(results.size()));
        printOut(QStringLiteral("Добавлено в проект: %1").arg(added));
    } catch (const zor::Error& e) {
        // The save is done: a script must not take the failure for a lost import.
        printErr(e.text());
        printErr(QStringLiteral("Результаты сохранены в проекте."));
        return 1;
    }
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
