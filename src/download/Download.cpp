#include "Download.h"

#include <QDeadlineTimer>
#include <algorithm>

namespace download {

DownloadOutcome joinWorker(TDownloadThread& worker, bool stop) {
    if (stop)
        worker.Stop();
    DownloadOutcome outcome;
    outcome.ended = worker.wait(QDeadlineTimer(kCancelAfterMs));
    outcome.status = worker.Status.load();
    outcome.completed = worker.Completed.load();
    // A transfer is hanging: cancel it rather than the thread; its failure is not reported.
    // Cancelling again until the limit also cuts a transfer that began just after a cancel.
    const QDeadlineTimer limit(kJoinLimitMs - kCancelAfterMs - 100);
    while (!outcome.ended && !limit.hasExpired()) {
        worker.cancelTransfers();
        outcome.ended =
            worker.wait(QDeadlineTimer(std::min<qint64>(kCancelRetryMs, limit.remainingTime())));
    }
    return outcome;
}

namespace {
constexpr int kInterruptPollMs = 50;
} // namespace

DownloadOutcome downloadAll(device::UsbLink& link, TArrayOfMsrResult& results,
                            const std::function<bool()>& interrupted) {
    results.clear();
    auto array = std::make_shared<TArrayOfMsrResult>();
    auto worker = std::make_unique<TDownloadThread>(link);
    worker->Results = array.get();
    worker->Start();
    while (!worker->wait(QDeadlineTimer(kInterruptPollMs)))
        if (interrupted && interrupted()) {
            TArrayOfMsrResult unused; // an interrupted download gives nothing
            DownloadOutcome outcome = finishDownload(std::move(worker), array, unused, true);
            outcome.completed = false;
            return outcome;
        }
    return finishDownload(std::move(worker), array, results, false);
}

DownloadOutcome finishDownload(std::unique_ptr<TDownloadThread> worker,
                               std::shared_ptr<TArrayOfMsrResult> array, TArrayOfMsrResult& results,
                               bool stop) {
    DownloadOutcome outcome = joinWorker(*worker, stop);
    if (!outcome.ended) {
        // Its transfer ignored the cancel: the window goes now, the worker when it ends.
        worker->forgetNotifyWindow();
        TDownloadThread* w = worker.release();
        QObject::connect(w, &QThread::finished, w, [w, array] { w->deleteLater(); });
        if (w->isFinished())
            delete w;
        outcome.completed = false;
        return outcome;
    }
    worker.reset();
    if (outcome.completed)
        results = std::move(*array);
    return outcome;
}

} // namespace download
