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

void writePdf(const PreparedReport& report, const QString& fileName) {
    const LogTimer t;
    // QPdfWriter ignores failed writes: it writes into a file that remembers the first one,
    // and the old file is replaced only when every byte is on the disk.
    platform::AtomicFile file(fileName);
    if (!file.open())
        throw cannotCreateFile(fileName, file.errorString());
    {
        QPdfWriter writer(&file);
        writer.setResolution(600);
        writer.setPageLayout(paperLayout());
        writer.setCreator(platform::appTitle());
        QPainter painter;
        if (!painter.begin(&writer))
            throw cannotCreateFile(fileName, QStringLiteral("Не удалось начать документ PDF"));
        const double s = pixelsPerUnit(writer);
        for (int i = 0; i < int(report.pages.size()); ++i) {
            if (i > 0)
                writer.newPage();
            renderPage(painter, report, i, s);
        }
        painter.end();
    }
    if (!file.commit())
        throw cannotCreateFile(fileName, file.errorString());
    qCDebug(lcReport) << "PDF written:" << fileName << report.pages.size() << "pages in" << t.ms()
                      << "ms";
}

} // namespace report
