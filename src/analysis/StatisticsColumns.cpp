/*
 * One constant table of column descriptions drives every column of the statistics table. Each
 * entry pairs a title and key with a kind and with reader functions that pull a row's value out of
 * a StatisticsTable. Compile-time lookups turn keys into the exported column positions and check
 * that the limit columns come last, so a misspelt key or a misplaced limit column fails the build.
 * The text, alignment and sort functions dispatch on the entry's kind, reading through `number`,
 * or through `limit` for limit columns. Any column outside the table gives empty text, a null sort
 * key and right alignment.
 */
#include "analysis/StatisticsColumns.h"

#include "analysis/Capability.h"
#include "analysis/Statistics.h"
#include "record/LoadUnit.h"
#include "store/FieldTexts.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace analysis {

namespace {
using Number = std::optional<double>;
using Table = StatisticsTable;

// A load of the object, none while it has no load.
Number loaded(const ObjectStatistics& s, Number v) {
    // While the count is zero the accumulator's min, max and mean are still their zero defaults,
    // so passing them on would show 0 for an object that has no load; returning none leaves the
    // cell empty instead.
    return s.load.count() > 0 ? v : std::nullopt;
}
// Verdict counts for an object with a limit, and their sums for "Все".
Number verdictCount(const Table& t, int row, int64_t count) {
    // The last table row is "Все", whose sums are always shown. An object row shows its counts
    // only when it has some limit, so an unjudged object's zero stays blank instead of reading as
    // "0 passed".
    const bool counted = row == t.rowCount() - 1 || t.row(row).limits.any();
    return counted ? Number(static_cast<double>(count)) : std::nullopt;
}

// Kept in page order. A Limit entry fills `limit` and leaves `number` null, the Name entry has
// neither, and every other entry fills `number` only, so callers must check the kind before
// calling either pointer.
constexpr StatisticsColumnInfo kColumns[] = {
    {"Объект", "object", ColumnKind::Name, false, nullptr, nullptr},
    {"Кол-во", "count", ColumnKind::Count, false,
     [](const Table& t, int r) -> Number { return static_cast<double>(t.row(r).rows); }, nullptr},
    {"Мин.", "min", ColumnKind::Load, false,
     [](const Table& t, int r) { return loaded(t.row(r), t.row(r).load.min()); }, nullptr},
    {"Макс.", "max", ColumnKind::Load, false,
     [](const Table& t, int r) { return loaded(t.row(r), t.row(r).load.max()); }, nullptr},
    {"Среднее", "mean", ColumnKind::Load, false,
     [](const Table& t, int r) { return loaded(t.row(r), t.row(r).load.mean()); }, nullptr},
    {"Ст. откл.", "std_dev", ColumnKind::Load, false,
     [](const Table& t, int r) { return loaded(t.row(r), t.row(r).load.standardDeviation()); },
     nullptr},
    {"Первое", "first", ColumnKind::Date, false,
     [](const Table& t, int r) { return t.row(r).first; }, nullptr},
    {"Последнее", "last", ColumnKind::Date, false,
     [](const Table& t, int r) { return t.row(r).last; }, nullptr},
    {"Нижний предел", "lower", ColumnKind::Limit, true, nullptr,
     [](const Table& t, int r) { return t.row(r).limits.lower; }},
    {"Верхний предел", "upper", ColumnKind::Limit, true, nullptr,
     [](const Table& t, int r) { return t.row(r).limits.upper; }},
    {"Годен", "passed", ColumnKind::Count, true,
     [](const Table& t, int r) { return verdictCount(t, r, t.row(r).verdicts.passed); }, nullptr},
    {"Не годен", "failed", ColumnKind::Count, true,
     [](const Table& t, int r) { return verdictCount(t, r, t.row(r).verdicts.failed); }, nullptr},
    {"Pp", "pp", ColumnKind::Index, true,
     [](const Table& t, int r) { return t.row(r).capability.pp; }, nullptr},
    {"Ppk", "ppk", ColumnKind::Index, true,
     [](const Table& t, int r) { return t.row(r).capability.ppk; }, nullptr},
    {"Cp", "cp", ColumnKind::Index, true,
     [](const Table& t, int r) { return t.row(r).capability.cp; }, nullptr},
    {"Cpk", "cpk", ColumnKind::Index, true,
     [](const Table& t, int r) { return t.row(r).capability.cpk; }, nullptr},
};

constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

// A key the table lacks stops the build here.
consteval int columnOf(std::string_view key) {
    for (int c = 0; c < kColumnCount; ++c)
        if (key == kColumns[c].key)
            return c;
    throw "no such statistics column";
}

// Counts the leading run of entries without needsLimits, then rejects any later entry that lacks
// the flag. With this table the run is object through last, 8 entries, ahead of 8 limit entries.
consteval int columnsWithoutLimits() {
    int n = 0;
    while (n < kColumnCount && !kColumns[n].needsLimits)
        ++n;
    for (int c = n; c < kColumnCount; ++c)
        if (!kColumns[c].needsLimits)
            throw "the limit columns follow all the others";
    return n;
}

QString dateTimeText(double d) {
    return store::formatDateText(d) + QLatin1Char(' ') + store::formatTimeText(d);
}

bool inTable(int column) {
    return column >= 0 && column < kColumnCount;
}
} // namespace

