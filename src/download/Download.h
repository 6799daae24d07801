#pragma once
#include "DownloadThread.h"
#include "store/UpdateGuard.h"

#include <functional>
#include <memory>

// The parts of a download that need no window: joining the worker within the time the
// operator is promised, and merging what it read into a project store.
namespace download {

// The longest the caller waits for the worker once its progress dialog has closed.
constexpr int kJoinLimitMs = 2500;
// After this long the transfer in flight is cancelled so the worker can end in time.
constexpr int kCancelAfterMs = 2000;
// How often the cancel is repeated until the worker has ended.
constexpr int kCancelRetryMs = 20;

struct DownloadOutcome {
    device::Status status = 0;
    bool completed = false;
    bool ended = false; // the worker's thread ended within the limit
};

// Stops the worker if asked, then waits for it at most kJoinLimitMs, cancelling the transfer
// on the worker's own link when the wait runs long; never kills the thread. Status and completion
// are those the worker had stored when the first wait ran out, as a caller that gave up would have
// seen.
DownloadOutcome joinWorker(TDownloadThread& worker, bool stop);

// Runs a whole download over `link` with no window, for as long as it takes unless
// `interrupted` (asked every 50 ms) says to stop: then the worker is stopped and joined as a
// cancel in the window does, and the outcome is not completed. Results are given only for a
// completed download. A worker that did not end (outcome.ended false) still uses the link.
DownloadOutcome downloadAll(device::UsbLink& link, TArrayOfMsrResult& results,
                            const std::function<bool()>& interrupted = {});

// Joins a started worker as joinWorker does. One that does not end within the join is left
// running: it forgets its notify window, and it and the array it fills are freed when its
// thread has ended (in a thread with an event loop; elsewhere they stay until the process
// ends); the download then counts as not completed. A completed download's array moves into
// `results`.
DownloadOutcome finishDownload(std::unique_ptr<TDownloadThread> worker,
                               std::shared_ptr<TArrayOfMsrResult> array, TArrayOfMsrResult& results,
                               bool stop);

// Offers every result to the store inside one update bracket, then sorts; returns how many
// were added. Store: BeginUpdate, EndUpdate, AddResult, SortResults.
template <class Store> int mergeResults(Store& store, const TArrayOfMsrResult& results) {
    if (results.empty())
        return 0;
    const store::UpdateGuard bracket(store);
    int added = 0;
    for (const TMsrResult& r : results)
        if (store.AddResult(r))
            ++added;
    store.SortResults();
    return added;
}

} // namespace download
