/*
 * Builds the SQL text a cached dataset runs on one table, working only from its field list. The
 * constructor splits the fields into the own table's columns, kept in `order` with the key first,
 * and the columns of added tables, grouped by table in the order they first appear. It then builds
 * the fixed statements once. selectOf, refreshOf and updateOf build variants on demand.
 * upsertBlock, removeBlock and blockRows write multi-row statements for an added table, which
 * runInBlocks prepares and binds a block at a time.
 */
#include "TableSql.h"

#include "fb/Statement.h"

#include <QByteArrayList>
#include <algorithm>
#include <memory>

namespace store {

TableSql::TableSql(const char* tableName, std::vector<FieldDef> fieldList, int key,
                   std::vector<int> guardList)
    : table(tableName), fields(std::move(fieldList)), guards(std::move(guardList)) {
    // Example: fields K (key), A, and B of added table X give order {0, 1} and one Added X with
    // fields {2}.
    const QByteArray keyName(fields[key].name);
    order.push_back(key);
    for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
        const char* in = fields[f].addedTable;
        // The key is never placed in an added table's list; it is already first in `order`.
        if (f == key) {
            continue;
        } else if (!in) {
            order.push_back(f);
        } else {
            // Comparing a QByteArray with a char pointer compares the text, so fields naming the
            // same added table share one entry.
            auto a = std::find_if(added.begin(), added.end(),
                                  [&](const Added& x) { return x.table == in; });
            if (a == added.end())
                a = added.insert(added.end(), Added{in, {}, {}, {}, {}, {}, {}});
            a->fields.push_back(f);
        }
    }
    QByteArrayList columns, marks;
    for (int f : order) {
        columns << fields[f].name;
        marks << "?";
    }
    const QByteArray list = columns.join(", ");
    for (Added& a : added) {
        for (int f : a.fields)
            a.columns += ", " + a.table + '.' + fields[f].name;
        // A LEFT JOIN keeps a row that has no added row; its added columns then read as NULL. Each
        // guard adds a further equality, so an added row whose copied guards no longer match the
        // result is joined as if absent.
        a.join = " LEFT JOIN " + a.table + " ON " + a.table + '.' + keyName + " = " + table + '.' +
                 keyName;
        for (int g : guards)
            a.join +=
                " AND " + a.table + '.' + fields[g].name + " = " + table + '.' + fields[g].name;
    }
    // Every added table is assumed present here; a file lacking some of them needs selectOf with
    // its own flags.
    select = selectOf(std::vector<bool>(added.size(), true));
    refresh = refreshOf(std::vector<bool>(added.size(), true));
    insert = "INSERT INTO " + table + " (" + list + ") VALUES (" + marks.join(", ") + ")";
    remove = "DELETE FROM " + table + " WHERE " + keyName + " = ?";
    // Lists the same columns in the same order as the insert.
    returning = " RETURNING " + list;
    for (Added& a : added) {
        QByteArrayList names{keyName}, params{"?"};
        for (int f : a.fields) {
            names << fields[f].name;
            params << "?";
        }
        // MATCHING on the key makes this one statement insert the added row or replace the
        // existing one.
        a.upsert = "UPDATE OR INSERT INTO " + a.table + " (" + names.join(", ") + ") VALUES (" +
                   params.join(", ") + ") MATCHING (" + keyName + ")";
        a.remove = "DELETE FROM " + a.table + " WHERE " + keyName + " = ?";
        QByteArrayList copies;
        for (int g : guards)
            copies << QByteArray(fields[g].name) + " = (SELECT R." + fields[g].name + " FROM " +
                          table + " R WHERE R." + keyName + " = " + a.table + '.' + keyName + ')';
        // Without guards, copyGuards stays empty, and upsertBlock then adds no copy step.
        if (!copies.isEmpty())
            a.copyGuards =
                "UPDATE " + a.table + " SET " + copies.join(", ") + " WHERE " + keyName + " = ?";
    }
}

// Flags past the end of `present` count as absent, so an empty vector gives the own table alone
// with no joins.
QByteArray TableSql::selectOf(const std::vector<bool>& present) const {
    QByteArray extra, joins;
    for (size_t a = 0; a < added.size(); ++a)
        if (a < present.size() && present[a]) {
            extra += added[a].columns;
            joins += added[a].join;
        }
    if (joins.isEmpty())
        return "SELECT " + table + ".* FROM " + table;
    return "SELECT " + table + ".*" + extra + " FROM " + table + joins;
}

QByteArray TableSql::refreshOf(const std::vector<bool>& present) const {
    // The key parameter comes after any parameters of the select, which has none.
    return selectOf(present) + " WHERE " + table + '.' + fields[keyField()].name + " = ?";
}

