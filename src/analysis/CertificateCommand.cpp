/*
 * Issues the test certificate of each chosen object in turn. It first asks for confirmation when
 * several objects are chosen, then makes sure the project has no unsaved changes. For each object
 * it reads that object's results in the request's period from the store's result dataset, lets
 * issueCertificate take the number and fill in the input, and shows the laid-out pages in a modal
 * preview. The save check comes before the loop, so no protocol number is taken while the file and
 * the grid differ.
 */
#include "analysis/CertificateCommand.h"

#include "analysis/CertificateData.h"
#include "platform/Product.h"
#include "report/Certificate.h"
#include "report/MeasurementReport.h"
#include "report/PagedReport.h"
#include "report/ReportPreviewForm.h"
#include "store/MainDataModuleUnit.h"
#include "ui/MessageSeam.h"

namespace analysis {

void issueCertificates(QWidget* owner, TMainDataModule& store, const CertificateRequest& request,
                       const std::vector<CertificateObject>& objects) {
    // Every certificate takes a number for good: several are issued only when the operator says so.
    if (objects.size() > 1 &&
        ui::askYesNo(
            owner,
            QStringLiteral("Выдать протоколы испытаний выбранных объектов (%1)? Каждый протокол "
                           "получит следующий номер, даже если его не напечатать.")
                .arg(objects.size())) != QMessageBox::Yes)
        return;
    // This runs before ProjectModified() is asked, so the check below also sees an edit still open
    // in the grid.
    store.PostEdits(); // a comment being typed is part of what the grid shows
    if (store.ProjectModified()) {
        const auto answer = ui::messages().ask(
            owner, platform::appTitle(),
            QStringLiteral("В проекте есть несохранённые изменения. Протокол выдаётся только по "
                           "сохранённым данным.\rСохранить изменения и выдать протокол?"),
            QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
            QMessageBox::Yes);
        // Both "Нет" and "Отмена" end here, before any protocol number is taken.
        if (answer != QMessageBox::Yes)
            return;
        // The window's save is used when it is given, so its own questions are asked; otherwise
        // the store saves directly.
        if (request.save)
            request.save();
        else
            store.SaveChanges();
        // A save the operator left undone (a conflict answered "Отмена", a failure already told)
        if (store.ProjectModified())
            return;
    }
    // A throw from issueCertificate is not caught here, so it leaves the loop: later objects take
    // no number, and earlier previews have already been shown.
    for (const CertificateObject& object : objects) {
        // The limits are read before the number's transaction reads the file's limits. Comparing
        // the two afterwards shows whether another workstation saved different limits meanwhile.
        const store::ObjectLimits shown = store.objectLimits(object.bytes);
        const report::CertificateInput certificate = issueCertificate(
            store, request.project, object.bytes, object.name,
            objectResults(*store.dsetZOR(), object.bytes, request.period), request.unit);
        if (store.objectLimits(object.bytes) != shown)
            ui::messages().ask(owner, platform::appTitle(),
                               QStringLiteral("Пределы объекта «%1» изменены на другом рабочем "
                                              "месте. Протокол № %2 выдан по пределам, "
                                              "записанным в проекте; страница «Анализ» показывает "
                                              "их же.")
                                   .arg(object.name, certificate.particulars.protocolNumber),
                               QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok);
        // exec() makes each preview modal, so the next object's number is taken only after this
        // preview is closed.
        report::PagedReport pages(report::layoutCertificate(certificate));
        report::ReportPreviewForm preview(
            owner, pages, report::pbZoom | report::pbSave | report::pbPrint | report::pbExit);
        preview.setWindowTitle(QStringLiteral("Протокол испытаний № %1 — %2")
                                   .arg(certificate.particulars.protocolNumber, object.name));
        preview.setPdfOnly(QStringLiteral("Сохранить протокол"));
        preview.setSaveFolder(request.saveFolder);
        preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
        preview.exec();
    }
}

} // namespace analysis
