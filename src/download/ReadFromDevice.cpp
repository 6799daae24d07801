/*
 * Handles the window's side of a download: refusing when no instrument is attached, running the
 * worker behind the progress dialog and joining it, then showing an error or a summary and
 * returning focus to the grid.
 */
#include "ReadFromDevice.h"

#include "DownloadUnit.h"
#include "device/Protocol.h"
#include "platform/SharedTexts.h"
#include "ui/MessageSeam.h"

namespace download {

std::optional<DownloadOutcome> downloadWithProgress(QWidget* owner, device::UsbLink& link,
                                                    TArrayOfMsrResult& results) {
    if (!link.connected()) {
        ui::showError(owner, platform::deviceNotConnectedText());
        return std::nullopt;
    }
    results.clear();
    auto array = std::make_shared<TArrayOfMsrResult>();
    auto form = std::make_unique<TDownloadForm>(owner);
    auto worker = std::make_unique<TDownloadThread>(link);
    worker->NotifyWindow = form.get();
    worker->NotifyMessage = kWmUser;
    worker->Results = array.get();
    worker->Start();
    // exec returns when the worker posts its finished message or the operator cancels; both give
    // kModalResultCancel, so the worker is asked to stop in either case.
    const int modalResult = form->exec();
    // Hidden before the join, which may take up to kJoinLimitMs.
    form->hide();
    return finishDownload(std::move(worker), std::move(array), results,
                          modalResult == kModalResultCancel);
}

void reportStatus(QWidget* owner, device::Status status) {
    ui::showError(owner,
                  platform::linkErrorPrefix() + QString::fromLatin1(device::statusText(status)));
}

void showSummary(QWidget* owner, int inDevice, int added) {
    TDownloadSummaryForm summary(owner);
    summary.setResultsInDeviceMemory(inDevice);
    summary.setResultsAddedToProject(added);
    summary.exec();
}

void focusGrid(QWidget* grid) {
    if (grid && grid->isVisible() && grid->isEnabled() && grid->focusPolicy() != Qt::NoFocus)
        grid->setFocus();
}

} // namespace download
