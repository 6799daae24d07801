/*
 * Tests how the store creates, checks, opens and closes a project file, mostly through the
 * StoreFixture's store and helpers, sometimes over a separate ProjectConnection that reads or
 * writes the file as SQL sees it. Files the store must refuse are made by running SQL on a fresh
 * project, or by writing bytes that are no database, before the store tries to open them. After
 * every refusal the store must hold nothing open, so each such test opens a second project at once
 * to prove it. The two parameterised suites split each case's SQL on ';' and run the statements in
 * order.
 */
#include "StoreFixture.h"

#include "common/CaseName.h"
#include "store/DescriptionDataSet.h"

#include <QFile>
#include <unistd.h>

using namespace store;

TEST_F(StoreFixture, NewFileHoldsTheIdentityRowAndNoResults) {
    const QString p = newProject();
    EXPECT_FALSE(store.ProjectActive()) << "creation leaves nothing open";
    ProjectConnection c;
    c.connect(p);
    // Reads the identity row that creation writes, over a connection of the test's own, since
    // newProject leaves the store closed.
    fb::Statement s(c.transaction(), "SELECT DESC_TABLE_PK, DEVICE_NAME, DEVICE_DATA_VERSION, "
                                     "PROJECT_DESC, CHAR_LENGTH(DEVICE_NAME) FROM DESC_TABLE");
    s.openCursor();
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.getInt(0), 1);
    EXPECT_EQ(s.getText(1), QByteArray("ZOR-1.0"));
    EXPECT_EQ(s.getInt(2), 65537);
    EXPECT_TRUE(s.isNull(3));
    EXPECT_EQ(s.getInt(4), 32) << "the engine pads the name to 32 characters";
    // The description table holds exactly one row.
    EXPECT_FALSE(s.fetch());
    fb::Statement n(c.transaction(), "SELECT COUNT(*) FROM MSR_RESULT_TABLE");
    n.openCursor();
    ASSERT_TRUE(n.fetch());
    EXPECT_EQ(n.getInt(0), 0);
    n.closeCursor();
    // The triggers fill a null key from the generator; an explicit key is kept as given.
    c.execSql("INSERT INTO MSR_RESULT_TABLE (MSR_NUMBER) VALUES (5)");
    c.execSql("INSERT INTO MSR_RESULT_TABLE (MSR_RESULT_TABLE_PK, MSR_NUMBER) VALUES (40, 6)");
    c.execSql("INSERT INTO MSR_RESULT_TABLE (MSR_NUMBER) VALUES (7)");
    fb::Statement k(c.transaction(), "SELECT MSR_NUMBER, MSR_RESULT_TABLE_PK FROM "
                                     "MSR_RESULT_TABLE ORDER BY MSR_NUMBER");
    k.openCursor();
    std::vector<int> keys;
    while (k.fetch())
        keys.push_back(k.getInt(1));
    // Ordered by MSR_NUMBER 5, 6 and 7, the keys read 1, 40 and 2.
    EXPECT_EQ(keys, (std::vector<int>{1, 40, 2}));
    c.disconnect();
}

TEST_F(StoreFixture, CreationRefusesAnExistingFileAndAcceptsAnApostrophe) {
    const QString p = newProject();
    // Both refusals come back as false, not as an exception: a path that already exists and an
    // empty path.
    EXPECT_FALSE(store.CreateProjectDatabase(p));
    EXPECT_FALSE(store.CreateProjectDatabase(QString()));
    // A name with apostrophes and Cyrillic letters must work both for creation and for a later
    // open.
    const QString odd = path(QStringLiteral("O'Brien's проект.fdb"));
    ASSERT_TRUE(store.CreateProjectDatabase(odd)) << store.lastFailureReason().toStdString();
    EXPECT_TRUE(store.OpenProjectDatabase(odd));
    store.CloseProjectDatabase();
}

TEST_F(StoreFixture, FreshFileOpensSortedAndCloses) {
    // A fresh file opens active, with no results and no pending change.
    openNewProject();
    EXPECT_TRUE(store.ProjectActive());
    EXPECT_TRUE(store.ResultsEmpty());
    EXPECT_FALSE(store.ProjectModified());
    store.CloseProjectDatabase();
    EXPECT_FALSE(store.ProjectActive());
    store.CloseProjectDatabase(); // a second close finds nothing open
}

