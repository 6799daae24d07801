#include "Records.h"

#include "Output.h"
#include "platform/DateTime.h"

#include <QLocale>
#include <cmath>

namespace zortool {

namespace {

// The shortest text that reads back as the same number, with a point; fixed notation unless
// the number is very large or very small.
QString numberText(double v) {
    const double a = std::fabs(v);
    const char form = a == 0 || (a >= 1e-6 && a < 1e21) ? 'f' : 'g';
    return QString::number(v, form, QLocale::FloatingPointShortest);
}

// A JSON string: quotes, backslashes and every control character escaped, the rest as it is.
QString jsonString(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QLatin1String("\\\"");
            break;
        case '\\':
            out += QLatin1String("\\\\");
            break;
        case '\n':
            out += QLatin1String("\\n");
            break;
        case '\r':
            out += QLatin1String("\\r");
            break;
        case '\t':
            out += QLatin1String("\\t");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0x2028 ||
                c.unicode() == 0x2029)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// An RFC 4180 field: quoted, its quotes doubled, when it holds a comma, a quote or a line break.
QString csvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
           QLatin1Char('"');
}

// The text of a value that is not a string, as both csv and json write it; none for null.
QString scalarText(const Value& value) {
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? QStringLiteral("true") : QStringLiteral("false");
    if (const int64_t* i = std::get_if<int64_t>(&value))
        return QString::number(*i);
    if (const double* d = std::get_if<double>(&value); d && std::isfinite(*d))
        return numberText(*d);
    return {};
}

QString jsonValue(const Value& value) {
    if (const QString* s = std::get_if<QString>(&value))
        return jsonString(*s);
    const QString text = scalarText(value);
    return text.isEmpty() ? QStringLiteral("null") : text;
}

QString csvValue(const Value& value) {
    if (const QString* s = std::get_if<QString>(&value))
        return csvField(*s);
    return scalarText(value);
}

QString twoDigits(int v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

} // namespace

std::optional<Format> formatNamed(const QString& name) {
    if (name == QLatin1String("tsv"))
        return Format::Tsv;
    if (name == QLatin1String("csv"))
        return Format::Csv;
    if (name == QLatin1String("json"))
        return Format::Json;
    return std::nullopt;
}

QString isoDateTime(double date, double time) {
    const platform::CivilDateTime d = platform::decodeDateTime(date);
    const platform::CivilDateTime t = platform::decodeDateTime(time);
    return QString::number(d.year).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') +
           twoDigits(d.month) + QLatin1Char('-') + twoDigits(d.day) + QLatin1Char('T') +
           twoDigits(t.hour) + QLatin1Char(':') + twoDigits(t.minute) + QLatin1Char(':') +
           twoDigits(t.second);
}

RecordPrinter::RecordPrinter(Format format, QStringList keys)
    : m_format(format), m_keys(std::move(keys)) {}

void RecordPrinter::begin() {
    if (m_begun)
        return;
    m_begun = true;
    if (m_format == Format::Csv) {
        QStringList header;
        for (const QString& key : m_keys)
            header << csvField(key);
        writeOut((header.join(QLatin1Char(',')) + QLatin1String("\r\n")).toUtf8());
    } else if (m_format == Format::Json) {
        writeOut("[\n");
    }
}

void RecordPrinter::printTsv(const QStringList& cells) {
    printOut(cells.join(QLatin1Char('\t')));
}

void RecordPrinter::printValues(const std::vector<Value>& values) {
    const bool first = !m_begun;
    begin();
    QString line;
    if (m_format == Format::Csv) {
        for (size_t i = 0; i < values.size(); ++i)
            line += (i ? QLatin1String(",") : QLatin1String()) + csvValue(values[i]);
        line += QLatin1String("\r\n");
    } else {
        // Each object on a line of its own; the comma before it, so the last needs none.
        line = first ? QStringLiteral("{") : QStringLiteral(",\n{");
        for (size_t i = 0; i < values.size(); ++i)
            line += (i ? QLatin1String(", ") : QLatin1String()) +
                    jsonString(m_keys.value(qsizetype(i))) + QLatin1String(": ") +
                    jsonValue(values[i]);
        line += QLatin1Char('}');
    }
    writeOut(line.toUtf8());
}

void RecordPrinter::finish() {
    if (m_format == Format::Json)
        writeOut(m_begun ? "\n]\n" : "[]\n");
    else
        begin();
}

} // namespace zortool
