// zor-tool's --format as a script reads it: each listing in tsv, csv and json of a project read
// from the simulated instrument, with limits, Cyrillic names, a ";", a quote, a comma and a
// comment holding control characters; the csv and json read back by python3's own readers.
#include "common/TestFiles.h"
#include "common/ZorToolRun.h"
#include "store/StoreFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads csv (RFC 4180, strict) or json (strict: no control characters in strings, no NaN) with
// python3's standard modules, refusing a byte-order mark or bytes that are not UTF-8; prints
// what it read as JSON (csv: an array of rows of strings).
const char* const kReader = R"py(
import codecs, csv, io, json, sys
data = sys.stdin.buffer.read()
if data.startswith(codecs.BOM_UTF8):
    sys.exit("byte-order mark")
text = data.decode("utf-8")
if sys.argv[1] == "csv":
    value = list(csv.reader(io.StringIO(text, newline=""), strict=True))
else:
    def refuse(name):
        raise ValueError(name)
    value = json.loads(text, parse_constant=refuse)
print(json.dumps(value))
)py";

// Runs kReader in python3 on the tool's output and parses what it prints. A non-zero exit, meaning
// the reader refused the input, fails the test with python's error text. For csv the returned
// array holds the header row first, then one row per record.
QJsonValue readBack(const QString& format, const QByteArray& output) {
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), kReader, format});
    python.write(output);
    // Closing the write channel ends python's input; stdin.buffer.read() returns only after that.
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(python.readAllStandardOutput(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return doc.array();
}

// A csv cell as the json value it stands for: text as it is, null empty, numbers by value.
bool csvCellIs(const QString& cell, const QJsonValue& expected) {
    // Booleans must be lowercase words, and numbers compare by value, so "12.50" matches 12.5. ok
    // is also checked: "abc" parses to 0 but does not match an expected 0.
    switch (expected.type()) {
    case QJsonValue::Null:
        return cell.isEmpty();
    case QJsonValue::Bool:
        return cell == (expected.toBool() ? "true" : "false");
    case QJsonValue::Double: {
        bool ok = false;
        return cell.toDouble(&ok) == expected.toDouble() && ok;
    }
    // Strings compare exactly, so quotes, separators and control characters must survive the csv
    // round trip unchanged.
    default:
        return cell == expected.toString();
    }
}

// Pairs keys with values by position; values must have at least as many entries as keys.
QJsonObject object(const QStringList& keys, const QJsonArray& values) {
    QJsonObject o;
    for (qsizetype i = 0; i < keys.size(); ++i)
        o.insert(keys[i], values[i]);
    return o;
}

class ZorToolFormat : public StoreFixture {
public:
    QString project;
    // Creates a project and imports four records from a simulated scenario. It then writes an
    // operator comment on result 1 and sets limits of 5 and 20,5 on one object; the high limit
    // uses a decimal comma and is expected back as 20.5.
    void SetUp() override {
        project = path("p.fdb");
        ASSERT_EQ(runZorTool({"create", project}).exitCode, 0);
        // Records 1 and 3 share a name_hex, so they form one object in the statistics; record 4
        // gives its name as plain text containing a comma.
        ASSERT_TRUE(writeFile(path("s.json"), R"({"records": [
            {"date": "2026-06-01 11:00:00", "number": 1, "load": 3, "rated_load": 500,
             "name_hex": "D1F2F0EEEFE0"},
            {"date": "2026-06-01 12:00:00", "number": 2, "load": 12.5, "rated_load": 500,
             "name_hex": "C13B22E027"},
            {"date": "2026-06-02 09:30:05", "number": 3, "load": 20.5, "rated_load": 500,
             "name_hex": "D1F2F0EEEFE0"},
            {"date": "2026-06-02 09:31:00", "number": 4, "load": 7, "rated_load": 500,
             "name": "Hook,1"}]})"));
        const ToolRun imported = runZorTool({"import", project, "--simulate", path("s.json")});
        ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
        // The operator's comment on #1: Cyrillic, a quote, a backslash and control characters.
        ASSERT_TRUE(store.OpenProjectDatabase(project));
        // Moves the cursor to result number 1's row through its primary key before the field is
        // edited.
        results().moveTo(results().rowOfKey(pkOfNumber(1)));
        // Stored as raw bytes; the listings must show this field as kComment.
        results().setFieldValue(store::MSR_COMMENT, QByteArray("\xF2\xF0\xE5\xF9\xE8\xED\xE0 "
                                                               "\x01\t\n\"\\;,\x7F"));
        // Posts and saves the edit, then closes the project so the tool process can open the file
        // by itself.
        store.PostEdits();
        store.SaveChanges();
        store.CloseProjectDatabase();
        ASSERT_EQ(
            runZorTool({"limits", project, "--object", "Стропа", "--low", "5", "--high", "20,5"})
                .exitCode,
            0);
    }

    // Returns -1 when no row carries that number.
    int32_t pkOfNumber(int number) {
        for (int row = 0; row < results().recordCount(); ++row)
            if (results().text(row, store::MSR_NUMBER) == QString::number(number))
                return results().value(row, store::MSR_RESULT_TABLE_PK).toInt();
        return -1;
    }
};