// One file the identity check must refuse, with the sql that breaks a fresh project, or none when
// the file is raw bytes.
struct ForeignFile {
    const char* name;
    const char* sql; // applied to a fresh project; null: not a database at all
};
// Lets gtest show a case by its name in failure output.
void PrintTo(const ForeignFile& f, std::ostream* os) {
    *os << f.name;
}

class IdentityCheck : public StoreFixture, public ::testing::WithParamInterface<ForeignFile> {};

TEST_P(IdentityCheck, RefusesAndLeavesNothingOpen) {
    const ForeignFile& f = GetParam();
    const QString p = path(QStringLiteral("f.fdb"));
    if (f.sql) {
        ASSERT_TRUE(store.CreateProjectDatabase(p));
        for (const QString& sql : QString::fromLatin1(f.sql).split(';', Qt::SkipEmptyParts))
            execOn(p, sql);
    } else {
        QFile file(p);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x', which carry no database header.
        file.write(QByteArray(8192, 'x'));
    }
    // The raw bytes are kept so that, for the non-database case, the test can prove the refused
    // open wrote nothing to the file.
    const QByteArray before = [&] {
        QFile file(p);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }();
    EXPECT_FALSE(store.OpenProjectDatabase(p)) << f.name;
    EXPECT_FALSE(store.ProjectActive());
    EXPECT_TRUE(store.ResultsEmpty());
    // Only the raw file is compared byte for byte: a real database gets its header stamped on each
    // attach, so its bytes may change even when the open is refused.
    if (!f.sql) {
        QFile file(p);
        file.open(QIODevice::ReadOnly);
        EXPECT_EQ(file.readAll(), before) << "a refused file is never written";
    }
    // Nothing is left open: another project opens at once.
    const QString good = newProject(QStringLiteral("good.fdb"));
    EXPECT_TRUE(store.OpenProjectDatabase(good));
    store.CloseProjectDatabase();
}

// Each case breaks the identity a different way: a lower-case model name, another version, a null
// version, no identity row, a missing table, or no database at all.
INSTANTIATE_TEST_SUITE_P(
    Files, IdentityCheck,
    ::testing::Values(
        ForeignFile{"lower-case model", "UPDATE DESC_TABLE SET DEVICE_NAME = 'zor-1.0'"},
        ForeignFile{"version 65536", "UPDATE DESC_TABLE SET DEVICE_DATA_VERSION = 65536"},
        ForeignFile{"null version", "UPDATE DESC_TABLE SET DEVICE_DATA_VERSION = NULL"},
        ForeignFile{"empty description table", "DELETE FROM DESC_TABLE"},
        ForeignFile{"no results table", "DROP TABLE MSR_RESULT_TABLE"},
        ForeignFile{"no description table",
                    "DROP TRIGGER CREATE_DESC_RECORD;DROP TABLE DESC_TABLE"},
        ForeignFile{"not a database", nullptr}),
    CaseNameOfParam());

// Tables with the project's names whose columns the fields cannot hold: refused as no project,
// with the column and the problem named, before any row is read.
struct OddColumns {
    const char* name;
    const char* sql;  // applied to a fresh project that holds one result
    const char* told; // what the reason says
};
void PrintTo(const OddColumns& c, std::ostream* os) {
    *os << c.name;
}

class ColumnCheck : public StoreFixture, public ::testing::WithParamInterface<OddColumns> {};

