#pragma once
#include "CachedDataset.h"

#include <QByteArray>
#include <functional>
#include <vector>

namespace fb {
class Statement;
class Transaction;
} // namespace fb

namespace store {

// The statements a cached dataset runs on its table, written from its field list so that each
// column is named once. Parameters go key first, then the other fields in field order. A field
// of an added table is read through a join on the key and written by statements of its own.
struct TableSql {
    // `guards`: own fields every added row copies from its result at each write and is read
    // with only while they still match (a result another program changed or replaced then reads
    // as having no added row).
    TableSql(const char* table, std::vector<FieldDef> fields, int keyField,
             std::vector<int> guards = {});

    // An added table and the statements that keep its row of a key.
    struct Added {
        QByteArray table;
        std::vector<int> fields; // in parameter order after the key
        QByteArray upsert;       // the key, then the fields: the row made or replaced
        QByteArray remove;       // the key
        QByteArray copyGuards;   // the key: the guards copied from the result, empty without
        QByteArray join;         // " LEFT JOIN …" with its condition
        QByteArray columns;      // ", TABLE.FIELD" for each field
    };

    QByteArray table;
    std::vector<FieldDef> fields;
    QByteArray select;      // every row, with the added tables' columns
    QByteArray refresh;     // the row with the key given
    QByteArray insert;      // one parameter per column of the own table
    QByteArray remove;      // the key
    QByteArray returning;   // " RETURNING" and every own column, to append to an insert or update
    std::vector<int> order; // the own table's fields in parameter order, the key first
    std::vector<Added> added;

    std::vector<int> guards;

    int keyField() const { return order.front(); }
    // The select of every row joined with the added tables that are there (present[a] for
    // added[a], absent past its end); a file without them is read as its own table alone.
    QByteArray selectOf(const std::vector<bool>& present) const;
    QByteArray refreshOf(const std::vector<bool>& present) const;
    // An update of the own table's fields in `mask` (bit f for field f) only, in parameter
    // order, then the key the file holds: the columns nobody changed keep the file's own bytes.
    // Empty when the mask names none of them.
    QByteArray updateOf(unsigned mask) const;
    // Whether a field of the added table `a`, or a guard it copies, is in `mask`.
    bool touches(const Added& a, unsigned mask) const;

    // The added rows of a save go in blocks: over a network every statement is a round trip.
    // One statement making or replacing `rows` rows of `a` (each the key, then a.fields, as
    // `upsert` takes them) and copying the guards into them, as `upsert` and `copyGuards` do.
    QByteArray upsertBlock(const Added& a, int rows) const;
    // One statement deleting the rows of `a` of `rows` keys.
    QByteArray removeBlock(const Added& a, int rows) const;
    // The most rows a block of `a` takes within the engine's limits on a statement's length and
    // on the values an IN list holds.
    int blockRows(const Added& a) const;
};

// Runs `count` rows in statements of up to `perBlock` rows each, `text(n)` being the statement
// of n rows: the statement of a full block is prepared once. bind(s, row, slot) binds row `row`
// (0 ≤ row < count) as the block's slot `slot`.
void runInBlocks(fb::Transaction& tra, size_t count, int perBlock,
                 const std::function<QByteArray(int)>& text,
                 const std::function<void(fb::Statement&, size_t, int)>& bind);

} // namespace store
