#pragma once
#include "fb/Fb.h"

#include <QString>
#include <memory>

namespace store {

struct ServerAddress;

// The result keys above the largest one are used up: the caller takes free keys below it.
class ResultKeysUsedUp : public zor::Error {
public:
    ResultKeysUsedUp();
};

// The connection `MainDatabase` and the one transaction `MainTransaction` of the store.
class ProjectConnection {
public:
    ProjectConnection();
    ~ProjectConnection();

    // A server project whose broken link was let go is still open (letGoOfLostLink).
    bool isConnected() const { return m_att.isAttached() || m_linkLost; }
    bool isAttached() const { return m_att.isAttached(); }
    // A project on a server (ServerAddress) is reached as this user; local files keep the
    // embedded engine's own user. The login stays in memory only.
    void setServerLogin(const fb::ServerLogin& login) {
        const bool required = m_login.wireCryptRequired;
        m_login = login;
        m_login.wireCryptRequired = required;
    }
    void setWireCryptRequired(bool required) { m_login.wireCryptRequired = required; }
    bool isServer() const { return m_server; }
    const QByteArray& serverUser() const { return m_login.user; }
    const QString& name() const { return m_name; } // as created or connected
    // Attaches again to the project last connected, after its connection to the server broke.
    // When that fails the project stays without an attachment, as after letGoOfLostLink().
    void reconnect();
    // Lets go of a server connection found broken. The project stays open: the next transaction()
    // attaches again, and a failure there is said in Russian, the engine's text following.
    void letGoOfLostLink() noexcept;
    // While set, every statement of the store runs in `tra` (a server save's own transaction).
    void useTransaction(fb::Transaction* tra) { m_override = tra; }
    // For a transaction of the caller's own; attached again first after letGoOfLostLink().
    fb::Attachment& attachment() {
        attachAgainIfLetGo();
        return m_att;
    }
    // The attachment as it is, attached or not: a server save attaches again itself.
    fb::Attachment& attachmentAsIs() { return m_att; }
    void create(const QString& fileName); // CREATE DATABASE; connected afterwards
    void connect(const QString& fileName);
    // Commits an active transaction, then detaches; does nothing when not connected.
    void disconnect();
    void disconnectQuietly() noexcept;
    // Rolls back, then deletes the connected file; false when the engine could not delete it.
    bool dropQuietly() noexcept;

    fb::Transaction& transaction();         // started on first use
    void execSql(const QString& statement); // runs and commits retaining
    // The next key from MSR_RESULT_TABLE_GEN, never at or below `above` (the largest key the
    // table holds): a generator left behind by rows stored with keys of their own is moved past
    // them. The generator is read as the 64-bit value it is; when it cannot give a key above
    // `above` within the column's range, ResultKeysUsedUp is thrown.
    int32_t nextResultKey(int32_t above = 0);

private:
    void attachServer(const ServerAddress& address, bool create);
    void attachAgainIfLetGo();

    fb::Attachment m_att;
    fb::ServerLogin m_login;
    QString m_name;
    bool m_server = false;
    fb::Transaction* m_override = nullptr;
    bool m_linkLost = false; // a server project whose attachment was let go, still open
    fb::Transaction m_tra{m_att};
    std::unique_ptr<fb::Statement> m_nextKey; // prepared once per connection
};

} // namespace store
