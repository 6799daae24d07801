// A dataset whose field table carries a column of an added table beside its own table's columns:
// read through the join, written to the added table when given or changed, removed with the row.
#include "StoreFixture.h"

#include "store/CachedRows.h"
#include "store/TableSql.h"

using namespace store;

namespace {

// Field indexes in the order fields() lists them; NOTE_A belongs to T_MAIN, while NOTE_B is the
// column the field table assigns to T_NOTE.
enum NoteField { NOTE_PK, NOTE_A, NOTE_B, NoteFieldCount };

struct NoteRow {
    int32_t pk = 0, a = 0, b = 0;
    // One null flag per field, so a key with no T_NOTE row can show B as null rather than as 0.
    NullMask nulls;
    bool isNull(int field) const { return nulls.isNull(field); }
    void setNull(int field, bool null) { nulls.setNull(field, null); }
};

// CachedRows is handed NoteSet itself, so it can reach the static fields() and tableSql() below.
class NoteSet : public CachedRows<NoteSet, NoteRow> {
public:
    // The trailing "T_NOTE" on B is the only place the added table is named, and it is what splits
    // reads and writes between the two tables.
    static const std::vector<FieldT>& fields() {
        static const std::vector<FieldT> table = {
            integerField<NoteSet, NoteRow, &NoteRow::pk>(
                {"PK", QStringLiteral("PK"), 5, Qt::AlignRight, false, true, FieldType::Integer}),
            integerField<NoteSet, NoteRow, &NoteRow::a>(
                {"A", QStringLiteral("A"), 5, Qt::AlignRight, true, false, FieldType::Integer}),
            integerField<NoteSet, NoteRow, &NoteRow::b>({"B", QStringLiteral("B"), 5,
                                                         Qt::AlignRight, true, false,
                                                         FieldType::Integer, "T_NOTE"}),
        };
        return table;
    }
    static const TableSql& tableSql() {
        // The select is built on T_MAIN keyed by PK; B comes back null for key 1 below, which has
        // no T_NOTE row.
        static const TableSql s = tableOf("T_MAIN", NOTE_PK);
        return s;
    }
    void openOn(ProjectConnection* db) {
        // The per-row callback is empty: fetched rows need no fixing.
        openRows(db, tableSql().select, [](NoteRow&) {});
    }
    void addRow(int32_t pk, int32_t a, int32_t b) {
        NoteRow r;
        r.pk = pk;
        r.a = a;
        r.b = b;
        // A pending insert: the next save writes it to T_MAIN and, with B given, to T_NOTE (key 3
        // lands in both).
        appendInserted(r);
    }
    // The rows are sent, then committed with the transaction kept open so the same connection can
    // query them, and only then accepted as saved.
    void save() {
        sendChanges();
        connection()->transaction().commitRetaining();
        acceptSent();
    }
};

// Rows of a select as "a b" texts, a null as "-".
std::vector<std::string> rowsOf(ProjectConnection& c, const char* sql) {
    // Reads columns 0 and 1 as integers, so the select must return at least two integer columns.
    std::vector<std::string> out;
    fb::Statement s(c.transaction(), sql);
    s.openCursor();
    while (s.fetch()) {
        std::string row;
        for (unsigned i = 0; i < 2; ++i)
            row += (i ? " " : "") + (s.isNull(i) ? std::string("-") : std::to_string(s.getInt(i)));
        out.push_back(row);
    }
    return out;
}

} // namespace

TEST_F(StoreFixture, AddedTableColumnIsReadWrittenAndRemovedWithItsRow) {
    const QString p = newProject();
    for (const char* sql :
         {"CREATE TABLE T_MAIN (PK INTEGER NOT NULL PRIMARY KEY, A INTEGER)",
          "CREATE TABLE T_NOTE (PK INTEGER NOT NULL PRIMARY KEY, B INTEGER)",
          "INSERT INTO T_MAIN VALUES (1, 10)", "INSERT INTO T_MAIN VALUES (2, 20)",
          "INSERT INTO T_NOTE VALUES (2, 200)"})
        execOn(p, QString::fromLatin1(sql));
    ProjectConnection c;
    c.connect(p);
    NoteSet set;
    set.openOn(&c);
    ASSERT_EQ(set.recordCount(), 2);
    EXPECT_TRUE(set.isNull(0, NOTE_B)) << "a key without a row in the added table";
    EXPECT_EQ(set.value(1, NOTE_B).toInt(), 200);
    EXPECT_EQ(set.text(1, NOTE_A), QStringLiteral("20"));

    set.moveTo(0);
    // Key 1 has no T_NOTE row yet, so this change must insert one rather than update.
    set.setFieldValue(NOTE_B, 100); // the added table gains a row
    set.moveTo(1);
    // Only an own-table column changes, so T_NOTE keeps 2 200 as it was.
    set.setFieldValue(NOTE_A, 21); // the own table only
    set.post();
    set.addRow(3, 30, 300);
    set.save();
    EXPECT_EQ(rowsOf(c, "SELECT PK, A FROM T_MAIN ORDER BY PK"),
              (std::vector<std::string>{"1 10", "2 21", "3 30"}));
    EXPECT_EQ(rowsOf(c, "SELECT PK, B FROM T_NOTE ORDER BY PK"),
              (std::vector<std::string>{"1 100", "2 200", "3 300"}));
    EXPECT_EQ(set.value(0, NOTE_B).toInt(), 100) << "the saved value stays shown";

    set.moveTo(1);
    // Deleting key 2 also removes its T_NOTE row, while keys 1 and 3 stay.
    set.deleteCurrent();
    set.save();
    EXPECT_EQ(rowsOf(c, "SELECT PK, B FROM T_NOTE ORDER BY PK"),
              (std::vector<std::string>{"1 100", "3 300"}));
    // Reopening reads through the join again; with key 2 gone, index 1 is now key 3.
    set.openOn(&c);
    ASSERT_EQ(set.recordCount(), 2);
    EXPECT_EQ(set.value(0, NOTE_B).toInt(), 100);
    EXPECT_EQ(set.value(1, NOTE_A).toInt(), 30);
}
