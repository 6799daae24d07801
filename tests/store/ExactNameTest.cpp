// Exact object names: the instrument's bytes kept in a table the program adds to the file, the
// Latin copy in the file's own column for the other program that reads the same files.
#include "StoreFixture.h"

#include "AddedWrites.h"
#include "store/ResultCursor.h"

using namespace store;

namespace {
const double kMay1 = StoreFixture::at(2024, 5, 1, 10, 0, 0);
// "ЩЩЩЩЩЩЩЩЩЩЩЩЩЩЖ" and "ЩЩЩЩЩЩЩЩЩЩЩЩЩЩЯ": fifteen letters, the same Latin copy cut short.
const QByteArray kShchZh = QByteArray(14, '\xD9') + '\xC6';
const QByteArray kShchYa = QByteArray(14, '\xD9') + '\xDF';
const QString kShchZhText = QString(14, QChar(0x429)) + QChar(0x416);
const QString kShchYaText = QString(14, QChar(0x429)) + QChar(0x42F);

} // namespace

TEST_F(StoreFixture, ExactNamesSurviveSaveAndKeepObjectsApart) {
    const QString p = openNewProject();
    // A name of 7-bit bytes needs no added table: an ASCII project stays as the other program
    // made it.
    store.AddResult(result(kMay1, 1, 1.0, "Beam"));
    store.SaveChanges();
    EXPECT_EQ(tablesOf(p), QStringList({"DESC_TABLE", "MSR_RESULT_TABLE"}));

    store.AddResult(result(kMay1, 2, 1.0, kShchZh));
    store.AddResult(result(kMay1, 3, 1.0, kShchYa + QByteArray(1, '\0')));
    store.AddResult(result(kMay1, 4, 1.0, QByteArray("\xC1;\"\xE0'")));
    store.SaveChanges();
    EXPECT_TRUE(tablesOf(p).contains("ZOR_EXACT_NAME"));
    reopen(p);
    QStringList names;
    for (int i = 0; i < results().recordCount(); ++i)
        names << results().text(i, OBJECT_NAME);
    const QStringList expected{"Beam", kShchZhText, kShchYaText, QStringLiteral("Б;\"а'")};
    EXPECT_EQ(names, expected);
    // The forward reader zor-tool uses shows the same.
    QStringList read;
    for (auto cursor = store.ReadResults(); cursor->next();)
        read << cursor->text(OBJECT_NAME);
    EXPECT_EQ(read, expected);
    store.CloseProjectDatabase();
    EXPECT_EQ(selectText(p, "SELECT OBJECT_NAME FROM MSR_RESULT_TABLE WHERE MSR_NUMBER = 2"),
              selectText(p, "SELECT OBJECT_NAME FROM MSR_RESULT_TABLE WHERE MSR_NUMBER = 3"))
        << "the Latin copy is what merged them";

    // Deleting a result deletes its exact name.
    ASSERT_TRUE(store.OpenProjectDatabase(p));
    store.DeleteAllResults();
    store.SaveChanges();
    store.CloseProjectDatabase();
    EXPECT_EQ(selectInt(p, "SELECT COUNT(*) FROM ZOR_EXACT_NAME"), 0);
}

