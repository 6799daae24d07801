#include "DownloadThread.h"

#include "device/Protocol.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace device;

namespace {

TMsrResult toMsrResult(const TDeviceMsrRecord& record) {
    TMsrResult r;
    r.MsrDateTime = recordDateTime(record);
    r.MsrNumber = record.Number;
    r.Load = record.Load;
    r.RatedLoad = record.RatedLoad;
    r.ObjectName = recordName(record);
    return r;
}
} // namespace

QEvent::Type DownloadNotifyEvent::eventType() {
    static const auto type =
        static_cast<QEvent::Type>(QEvent::registerEventType(QEvent::User + 1024));
    return type;
}

TDownloadThread::TDownloadThread(device::UsbLink& link) : m_link(link) {}

TDownloadThread::~TDownloadThread() {
    wait();
    // Pairs with the store at the end of run(): what the worker wrote is ours from here on,
    // in a way every checker of the memory model can see (QThread::wait hands over through
    // a futex).
    (void)m_ended.load(std::memory_order_acquire);
}

void TDownloadThread::Start() {
    start(QThread::NormalPriority);
}

void TDownloadThread::Stop() {
    m_stop.store(true);
}

void TDownloadThread::cancelTransfers() {
    m_link.cancelTransfers();
}

void TDownloadThread::run() {
    Execute();
    m_ended.store(true, std::memory_order_release);
}

void TDownloadThread::forgetNotifyWindow() {
    std::lock_guard lock(m_notifyMutex);
    NotifyWindow = nullptr;
}

void TDownloadThread::post(uintptr_t wParam) {
    std::lock_guard lock(m_notifyMutex);
    if (NotifyWindow)
        QCoreApplication::postEvent(NotifyWindow, new DownloadNotifyEvent(wParam, NotifyMessage));
}

void TDownloadThread::Execute() {
    QElapsedTimer timer;
    timer.start();
    qCDebug(lcReadOut) << "worker: read-out begins";
    TArrayOfMsrResult discarded;
    TArrayOfMsrResult& results = Results ? *Results : discarded;
    try {
        readOut(results);
    } catch (...) {
        // Growing the array is the only thing here that throws; Completed is still false.
        Status.store(kStatusOutOfMemory);
    }
    qCDebug(lcReadOut).noquote().nospace()
        << "worker: ended, status " << statusText(Status.load())
        << (Completed.load() ? ", complete, " : ", not complete, ") << results.size()
        << " results, " << timer.elapsed() << " ms";
    post(kDownloadFinished);
}

// The driver holds the conversation; the worker sizes and fills the array and posts each new
// percentage before the record it stands for is asked for.
void TDownloadThread::readOut(TArrayOfMsrResult& results) {
    int lastPercent = -1;
    ReadOutEvents events;
    events.stopRequested = [this] { return m_stop.load(); };
    events.starting = [&](int32_t count) {
        results.clear();
        results.reserve(static_cast<size_t>(count)); // at most kMaxRecordCount
    };
    events.reading = [&](int32_t index, int32_t count) {
        const int percent = static_cast<int>(int64_t(index) * 100 / count);
        if (percent != lastPercent)
            post(static_cast<uintptr_t>(percent));
        lastPercent = percent;
    };
    events.received = [&](const TDeviceMsrRecord& record) {
        results.push_back(toMsrResult(record));
    };
    const ReadOutEnd end = readStoredResults(m_link, events);
    Status.store(end.status);
    Completed.store(end.complete);
}