// The file holds one saved result, number 7, so the check must refuse it on the columns' types
// before any row is read.
TEST_P(ColumnCheck, RefusesTheFileUnchanged) {
    const OddColumns& c = GetParam();
    const QString p = openNewProject(QStringLiteral("odd.fdb"));
    store.AddResult(result(StoreFixture::at(2024, 5, 1, 10, 0, 0), 7));
    store.SaveChanges();
    store.CloseProjectDatabase();
    for (const QString& sql : QString::fromLatin1(c.sql).split(';', Qt::SkipEmptyParts))
        execOn(p, sql);
    // The engine stamps its header on every attach: what must not change is what SQL sees.
    const auto content = [&] {
        ProjectConnection c;
        c.connect(p);
        fb::Statement s(c.transaction(),
                        "SELECT (SELECT COUNT(*) FROM MSR_RESULT_TABLE), (SELECT COUNT(*) FROM "
                        "DESC_TABLE), GEN_ID(MSR_RESULT_TABLE_GEN, 0) FROM RDB$DATABASE");
        s.openCursor();
        EXPECT_TRUE(s.fetch());
        const std::vector<int> v{s.getInt(0), s.getInt(1), s.getInt(2)};
        s.closeCursor();
        return v;
    };
    const std::vector<int> before = content();
    EXPECT_FALSE(store.OpenProjectDatabase(p));
    // The refusal must name the column and its problem word for word, as given in the case.
    EXPECT_EQ(store.lastFailureKind(), TMainDataModule::OpenFailure::NotAProject);
    EXPECT_EQ(store.lastFailureReason().toStdString(), c.told);
    EXPECT_FALSE(store.ProjectActive());
    // The same counts and generator value after the refusal show that the open neither wrote a row
    // nor drew a key.
    EXPECT_EQ(content(), before);
    const QString good = newProject(QStringLiteral("good.fdb"));
    EXPECT_TRUE(store.OpenProjectDatabase(good)) << "nothing was left open";
    store.CloseProjectDatabase();
}

// Builds two statements by literal concatenation, dropping the column and adding it back with the
// new type; for example, for LOAD as VARCHAR(20) it drops LOAD and adds LOAD VARCHAR(20). The
// column comes back empty, so cases that need a value in it append an UPDATE as a third statement.
#define REPLACE(table, column, type)                                                               \
    "ALTER TABLE " table " DROP " column ";ALTER TABLE " table " ADD " column " " type
// In the rated-load case the engine keeps NUMERIC(9,2) as an INTEGER scaled by two decimal places,
// and the reason reports the type in those terms.
INSTANTIATE_TEST_SUITE_P(
    Files, ColumnCheck,
    ::testing::Values(
        OddColumns{"no load", "ALTER TABLE MSR_RESULT_TABLE DROP LOAD",
                   "В таблице MSR_RESULT_TABLE нет столбца LOAD"},
        OddColumns{"load as text",
                   REPLACE("MSR_RESULT_TABLE", "LOAD", "VARCHAR(20)") ";UPDATE MSR_RESULT_TABLE "
                                                                      "SET LOAD = '12.5'",
                   "Столбец MSR_RESULT_TABLE.LOAD имеет тип VARCHAR(20), а нужен FLOAT или DOUBLE "
                   "PRECISION"},
        OddColumns{"date without time",
                   REPLACE("MSR_RESULT_TABLE", "MSR_TIME", "DATE") ";UPDATE MSR_RESULT_TABLE SET "
                                                                   "MSR_TIME = '2024-05-01'",
                   "Столбец MSR_RESULT_TABLE.MSR_TIME имеет тип DATE, а нужен TIMESTAMP"},
        OddColumns{"number as bigint",
                   REPLACE("MSR_RESULT_TABLE", "MSR_NUMBER", "BIGINT") ";UPDATE MSR_RESULT_TABLE "
                                                                       "SET MSR_NUMBER = "
                                                                       "5000000001",
                   "Столбец MSR_RESULT_TABLE.MSR_NUMBER имеет тип BIGINT, а нужен INTEGER"},
        OddColumns{"date as double", REPLACE("MSR_RESULT_TABLE", "MSR_DATE", "DOUBLE PRECISION"),
                   "Столбец MSR_RESULT_TABLE.MSR_DATE имеет тип DOUBLE PRECISION, а нужен "
                   "TIMESTAMP"},
        OddColumns{"short name", REPLACE("MSR_RESULT_TABLE", "OBJECT_NAME", "CHAR(8)"),
                   "Столбец MSR_RESULT_TABLE.OBJECT_NAME имеет тип CHAR(8), а нужен CHAR или "
                   "VARCHAR длиной не меньше 32"},
        OddColumns{"comment as text", REPLACE("MSR_RESULT_TABLE", "MSR_COMMENT", "VARCHAR(100)"),
                   "Столбец MSR_RESULT_TABLE.MSR_COMMENT имеет тип VARCHAR(100), а нужен BLOB "
                   "SUB_TYPE 0 или 1"},
        OddColumns{"rated load in hundredths",
                   REPLACE("MSR_RESULT_TABLE", "RATED_LOAD", "NUMERIC(9,2)"),
                   "Столбец MSR_RESULT_TABLE.RATED_LOAD имеет тип INTEGER с 2 знаками после "
                   "запятой, а нужен INTEGER"},
        OddColumns{"version as smallint", REPLACE("DESC_TABLE", "DEVICE_DATA_VERSION", "SMALLINT"),
                   "Столбец DESC_TABLE.DEVICE_DATA_VERSION имеет тип SMALLINT, а нужен INTEGER"},
        OddColumns{"no project description", "ALTER TABLE DESC_TABLE DROP PROJECT_DESC",
                   "В таблице DESC_TABLE нет столбца PROJECT_DESC"}),
    CaseNameOfParam());
