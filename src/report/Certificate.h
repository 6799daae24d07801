#pragma once
#include "PreparedReport.h"
#include "store/ProtocolParticulars.h"

#include <QString>
#include <vector>

// The test certificate ("Протокол испытаний") of one object: laid out as prepared pages, so
// the preview, the printer and the PDF writer draw it as they draw the measurement report.
// Widget-free and store-free: the caller hands over the texts to print.
namespace report {

// The particulars kept per project, with the number this certificate took; an empty one is
// left out of the document, not printed as a blank label.
struct CertificateParticulars : store::ParticularTexts {
    QString protocolNumber;
};

// One result of the object, with the texts the grid shows.
struct CertificateRow {
    QString number;           // the instrument's measurement number, as the grid's "№"
    QString date, time, load; // load without its unit (the column header carries it)
    QString verdict;          // "Годен", "Не годен" or empty
    QString comment;          // wraps inside its cell; a very long one continues on later pages
    bool passed = false;      // the verdict is "Годен"
    bool excluded = false;    // marked "Не учитывать": listed under the table, not in it
};

struct CertificateInput {
    CertificateParticulars particulars;
    QString projectFileName; // the project's file name
    QString issueDate;       // date of issue as text
    QString description;     // the project description; may hold several lines
    QString objectName;      // the object's exact name
    QString periodFrom, periodTo;
    QString instrumentModel;
    QString ratedLoads; // the rated load(s) of the object's results, with unit ("500 кгс")
    QString unit;       // the load unit of the table and the summary ("кгс", "Н")
    QString lowerLimit, upperLimit; // with their unit ("10 кгс"); empty when not set
    // Why the table is not in the unit asked for (an object's limits decide its unit); empty
    // when it is.
    QString unitNote;
    std::vector<CertificateRow> rows; // every result of the object in date order
    // Over the counted results, as load texts without the unit; empty when there is no load.
    QString lowest, highest, mean;
};

// Whether a limit is set: only then are there verdicts and a conclusion.
bool hasLimits(const CertificateInput& input);
// "Заключение: годен" when every counted result passes, "Заключение: не годен" when one fails,
// and that no conclusion is given when nothing is counted; empty without limits.
QString certificateConclusion(const CertificateInput& input);

// A4 with nothing closer than 15 mm to any edge; "Лист N из M" on every page; the table's
// header on each page; a row is kept on one page unless it is taller than a page's free
// space, and then continues on the next page marked "(продолжение)". Needs a QGuiApplication.
PreparedReport layoutCertificate(const CertificateInput& input);

// Lays the certificate out and writes it as PDF through writePdf (beside the target, then
// renamed). Throws zor::Error when the file cannot be written.
void writeCertificatePdf(const CertificateInput& input, const QString& fileName);

} // namespace report