// The other program's file: opened, read and closed, it keeps its tables; a result it changed
// or replaced shows its own column.
TEST_F(StoreFixture, ExactNameFollowsOnlyTheResultItWasWrittenFor) {
    const QString p = newProject();
    execOn(p, "INSERT INTO MSR_RESULT_TABLE (MSR_RESULT_TABLE_PK, MSR_DATE, MSR_TIME, MSR_NUMBER, "
              "OBJECT_NAME, LOAD, RATED_LOAD) VALUES (1, '2024-05-01 10:00:00', "
              "'2024-05-01 10:00:00', 7, 'Balka', 0.1, 500)");
    ASSERT_TRUE(store.OpenProjectDatabase(p));
    EXPECT_EQ(results().text(0, OBJECT_NAME), QStringLiteral("Balka"));
    for (auto cursor = store.ReadResults(); cursor->next();)
        EXPECT_EQ(cursor->text(OBJECT_NAME), QStringLiteral("Balka"));
    store.CloseProjectDatabase();
    EXPECT_EQ(tablesOf(p), QStringList({"DESC_TABLE", "MSR_RESULT_TABLE"}))
        << "opening changes nothing";

    // A read from the instrument gives the held result its exact name: a pending change.
    ASSERT_TRUE(store.OpenProjectDatabase(p));
    TMsrResult again = result(at(2024, 5, 1, 10, 0, 0), 7, 0.1, QByteArray("\xC1\xE0\xEB\xEA\xE0"));
    EXPECT_FALSE(store.AddResult(again));
    EXPECT_EQ(results().text(0, OBJECT_NAME), QStringLiteral("Балка"));
    EXPECT_TRUE(store.ProjectModified());
    store.CancelChanges();
    EXPECT_EQ(results().text(0, OBJECT_NAME), QStringLiteral("Balka"));
    store.AddResult(again);
    store.SaveChanges();
    reopen(p);
    EXPECT_EQ(results().text(0, OBJECT_NAME), QStringLiteral("Балка"));
    store.CloseProjectDatabase();

    // Another program changes the date, the number or the Latin name, or replaces the result
    // under the same key: the exact name no longer belongs to it.
    const char* const changes[] = {
        "UPDATE MSR_RESULT_TABLE SET MSR_DATE = '2024-05-02 10:00:00'",
        "UPDATE MSR_RESULT_TABLE SET MSR_NUMBER = 8",
        "UPDATE MSR_RESULT_TABLE SET OBJECT_NAME = 'Balka2'",
    };
    for (const char* change : changes) {
        const QString copy = path(QStringLiteral("changed.fdb"));
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(p, copy));
        execOn(copy, QString::fromLatin1(change));
        ASSERT_TRUE(store.OpenProjectDatabase(copy));
        EXPECT_TRUE(results().text(0, OBJECT_NAME).startsWith("Balka")) << change;
        for (auto cursor = store.ReadResults(); cursor->next();)
            EXPECT_TRUE(cursor->text(OBJECT_NAME).startsWith("Balka")) << change;
        store.CloseProjectDatabase();
    }
}

// A read that gives a result its exact name carries the limits kept under its Latin name, as a
// pending change like the name, so the object keeps its verdicts.
TEST_F(StoreFixture, ExactNameFromAReadCarriesTheLimitsOfTheLatinName) {
    const QString p = newProject();
    execOn(p, "INSERT INTO MSR_RESULT_TABLE (MSR_RESULT_TABLE_PK, MSR_DATE, MSR_TIME, MSR_NUMBER, "
              "OBJECT_NAME, LOAD, RATED_LOAD) VALUES (1, '2024-05-01 10:00:00', "
              "'2024-05-01 10:00:00', 7, 'Balka', 0.1, 500)");
    ASSERT_TRUE(store.OpenProjectDatabase(p));
    const store::ObjectLimits limits{store::LimitValue{0.05, 0}, std::nullopt};
    store.setObjectLimits("Balka", limits);
    store.SaveChanges();
    const QByteArray exact("\xC1\xE0\xEB\xEA\xE0");
    EXPECT_FALSE(store.AddResult(result(at(2024, 5, 1, 10, 0, 0), 7, 0.1, exact)));
    EXPECT_EQ(store::ResultReader(results()).nameBytes(0), exact);
    EXPECT_EQ(store.objectLimits(exact), limits);
    store.CancelChanges();
    EXPECT_FALSE(store.objectLimits(exact).any()) << "a cancel takes the name and the limits back";
    EXPECT_FALSE(store.AddResult(result(at(2024, 5, 1, 10, 0, 0), 7, 0.1, exact)));
    store.SaveChanges();
    reopen(p);
    EXPECT_EQ(store.objectLimits(exact), limits);
}

