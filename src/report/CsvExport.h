#pragma once
#include "PreparedReport.h"
#include "platform/Error.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace platform {
class AtomicFile;
}

// The CSV export of prepared pages: cells on a grid of 64 x 14 report units, ";" between
// cells, CR LF after each non-empty row, Windows-1251 bytes. A cell holding ";" or beginning with
// a double quote is quoted with its quotes doubled, so any CSV reader gets the text back.
namespace report {

QByteArray csvBytes(const PreparedReport& report);
// One cell as the file writes it: quoted, its quotes doubled, when it holds ";" or begins with
// a double quote; as it stands otherwise.
QString csvCell(const QString& text);
// The name with its extension replaced by `extension` (".pdf"), added when it has none.
QString withExtension(const QString& chosen, const QString& extension);
// The name the file is written under: its extension replaced by ".csv" (added when none).
QString csvFileName(const QString& chosen);
// The error of a report file that cannot be written: "Cannot create file "<path>". <reason>".
zor::Error cannotCreateFile(const QString& fileName, const QString& reason);
// Writes the file whole or not at all; throws cannotCreateFile(...) on failure.
void writeCsv(const PreparedReport& report, const QString& fileName);

// The same file written page by page as the pages are laid out (a PageSink), so that a report
// of any length is never held whole; the bytes are those csvBytes gives for all the pages.
// Nothing replaces the target until commit(); a writer dropped before it leaves the target as
// it was.
class CsvFileWriter {
public:
    explicit CsvFileWriter(const QString& fileName); // throws cannotCreateFile(...)
    ~CsvFileWriter();
    void addPages(const PreparedReport& report);
    void commit(); // throws cannotCreateFile(...)

private:
    std::unique_ptr<platform::AtomicFile> m_file;
    qint64 m_bytes = 0;
};

} // namespace report
