/*
 * Reads the comments of up to kBlock results in one round trip, by preparing a single SELECT whose
 * LIST aggregate packs every matching comment into one blob. read() binds the keys, fetches that
 * blob through the transaction and hands it to parse(), which splits the "key:length:bytes"
 * records with number(). The prepared statement is kept in m_select and reused by later reads on
 * the same transaction.
 */
#include "CommentBatch.h"

#include "fb/Fb.h"
#include "platform/Error.h"

#include <algorithm>

namespace store {

namespace {

QByteArray batchSelect() {
    QByteArray marks;
    for (int i = 0; i < CommentBatch::kBlock; ++i)
        marks += i ? ",?" : "?";
    // The comment is binary: its length goes before it, so any byte may follow.
    return "SELECT LIST(CAST(MSR_RESULT_TABLE_PK AS VARCHAR(11)) || ':' || "
           "OCTET_LENGTH(MSR_COMMENT) || ':' || MSR_COMMENT, '') FROM MSR_RESULT_TABLE "
           "WHERE MSR_COMMENT IS NOT NULL AND MSR_RESULT_TABLE_PK IN (" +
           marks + ")";
}

// A decimal number up to the next ':' at `at`, moving past the ':'.
bool number(const QByteArray& list, qsizetype& at, qint64& value) {
    // A missing colon gives -1, so the test below also rejects that case, as well as an empty
    // field.
    const qsizetype colon = list.indexOf(':', at);
    // More than 20 characters cannot be a qint64 in decimal, so such a field is rejected before
    // conversion.
    if (colon <= at || colon - at > 20)
        return false;
    bool ok = false;
    value = list.mid(at, colon - at).toLongLong(&ok);
    at = colon + 1;
    return ok;
}

} // namespace

CommentBatch::CommentBatch(fb::Transaction& tra) : m_tra(tra) {}
CommentBatch::~CommentBatch() = default;

std::unordered_map<int32_t, QByteArray> CommentBatch::read(const std::vector<int32_t>& keys) {
    std::unordered_map<int32_t, QByteArray> out;
    if (keys.empty())
        return out;
    if (!m_select)
        m_select = std::make_unique<fb::Statement>(m_tra, batchSelect());
    // With keys {5, 9}, the parameters become 5, 9, 9, 9, and so on, so every placeholder is bound
    // and IN still matches only the given keys; keys past kBlock are not bound.
    for (int i = 0; i < kBlock; ++i) // the first key again where fewer are given
        m_select->setInt(static_cast<unsigned>(i), keys[std::min<size_t>(i, keys.size() - 1)]);
    // A null aggregate comes back when no row matched, and it is treated as an empty answer rather
    // than an error.
    if (!m_select->execute() || m_select->isNull(0))
        return out;
    // A malformed blob throws rather than returning a partial map.
    if (!parse(m_tra.readBlob(m_select->getBlobId(0)), out))
        throw zor::Error(
            QStringLiteral("Комментарии результатов прочитаны из проекта не полностью."));
    return out;
}

bool CommentBatch::parse(const QByteArray& list, std::unordered_map<int32_t, QByteArray>& out) {
    qsizetype at = 0;
    // An empty list returns true with nothing added.
    while (at < list.size()) {
        qint64 key = 0, length = 0;
        // For "7:3:abc", the key is 7 and the length is 3; the length must fit in what is left, so
        // a truncated record fails.
        if (!number(list, at, key) || !number(list, at, length) || length < 0 ||
            length > list.size() - at || key < INT32_MIN || key > INT32_MAX)
            return false;
        // A repeated key keeps the later record's bytes.
        out[static_cast<int32_t>(key)] = list.mid(at, length);
        at += length;
    }
    return true;
}

} // namespace store