// Limits are pending until the save like every other change: a cancel undoes them, a save keeps
// them (making their table then, not at the open), clearing removes both bounds.
TEST_F(StoreFixture, LimitsArePendingUntilSavedAndUndoneByCancel) {
    using store::LimitValue;
    using store::ObjectLimits;
    const QString p = openNewProject();
    store.AddResult(result(kMay1, 1, 1.0, kShchZh));
    store.SaveChanges();
    const QStringList before = tablesOf(p);
    EXPECT_FALSE(before.contains("ZOR_OBJECT_LIMITS"));

    const ObjectLimits both{LimitValue{10, 0}, LimitValue{196.13, 1}};
    store.setObjectLimits(kShchZh, both);
    EXPECT_TRUE(store.ProjectModified());
    EXPECT_EQ(store.objectLimits(kShchZh), both);
    store.CancelChanges();
    EXPECT_FALSE(store.ProjectModified());
    EXPECT_FALSE(store.objectLimits(kShchZh).any());
    reopen(p);
    EXPECT_EQ(tablesOf(p), before) << "a cancelled limit makes no table";

    store.setObjectLimits(kShchZh, both);
    store.setObjectLimits("Beam", ObjectLimits{std::nullopt, LimitValue{5, 0}});
    store.SaveChanges();
    EXPECT_FALSE(store.ProjectModified());
    reopen(p);
    EXPECT_EQ(store.objectLimits(kShchZh), both);
    EXPECT_EQ(store.allObjectLimits().size(), 2u);

    // A change after the save, cancelled: the saved limits come back.
    store.setObjectLimits(kShchZh, ObjectLimits{LimitValue{1, 0}, std::nullopt});
    store.CancelChanges();
    EXPECT_EQ(store.objectLimits(kShchZh), both);

    store.setObjectLimits(kShchZh, ObjectLimits{});
    store.SaveChanges();
    reopen(p);
    EXPECT_FALSE(store.objectLimits(kShchZh).any());
    EXPECT_EQ(store.allObjectLimits().size(), 1u);
    store.CloseProjectDatabase();
    EXPECT_EQ(selectInt(p, "SELECT COUNT(*) FROM ZOR_OBJECT_LIMITS"), 1);
}

// "Не учитывать": a pending mark like every change, kept in a table of its own only once a save
// needs it, and only for the result it was set on.
TEST_F(StoreFixture, ExcludedMarkIsPendingUntilSavedAndFollowsItsResult) {
    const QString p = newProject();
    for (const char* number : {"1", "2"})
        execOn(p, QStringLiteral("INSERT INTO MSR_RESULT_TABLE (MSR_RESULT_TABLE_PK, MSR_DATE, "
                                 "MSR_TIME, MSR_NUMBER, OBJECT_NAME, LOAD, RATED_LOAD) VALUES "
                                 "(%1, '2024-05-01 10:00:00', '2024-05-01 10:00:00', %1, "
                                 "'Balka', 0.1, 500)")
                      .arg(QLatin1String(number)));
    const QStringList ownTables{"DESC_TABLE", "MSR_RESULT_TABLE"};
    auto marks = [&] {
        QList<bool> out;
        const ResultReader rows(results());
        for (int i = 0; i < rows.count(); ++i)
            out << rows.excluded(i);
        return out;
    };
    ASSERT_TRUE(store.OpenProjectDatabase(p));
    EXPECT_EQ(marks(), QList<bool>({false, false}));
    results().moveTo(1);
    results().setCurrentExcluded(true);
    EXPECT_EQ(marks(), QList<bool>({false, true}));
    EXPECT_TRUE(store.ProjectModified());
    store.CancelChanges();
    EXPECT_EQ(marks(), QList<bool>({false, false}));
    EXPECT_FALSE(store.ProjectModified());
    // Marked and unmarked again before a save: nothing to keep, no table made.
    results().moveTo(0);
    results().setCurrentExcluded(true);
    results().setCurrentExcluded(false);
    store.SaveChanges();
    store.CloseProjectDatabase();
    EXPECT_EQ(tablesOf(p), ownTables) << "opening and an empty save change nothing";

    ASSERT_TRUE(store.OpenProjectDatabase(p));
    results().moveTo(1);
    results().setCurrentExcluded(true);
    store.SaveChanges();
    EXPECT_EQ(tablesOf(p), QStringList({"DESC_TABLE", "MSR_RESULT_TABLE", "ZOR_EXCLUDED"}))
        << "an ASCII name needs no exact name";
    reopen(p);
    EXPECT_EQ(marks(), QList<bool>({false, true}));
    QList<bool> read;
    for (auto cursor = store.ReadResults(); cursor->next();)
        read << ResultView(cursor->row()).excluded();
    EXPECT_EQ(read, QList<bool>({false, true})) << "the forward reader sees the mark too";

    // Taken off and saved; marked again and saved: the mark's row is replaced, not doubled.
    results().moveTo(1);
    results().setCurrentExcluded(false);
    store.SaveChanges();
    reopen(p);
    EXPECT_EQ(marks(), QList<bool>({false, false}));
    results().moveTo(1);
    results().setCurrentExcluded(true);
    store.SaveChanges();
    store.CloseProjectDatabase();

    // Another program replaces the marked result under its key: the mark does not follow.
    const QString copy = path(QStringLiteral("replaced.fdb"));
    ASSERT_TRUE(QFile::copy(p, copy));
    execOn(copy, "UPDATE MSR_RESULT_TABLE SET MSR_NUMBER = MSR_NUMBER + 10");
    ASSERT_TRUE(store.OpenProjectDatabase(copy));
    EXPECT_EQ(marks(), QList<bool>({false, false}));
    store.CloseProjectDatabase();

    // Deleting a result deletes its mark.
    ASSERT_TRUE(store.OpenProjectDatabase(p));
    store.DeleteAllResults();
    store.SaveChanges();
    store.CloseProjectDatabase();
    EXPECT_EQ(selectInt(p, "SELECT COUNT(*) FROM ZOR_EXCLUDED"), 0);
}

