#include "store/CommentBatch.h"
#include "StoreFixture.h"
#include "store/ResultCursor.h"

using namespace store;

// Comments read a block at a time give back every byte of each, whatever it holds: empty ones,
// every byte value, ":" and digits that look like the list's own framing, and long ones.
TEST_F(StoreFixture, CommentsReadInBlocksAreTheOnesWritten) {
    const QString p = openNewProject();
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b)
        everyByte += static_cast<char>(b);
    const std::vector<QByteArray> kinds{QByteArray(), QByteArray("12:3:"), everyByte,
                                        QByteArray(70000, '\xE9'), QByteArray("a")};
    const int count = CommentBatch::kBlock * 2 + 7; // more than one block, the last one short
    std::vector<QByteArray> written;
    for (int n = 1; n <= count; ++n)
        store.AddResult(result(at(2024, 5, 1, 10, 0, 0), static_cast<uint32_t>(n)));
    store.SortResults();
    for (int row = 0; row < count; ++row) {
        results().moveTo(row);
        if (row % 6 == 5) { // no comment at all
            written.push_back(QByteArray());
            continue;
        }
        written.push_back(kinds[static_cast<size_t>(row) % kinds.size()] + QByteArray::number(row));
        results().setFieldValue(MSR_COMMENT, written.back());
    }
    store.PostEdits();
    store.SaveChanges();
    reopen(p);

    int row = 0;
    for (auto cursor = store.ReadResults(); cursor->next(); ++row) {
        // Asked for now and then: a block is read at the first comment asked for in it.
        if (row % 3 == 1)
            continue;
        cursor->text(MSR_COMMENT);
        EXPECT_EQ(cursor->row().comment, written[static_cast<size_t>(row)]) << "row " << row;
    }
    EXPECT_EQ(row, count);
}

TEST(CommentBatchTest, AListThatIsNotOneIsRefused) {
    std::unordered_map<int32_t, QByteArray> out;
    EXPECT_TRUE(CommentBatch::parse("-5:2:a:7:0:", out));
    EXPECT_EQ(out.at(-5), QByteArray("a:"));
    EXPECT_EQ(out.at(7), QByteArray());
    for (const char* bad : {"5:9:short", "5:", "x:1:a", ":1:a", "5:-1:", "99999999999:1:a"})
        EXPECT_FALSE(CommentBatch::parse(bad, out)) << bad;
}
