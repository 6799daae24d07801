#pragma once
#include "Download.h"
#include "DownloadSummaryUnit.h"

#include <QWidget>
#include <memory>

class TMainDataModule;

namespace download {

// The command "Считать из прибора" over the program's link: download behind a modal progress
// dialog, report a failure with its status, merge into the open project and show the counts.
void ReadFromDeviceActionExecute(QWidget* owner, TMainDataModule& store, QWidget* grid);

// Runs the worker over `link` behind a modal TDownloadForm and joins it. Empty results unless
// completed. Returns nothing (after saying so) when no instrument is attached to the link.
// The link must outlive the worker, which may outlast the join (Download.h).
std::optional<DownloadOutcome> downloadWithProgress(QWidget* owner, device::UsbLink& link,
                                                    TArrayOfMsrResult& results);

// Shows the failure message for a non-zero status ("Ошибка связи XXXXXXXX").
void reportStatus(QWidget* owner, device::Status status);
void showSummary(QWidget* owner, int inDevice, int added);
void focusGrid(QWidget* grid);

// The command over any link and any store with BeginUpdate, EndUpdate, AddResult and
// SortResults.
template <class Store>
void readFromDevice(QWidget* owner, device::UsbLink& link, Store& store, QWidget* grid) {
    TArrayOfMsrResult results;
    const auto outcome = downloadWithProgress(owner, link, results);
    if (!outcome)
        return;
    if (outcome->status != 0) {
        reportStatus(owner, outcome->status);
    } else if (outcome->completed) {
        const int added = mergeResults(store, results);
        showSummary(owner, static_cast<int>(results.size()), added);
    }
    focusGrid(grid);
}

} // namespace download
