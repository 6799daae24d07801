#include "AtomicFile.h"

#include "Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString systemErrorText(int err) {
    switch (err) {
    case ENOENT:
        return QStringLiteral("Нет такого файла или каталога");
    case ENOTDIR:
        return QStringLiteral("Часть пути не является каталогом");
    case EISDIR:
        return QStringLiteral("Это каталог");
    case EACCES:
    case EPERM:
        return QStringLiteral("Отказано в доступе");
    case EROFS:
        return QStringLiteral("Файловая система доступна только для чтения");
    case ENOSPC:
        return QStringLiteral("На устройстве не осталось свободного места");
    case EDQUOT:
        return QStringLiteral("Превышена дисковая квота");
    case EFBIG:
        return QStringLiteral("Файл слишком велик");
    case EIO:
        return QStringLiteral("Ошибка ввода-вывода");
    case ENAMETOOLONG:
        return QStringLiteral("Слишком длинное имя файла");
    case ELOOP:
        return QStringLiteral("Слишком много уровней символьных ссылок");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("Файл занят другой программой");
    default:
        return QString::fromLocal8Bit(std::strerror(err));
    }
}

bool isDatabaseFile(const QString& path) {
    // The header page: its type byte (1), then at offset 16 the page size, a power of two from
    // 1 KiB to 32 KiB, and the on-disk structure version with the Firebird flag (0x8000).
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    unsigned char head[20] = {};
    const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                      ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head);
    ::close(fd);
    if (!read || head[0] != 1)
        return false;
    const unsigned pageSize = head[16] | head[17] << 8;
    const unsigned ods = head[18] | head[19] << 8;
    return pageSize >= 1024 && pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0 &&
           (ods & 0x8000) != 0 && (ods & 0x7FFF) != 0;
}

QString projectFileReason() {
    return QStringLiteral("Это файл проекта, его нельзя перезаписать.");
}

AtomicFile::AtomicFile(const QString& target) : m_target(target) {
    const QFileInfo info(target);
    if (info.isSymLink()) {
        const QString resolved = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
        if (!resolved.isEmpty())
            m_target = resolved;
    }
}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::fail(int err) {
    m_failed = true;
    setErrorString(systemErrorText(err));
    return false;
}

bool AtomicFile::open(OpenMode mode) {
    if (m_fd >= 0 || !(mode & WriteOnly) || (mode & ReadOnly))
        return false;
    m_failed = false;
    const QFileInfo info(m_target);
    if (info.isDir())
        return fail(EISDIR);
    if (isDatabaseFile(m_target)) {
        m_failed = true;
        setErrorString(projectFileReason());
        return false;
    }
    // A file the operator made read-only is not replaced behind its back.
    if (info.exists() && !info.isWritable())
        return fail(EACCES);
    struct stat old {};
    const bool replacing = ::stat(QFile::encodeName(m_target).constData(), &old) == 0;
    const QString stem = info.absolutePath() + QLatin1String("/.") + info.fileName();
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temp = stem + QLatin1Char('.') +
                 QString::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 36);
        // Mode 0666 less the umask, as a new file gets; an existing file's mode is kept below.
        m_fd = ::open(QFile::encodeName(m_temp).constData(),
                      O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int err = errno;
        m_temp.clear();
        return fail(err);
    }
    if (replacing)
        ::fchmod(m_fd, old.st_mode & 07777);
    return QIODevice::open(WriteOnly | Unbuffered);
}

qint64 AtomicFile::writeData(const char* data, qint64 size) {
    if (m_failed || m_fd < 0)
        return -1;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            fail(n < 0 ? errno : ENOSPC);
            return -1;
        }
        done += n;
    }
    return done;
}

bool AtomicFile::commit() {
    if (m_fd < 0)
        return false;
    // The bytes must be on the disk before the name points at them.
    bool ok = !m_failed;
    if (ok && ::fsync(m_fd) != 0)
        ok = fail(errno);
    if (::close(m_fd) != 0 && ok)
        ok = fail(errno);
    m_fd = -1;
    if (ok && ::rename(QFile::encodeName(m_temp).constData(),
                       QFile::encodeName(m_target).constData()) != 0)
        ok = fail(errno);
    if (!ok) {
        ::unlink(QFile::encodeName(m_temp).constData());
    } else {
        // Makes the rename itself durable; a file system that cannot sync a folder still
        // holds a whole file under the name, so that is not a failure.
        const int dir = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    m_temp.clear();
    QIODevice::close();
    return ok;
}

void AtomicFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(QFile::encodeName(m_temp).constData());
        m_fd = -1;
        m_temp.clear();
    }
    if (isOpen())
        QIODevice::close();
}

void throwNotWritten(const QString& target, const QString& reason) {
    throw zor::Error(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(target, reason));
}

void writeWholeFileOrThrow(const QString& target, const QByteArray& bytes) {
    QString reason;
    if (!writeWholeFile(target, bytes, &reason))
        throwNotWritten(target, reason);
}

bool writeWholeFile(const QString& target, const QByteArray& bytes, QString* reason) {
    AtomicFile file(target);
    const bool ok = file.open() && file.write(bytes) == bytes.size() && file.commit();
    if (!ok && reason)
        *reason = file.errorString();
    return ok;
}

} // namespace platform