// A save's exact names and marks go in blocks: three times the results cost a few statements
// more, not one or two more per result (a round trip each on a server).
TEST_F(StoreFixture, AddedRowsOfASaveGoInBlocks) {
    int runs[2] = {};
    for (const int n : {100, 300}) {
        const QString p = openNewProject(QStringLiteral("p%1.fdb").arg(n));
        for (int i = 0; i < n; ++i) {
            store.AddResult(result(kMay1, uint32_t(i + 1), 1.0,
                                   QByteArray("\xC1\xE0\xEB\xEA\xE0 ") + QByteArray::number(i)));
            results().setCurrentExcluded(i % 2 == 0);
        }
        {
            const AddedWrites writes;
            store.SaveChanges();
            runs[n == 300] = writes.runs();
        }
        reopen(p);
        const ResultReader rows(results());
        ASSERT_EQ(rows.count(), n);
        for (const int i : {0, 1, n - 1}) {
            EXPECT_EQ(results().text(i, OBJECT_NAME), QStringLiteral("Балка %1").arg(i)) << i;
            EXPECT_EQ(rows.excluded(i), i % 2 == 0) << i;
        }
        store.CloseProjectDatabase();
        // Every added row carries its result's guards, so each still reads with its result.
        for (const char* table : {"ZOR_EXACT_NAME", "ZOR_EXCLUDED"}) {
            const QByteArray joined = QByteArray("SELECT COUNT(*) FROM MSR_RESULT_TABLE R JOIN ") +
                                      table +
                                      " A ON A.MSR_RESULT_TABLE_PK = R.MSR_RESULT_TABLE_PK AND "
                                      "A.MSR_DATE = R.MSR_DATE AND A.MSR_NUMBER = R.MSR_NUMBER "
                                      "AND A.OBJECT_NAME = R.OBJECT_NAME";
            EXPECT_EQ(selectInt(p, joined.constData()),
                      QByteArray(table) == "ZOR_EXACT_NAME" ? n : (n + 1) / 2)
                << table;
        }

        // Deleting them deletes their added rows in blocks too.
        ASSERT_TRUE(store.OpenProjectDatabase(p));
        store.DeleteAllResults();
        {
            const AddedWrites writes;
            store.SaveChanges();
            EXPECT_LE(writes.runs(), 2 * ((n + 63) / 64)) << n;
        }
        store.CloseProjectDatabase();
        EXPECT_EQ(selectInt(p, "SELECT COUNT(*) FROM ZOR_EXACT_NAME"), 0);
        EXPECT_EQ(selectInt(p, "SELECT COUNT(*) FROM ZOR_EXCLUDED"), 0);
    }
    EXPECT_GT(runs[0], 0) << "the diagnostics counted the writes";
    EXPECT_LE(runs[1], runs[0] + 8) << "100 results: " << runs[0] << ", 300: " << runs[1];
}
