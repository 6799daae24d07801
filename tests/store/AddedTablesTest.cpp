// The tables the program adds, as another writer may leave them: one that does not fit is
// named in a Russian warning and left alone (neither read nor written), and the results open.
#include "StoreFixture.h"

#include "store/AddedTables.h"
#include "store/ObjectLimits.h"
#include "store/ProjectChecks.h"
#include "store/ProtocolParticulars.h"
#include "store/ResultCursor.h"

#include <QFile>
#include <functional>

namespace {

using store::LimitValue;
using store::ObjectLimits;

const QByteArray kBalka("\xC1\xE0\xEB\xEA\xE0"); // "Балка": a name with an exact copy

// Each call to fullProject builds a separate project, so every case below starts from a file that
// has not been damaged by an earlier case.
class AddedTablesTest : public StoreFixture {
public:
    // A project with every added table the program makes, each holding a row.
    QString fullProject() {
        const QString p = openNewProject();
        store.AddResult(result(at(2024, 5, 1, 10, 0, 0), 1, 1.5, kBalka));
        store.AddResult(result(at(2024, 5, 2, 10, 0, 0), 2, 2.5, "Rod"));
        // Row 0 is marked excluded so that ZOR_EXCLUDED holds a row; the last case shows that this
        // flag stops being read.
        results().moveTo(0);
        results().setCurrentExcluded(true);
        // Limits for "Rod" put a row in ZOR_OBJECT_LIMITS.
        store.setObjectLimits("Rod", ObjectLimits{LimitValue{1, 0}, LimitValue{3, 0}});
        store::ParticularTexts texts;
        texts.customer = QStringLiteral("Заказчик");
        store.setProtocolParticulars(texts);
        store.setNextProtocolNumber(7);
        store.SaveChanges();
        // The project is saved and closed so that callers can change the file with SQL before the
        // store opens it again.
        store.CloseProjectDatabase();
        return p;
    }
    // Walks the rows through the ReadResults cursor, which gives a third count alongside
    // recordCount and CountResults.
    int64_t counted() {
        int64_t n = 0;
        for (auto cursor = store.ReadResults(); cursor->next();)
            ++n;
        return n;
    }
};

TEST_F(AddedTablesTest, TheTablesTheProgramMakesFit) {
    const QString p = fullProject();
    const QStringList tables = tablesOf(p);
    {
        // This connection bypasses the store and compares each known table's definition with the
        // file; an empty misfit text means the table fits. The block ends the connection before
        // the store opens the file.
        store::ProjectConnection c;
        c.connect(p);
        for (const auto& [table, ddl] : store::knownAddedTables()) {
            EXPECT_TRUE(tables.contains(QString::fromLatin1(table))) << table.toStdString();
            EXPECT_EQ(store::addedTableMisfit(c.transaction(), table, ddl), QString())
                << table.toStdString();
        }
    }
    ASSERT_TRUE(store.OpenProjectDatabase(p)) << store.lastFailureReason().toStdString();
    EXPECT_TRUE(store.openWarnings().isEmpty()) << store.openWarnings().join('\n').toStdString();
    EXPECT_EQ(store.protocolParticulars().nextNumber, 7);
    EXPECT_TRUE(store.objectLimits("Rod").any());
}

// Each way another writer may have changed a table: the project opens with the table named,
// nothing of it is read, the results are each there once, and a change that would write to
// the table is refused in Russian, the file's row left as it was.
TEST_F(AddedTablesTest, ATableThatDoesNotFitIsNamedAndLeftAlone) {
    struct Case {
        const char* what;
        const char* table;
        // execOn runs these statements against the closed file before the store opens it.
        std::vector<const char*> sql; // each statement in a transaction of its own
        std::function<void(AddedTablesTest&)> read;
        std::function<void(TMainDataModule&)> write; // throws zor::Error
        // After the store closes, this select must return held, which shows the file's row was not
        // rewritten.
        const char* unchanged;                       // a select whose text must stay
        const char* held;
    };
    const Case cases[] = {
        {"exact names without their key, each row twice",
         "ZOR_EXACT_NAME",
         {"EXECUTE BLOCK AS DECLARE c VARCHAR(63); BEGIN SELECT TRIM(RDB$CONSTRAINT_NAME) FROM "
          "RDB$RELATION_CONSTRAINTS WHERE RDB$RELATION_NAME = 'ZOR_EXACT_NAME' AND "
          "RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' INTO c; EXECUTE STATEMENT 'ALTER TABLE "
          "ZOR_EXACT_NAME DROP CONSTRAINT ' || c; END",
          "INSERT INTO ZOR_EXACT_NAME SELECT * FROM ZOR_EXACT_NAME"},
         [](AddedTablesTest& t) {
             // The duplicated table is skipped, so the name shown is the Latin copy from the main
             // table.
             EXPECT_EQ(t.results().text(0, store::OBJECT_NAME), QStringLiteral("Balka"));
         },
         [](TMainDataModule& s) {
             // Adding a Balka row would also write its exact name, which is why the write is
             // expected to be refused.
             s.AddResult(result(at(2024, 5, 3, 10, 0, 0), 3, 1.0, kBalka));
             s.SaveChanges();
         },
         "SELECT CAST(COUNT(*) AS VARCHAR(20)) FROM ZOR_EXACT_NAME",
         "2"},
        {"a limit's value as text",
         "ZOR_OBJECT_LIMITS",
         {"DROP TABLE ZOR_OBJECT_LIMITS",
          "CREATE TABLE ZOR_OBJECT_LIMITS (OBJECT_NAME VARCHAR(32) CHARACTER SET OCTETS NOT NULL "
          "PRIMARY KEY, LOW_VALUE VARCHAR(20), LOW_UNIT INTEGER, HIGH_VALUE DOUBLE PRECISION, "
          "HIGH_UNIT INTEGER)",
          "INSERT INTO ZOR_OBJECT_LIMITS VALUES ('Rod', '1.25', 0, 3, 0)"},
         [](AddedTablesTest& t) { EXPECT_TRUE(t.store.allObjectLimits().empty()); },
         [](TMainDataModule& s) {
             // This write targets the table, so it must throw.
             s.setObjectLimits("Rod", ObjectLimits{LimitValue{2, 0}, std::nullopt});
             s.SaveChanges();
         },
         "SELECT LOW_VALUE FROM ZOR_OBJECT_LIMITS",
         "1.25"},
        {"the next number as BIGINT",
         "ZOR_PROTOCOL",
         {"ALTER TABLE ZOR_PROTOCOL ALTER COLUMN NEXT_NUMBER TYPE BIGINT",
          "UPDATE ZOR_PROTOCOL SET NEXT_NUMBER = 5000000000"},
         [](AddedTablesTest& t) {
             // The next number of 5000000000 does not fit, so the whole table is ignored: the
             // number falls back to 1, and the customer text saved by fullProject is not read
             // either.
             EXPECT_EQ(t.store.protocolParticulars().nextNumber, 1);
             EXPECT_TRUE(t.store.protocolParticulars().customer.isEmpty());
         },
         [](TMainDataModule& s) { s.takeProtocolNumber(); },
         "SELECT CAST(NEXT_NUMBER AS VARCHAR(20)) FROM ZOR_PROTOCOL",
         "5000000000"},
        {"a particular's column gone",
         "ZOR_PROTOCOL",
         {"ALTER TABLE ZOR_PROTOCOL DROP CUSTOMER"},
         [](AddedTablesTest& t) { EXPECT_EQ(t.store.protocolParticulars().nextNumber, 1); },
         [](TMainDataModule& s) {
             // This write targets the table, so it must throw.
             s.setNextProtocolNumber(9);
             s.SaveChanges();
         },
         "SELECT CAST(NEXT_NUMBER AS VARCHAR(20)) FROM ZOR_PROTOCOL",
         "7"},
        {"a guard of another type",
         "ZOR_EXCLUDED",
         {"DROP TABLE ZOR_EXCLUDED",
          "CREATE TABLE ZOR_EXCLUDED (MSR_RESULT_TABLE_PK INTEGER NOT NULL PRIMARY KEY, MSR_DATE "
          "INTEGER, MSR_NUMBER INTEGER, OBJECT_NAME CHAR(32), EXCLUDED INTEGER)",
          "INSERT INTO ZOR_EXCLUDED SELECT MSR_RESULT_TABLE_PK, 1, MSR_NUMBER, OBJECT_NAME, 1 "
          "FROM MSR_RESULT_TABLE"},
         [](AddedTablesTest& t) {
             // Both copied rows hold EXCLUDED = 1, yet neither reads as excluded, not even row 0,
             // which fullProject excluded.
             EXPECT_FALSE(store::ResultReader(t.results()).excluded(0));
             EXPECT_FALSE(store::ResultReader(t.results()).excluded(1));
         },
         [](TMainDataModule& s) {
             // This write targets the table, so it must throw.
             s.dsetZOR()->moveTo(1);
             s.dsetZOR()->setCurrentExcluded(true);
             s.SaveChanges();
         },
         "SELECT CAST(COUNT(*) AS VARCHAR(20)) FROM ZOR_EXCLUDED",
         "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString p = fullProject();
        for (const char* sql : c.sql)
            execOn(p, QString::fromLatin1(sql));
        ASSERT_TRUE(store.OpenProjectDatabase(p)) << store.lastFailureReason().toStdString();
        const QStringList warnings = store.openWarnings();
        // The only warning must be the one for the table that does not fit; any other warning
        // means a second table was affected.
        ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
        EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Таблица «%1»").arg(c.table)))
            << warnings[0].toStdString();
        // All three ways of counting must see the two results once each, even in the case where
        // the exact-name rows were doubled.
        EXPECT_EQ(results().recordCount(), 2);
        EXPECT_EQ(counted(), 2);
        EXPECT_EQ(store.CountResults(), 2);
        c.read(*this);
        try {
            c.write(store);
            // This line is reached only if the write did not throw.
            ADD_FAILURE() << "written to the table";
        } catch (const zor::Error& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("Таблица «%1»").arg(c.table)))
                << e.text().toStdString();
        }
        // Discards whatever the refused write left pending, so closing leaves the file as it is.
        store.CancelChanges();
        store.CloseProjectDatabase();
        EXPECT_EQ(selectText(p, c.unchanged), QByteArray(c.held));
        // Removes the case's file before the next case builds its own.
        QFile::remove(p);
    }
}

} // namespace
