#include "CsvExport.h"

#include "ReportLog.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1251.h"
#include "platform/Error.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace report {

namespace {

constexpr double kColumnPitch = 64;
constexpr double kRowPitch = 14;
constexpr char kDelimiter = ';';

// Nearest integer, an exact half going to the even neighbour.
int gridIndex(double units, double pitch) {
    return int(std::nearbyint(units / pitch));
}

} // namespace

// A cell a CSV reader would split or take as quoted is written in quotes, its own quotes doubled;
// every other cell is written as it stands (a quote inside a plain cell reads back as itself).
QString csvCell(const QString& text) {
    const QLatin1Char quote('"');
    if (!text.contains(QLatin1Char(kDelimiter)) && !text.startsWith(quote))
        return text;
    QString cell = text;
    cell.replace(quote, QLatin1String("\"\""));
    return quote + cell + quote;
}

namespace {

struct Entry {
    int row, column;
    QString text;
};

void appendRow(QString& out, std::vector<Entry>::const_iterator begin,
               std::vector<Entry>::const_iterator end) {
    QString row;
    int previous = 0;
    for (auto it = begin; it != end; ++it) {
        for (int i = previous; i < it->column; ++i)
            row += QLatin1Char(kDelimiter);
        row += csvCell(it->text);
        previous = it->column;
    }
    if (!row.isEmpty())
        out += row + QLatin1String("\r\n");
}

void appendPage(QString& out, const PreparedPage& page) {
    std::vector<Entry> entries;
    entries.reserve(page.texts.size());
    for (const PreparedText& t : page.texts) {
        // A cell is one entry, placed by its first line, holding its lines joined by a blank.
        if (t.continued && !entries.empty())
            entries.back().text += QLatin1Char(' ') + t.text;
        else
            entries.push_back({gridIndex(t.y, kRowPitch), gridIndex(t.x, kColumnPitch), t.text});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    auto begin = entries.cbegin();
    while (begin != entries.cend()) {
        auto end = begin;
        while (end != entries.cend() && end->row == begin->row)
            ++end;
        appendRow(out, begin, end);
        begin = end;
    }
}

} // namespace

QByteArray csvBytes(const PreparedReport& report) {
    QString text;
    for (const PreparedPage& page : report.pages)
        appendPage(text, page);
    return platform::toCp1251(text);
}

zor::Error cannotCreateFile(const QString& fileName, const QString& reason) {
    // "-" is standard output, not a file of the current folder.
    const QString shown =
        fileName == QLatin1String("-") ? fileName : QFileInfo(fileName).absoluteFilePath();
    return zor::Error(QStringLiteral("Cannot create file \"%1\". %2").arg(shown, reason));
}

QString withExtension(const QString& chosen, const QString& extension) {
    const qsizetype slash = std::max(chosen.lastIndexOf('/'), chosen.lastIndexOf('\\'));
    const qsizetype dot = chosen.lastIndexOf('.');
    const QString stem = dot > slash ? chosen.left(dot) : chosen;
    return stem + extension;
}

QString csvFileName(const QString& chosen) {
    return withExtension(chosen, QStringLiteral(".csv"));
}

CsvFileWriter::CsvFileWriter(const QString& fileName)
    : m_file(std::make_unique<platform::AtomicFile>(fileName)) {
    if (!m_file->open())
        throw cannotCreateFile(fileName, m_file->errorString());
}

CsvFileWriter::~CsvFileWriter() = default;

void CsvFileWriter::addPages(const PreparedReport& report) {
    // A failed write is remembered by the file and reported by commit().
    const QByteArray bytes = csvBytes(report);
    m_file->write(bytes);
    m_bytes += bytes.size();
}

void CsvFileWriter::commit() {
    if (!m_file->commit())
        throw cannotCreateFile(m_file->target(), m_file->errorString());
    qCDebug(lcReport) << "CSV written page by page:" << m_file->target() << m_bytes << "bytes";
}

void writeCsv(const PreparedReport& report, const QString& fileName) {
    const LogTimer t;
    const QByteArray bytes = csvBytes(report);
    QString reason;
    if (!platform::writeWholeFile(fileName, bytes, &reason))
        throw cannotCreateFile(fileName, reason);
    qCDebug(lcReport) << "CSV written:" << fileName << bytes.size() << "bytes in" << t.ms() << "ms";
}

} // namespace report