#undef REPLACE

// Columns of other types that hold the same values both ways are a project all the same.
TEST_F(StoreFixture, ColumnsOfAKindredTypeAreAccepted) {
    // Each change gives a column a type that holds the same values both ways: double for LOAD, a
    // longer VARCHAR for OBJECT_NAME, and a text BLOB for PROJECT_DESC.
    const QString p = newProject();
    for (const char* sql : {"ALTER TABLE MSR_RESULT_TABLE ALTER LOAD TYPE DOUBLE PRECISION",
                            "ALTER TABLE MSR_RESULT_TABLE ALTER OBJECT_NAME TYPE VARCHAR(40)",
                            "ALTER TABLE DESC_TABLE DROP PROJECT_DESC",
                            "ALTER TABLE DESC_TABLE ADD PROJECT_DESC BLOB SUB_TYPE 1"})
        execOn(p, QString::fromLatin1(sql));
    ASSERT_TRUE(store.OpenProjectDatabase(p)) << store.lastFailureReason().toStdString();
    // The result is written, saved and read back through the store, so the values must pass
    // through the changed columns in both directions.
    store.AddResult(result(StoreFixture::at(2024, 5, 1, 10, 0, 0), 7, 0.1, "Beam"));
    store.DescriptionDataSet()->setFieldValue(PROJECT_DESC, QByteArray("about"));
    store.PostEdits();
    store.SaveChanges();
    reopen(p);
    EXPECT_EQ(results().value(0, LOAD).toDouble(), 0.1) << "double precision keeps every digit";
    EXPECT_EQ(results().text(0, OBJECT_NAME), QStringLiteral("Beam"));
    EXPECT_EQ(store.DescriptionDataSet()->text(0, PROJECT_DESC), QStringLiteral("about"));
}

TEST_F(StoreFixture, MissingFileAndDoubleOpen) {
    // A failed open of a missing path must not create the file.
    EXPECT_FALSE(store.OpenProjectDatabase(path(QStringLiteral("absent.fdb"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("absent.fdb"))));
    openNewProject();
    // Opening while a project is already open throws, rather than returning false.
    EXPECT_THROW(store.OpenProjectDatabase(path(QStringLiteral("p.fdb"))), zor::Error);
    EXPECT_TRUE(store.ProjectActive()) << "the open project is untouched";
}

// The engine takes ".." by name, also after a name that does not exist, and follows links for
// ever: such paths are refused before it sees them, and the store stays usable.
TEST_F(StoreFixture, SymbolicLinkLoopsAreRefusedNotFollowed) {
    // An ASSERT inside this lambda leaves only the lambda, so a failed symlink shows as a failure
    // while the test runs on.
    const auto link = [&](const char* target, const char* name) {
        ASSERT_EQ(::symlink(target, QFile::encodeName(path(name)).constData()), 0);
    };
    // A link that names itself, a loop the system itself detects.
    link("self", "self");
    link("nowhere/../back", "back"); // the system finds no loop here, the engine does
    // Three paths: the loop itself, ".." after a directory that does not exist, and a link whose
    // target holds such a "..". Each must be refused for both creation and open, with a reason
    // that speaks of symbolic links.
    for (const QString& p : {path("self"), path("nowhere/../self"), path("back")}) {
        EXPECT_FALSE(store.CreateProjectDatabase(p)) << p.toStdString();
        EXPECT_TRUE(store.lastFailureReason().contains(QStringLiteral("символьных ссылок")))
            << store.lastFailureReason().toStdString();
        EXPECT_FALSE(store.OpenProjectDatabase(p)) << p.toStdString();
        EXPECT_FALSE(store.ProjectActive());
    }
    // After all the refusals, the store still creates and opens a new project.
    openNewProject();
}
