#pragma once
#include "analysis/Period.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;
class TMainDataModule;

// "Протокол..." of the "Анализ" page: the test certificate of each chosen object in turn, each
// taking the next protocol number and shown in the report's preview (print, save as PDF).
namespace analysis {

struct CertificateObject {
    QString name;     // as the grid shows it
    QByteArray bytes; // the name's bytes, as the results hold it
};

struct CertificateRequest {
    QString project;    // the open project's name
    QString saveFolder; // where the preview's save dialog starts
    Period period;      // the page's; unset: every result
    int32_t unit = 0;   // the page's load unit
    // The window's "Сохранить" (with its questions on a server); unset: the store's save.
    std::function<void()> save;
};

// A certificate states only what the file holds: while the project has unsaved changes the
// operator is asked to save first ("Да": saved, then issued; otherwise nothing is issued and no
// number taken). Limits another workstation saved differ from the page's: the operator is told,
// and the certificate and the page follow the file.
// More than one object: asked first, since each takes a number. Stops at the first certificate that
// cannot be issued (the error is thrown, in Russian: the number could not be committed, no results
// in the period); those shown before stay issued.
void issueCertificates(QWidget* owner, TMainDataModule& store, const CertificateRequest& request,
                       const std::vector<CertificateObject>& objects);

} // namespace analysis
