#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

// What list, stats, limits and verdicts print: records of named fields, written as today's
// TAB-separated lines (tsv), as CSV (RFC 4180, UTF-8, a header row of the keys) or as one JSON
// array of objects. Each record is written as it comes, so a listing of any length is never
// held; a command's fields are one table (RecordFields) and a new field is one row there.
namespace zortool {

enum class Format { Tsv, Csv, Json };

// "tsv", "csv" or "json"; none for anything else.
std::optional<Format> formatNamed(const QString& name);

// A field's value as csv and json write it: none (json null, an empty csv field), a text, a
// yes/no, a whole number, or a number (written with a point whatever the locale; one that is
// not finite has no value).
using Value = std::variant<std::monostate, QString, bool, int64_t, double>;

// A number, or none.
inline Value valueOf(const std::optional<double>& number) {
    return number ? Value(*number) : Value();
}

// "YYYY-MM-DDThh:mm:ss" of a stored date-time: the day of `date`, the clock of `time`.
QString isoDateTime(double date, double time);

// One row of a command's field table: its key (the csv header's and json's), its typed value,
// and the cells it gives the tsv line, today's texts byte for byte (nullptr: the field is not
// in the tsv line). Only the one the format needs is asked for, so tsv reads nothing new.
template <class Source> struct RecordField {
    const char* key;
    Value (*value)(const Source&);
    QStringList (*tsv)(const Source&);
};

// Writes records in one format to standard output (printOut/writeOut: a failed write throws).
class RecordPrinter {
public:
    RecordPrinter(Format format, QStringList keys);
    Format format() const { return m_format; }
    void printTsv(const QStringList& cells);
    void printValues(const std::vector<Value>& values); // in the order of the keys
    // The end of the output: json's closing bracket, csv's header when no record came.
    void finish();

private:
    void begin();
    Format m_format;
    QStringList m_keys;
    bool m_begun = false;
};

// A command's records: each source handed to print() becomes one record by the table.
template <class Source> class RecordWriter {
public:
    template <size_t N>
    RecordWriter(Format format, const RecordField<Source> (&fields)[N])
        : RecordWriter(format, std::vector<RecordField<Source>>(fields, fields + N)) {}
    // Fields put together by the command (columns that follow only with some data).
    RecordWriter(Format format, std::vector<RecordField<Source>> fields)
        : m_fields(std::move(fields)), m_printer(format, keysOf(m_fields)) {}

    void print(const Source& source) {
        if (m_printer.format() == Format::Tsv) {
            QStringList cells;
            for (const RecordField<Source>& f : m_fields)
                if (f.tsv)
                    cells += f.tsv(source);
            m_printer.printTsv(cells);
            return;
        }
        std::vector<Value> values;
        values.reserve(m_fields.size());
        for (const RecordField<Source>& f : m_fields)
            values.push_back(f.value(source));
        m_printer.printValues(values);
    }
    void finish() { m_printer.finish(); }

private:
    static QStringList keysOf(const std::vector<RecordField<Source>>& fields) {
        QStringList keys;
        for (const RecordField<Source>& f : fields)
            keys << QString::fromLatin1(f.key);
        return keys;
    }
    std::vector<RecordField<Source>> m_fields;
    RecordPrinter m_printer;
};

} // namespace zortool
