// The one table of the "Анализ" columns: what the page, its copy and export, and zor-tool stats
// read from it must agree, row by row, whatever a new column adds.
#include "analysis/Statistics.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace analysis;

namespace {

// An object without a load or a limit, one with a lower limit only and a single load (no
// spread, so no index), one with both limits and spread, and "Все" without dates.
StatisticsTable mixedTable() {
    StatisticsTable t;
    t.withLimits = true;
    ObjectStatistics bare;
    bare.name = QStringLiteral("Без нагрузки");
    bare.bytes = "A";
    bare.rows = 1;
    ObjectStatistics single;
    single.name = QStringLiteral("Один");
    single.bytes = "B";
    single.rows = 1;
    single.load.add(20);
    single.first = single.last = 45000.5;
    single.limits.lower = LimitValue{10, 0};
    single.verdicts.passed = 1;
    single.capability.count = 1;
    ObjectStatistics spread;
    spread.name = QStringLiteral("Строп");
    spread.bytes = "C";
    spread.rows = 3;
    for (double load : {18.0, 20.0, 22.0})
        spread.load.add(load);
    spread.first = 45001.25;
    spread.last = 45002.75;
    spread.limits.lower = LimitValue{100, 1};
    spread.limits.upper = LimitValue{30, 0};
    spread.verdicts = {2, 1, 0};
    spread.capability = {3, 1.25, 0.5, 1.5, 0.75};
    t.objects = {bare, single, spread};
    t.all.name = allRowName();
    t.all.rows = 5;
    t.all.load.merge(single.load);
    t.all.load.merge(spread.load);
    t.all.verdicts = {3, 1, 0};
    return t;
}

} // namespace

// Keys name json's fields and csv's header: two alike would lose a value. Titles name the
// page's header and the copy's first line.
TEST(StatisticsColumns, KeysAndTitlesAreDistinct) {
    QSet<QString> keys, titles;
    for (const StatisticsColumnInfo& c : statisticsColumns()) {
        keys.insert(QString::fromLatin1(c.key));
        titles.insert(QString::fromUtf8(c.title));
        EXPECT_EQ(c.kind == ColumnKind::Limit, c.limit != nullptr) << c.key;
        EXPECT_EQ(c.kind == ColumnKind::Limit || c.kind == ColumnKind::Name, c.number == nullptr)
            << c.key;
    }
    EXPECT_EQ(keys.size(), WithLimitsColumnCount);
    EXPECT_EQ(titles.size(), WithLimitsColumnCount);
}

// An empty cell sorts as nothing (after every value) and has no value in csv or json; a shown
// one sorts and exports. Text and quantity come from the same row of the table, so they must
// never disagree, in either unit.
TEST(StatisticsColumns, CellIsEmptyExactlyWhereItHasNoValue) {
    const StatisticsTable t = mixedTable();
    for (const int32_t unit : {0, 1})
        for (int row = 0; row < t.rowCount(); ++row)
            for (int column = 0; column < t.columnCount(); ++column) {
                const StatisticsColumnInfo& c = statisticsColumn(column);
                const bool value = c.limit    ? c.limit(t, row).has_value()
                                   : c.number ? c.number(t, row).has_value()
                                              : true;
                const QString text = cellText(t, row, column, unit);
                SCOPED_TRACE(std::string(c.key) + " row " + std::to_string(row) + " unit " +
                             std::to_string(unit) + ": \"" + text.toStdString() + '"');
                EXPECT_EQ(!text.isEmpty(), value);
                EXPECT_EQ(!sortKey(t, row, column).isNull(), value);
            }
}

// Where the cells hold something and where they stay empty, for the rows that test each rule:
// loads only with a load, spread only with two, verdict counts only with a limit or for "Все",
// indices only where computed.
TEST(StatisticsColumns, EmptyCellsFollowTheRow) {
    const StatisticsTable t = mixedTable();
    const struct {
        int row;
        const char* filled; // one character per column: x shown, . empty
    } cases[] = {
        {0, "xx.............."},
        {1, "xxxxx.xxx.xx...."},
        {2, "xxxxxxxxxxxxxxxx"},
        {3, "xxxxxx....xx...."},
    };
    for (const auto& c : cases) {
        std::string got;
        for (int column = 0; column < t.columnCount(); ++column)
            got += cellText(t, c.row, column, 0).isEmpty() ? '.' : 'x';
        EXPECT_EQ(got, c.filled) << "row " << c.row;
    }
}
