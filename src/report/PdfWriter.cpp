#include "PdfWriter.h"

#include "CsvExport.h"
#include "PageRenderer.h"
#include "ReportLog.h"
#include "platform/AtomicFile.h"
#include "platform/Error.h"
#include "platform/Product.h"

#include <QPainter>
#include <QPdfWriter>

namespace report {

// QPdfWriter ignores failed writes: it writes into a file that remembers the first one, and the
// old file is replaced only when every byte is on the disk.
struct PdfFileWriter::Parts {
    explicit Parts(const QString& fileName) : file(fileName) {}
    platform::AtomicFile file;
    std::unique_ptr<QPdfWriter> writer;
    QPainter painter;
    double scale = 1;
    int pages = 0;
    LogTimer timer;
};

PdfFileWriter::PdfFileWriter(const QString& fileName) : m(std::make_unique<Parts>(fileName)) {
    if (!m->file.open())
        throw cannotCreateFile(fileName, m->file.errorString());
    m->writer = std::make_unique<QPdfWriter>(&m->file);
    m->writer->setResolution(600);
    m->writer->setPageLayout(paperLayout());
    m->writer->setCreator(platform::appTitle());
    if (!m->painter.begin(m->writer.get()))
        throw cannotCreateFile(fileName, QStringLiteral("Не удалось начать документ PDF"));
    m->scale = pixelsPerUnit(*m->writer);
}

PdfFileWriter::~PdfFileWriter() {
    if (m->painter.isActive())
        m->painter.end();
}

void PdfFileWriter::addPages(const PreparedReport& report) {
    for (int i = 0; i < int(report.pages.size()); ++i) {
        if (m->pages++ > 0)
            m->writer->newPage();
        renderPage(m->painter, report, i, m->scale);
    }
}

void PdfFileWriter::commit() {
    m->painter.end();
    m->writer.reset();
    if (!m->file.commit())
        throw cannotCreateFile(m->file.target(), m->file.errorString());
    qCDebug(lcReport) << "PDF written:" << m->file.target() << m->pages << "pages in"
                      << m->timer.ms() << "ms";
}

void writePdf(const PreparedReport& report, const QString& fileName) {
    PdfFileWriter writer(fileName);
    writer.addPages(report);
    writer.commit();
}

} // namespace report