// The mask is unsigned, so only fields 0 to 31 can be named. Walking `order` puts the set columns
// in parameter order. Example: a mask of 0b110 with order {0, 1, 2} gives "SET f1 = ?, f2 = ?",
// then the key.
QByteArray TableSql::updateOf(unsigned mask) const {
    QByteArrayList sets;
    for (int f : order)
        if (mask & (1u << f))
            sets << QByteArray(fields[f].name) + " = ?";
    if (sets.isEmpty())
        return {};
    return "UPDATE " + table + " SET " + sets.join(", ") + " WHERE " + fields[keyField()].name +
           " = ?";
}

// A guard's bit counts because the added row holds a copy of that guard and must be written again
// when it changes.
bool TableSql::touches(const Added& a, unsigned mask) const {
    for (int f : a.fields)
        if (mask & (1u << f))
            return true;
    for (int g : guards)
        if (mask & (1u << g))
            return true;
    return false;
}

// Well below the 64 KB a statement's text may take on every engine version the program meets;
// the engine takes at most 256 table references in a statement (two per row's upsert, four for
// the guards' copy) and older ones at most 1,500 values in an IN list.
constexpr qsizetype kMaxBlockText = 32 * 1024;
// At 64 rows, two references per row plus four for the copy make 132 table references, under the
// 256 limit.
constexpr int kMaxBlockRows = 64;

QByteArray TableSql::upsertBlock(const Added& a, int rows) const {
    const QByteArray keyName(fields[keyField()].name);
    QByteArrayList params, upserts, keys;
    for (int r = 0; r < rows; ++r) {
        // Each row's parameters are named P<row>_<column>. With two rows and one added field they
        // are P0_0, P0_1, P1_0, P1_1, and the caller binds them row by row as ?s in that order.
        const QByteArray p = "P" + QByteArray::number(r) + '_';
        QByteArrayList names{keyName}, values{':' + p + '0'};
        params << p + "0 TYPE OF COLUMN " + a.table + '.' + keyName + " = ?";
        int c = 1;
        for (int f : a.fields) {
            const QByteArray name = p + QByteArray::number(c++);
            params << name + " TYPE OF COLUMN " + a.table + '.' + fields[f].name + " = ?";
            names << fields[f].name;
            values << ':' + name;
        }
        upserts << "UPDATE OR INSERT INTO " + a.table + " (" + names.join(", ") + ") VALUES (" +
                       values.join(", ") + ") MATCHING (" + keyName + ");";
        keys << ':' + p + '0';
    }
    QByteArray body = upserts.join(' ');
    // The last " WHERE " is the outer one, since each guard's subquery holds a WHERE of its own.
    // Replacing it with an IN list of every row's key copies the guards once for the whole block.
    if (!a.copyGuards.isEmpty()) // as the results now stand in the file
        body += ' ' + a.copyGuards.left(a.copyGuards.lastIndexOf(" WHERE ")) + " WHERE " + keyName +
                " IN (" + keys.join(", ") + ");";
    return "EXECUTE BLOCK (" + params.join(", ") + ") AS BEGIN " + body + " END";
}

QByteArray TableSql::removeBlock(const Added& a, int rows) const {
    QByteArrayList marks;
    for (int r = 0; r < rows; ++r)
        marks << "?";
    return "DELETE FROM " + a.table + " WHERE " + fields[keyField()].name + " IN (" +
           marks.join(", ") + ")";
}

// Halves from 64 until the text fits in 32 KB: 64, 32, 16 and so on, never below 1. One row is
// returned even if its text is still too long.
int TableSql::blockRows(const Added& a) const {
    int rows = kMaxBlockRows;
    while (rows > 1 && upsertBlock(a, rows).size() > kMaxBlockText)
        rows /= 2;
    return rows;
}

// perBlock must be at least 1, since `at` advances by it. count 0 runs nothing.
void runInBlocks(fb::Transaction& tra, size_t count, int perBlock,
                 const std::function<QByteArray(int)>& text,
                 const std::function<void(fb::Statement&, size_t, int)>& bind) {
    // Kept across iterations so that every full block reuses one prepared statement.
    std::unique_ptr<fb::Statement> full;
    for (size_t at = 0; at < count; at += size_t(perBlock)) {
        // Example: count 130 and perBlock 64 give blocks of 64, 64 and 2. The full statement is
        // prepared once and the 2-row one only for the tail.
        const int n = static_cast<int>(std::min(size_t(perBlock), count - at));
        std::unique_ptr<fb::Statement> last;
        if (n == perBlock && !full)
            full = std::make_unique<fb::Statement>(tra, text(n));
        // Only the final block can be short, so this preparation happens at most once per call.
        if (n < perBlock)
            last = std::make_unique<fb::Statement>(tra, text(n));
        fb::Statement& s = n == perBlock ? *full : *last;
        // Every slot of the block is rebound, so no value from the previous block is left in the
        // statement's input.
        for (int r = 0; r < n; ++r)
            bind(s, at + size_t(r), r);
        s.execute();
    }
}

} // namespace store
