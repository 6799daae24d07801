#pragma once
#include "CachedDataset.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace fb {
class Transaction;
}

namespace store {

// The statements a cached dataset runs on its table, written from its field list so that each
// column is named once. Parameters go key first, then the other fields in field order.
struct TableSql {
    TableSql(const char* table, const FieldDef* fields, int count, int keyField);

    QByteArray select;      // every row
    QByteArray refresh;     // the row with the key given
    QByteArray insert;      // one parameter per column
    QByteArray remove;      // the key
    QByteArray returning;   // " RETURNING" and every column, to append to an insert or update
    std::vector<int> order; // the fields in parameter order

    // An update of the fields in `fields` (bit f for field f) only, in parameter order, then the
    // key the file holds: the columns nobody changed keep the file's own bytes.
    QByteArray updateOf(unsigned fields) const;

    // Why the select cannot back the fields: a column missing, or of a type the field would read
    // as garbage or could not write. Empty when every field fits. Prepares only; reads no row.
    QString columnProblem(fb::Transaction& tra) const;

private:
    QByteArray m_table;
    const FieldDef* m_fields;
};

} // namespace store
