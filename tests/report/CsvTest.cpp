#include "MemoryRows.h"
#include "common/CsvReader.h"
#include "common/FileSizeLimit.h"
#include "platform/Cp1251.h"
#include "platform/Error.h"
#include "report/CsvExport.h"
#include "report/MeasurementReport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace report;

namespace {

QByteArray readFile(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

QByteArray expected(const char* name) {
    return readFile(QStringLiteral(REPORT_TEST_DATA "/%1").arg(QLatin1String(name)));
}

QByteArray exportCsv(MainReport& r, MemoryRows& rows, int32_t unit) {
    applyMode(r, ReportMode::Export);
    PreparedReport out;
    EXPECT_TRUE(prepareReport(
        r, rows, [unit] { return unit; }, out));
    return csvBytes(out);
}

// The export of n numbered results, as the preview holds it before a save.
PreparedReport exported(int n) {
    MainReport r;
    MemoryRows rows = MemoryRows::numbered(n);
    applyMode(r, ReportMode::Export);
    PreparedReport rep;
    EXPECT_TRUE(prepareReport(
        r, rows, [] { return 0; }, rep));
    return rep;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(CsvExport, WritesTheTitleHeaderAndOneRowPerResult) {
    struct Case {
        const char* file;
        int32_t unit;
        std::vector<QStringList> rows;
    };
    const Case cases[] = {
        {"kgf.csv",
         0,
         {{"05.03.2024", "14:07:09", "1", "AB;C", "12.345 "},
          {"05.03.2024", "14:07:10", "2", "Say \"hi\"", "-12.345"},
          {"05.03.2024", "14:07:11", "3", "", "0.0000 "},
          {"06.03.2024", "09:00:00", "65535", "Press 1", "1234.5 "}}},
        {"newton.csv", 1, {{"05.03.2024", "14:07:09", "1", "Проба", "121.06 "}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        MainReport r;
        MemoryRows rows;
        rows.rows = c.rows;
        EXPECT_EQ(exportCsv(r, rows, c.unit), expected(c.file));
    }
}

// Built independently of the grid: title, header, then one line per result.
QString expectedLines(const MemoryRows& rows) {
    QString s = QStringLiteral(";ЗОР\r\n;Дата;Время;№;Объект;;;Усилие, ;кгс\r\n");
    for (const QStringList& r : rows.rows)
        s += QStringLiteral(";%1;%2;%3;%4;;;%5\r\n").arg(r[0], r[1], r[2], r[3], r[4]);
    return s;
}

TEST(CsvExport, ManyPagesGiveTheHeaderOnceAndNoSeparators) {
    MainReport r;
    applyMode(r, ReportMode::Print); // a report run first must not leak into the export
    for (int n : {60, 120}) {
        MemoryRows rows = MemoryRows::numbered(n);
        const QByteArray csv = exportCsv(r, rows, 0);
        EXPECT_EQ(csv, platform::toCp1251(expectedLines(rows))) << n;
    }
}

TEST(CsvExport, FileNameGetsTheCsvExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/tmp/out.txt", "/tmp/out.csv"}, {"/tmp/out", "/tmp/out.csv"},
        {"/tmp/out.csv", "/tmp/out.csv"}, {"/tmp/a.b/out", "/tmp/a.b/out.csv"},
        {"/tmp/x.y.txt", "/tmp/x.y.csv"}, {"rel/out.", "rel/out.csv"}};
    for (auto [in, out] : cases)
        EXPECT_EQ(csvFileName(in), out) << in;
}

TEST(CsvExport, WritesOverAnExistingFileAndReportsOneItCannotCreate) {
    const PreparedReport rep = exported(3);
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    writeFile(path, QByteArray(5000, 'x'));
    writeCsv(rep, path);
    EXPECT_EQ(readFile(path), csvBytes(rep));

    const QString bad = dir.filePath("missing/out.csv");
    try {
        writeCsv(rep, bad);
        FAIL() << "no error";
    } catch (const zor::Error& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(bad)))
            << e.text().toStdString();
        EXPECT_GT(e.text().size(), QStringLiteral("Cannot create file \"%1\". ").arg(bad).size());
    }
    EXPECT_FALSE(QFile::exists(bad));
}

// A disk that fills up during the write: the error is reported and the old file stays whole.
TEST(CsvExport, AWriteCutShortLeavesTheOldFileWhole) {
    const PreparedReport rep = exported(200);
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    writeFile(path, "old contents\r\n");

    {
        const ScopedFileSizeLimit full(1000); // far less than the CSV of 200 results
        EXPECT_THROW(writeCsv(rep, path), zor::Error);
    }
    EXPECT_EQ(readFile(path), QByteArray("old contents\r\n"));
}

// Names with quotes and delimiters read back as they are with a standard CSV reader; a cell
// that needs no quotes is written as it stands.
TEST(CsvExport, AStandardReaderReadsEveryNameBack) {
    const struct {
        const char* name;
        const char* written;
    } cases[] = {
        {"a;b", "\"a;b\""},
        {"say \"hi\"", "say \"hi\""},
        {"\"quoted\" name", "\"\"\"quoted\"\" name\""},
        {"semi;\"mix\"", "\"semi;\"\"mix\"\"\""},
        {"\"", "\"\"\"\""},
        {";", "\";\""},
        {"\"\"", "\"\"\"\"\"\""},
        {"end\"", "end\""},
        {"Проба", "Проба"},
    };
    MainReport r;
    MemoryRows rows = MemoryRows::numbered(std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        rows.rows[i][3] = QString::fromUtf8(cases[i].name);
    const QString csv = platform::fromCp1251(exportCsv(r, rows, 0));

    const std::vector<QStringList> read = readCsv(csv);
    ASSERT_EQ(read.size(), std::size(cases) + 2); // the title and the column header first
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const QStringList& row = read[i + 2];
        ASSERT_EQ(row.size(), 8);
        EXPECT_EQ(row.mid(1, 4), rows.rows[i].mid(0, 4));
        EXPECT_EQ(row[7], rows.rows[i][4]);
        EXPECT_TRUE(
            csv.contains(QStringLiteral(";%1;;;").arg(QString::fromUtf8(cases[i].written))));
    }
}

// A name that wraps in its cell and a load wider than its cell stay one cell of their row.
TEST(CsvExport, AWrappedOrOverwideCellStaysOneCellOfItsRow) {
    MainReport r;
    MemoryRows rows = MemoryRows::numbered(3);
    rows.rows[1][3] = "ZHELEZOBETONNAYA SHPALA SHCH-120"; // 32 characters, two lines in print
    rows.rows[2][4] = QString(60, '9') + ' ';
    EXPECT_EQ(exportCsv(r, rows, 0), platform::toCp1251(expectedLines(rows)));
}

// The file written page by page as the pages are laid out holds exactly the bytes of the
// export laid out whole: names that wrap over lines, control bytes, ";" and quotes, no rows,
// and many pages; the report keeps no page once it has been written.
TEST(CsvExport, WrittenPageByPageItHoldsTheBytesOfTheWholeExport) {
    MemoryRows wrapping = MemoryRows::numbered(130);
    for (int i = 0; i < 130; i += 3)
        wrapping.rows[i][3] = QStringLiteral("очень длинное имя объекта, которое не помещается "
                                             "в свою ячейку %1")
                                  .arg(i);
    MemoryRows awkward = MemoryRows::numbered(40);
    const QString names[] = {QStringLiteral("a;b"), QStringLiteral("\"quoted\""),
                             QStringLiteral("x\"y"), QString(QChar(1)) + "\t\x7f",
                             QStringLiteral("\";\"")};
    for (int i = 0; i < 40; ++i)
        awkward.rows[i][3] = names[i % 5];
    struct Case {
        const char* what;
        MemoryRows rows;
    } cases[] = {{"no rows", MemoryRows::numbered(0)},
                 {"one page", MemoryRows::numbered(5)},
                 {"many pages", MemoryRows::numbered(1500)},
                 {"wrapping names", wrapping},
                 {"quotes and delimiters", awkward}};
    QTemporaryDir dir;
    for (Case& c : cases) {
        MainReport r;
        const QByteArray whole = exportCsv(r, c.rows, 1);
        const QString path = dir.filePath(QStringLiteral("%1.csv").arg(c.what));
        PreparedReport kept;
        int pages = 0;
        {
            CsvFileWriter writer(path);
            ASSERT_TRUE(prepareReport(
                r, c.rows, [] { return 1; }, kept, {},
                [&](const PreparedReport& page) {
                    EXPECT_EQ(page.pages.size(), 1u) << c.what;
                    ++pages;
                    writer.addPages(page);
                }));
            EXPECT_FALSE(QFile::exists(path)) << c.what; // nothing replaces it before the end
            writer.commit();
        }
        EXPECT_TRUE(kept.pages.empty()) << c.what;
        EXPECT_GE(pages, 1) << c.what;
        EXPECT_EQ(readFile(path), whole) << c.what;
        if (QByteArrayView(c.what) == "many pages") {
            EXPECT_GT(pages, 10);
        }
    }
}

// A writer dropped before its commit (the layout failed), or whose pages did not all reach the
// disk, leaves the old file as it was; the second says why.
TEST(CsvExport, AStreamedFileNotCommittedOrCutShortLeavesTheOldOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    writeFile(path, "old contents\r\n");
    {
        CsvFileWriter writer(path);
        writer.addPages(exported(50));
    }
    EXPECT_EQ(readFile(path), QByteArray("old contents\r\n"));
    {
        const ScopedFileSizeLimit full(1000); // far less than the CSV of 200 results
        CsvFileWriter writer(path);
        writer.addPages(exported(200));
        EXPECT_THROW(writer.commit(), zor::Error);
    }
    EXPECT_EQ(readFile(path), QByteArray("old contents\r\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
