#pragma once
// A dataset's columns as one table: each row of it says what a field is (FieldDef) and how its
// value is read from the file, given to views, shown as text, set by an edit, bound to a
// statement and compared. CachedRows walks the table for every one of those; a dataset gains a
// column by one row here and a member in its row struct.
#include "CachedDataset.h"
#include "fb/Statement.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <cstring>

namespace store {

// Which fields of a row are null: one bit per field. A row struct holds one as `nulls`, placed
// where it packs best, and answers isNull(field) from it.
struct NullMask {
    uint16_t bits = 0;
    static constexpr int kMaxFields = 16;
    bool isNull(int field) const { return bits & (1u << field); }
    void setNull(int field, bool null) {
        bits = static_cast<uint16_t>(null ? (bits | (1u << field)) : (bits & ~(1u << field)));
    }
};

// Set is the dataset (a few fields need its state: the load unit, the file a memo is read from);
// Row its row struct. Every function but `set` is called for a non-null value only; the null
// flags are kept by CachedRows.
template <class Set, class Row> struct Field {
    FieldDef def;
    void (*read)(const Set&, Row&, const fb::Statement&, unsigned column);
    QVariant (*value)(const Set&, const Row&);
    QString (*text)(const Set&, const Row&);
    void (*set)(Row&, const QVariant&); // also for a null value: the flag is set besides
    void (*bind)(fb::Statement&, unsigned parameter, const Row&);
    bool (*same)(const Set&, const Row&, const Row&);
};

// An INTEGER field over the row member M.
template <class Set, class Row, auto M> Field<Set, Row> integerField(FieldDef def) {
    return {def,
            [](const Set&, Row& r, const fb::Statement& s, unsigned c) { r.*M = s.getInt(c); },
            [](const Set&, const Row& r) { return QVariant(r.*M); },
            [](const Set&, const Row& r) { return QString::number(r.*M); },
            [](Row& r, const QVariant& v) { r.*M = v.toInt(); },
            [](fb::Statement& s, unsigned i, const Row& r) { s.setInt(i, r.*M); },
            [](const Set&, const Row& a, const Row& b) { return a.*M == b.*M; }};
}

// Doubles compare by their bits: a value changed and changed back is not sent, and a NaN read
// from the file is the same as itself.
template <class Set, class Row, auto M> bool sameBits(const Set&, const Row& a, const Row& b) {
    return std::memcmp(&(a.*M), &(b.*M), sizeof(a.*M)) == 0;
}

} // namespace store
