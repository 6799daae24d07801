#pragma once
#include "CachedDataset.h"

#include <QByteArray>
#include <vector>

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
};

} // namespace store
