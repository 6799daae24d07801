#pragma once
#include "analysis/Limits.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtCore/qnamespace.h>
#include <cstdint>
#include <optional>
#include <span>

// The columns of the "Анализ" table, one row each in StatisticsColumns.cpp: the page, its copy
// and export, and `zor-tool stats` all walk that table, so a new statistic is one row there.
namespace analysis {

struct StatisticsTable;

// What a column holds. It decides the rest: the unit in the title, the alignment, the cell's
// text, the sort key and the typed value csv and json write.
enum class ColumnKind {
    Name,  // the object's name as the grid shows it; sorts by its bytes
    Count, // a whole number
    Load,  // kilogram-force, shown in the page's unit as the grid shows loads
    Date,  // MSR_DATE, shown as the grid's date and time
    Limit, // an object's limit as entered or converted
    Index, // a capability index, two decimals; greyed from too few results
};

struct StatisticsColumnInfo {
    const char* title; // without the unit
    const char* key;   // `zor-tool stats`: the csv header's and json's key
    ColumnKind kind;
    bool needsLimits; // only while the project has a limit; these come after all the others
    // The column's quantity in a row of the table: kilogram-force, MSR_DATE, a count or an
    // index; none where the cell is empty. A limit column has its value in `limit` instead.
    std::optional<double> (*number)(const StatisticsTable& table, int row);
    std::optional<LimitValue> (*limit)(const StatisticsTable& table, int row);
};

// Every column in the page's order.
std::span<const StatisticsColumnInfo> statisticsColumns();
const StatisticsColumnInfo& statisticsColumn(int column); // 0 <= column < WithLimitsColumnCount

// The positions of the columns the code names, found in the table by their keys.
extern const int ColObject, ColCount, ColMin, ColMax, ColMean, ColStdDev, ColFirst, ColLast,
    ColLower, ColUpper, ColPassed, ColFailed, ColPp, ColPpk, ColCp, ColCpk;
// The columns without limits, and all of them.
extern const int StatisticsColumnCount, WithLimitsColumnCount;

QString columnTitle(int column); // without the unit; empty beyond the table
// A column's title with the unit where the column holds loads: "Мин., кгс", "Среднее, Н".
QString headerTitle(int column, int32_t unit);
// Numbers right-aligned, the name and the dates as the results' grid has them.
Qt::Alignment columnAlignment(int column);
QString allRowName(); // "Все"
// The text of a cell: loads as FormatLoad(unit, value, 0), dates as the grid's date and time,
// limits as entered or converted (limitTextIn), indices with two decimals (indexText); empty
// where a value does not apply. The window, its copy and export, and zor-tool all show these.
QString cellText(const StatisticsTable& table, int row, int column, int32_t unit);
QStringList rowTexts(const StatisticsTable& table, int row, int32_t unit);
// The value a column sorts by: numbers and dates as numbers, limits in newtons (one column may
// hold limits entered in either unit), the object by its name bytes; null for an empty cell.
QVariant sortKey(const StatisticsTable& table, int row, int column);

} // namespace analysis
