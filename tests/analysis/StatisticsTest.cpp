// The statistics table against values worked out by hand, on a real project file.
#include "AnalysisFixture.h"

#include "analysis/Limits.h"
#include "analysis/Statistics.h"
#include "common/ZorToolRun.h"
#include "store/ResultDataSet.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <cmath>

namespace {

using analysis::LoadAccumulator;

// The expected rows assume the k-th pull of a case, counting from zero, is stamped k minutes after
// D0: the fourth pull in DeadBand shows D3 and the fifth in GarbledLoads shows 10:04:00.
const std::string D0 = "01.05.2024 10:00:00", D1 = "01.05.2024 10:01:00",
                  D2 = "01.05.2024 10:02:00", D3 = "01.05.2024 10:03:00";

// One expectation per row: id names the generated test, what is printed on failure, and unit goes
// to SetLoadUnit before any pull is added.
struct Case {
    const char* id;
    const char* what;
    int32_t unit;
    std::vector<AnalysisFixture::Pull> pulls;
    // Each row holds, tab-separated, the name, count, minimum, maximum, mean, standard deviation,
    // first date and last date. Numbers have five significant digits in seven characters, so
    // "12.345 " keeps a trailing space that "-12.345" spends on its sign. The deviation is empty
    // for a single value.
    std::vector<std::string> rows; // every column, "Все" last
};

// Makes gtest print a parameter by its description rather than as a dump of the struct's bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.what;
}

class StatisticsCases : public AnalysisFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(StatisticsCases, TableAsWorkedOutByHand) {
    const Case& c = GetParam();
    openNewProject();
    store.SetLoadUnit(c.unit);
    addPulls(c.pulls); // pending additions count as the grid shows them
    EXPECT_EQ(table(), c.rows) << c.what;
}

// Loads that are no number, used by GarbledLoads.
const double inf = AnalysisFixture::kInf, nan = AnalysisFixture::kNaN;

