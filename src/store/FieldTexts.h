#pragma once
#include <QString>
#include <cstdint>

// Texts of the result fields, shared by the grid, the report, the CSV export and zor-tool.
namespace store {

QString FormatLoad(int32_t unit, double load, double ratedLoad);
// The decimals FormatLoad writes for a load of this size in its unit: 4 below 10, one fewer for
// each power of ten above, and 2 from 100000 on.
int loadDecimals(double loadInItsUnit);
// The load a result shows, in kilogram-force: 0 inside the dead band of its rated load.
double deadBandLoad(double load, double ratedLoad);
// A load in kilogram-force in the unit the load-unit value names (1: newtons).
double loadInUnit(int32_t unit, double kgf);
// The name of the unit that value names: "Н" for 1, "кгс" for every other value.
QString loadUnitText(int32_t unit);
// A number written with '.' as it reads with the locale's decimal point.
QString withLocalePoint(QString text);
QString formatDateText(double dateTime); // "dd.mm.yyyy"
QString formatTimeText(double dateTime); // "hh:mm:ss" with the locale's time separator
// An object name as every output shows it (grid, report, PDF, CSV, zor-tool, the chart and the
// "Анализ" table): a control byte (0x00..0x1F, 0x7F, and 0x98, undefined in the code page) that
// another program stored would end or split the text or make a file unreadable, so it shows as
// '?'. The stored bytes stay as they are.
QString objectNameText(const QByteArray& name);

} // namespace store
