/*
 * Guards against a second copy with flock locks on two files in a private runtime folder. acquire
 * takes an exclusive lock on name.lock so that copies starting together decide one at a time. It
 * then tries an exclusive lock on name.holders, which succeeds only when no copy holds that file,
 * and that makes this the first copy. The copy then keeps a shared lock there until release closes
 * the descriptor, or until the kernel closes it when the process dies.
 */
#include "InstanceGuard.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace platform {

namespace {

// Up to 2000 tries with 1 ms sleeps, so at least two seconds pass before a busy lock reads as
// AlreadyRunning.
constexpr int kMutexAttempts = 2000; // 1 ms apart: a decision takes microseconds

QString systemError(const QString& what) {
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// A folder only this user can write to; a symlink or someone else's folder is refused.
bool isPrivateFolder(const QByteArray& path) {
    // lstat does not follow links, so a symlink fails S_ISDIR; the folder must belong to the
    // effective user, be closed to writes by group and others, and be writable and searchable by
    // this process.
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && ::access(path.constData(), W_OK | X_OK) == 0;
}

// O_NOFOLLOW refuses a symlink at the name, O_CLOEXEC keeps started programs from inheriting the
// descriptor and its lock, and 0600 applies only to a newly created file.
int openLockFile(const QString& path) {
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                  0600);
}

// Serialises the decision between copies starting at the same moment.
class DecisionLock {
public:
    explicit DecisionLock(const QString& path) : m_fd(openLockFile(path)) {
        for (int i = 0; m_fd >= 0 && i < kMutexAttempts; ++i) {
            if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
                m_locked = true;
                return;
            }
            // EWOULDBLOCK (another copy is deciding) and EINTR retry after a sleep; any other
            // error stops with m_locked false.
            if (errno != EWOULDBLOCK && errno != EINTR)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~DecisionLock() {
        if (m_fd >= 0)
            ::close(m_fd); // also drops the lock
    }
    DecisionLock(const DecisionLock&) = delete;
    DecisionLock& operator=(const DecisionLock&) = delete;
    bool locked() const { return m_locked; }

private:
    int m_fd;
    bool m_locked = false;
};

QString lockBaseName(const QString& name) {
    QString base = name;
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    return base;
}

} // namespace

QString InstanceGuard::runtimeFolder(QString* error) {
    const QByteArray override = qgetenv("ZOR_RUNTIME_DIR");
    if (!override.isEmpty())
        return QFile::decodeName(override);
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (xdg.startsWith('/') && isPrivateFolder(xdg))
        return QFile::decodeName(xdg);
    // Another user may have made the folder in /tmp first: then one in the home folder.
    return firstPrivateFolder({"/tmp/zor-" + QByteArray::number(::geteuid()),
                               QFile::encodeName(QDir::homePath()) + "/.zor-runtime"},
                              error);
}

QString InstanceGuard::firstPrivateFolder(const QList<QByteArray>& candidates, QString* error) {
    QString why;
    for (const QByteArray& folder : candidates) {
        // A folder that already exists passes mkdir and is then tested; each failure overwrites
        // `why`, so the error names the last candidate tried.
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            why = systemError(QFile::decodeName(folder));
        else if (!isPrivateFolder(folder))
            why = QFile::decodeName(folder) + QStringLiteral(": not a private folder of this user");
        else
            return QFile::decodeName(folder);
    }
    if (error)
        *error = why;
    return QString();
}

InstanceGuard::~InstanceGuard() {
    release();
}

void InstanceGuard::release() {
    if (m_holdersFd >= 0)
        ::close(m_holdersFd);
    m_holdersFd = -1;
}

InstanceGuard::Result InstanceGuard::acquire(const QString& name) {
    release();
    m_error.clear();
    const QString folder = runtimeFolder(&m_error);
    if (folder.isEmpty())
        return Result::AlreadyRunning;
    const QString base = folder + QLatin1Char('/') + lockBaseName(name);

    // Held to the end of acquire, so no other copy decides between the exclusive test and the
    // shared lock below.
    const DecisionLock decision(base + QStringLiteral(".lock"));
    if (!decision.locked()) {
        m_error = systemError(base + QStringLiteral(".lock"));
        return Result::AlreadyRunning;
    }
    m_holdersFd = openLockFile(base + QStringLiteral(".holders"));
    if (m_holdersFd < 0) {
        m_error = systemError(base + QStringLiteral(".holders"));
        return Result::AlreadyRunning;
    }
    // Every holder keeps a shared lock. No holder at all means the event is new and signalled.
    const bool first = ::flock(m_holdersFd, LOCK_EX | LOCK_NB) == 0;
    // Downgrades the first copy's lock, or joins the other holders, so this copy counts as a
    // holder; a failed shared lock is an error only for the first copy, since a later one is
    // refused anyway.
    if (::flock(m_holdersFd, LOCK_SH | LOCK_NB) != 0 && first) {
        m_error = systemError(base + QStringLiteral(".holders"));
        return Result::AlreadyRunning;
    }
    return first ? Result::FirstCopy : Result::AlreadyRunning;
}

} // namespace platform