// TwoResults: mean 15, deviation √((25+25)/1) = 7.0711. DeadBand: A's 0.03 and −0.04 count as 0,
// so A is {0, 0, 0.05}, with mean 0.0167 and deviation 0.0289; adding B's 0.03 gives "Все" a mean
// of 0.08/4 = 0.02 and a deviation of √(0.0018/3) = 0.0245. Newtons: each load times 9.80665, so
// 7.25 becomes 71.098. NameBytesOrder: 'Z' (0x5A) sorts before 'a' (0x61). GarbledLoads:
// infinities and NaN add to the count but to no number.
INSTANTIATE_TEST_SUITE_P(
    Analysis, StatisticsCases,
    ::testing::Values(
        Case{"OneResult",
             "one result: no spread",
             0,
             {{"A", 12.345}},
             {"A\t1\t12.345 \t12.345 \t12.345 \t\t" + D0 + "\t" + D0,
              "Все\t1\t12.345 \t12.345 \t12.345 \t\t" + D0 + "\t" + D0}},
        Case{"TwoResults",
             "two results: divisor n - 1",
             0,
             {{"A", 10}, {"A", 20}},
             {"A\t2\t10.000 \t20.000 \t15.000 \t7.0711 \t" + D0 + "\t" + D1,
              "Все\t2\t10.000 \t20.000 \t15.000 \t7.0711 \t" + D0 + "\t" + D1}},
        Case{"EqualLoads",
             "equal loads: spread 0",
             0,
             {{"A", 5}, {"A", 5}, {"A", 5}},
             {"A\t3\t5.0000 \t5.0000 \t5.0000 \t0.0000 \t" + D0 + "\t" + D2,
              "Все\t3\t5.0000 \t5.0000 \t5.0000 \t0.0000 \t" + D0 + "\t" + D2}},
        Case{"DeadBand",
             "dead band of the row's own rated load; exactly one ten-thousandth stays",
             0,
             {{"A", 0.03}, {"A", -0.04}, {"A", 0.05}, {"B", 0.03, 0}},
             {"A\t3\t0.0000 \t0.0500 \t0.0167 \t0.0289 \t" + D0 + "\t" + D2,
              "B\t1\t0.0300 \t0.0300 \t0.0300 \t\t" + D3 + "\t" + D3,
              "Все\t4\t0.0000 \t0.0500 \t0.0200 \t0.0245 \t" + D0 + "\t" + D3}},
        Case{"NegativeLoads",
             "negative loads",
             0,
             {{"A", -12.345}, {"A", -2.5}},
             {"A\t2\t-12.345\t-2.5000\t-7.4225\t6.9615 \t" + D0 + "\t" + D1,
              "Все\t2\t-12.345\t-2.5000\t-7.4225\t6.9615 \t" + D0 + "\t" + D1}},
        Case{"NameBytesOrder",
             "rows by the name's bytes, the empty name first",
             0,
             {{"apple", 1}, {"", 2}, {"Zed", 3}},
             {"\t1\t2.0000 \t2.0000 \t2.0000 \t\t" + D1 + "\t" + D1,
              "Zed\t1\t3.0000 \t3.0000 \t3.0000 \t\t" + D2 + "\t" + D2,
              "apple\t1\t1.0000 \t1.0000 \t1.0000 \t\t" + D0 + "\t" + D0,
              "Все\t3\t1.0000 \t3.0000 \t2.0000 \t1.0000 \t" + D0 + "\t" + D2}},
        Case{"Newtons",
             "newtons",
             1,
             {{"A", 12.5}, {"A", 7.25}, {"A", 30}},
             {"A\t3\t71.098 \t294.20 \t162.63 \t116.82 \t" + D0 + "\t" + D2,
              "Все\t3\t71.098 \t294.20 \t162.63 \t116.82 \t" + D0 + "\t" + D2}},
        Case{"UnitTwo",
             "the odd unit value 2 is kilogram-force",
             2,
             {{"A", 12.5}, {"A", 7.25}, {"A", 30}},
             {"A\t3\t7.2500 \t30.000 \t16.583 \t11.912 \t" + D0 + "\t" + D2,
              "Все\t3\t7.2500 \t30.000 \t16.583 \t11.912 \t" + D0 + "\t" + D2}},
        Case{"GarbledLoads",
             "garbled loads count as rows and give no value",
             0,
             {{"A", inf}, {"A", nan}, {"A", 3}, {"A", -inf}, {"B", nan}},
             {"A\t4\t3.0000 \t3.0000 \t3.0000 \t\t" + D0 + "\t" + D3,
              "B\t1\t\t\t\t\t01.05.2024 10:04:00\t01.05.2024 10:04:00",
              "Все\t5\t3.0000 \t3.0000 \t3.0000 \t\t" + D0 + "\t01.05.2024 10:04:00"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.id); });

// No parameters here; each test follows one project through several changes.
class StatisticsFollow : public AnalysisFixture {};

// Saved, pending and deleted rows through a project's life: name, count, minimum, maximum.
TEST_F(StatisticsFollow, PendingDeletedCancelledSavedAndUnit) {
    const QString p = openNewProject();
    addPulls({{"A", 12}, {"A", 20}, {"B", 5}});
    // Saving and reopening makes the first table come from the file rather than from pending rows.
    store.SaveChanges();
    reopen(p);
    const std::vector<std::string> saved = {"A\t2\t12.000 \t20.000 ", "B\t1\t5.0000 \t5.0000 ",
                                            "Все\t3\t5.0000 \t20.000 "};
    // Only the first four fields (name, count, minimum, maximum) are compared from here on.
    EXPECT_EQ(table(4), saved);

    // A pending addition to an object that is already saved: B now counts 5 and 7.
    addPulls({{"B", 7}});
    EXPECT_EQ(table(4),
              (std::vector<std::string>{"A\t2\t12.000 \t20.000 ", "B\t2\t5.0000 \t7.0000 ",
                                        "Все\t4\t5.0000 \t20.000 "}));
    results().moveTo(0); // A 12, the earliest
    // Deleting A 12 raises A's minimum to 20, while "Все" keeps 5 from B.
    results().deleteCurrent();
    EXPECT_EQ(table(4),
              (std::vector<std::string>{"A\t1\t20.000 \t20.000 ", "B\t2\t5.0000 \t7.0000 ",
                                        "Все\t3\t5.0000 \t20.000 "}));
    // Cancelling drops both the pending addition and the deletion, returning exactly to the saved
    // table.
    store.CancelChanges();
    EXPECT_EQ(table(4), saved);

    // With no results the "Все" row still appears, with count 0 and an empty minimum and maximum.
    store.DeleteAllResults();
    EXPECT_EQ(table(4), (std::vector<std::string>{"Все\t0\t\t"}));
    store.CancelChanges();
    // An empty name, added after the cancel has brought A and B back.
    addPulls({{"", 1.5}});
    store.SaveChanges();
    reopen(p);
    // After the reopen, in newtons: 1.5 → 14.710, 12 → 117.68, 20 → 196.13, 5 → 49.033. The empty
    // name sorts first, and B's cancelled 7 is gone.
    store.SetLoadUnit(1);
    EXPECT_EQ(table(4),
              (std::vector<std::string>{"\t1\t14.710 \t14.710 ", "A\t2\t117.68 \t196.13 ",
                                        "B\t1\t49.033 \t49.033 ", "Все\t4\t14.710 \t196.13 "}));
}

// A result marked "Не учитывать" stays in the grid and counts for nothing: not in the table, the
// samples the charts and the indices take, or the verdict counts; the mark survives a save and
// a cancel takes an unsaved one away. zor-tool reads the same from the file.
TEST_F(StatisticsFollow, MarkedResultIsLeftOutOfEverythingCounted) {
    const QString p = openNewProject();
    addPulls({{"A", 12}, {"A", 20}, {"B", 5}});
    // Lower limit 15 and no upper one: A 12 fails and A 20 passes. B has no limits, so its verdict
    // text is empty and leaves a trailing "|".
    store.setObjectLimits("A", analysis::ObjectLimits{analysis::LimitValue{15, 0}, std::nullopt});
    store.SaveChanges();
    const std::vector<std::string> marked = {"A\t1\t12.000 \t12.000 ", "B\t1\t5.0000 \t5.0000 ",
                                             "Все\t2\t5.0000 \t12.000 "};
    // Builds the verdict column and its passed/failed/excluded tallies from the store's rows.
    auto verdicts = [&] {
        QStringList out;
        analysis::VerdictCounts counts;
        const store::ResultReader rows(results());
        for (int i = 0; i < rows.count(); ++i) {
            const analysis::Verdict v =
                analysis::verdictOf(store.objectLimits(rows.nameBytes(i)),
                                    {rows.load(i), rows.deadBandRated(i), rows.excluded(i)});
            out << analysis::verdictText(v);
            counts.add(v);
        }
        return out.join('|') + QStringLiteral(" %1/%2/%3")
                                   .arg(counts.passed)
                                   .arg(counts.failed)
                                   .arg(counts.excluded);
    };
    EXPECT_EQ(verdicts(), QStringLiteral("Не годен|Годен| 1/1/0"));

    results().moveTo(1); // A 20
    // Marking A 20 moves it from passed to excluded, so 1/1/0 becomes 0/1/1.
    results().setCurrentExcluded(true);
    EXPECT_EQ(results().recordCount(), 3) << "it stays in the grid";
    EXPECT_EQ(table(4), marked);
    EXPECT_EQ(verdicts(), QStringLiteral("Не годен|Не учтён| 0/1/1"));
    const analysis::StatisticsTable t = analysis::computeStatistics(results(), true);
    ASSERT_EQ(t.objects.size(), 2u);
    // A keeps only A 12 as a sample and counts the marked result separately; "Все" counts the same
    // one.
    EXPECT_EQ(t.objects[0].samples.size(), 1u);
    EXPECT_EQ(t.objects[0].excluded, 1);
    EXPECT_EQ(t.all.excluded, 1);

    store.SaveChanges();
    reopen(p);
    EXPECT_EQ(table(4), marked);
    // A mark left unsaved goes with "Отменить изменения"; the saved one stays.
    results().moveTo(2);
    results().setCurrentExcluded(true);
    // With B 5 marked as well, B keeps its row with count 0, and "Все" holds only A 12.
    EXPECT_EQ(table(4), (std::vector<std::string>{"A\t1\t12.000 \t12.000 ", "B\t0\t\t",
                                                  "Все\t1\t12.000 \t12.000 "}))
        << "an object whose every result is marked keeps its row";
    store.CancelChanges();
    EXPECT_EQ(table(4), marked);
    // Closed so that zor-tool reads a file holding only the saved mark.
    store.CloseProjectDatabase();

    // Count 1 for A shows that zor-tool also leaves the saved mark out.
    const ToolRun stats = runZorTool({"stats", p});
    EXPECT_EQ(stats.out.section('\n', 0, 0).section('\t', 0, 1), QStringLiteral("A\t1"));
    const ToolRun listed = runZorTool({"verdicts", p});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    QStringList column;
    for (const QString& line : listed.out.split('\n', Qt::SkipEmptyParts))
        column << line.section('\t', -1);
    // The verdict is the last field of each line; B's empty verdict gives the trailing "|".
    EXPECT_EQ(column.join('|'), QStringLiteral("Не годен|Не учтён|"));
    const ToolRun json = runZorTool({"list", p, "--format", "json"});
    ASSERT_EQ(json.exitCode, 0) << json.err.toStdString();
    QStringList excluded;
    // One flag per listed result, in grid order; only A 20 is marked.
    for (const QJsonValue& r : QJsonDocument::fromJson(json.out.toUtf8()).array())
        excluded << (r["excluded"].toBool() ? "true" : "false");
    EXPECT_EQ(excluded.join('|'), QStringLiteral("false|true|false"));
}

// One pass over many near-equal loads: a naive sum of squares loses every digit here.
TEST(LoadAccumulatorTest, StableOverManyNearEqualAndExtremeLoads) {
    // same holds a constant, near alternates 1e-4 either side of 1e9, and huge takes two extreme
    // finite loads.
    LoadAccumulator same, near, huge;
    for (int i = 0; i < 200000; ++i) {
        same.add(0.1);
        // Near 1e9 a double's spacing is about 1.2e-7, and near the squares' 1e18 it is 128, so a
        // 1e-4 deviation vanishes from a naive sum of squares.
        near.add(1e9 + (i % 2 ? 1e-4 : -1e-4));
    }
    // Exactly zero: equal loads must leave no rounding residue.
    EXPECT_EQ(same.standardDeviation().value(), 0.0);
    EXPECT_DOUBLE_EQ(same.mean(), 0.1);
    // The sample deviation is 1e-4 × √(n/(n−1)), which differs from 1e-4 by far less than the 1e-6
    // tolerance.
    EXPECT_NEAR(near.standardDeviation().value(), 1e-4, 1e-6);
    // The largest finite loads do not overflow the running sums.
    huge.add(1.7e308);
    huge.add(-1.7e308);
    // The mean of +1.7e308 and −1.7e308 is exactly 0, even though their difference of 3.4e308 is
    // beyond the largest double, about 1.8e308.
    EXPECT_EQ(huge.mean(), 0.0);
    // The deviation is √(2 × (1.7e308)² / 1) = 1.7e308 × √2, with divisor n − 1 = 1.
    EXPECT_TRUE(std::isinf(huge.standardDeviation().value())); // 2.4e308: beyond a double
    EXPECT_EQ(huge.min(), -1.7e308);
}

} // namespace
