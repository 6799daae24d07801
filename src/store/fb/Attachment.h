#pragma once
#include "Values.h"

namespace Firebird {
class IAttachment;
}

namespace fb {

class Attachment {
public:
    Attachment() = default;
    ~Attachment();
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

    // Runs a CREATE DATABASE statement at dialect 3; the new file is then attached.
    void createDatabase(const QByteArray& statement);
    void attach(const QString& path, const QByteArray& user, const QByteArray& password,
                const QByteArray& charset);
    // Attaches, or creates, a database on a server through the client's remote provider with
    // Srp authentication; a connection attempt waits at most connectTimeoutSeconds.
    void attachServer(const QByteArray& connection, const ServerLogin& login, bool create,
                      int connectTimeoutSeconds);
    bool isAttached() const { return m_att != nullptr; }
    void detach(); // throws; the attachment is gone either way
    void detachQuietly() noexcept;
    // Deletes the attached file and detaches (a half-made file goes this way); true when the
    // engine did it. The attachment is gone either way.
    bool dropQuietly() noexcept;
    Firebird::IAttachment* raw() const { return m_att; }
    // raw() for a call; an attachment that is gone (a reconnect that failed) throws EngineError
    // as a lost connection instead of handing the engine a null one.
    Firebird::IAttachment* live() const;

private:
    Firebird::IAttachment* m_att = nullptr;
};

} // namespace fb
