#pragma once
#include <QByteArray>
#include <QByteArrayList>
#include <vector>

namespace fb {
class Transaction;
}

namespace store {

class ProjectConnection;
struct TableSql;

// The tables the program adds to a project file (docs: "added table"). A file without them is
// read as before and not changed by opening; the first save that needs one creates it.

// Whether the file holds the table, as `tra` sees it.
bool tableExists(fb::Transaction& tra, const QByteArray& table);
// Whether the file holds the table and this user may read it: a server user given rights on
// the results after the table was made reads the file as one without it.
bool tableReadable(fb::Transaction& tra, const QByteArray& table);

// Those of `tables` the file holds but this user may not read.
QByteArrayList unreadableTables(fb::Transaction& tra, const QByteArrayList& tables);

// For each added table of `sql` (TableSql::added), whether tableReadable.
std::vector<bool> readableAddedTables(fb::Transaction& tra, const TableSql& sql);

// Creates the table by `ddl` in a transaction of its own, committed before the caller's save
// sends its data (the engine does not let a table be created and filled in one transaction).
// A table another workstation created meanwhile is used as it is. On a server, every user gets
// on it the rights they hold on `rightsOf` (a table belongs to the user who made it). A user who
// may not alter the file gets a zor::Error in Russian; nothing is changed then.
void createAddedTable(ProjectConnection& db, const QByteArray& table, const QByteArray& ddl,
                      const QByteArray& rightsOf);

} // namespace store
