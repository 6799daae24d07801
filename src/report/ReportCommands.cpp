#include "ReportCommands.h"

#include "MeasurementReport.h"
#include "PagedReport.h"
#include "ReportLog.h"
#include "ReportPreviewForm.h"
#include "ResultRowSource.h"
#include "store/MainDataModuleUnit.h"
#include "store/ServerAddress.h"
#include "store/UpdateGuard.h"

#include <QFileInfo>

namespace report {

MainReport& mainReport() {
    static MainReport report;
    return report;
}

namespace {

void run(QWidget* owner, TMainDataModule& store, int32_t loadUnit, ReportMode mode,
         const QString& projectFile) {
    const store::UpdateGuard bracket(store);
    MainReport& r = mainReport();
    applyMode(r, mode);
    ResultRowSource rows(*store.dsetZOR());
    qCDebug(lcReport) << (mode == ReportMode::Print ? "report for printing" : "report for export")
                      << "over" << rows.rowCount() << "results";
    // The pages are laid out as they are shown, saved or printed: the preview of any number
    // of results holds one page.
    PagedReport paged(r, rows, [loadUnit] { return loadUnit; });
    // The first page before the window: a template that cannot be laid out fails here, where
    // the error can be thrown, and not inside the preview's drawing.
    if (paged.pageCount() > 0)
        paged.page(0);
    ReportPreviewForm preview(owner, paged, r.previewButtons, r.tmpl.printerName);
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    // A project on a server has no folder here: the dialog then starts where it would.
    if (!projectFile.isEmpty() && !store::isServerName(projectFile))
        preview.setSaveFolder(QFileInfo(projectFile).absolutePath());
    preview.exec();
}

} // namespace

void PrintReportActionExecute(QWidget* owner, TMainDataModule& store, int32_t loadUnit) {
    run(owner, store, loadUnit, ReportMode::Print, QString());
}

void ExportActionExecute(QWidget* owner, TMainDataModule& store, int32_t loadUnit,
                         const QString& projectFile) {
    run(owner, store, loadUnit, ReportMode::Export, projectFile);
}

} // namespace report
