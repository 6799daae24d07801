// Keys of new results once the key column's range is used up, on real project files.
#include "StoreFixture.h"

#include <climits>

using namespace store;

namespace {

const double kDay = StoreFixture::at(2024, 5, 1, 10, 0, 0);

std::vector<int> keysOf(ResultDataSet& results) {
    std::vector<int> keys;
    for (int row = 0; row < results.recordCount(); ++row)
        keys.push_back(results.value(row, MSR_RESULT_TABLE_PK).toInt());
    std::sort(keys.begin(), keys.end());
    return keys;
}

struct FullRange {
    const char* name;
    const char* generator; // the value the generator was left at
    std::vector<int> heldKeys;
    std::vector<int> expected; // every key after three results are added and saved twice
};

class KeysPastTheRange : public StoreFixture, public ::testing::WithParamInterface<FullRange> {};

} // namespace

// The generator is read as the 64-bit value it is. Keys above the largest one come first; once
// none is left in the column's range, new results take the lowest keys the file does not hold,
// and every later save works as well.
TEST_P(KeysPastTheRange, NewResultsTakeFreeKeysAndSave) {
    const FullRange& c = GetParam();
    const QString p = newProject();
    for (size_t i = 0; i < c.heldKeys.size(); ++i)
        execOn(p, QStringLiteral("INSERT INTO MSR_RESULT_TABLE (MSR_RESULT_TABLE_PK, MSR_DATE, "
                                 "MSR_NUMBER) VALUES (%1, '2024-04-01 08:00:00', %2)")
                      .arg(c.heldKeys[i])
                      .arg(i + 100));
    execOn(
        p,
        QStringLiteral("SET GENERATOR MSR_RESULT_TABLE_GEN TO %1").arg(QLatin1String(c.generator)));
    ASSERT_TRUE(store.OpenProjectDatabase(p)) << store.lastFailureReason().toStdString();
    for (uint32_t n = 1; n <= 3; ++n)
        ASSERT_TRUE(store.AddResult(result(kDay, n)));
    ASSERT_NO_THROW(store.SaveChanges());
    for (uint32_t n = 4; n <= 6; ++n)
        ASSERT_TRUE(store.AddResult(result(kDay, n)));
    ASSERT_NO_THROW(store.SaveChanges());
    reopen(p);
    EXPECT_EQ(keysOf(results()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KeysPastTheRange,
    ::testing::Values(
        // A project whose generator reached the largest key.
        FullRange{
            "generator_at_the_end", "2147483646", {2, INT_MAX}, {1, 2, 3, 4, 5, 6, 7, INT_MAX}},
        // A file another program wrote with the largest key, its generator left at 0.
        FullRange{"key_written_elsewhere", "0", {INT_MAX}, {1, 2, 3, 4, 5, 6, INT_MAX}},
        // A generator pushed past the range by earlier failed saves: the keys above the largest
        // one held are still free.
        FullRange{"generator_past_the_range", "3000000000", {10}, {10, 11, 12, 13, 14, 15, 16}}),
    [](const ::testing::TestParamInfo<FullRange>& info) { return std::string(info.param.name); });
