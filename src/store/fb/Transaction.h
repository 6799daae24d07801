#pragma once
#include "Values.h"

namespace Firebird {
class ITransaction;
}

namespace fb {

class Attachment;

class Transaction {
public:
    explicit Transaction(Attachment& att) : m_att(att) {}
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start(); // write, nowait, rec_version, read_committed; no-op when active
    // write, read_committed, reserving `table` for protected write, waiting at most
    // lockTimeoutSeconds for a lock another connection holds
    void startReserving(const char* table, int lockTimeoutSeconds);
    bool isActive() const { return m_tra != nullptr; }
    void commitRetaining();
    void rollbackRetaining();
    void commit();
    void rollbackQuietly() noexcept;
    void execute(const QByteArray& sql); // no parameters, no result
    Firebird::ITransaction* raw() const { return m_tra; }
    Attachment& attachment() const { return m_att; }

    QByteArray readBlob(BlobId id);
    BlobId createBlob(const QByteArray& bytes);

private:
    Attachment& m_att;
    Firebird::ITransaction* m_tra = nullptr;
};

} // namespace fb
