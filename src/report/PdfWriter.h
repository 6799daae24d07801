#pragma once
#include "PreparedReport.h"

#include <QString>
#include <memory>

// Writes prepared pages to a PDF file (A4, no margins). Throws zor::Error when it cannot.
namespace report {

void writePdf(const PreparedReport& report, const QString& fileName);

// The same file written page by page as the pages are laid out (a PageSink): only the page
// being drawn is held. Nothing replaces the target until commit(); a writer dropped before it
// leaves the target as it was.
class PdfFileWriter {
public:
    explicit PdfFileWriter(const QString& fileName); // throws cannotCreateFile(...)
    ~PdfFileWriter();
    PdfFileWriter(const PdfFileWriter&) = delete;
    PdfFileWriter& operator=(const PdfFileWriter&) = delete;
    // Draws every page the report holds, each on a page of its own after those drawn before.
    void addPages(const PreparedReport& report);
    void commit(); // throws cannotCreateFile(...)

private:
    struct Parts;
    std::unique_ptr<Parts> m;
};

} // namespace report
