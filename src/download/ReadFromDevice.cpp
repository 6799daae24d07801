#include "ReadFromDevice.h"

#include "DownloadUnit.h"
#include "device/Protocol.h"
#include "device/USB.h"
#include "ui/MessageSeam.h"

namespace download {

std::optional<DownloadOutcome> downloadWithProgress(QWidget* owner, TArrayOfMsrResult& results) {
    if (!DeviceConnected()) {
        ui::showError(owner, QStringLiteral("Прибор не подключен!"));
        return std::nullopt;
    }
    results.clear();
    auto array = std::make_shared<TArrayOfMsrResult>();
    auto form = std::make_unique<TDownloadForm>(owner);
    auto worker = std::make_unique<TDownloadThread>();
    worker->NotifyWindow = form.get();
    worker->NotifyMessage = kWmUser;
    worker->Results = array.get();
    worker->Start();
    const int modalResult = form->exec();
    form->hide();
    DownloadOutcome outcome = joinWorker(*worker, modalResult == kModalResultCancel);
    if (!outcome.ended) {
        // Its transfer ignored the cancel: the dialog goes now, the worker when it ends.
        abandonWorker(std::move(worker), array);
        outcome.completed = false;
        return outcome;
    }
    worker.reset();
    if (outcome.completed)
        results = std::move(*array);
    return outcome;
}

void reportStatus(QWidget* owner, device::Status status) {
    ui::showError(owner, QStringLiteral("Ошибка связи ") +
                             QString::fromLatin1(device::statusText(status)));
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
