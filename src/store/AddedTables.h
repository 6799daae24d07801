#pragma once
#include <QByteArray>
#include <QByteArrayList>
#include <utility>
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
// the results after the table was made reads the file as one without it. A known added table
// that another writer made or changed so that it does not fit (ProjectChecks'
// addedTableMisfit) reads as absent too: the program neither reads nor writes it.
bool tableReadable(fb::Transaction& tra, const QByteArray& table);

// Every added table the program knows, with the statement that makes it: what a table the
// file holds is checked against at open.
std::vector<std::pair<QByteArray, QByteArray>> knownAddedTables();
// Those of `tables` the file holds but this user may not read.
QByteArrayList unreadableTables(fb::Transaction& tra, const QByteArrayList& tables);

// For each added table of `sql` (TableSql::added), whether tableReadable.
std::vector<bool> readableAddedTables(fb::Transaction& tra, const TableSql& sql);

// Creates the table by `ddl` in a transaction of its own, committed before the caller's save
// sends its data (the engine does not let a table be created and filled in one transaction).
// A table another workstation created meanwhile is used as it is. On a server, every user gets
// on it the rights they hold on `rightsOf` (a table belongs to the user who made it). A user who
// may not alter the file, or a table of that name that does not fit `ddl`, gets a zor::Error in
// Russian; nothing is changed then.
void createAddedTable(ProjectConnection& db, const QByteArray& table, const QByteArray& ddl,
                      const QByteArray& rightsOf);

} // namespace store
