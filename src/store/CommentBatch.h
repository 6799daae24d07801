#pragma once
#include <QByteArray>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace fb {
class Statement;
class Transaction;
} // namespace fb

// The comments of many results in one statement and one blob: a far server answers once per
// block of results, not twice per comment.
namespace store {

class CommentBatch {
public:
    // How many keys one read takes; a caller reads more in turns.
    static constexpr int kBlock = 128;

    explicit CommentBatch(fb::Transaction& tra);
    ~CommentBatch();
    CommentBatch(const CommentBatch&) = delete;
    CommentBatch& operator=(const CommentBatch&) = delete;

    // The comments the file holds for these keys (at most kBlock); a key without a comment or
    // without a result is absent from the answer.
    std::unordered_map<int32_t, QByteArray> read(const std::vector<int32_t>& keys);

    // The list the statement sends back, taken apart ("key:length:bytes" after one another);
    // false when it is not such a list.
    static bool parse(const QByteArray& list, std::unordered_map<int32_t, QByteArray>& out);

private:
    fb::Transaction& m_tra;
    std::unique_ptr<fb::Statement> m_select; // prepared at the first read
};

} // namespace store
