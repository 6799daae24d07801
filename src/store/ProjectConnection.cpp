#include "ProjectConnection.h"

#include "ServerAddress.h"
#include "StoreLog.h"

#include "platform/AtomicFile.h"
#include "platform/Error.h"

#include <QByteArrayList>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <climits>
#include <deque>
#include <unistd.h>

namespace store {

namespace {
const QByteArray kUser = "SYSDBA";
const QByteArray kPassword = "quillbark";
// A server that does not answer is given up after this long (the client's own default is 3 min).
constexpr int kConnectTimeoutSeconds = 10;

// The file name goes inside an SQL string literal: apostrophes are doubled.
QByteArray quotedLiteral(const QString& text) {
    QByteArray bytes = QFile::encodeName(text);
    bytes.replace('\'', "''");
    return '\'' + bytes + '\'';
}
// The engine follows the symbolic links of a path itself, with no limit and taking ".." by name,
// even after a name that does not exist: a loop overflows its stack. The same walk is made here
// first, and a path that takes more links than the system allows is refused.
bool linksLoop(const QString& fileName) {
    constexpr int kMaxLinks = 40;
    std::deque<QByteArray> todo;
    for (QByteArray& name : QFile::encodeName(QFileInfo(fileName).absoluteFilePath()).split('/'))
        todo.push_back(std::move(name));
    QByteArrayList done;
    int links = 0;
    while (!todo.empty()) {
        const QByteArray name = std::move(todo.front());
        todo.pop_front();
        if (name.isEmpty() || name == ".")
            continue;
        if (name == "..") {
            if (!done.isEmpty())
                done.removeLast();
            continue;
        }
        done.append(name);
        char target[PATH_MAX];
        const ssize_t n = ::readlink(('/' + done.join('/')).constData(), target, sizeof target);
        if (n <= 0)
            continue; // no link, or nothing there
        if (++links > kMaxLinks)
            return true;
        done.removeLast();
        if (target[0] == '/')
            done.clear();
        const QByteArrayList parts = QByteArray(target, n).split('/');
        for (auto it = parts.rbegin(); it != parts.rend(); ++it)
            todo.push_front(*it);
    }
    return false;
}

void refuseLinkLoop(const QString& fileName) {
    if (linksLoop(fileName))
        throw zor::Error(platform::systemErrorText(ELOOP) +
                         QStringLiteral(": \"%1\"").arg(fileName));
}
} // namespace

ProjectConnection::ProjectConnection() = default;
ProjectConnection::~ProjectConnection() {
    disconnectQuietly();
}

// A server project: through the remote provider as the server's user. The log names the file
// only, never the address or the login.
void ProjectConnection::attachServer(const ServerAddress& address, bool create) {
    qCDebug(lcStore) << (create ? "create on a server:" : "attach on a server:")
                     << address.fileName();
    m_att.attachServer(address.connectionString().toUtf8(), m_login, create,
                       kConnectTimeoutSeconds);
}

void ProjectConnection::reconnect() {
    letGoOfLostLink();
    connect(m_name);
    m_linkLost = false;
}

void ProjectConnection::letGoOfLostLink() noexcept {
    m_nextKey.reset();
    m_tra.rollbackQuietly();
    m_att.detachQuietly();
    m_linkLost = m_server;
}

void ProjectConnection::create(const QString& fileName) {
    m_name = fileName;
    ServerAddress address;
    m_server = ServerAddress::parse(fileName, address);
    if (m_server)
        return attachServer(address, true);
    const QByteArray sql = "CREATE DATABASE " + quotedLiteral(fileName) + " USER '" + kUser +
                           "' PASSWORD '" + kPassword + "'\r\n" + "PAGE_SIZE = 4096\r\n" +
                           "DEFAULT CHARACTER SET ASCII\r\n";
    qCDebug(lcStore) << "create" << fileName;
    refuseLinkLoop(fileName);
    m_att.createDatabase(sql);
}

void ProjectConnection::connect(const QString& fileName) {
    m_name = fileName;
    ServerAddress address;
    m_server = ServerAddress::parse(fileName, address);
    if (m_server)
        return attachServer(address, false);
    qCDebug(lcStore) << "attach" << fileName;
    refuseLinkLoop(fileName);
    m_att.attach(fileName, kUser, kPassword, "ASCII");
}

void ProjectConnection::disconnect() {
    m_linkLost = false;
    m_nextKey.reset();
    if (!m_att.isAttached())
        return;
    try {
        m_tra.commit();
    } catch (const fb::EngineError& e) {
        m_tra.rollbackQuietly();
        m_att.detachQuietly();
        // A server project's saves commit themselves: a broken link leaves nothing to lose here.
        if (m_server && e.connectionLost())
            return;
        throw;
    } catch (...) {
        m_tra.rollbackQuietly();
        m_att.detachQuietly();
        throw;
    }
    m_att.detach();
    qCDebug(lcStore) << "detached";
}

void ProjectConnection::disconnectQuietly() noexcept {
    try {
        disconnect();
    } catch (...) {
    }
}

bool ProjectConnection::dropQuietly() noexcept {
    m_linkLost = false;
    m_nextKey.reset();
    m_tra.rollbackQuietly();
    return m_att.dropQuietly();
}

fb::Transaction& ProjectConnection::transaction() {
    if (m_override)
        return *m_override;
    attachAgainIfLetGo();
    m_tra.start();
    return m_tra;
}

// The error stays the engine's, a lost link by its codes, for the callers that tell them apart.
void ProjectConnection::attachAgainIfLetGo() {
    if (!m_linkLost)
        return;
    try {
        reconnect();
        qCDebug(lcStore) << "attached to the server again";
    } catch (const fb::EngineError& e) {
        throw fb::EngineError(
            QStringLiteral("Связь с сервером проекта потеряна, подключиться снова "
                           "не удалось.\n") +
                e.text(),
            e.codes(), e.osError());
    }
}

void ProjectConnection::execSql(const QString& statement) {
    fb::Transaction& tra = transaction();
    tra.execute(statement.toUtf8());
    tra.commitRetaining();
}

ResultKeysUsedUp::ResultKeysUsedUp()
    : zor::Error(QStringLiteral("В проекте не осталось свободных номеров записей для новых "
                                "результатов. Результаты не добавлены")) {}

int32_t ProjectConnection::nextResultKey(int32_t above) {
    static const QByteArray kGenerator = "MSR_RESULT_TABLE_GEN";
    // Prepared in the store's own transaction, never in a save's short one that it would outlive.
    if (!m_nextKey) {
        m_tra.start();
        m_nextKey = std::make_unique<fb::Statement>(m_tra, "SELECT GEN_ID(" + kGenerator +
                                                               ", 1) FROM RDB$DATABASE");
    }
    m_nextKey->execute();
    const int64_t next = m_nextKey->getInt64(0);
    if (next > above && next <= INT32_MAX)
        return static_cast<int32_t>(next);
    if (next > above || above == INT32_MAX)
        throw ResultKeysUsedUp();
    qCDebug(lcStore) << kGenerator << "at" << next << "is behind key" << above << ": moved past it";
    m_tra.start();
    fb::Statement skip(m_tra, "SELECT GEN_ID(" + kGenerator + ", " +
                                  QByteArray::number(int64_t(above) - next + 1) +
                                  ") FROM RDB$DATABASE");
    skip.execute();
    return static_cast<int32_t>(skip.getInt64(0));
}

} // namespace store
