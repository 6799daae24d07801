#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace fb {
class Transaction;
}

namespace store {

// Why an attached file cannot be opened as a project although its tables are there: a column
// that a field of either dataset binds is missing from its select, or has a type the field would
// read as garbage. Empty when both fit. Works on any attachment; prepares only, changes nothing.
QString projectColumnProblem(fb::Transaction& tra);

// How an added table the file holds differs from the one `ddl` makes, in a few Russian words
// ("столбец X имеет тип Y, а нужен Z"); empty when it holds what the program reads and writes:
// each column of a type that keeps the values, no column the program cannot fill, and a key
// no two rows share. Another writer may have made or changed it.
QString addedTableMisfit(fb::Transaction& tra, const QByteArray& table, const QByteArray& ddl);
// The warning for a table that does not fit: what the program does with it.
QString addedTableWarning(const QByteArray& table, const QString& misfit);
// For each added table the file holds that does not fit, its warning.
QStringList addedTableWarnings(fb::Transaction& tra);

} // namespace store