// Positions are looked up by key, so code naming a column follows the table when entries are added
// or moved.
constexpr int ColObject = columnOf("object"), ColCount = columnOf("count"),
              ColMin = columnOf("min"), ColMax = columnOf("max"), ColMean = columnOf("mean"),
              ColStdDev = columnOf("std_dev"), ColFirst = columnOf("first"),
              ColLast = columnOf("last"), ColLower = columnOf("lower"),
              ColUpper = columnOf("upper"), ColPassed = columnOf("passed"),
              ColFailed = columnOf("failed"), ColPp = columnOf("pp"), ColPpk = columnOf("ppk"),
              ColCp = columnOf("cp"), ColCpk = columnOf("cpk");
// With the table above these are 8 and 16: the table without limits stops before "Нижний предел".
constexpr int StatisticsColumnCount = columnsWithoutLimits(), WithLimitsColumnCount = kColumnCount;

std::span<const StatisticsColumnInfo> statisticsColumns() {
    return kColumns;
}

const StatisticsColumnInfo& statisticsColumn(int column) {
    return kColumns[column];
}

QString columnTitle(int column) {
    return inTable(column) ? QString::fromUtf8(kColumns[column].title) : QString();
}

// Load and Limit columns get the unit appended, e.g. "Мин." becomes "Мин., " plus the unit's text.
// Every other column keeps the bare title, which is empty beyond the table.
QString headerTitle(int column, int32_t unit) {
    const bool loads = inTable(column) && (kColumns[column].kind == ColumnKind::Load ||
                                           kColumns[column].kind == ColumnKind::Limit);
    return loads ? columnTitle(column) + QStringLiteral(", ") + record::loadUnitText(unit)
                 : columnTitle(column);
}

Qt::Alignment columnAlignment(int column) {
    const bool left = inTable(column) && (kColumns[column].kind == ColumnKind::Name ||
                                          kColumns[column].kind == ColumnKind::Date);
    return (left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter;
}

QString allRowName() {
    return QStringLiteral("Все");
}

// Name is read straight from the row because its entry has no reader. Index is formatted before
// the empty check because indexText takes the optional and decides itself what an absent index
// shows. Every other kind gives an empty cell for an absent value.
QString cellText(const StatisticsTable& table, int row, int column, int32_t unit) {
    if (!inTable(column))
        return {};
    const StatisticsColumnInfo& c = kColumns[column];
    if (c.kind == ColumnKind::Name)
        return table.row(row).name;
    if (c.kind == ColumnKind::Limit) {
        const std::optional<LimitValue> limit = c.limit(table, row);
        return limit ? limitTextIn(*limit, unit) : QString();
    }
    const Number n = c.number(table, row);
    if (c.kind == ColumnKind::Index)
        return indexText(n);
    if (!n)
        return {};
    switch (c.kind) {
    case ColumnKind::Count:
        // Counts travel as double in the optional; casting back prints 12 rather than a decimal
        // form.
        return QString::number(static_cast<int64_t>(*n));
    case ColumnKind::Load:
        return store::FormatLoad(unit, *n, 0);
    case ColumnKind::Date:
        return dateTimeText(*n);
    default:
        return {};
    }
}

// Walks the table's own column count, so the limit columns appear only when the table has them.
QStringList rowTexts(const StatisticsTable& table, int row, int32_t unit) {
    QStringList texts;
    for (int c = 0; c < table.columnCount(); ++c)
        texts << cellText(table, row, c, unit);
    return texts;
}

// Names sort by their bytes, the same order as the object rows. Limits are compared in newtons, so
// a column mixing units sorts by magnitude. Counts become qlonglong so they compare as integers,
// and empty cells give a null variant.
QVariant sortKey(const StatisticsTable& table, int row, int column) {
    if (!inTable(column))
        return {};
    const StatisticsColumnInfo& c = kColumns[column];
    if (c.kind == ColumnKind::Name)
        return table.row(row).bytes;
    if (c.kind == ColumnKind::Limit) {
        const std::optional<LimitValue> limit = c.limit(table, row);
        return limit ? QVariant(limitInNewtons(*limit)) : QVariant();
    }
    const Number n = c.number(table, row);
    if (!n)
        return {};
    return c.kind == ColumnKind::Count ? QVariant::fromValue<qlonglong>(static_cast<qlonglong>(*n))
                                       : QVariant(*n);
}

} // namespace analysis