const QString kComment = QStringLiteral("трещина \x01\t\n\"\\;,\x7F");

} // namespace

// For each of the four listings, runs the plain command once and then each format. tsv must match
// the plain output byte for byte. csv and json must be accepted by kReader, json must equal the
// expected records exactly, and csv must give a header plus one row per record whose cells match
// the same values.
TEST_F(ZorToolFormat, EveryListingInEveryFormatReadsBackByAStandardReader) {
    const QStringList resultKeys = {"date", "number",  "object",  "load",
                                    "unit", "verdict", "comment", "excluded"};
    const auto pull = [&](const char* date, int number, const char* name, double load,
                          const QJsonValue& verdict, const QString& comment = QString()) {
        return object(resultKeys, {date, number, QString::fromUtf8(name), load, "кгс", verdict,
                                   comment, false});
    };
    // Result 1 (load 3, below the lower limit 5) and result 3 (20.5, equal to the upper limit) get
    // the two different verdicts; results of objects without limits get null.
    const QJsonArray results = {
        pull("2026-06-01T11:00:00", 1, "Стропа", 3, "Не годен", kComment),
        pull("2026-06-01T12:00:00", 2, "Б;\"а'", 12.5, QJsonValue::Null),
        pull("2026-06-02T09:30:05", 3, "Стропа", 20.5, "Годен"),
        pull("2026-06-02T09:31:00", 4, "Hook,1", 7, QJsonValue::Null),
    };
    // The project has a limit: the limit columns follow the statistics.
    const QStringList statisticsKeys = {"object", "count", "min",   "max",   "mean",   "std_dev",
                                        "first",  "last",  "lower", "upper", "passed", "failed",
                                        "pp",     "ppk",   "cp",    "cpk"};
    // The eight fields every object has, followed by the eight limit columns given in limited.
    const auto stats = [&](const char* name, int count, double min, double max, double mean,
                           const QJsonValue& stdDev, const char* first, const char* last,
                           const QJsonArray& limited) {
        QJsonArray values = {QString::fromUtf8(name), count, min, max, mean, stdDev, first, last};
        for (const QJsonValue& v : limited)
            values.append(v);
        return object(statisticsKeys, values);
    };
    const QJsonValue none = QJsonValue::Null;
    // Objects without limits get null in all eight limit columns.
    const QJsonArray noLimit = {none, none, none, none, none, none, none, none};
    // Objects in the order shown, then the total row over all four results. Means: (3 + 20.5) / 2
    // = 11.75 and 43 / 4 = 10.75. The sample deviation for 3 and 20.5 is 17.5 / √2 ≈ 12.374; a
    // single result has none. The total row counts 1 passed and 1 failed but has no limits of its
    // own.
    const QJsonArray statistics = {
        stats("Hook,1", 1, 7, 7, 7, none, "2026-06-02T09:31:00", "2026-06-02T09:31:00", noLimit),
        stats("Б;\"а'", 1, 12.5, 12.5, 12.5, none, "2026-06-01T12:00:00", "2026-06-01T12:00:00",
              noLimit),
        // Indices worked out apart (Python's statistics module), to the cells' two decimals.
        stats("Стропа", 2, 3, 20.5, 11.75, 12.374, "2026-06-01T11:00:00", "2026-06-02T09:30:05",
              {5, 20.5, 1, 1, 0.21, 0.18, 0.17, 0.15}),
        stats("Все", 4, 3, 20.5, 10.75, 7.5774, "2026-06-01T11:00:00", "2026-06-02T09:31:00",
              {none, none, 1, 1, none, none, none, none}),
    };
    const QStringList limitKeys = {"object", "lower", "upper"};
    const QJsonArray limits = {object(limitKeys, {"Стропа", 5, 20.5})};

    struct Listing {
        const char* command;
        // Fields per plain tab-separated line: list has 5 and verdicts 6, fewer than the 8 keys of
        // the csv and json rows.
        int tsvFields;
        QStringList keys;
        QJsonArray records;
    };
    const Listing listings[] = {
        {"list", 5, resultKeys, results},
        {"verdicts", 6, resultKeys, results},
        {"stats", 16, statisticsKeys, statistics},
        {"limits", 3, limitKeys, limits},
    };
    // The same environment with a Russian locale, whose decimal separator is a comma.
    QProcessEnvironment commaLocale = zorToolEnvironment();
    commaLocale.insert("LC_ALL", "ru_RU.UTF-8");
    for (const Listing& l : listings) {
        SCOPED_TRACE(l.command);
        const ToolRun plain = runZorTool({l.command, project});
        ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
        for (const char* format : {"tsv", "csv", "json"}) {
            SCOPED_TRACE(format);
            const QStringList args = {l.command, project, "--format", format};
            const ToolRun r = runZorTool(args);
            ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, QString());
            // A decimal comma in the regional settings changes neither csv nor json.
            if (QLatin1String(format) != "tsv") {
                EXPECT_EQ(runBuiltProgram("zor-tool", args, commaLocale).outBytes, r.outBytes);
            }
            if (QLatin1String(format) == "tsv") {
                EXPECT_EQ(r.outBytes, plain.outBytes) << "today's lines byte for byte";
                // One newline per record, so every line ends with one and an empty listing prints
                // nothing.
                EXPECT_EQ(r.out.count('\n'), l.records.size());
                for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts))
                    EXPECT_EQ(line.count('\t'), l.tsvFields - 1) << line.toStdString();
                // tsv is not passed to kReader; its checks end here.
                continue;
            }
            const QJsonArray read = readBack(format, r.outBytes).toArray();
            if (QLatin1String(format) == "json") {
                EXPECT_EQ(read, l.records) << r.out.toStdString();
                continue;
            }
            // One extra row for the header.
            ASSERT_EQ(read.size(), l.records.size() + 1) << r.out.toStdString();
            EXPECT_EQ(read[0].toVariant().toStringList(), l.keys) << "the header row";
            for (qsizetype row = 0; row < l.records.size(); ++row) {
                const QStringList cells = read[row + 1].toVariant().toStringList();
                ASSERT_EQ(cells.size(), l.keys.size()) << row;
                for (qsizetype c = 0; c < cells.size(); ++c)
                    EXPECT_TRUE(csvCellIs(cells[c], l.records[row].toObject()[l.keys[c]]))
                        << l.keys[c].toStdString() << " of row " << row << ": "
                        << cells[c].toStdString();
            }
        }
    }
}

// After the only limit is cleared, json prints an empty array, csv the header row alone ending in
// CRLF, and tsv nothing. The verdicts listing then has all four records, each with a null verdict.
TEST_F(ZorToolFormat, AnEmptyListingIsAnEmptyArrayOrAHeaderAlone) {
    ASSERT_EQ(runZorTool({"limits", project, "--object", "Стропа", "--clear"}).exitCode, 0);
    EXPECT_EQ(runZorTool({"limits", project, "--format", "json"}).out, "[]\n");
    // The --format=csv spelling is accepted as well as the separate argument.
    EXPECT_EQ(runZorTool({"limits", project, "--format=csv"}).out, "object,lower,upper\r\n");
    EXPECT_EQ(runZorTool({"limits", project, "--format", "tsv"}).out, QString());
    // Without limits no result has a verdict.
    const QJsonArray read =
        readBack("json", runZorTool({"verdicts", project, "--format", "json"}).outBytes).toArray();
    ASSERT_EQ(read.size(), 4);
    for (const QJsonValue& record : read)
        EXPECT_TRUE(record.toObject()["verdict"].isNull());
}

// Output that cannot be written fails the run in every format, with the reason.
TEST_F(ZorToolFormat, AFullDiskFailsTheRun) {
    for (const char* format : {"tsv", "csv", "json"}) {
        // The hook points standard output at /dev/full, on which every write fails for lack of
        // space.
        const ToolRun r = runZorTool({"list", project, "--format", format}, [] {
            const int fd = ::open("/dev/full", O_WRONLY);
            if (fd >= 0)
                ::dup2(fd, STDOUT_FILENO);
        });
        // Exit code 1, and standard error starts with the write-failure text, followed by the
        // reason.
        EXPECT_EQ(r.exitCode, 1) << format;
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("Не удалось записать в стандартный вывод: ")))
            << r.err.toStdString();
    }
}
