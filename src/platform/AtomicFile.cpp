#include "AtomicFile.h"

#include "Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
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
    case EPIPE:
        return QStringLiteral("Читающая сторона закрыла канал");
    case EINVAL:
        return QStringLiteral("Недопустимый аргумент");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("Нет такого устройства");
    case EBADF:
        return QStringLiteral("Дескриптор файла не открыт для записи");
    case ENOMEM:
        return QStringLiteral("Недостаточно памяти");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("Открыто слишком много файлов");
    case ENOTEMPTY:
        return QStringLiteral("Каталог не пуст");
    case EEXIST:
        return QStringLiteral("Файл уже существует");
    case EXDEV:
        return QStringLiteral("Файл на другой файловой системе");
    case ETIMEDOUT:
        return QStringLiteral("Время ожидания истекло");
    case EAGAIN:
        return QStringLiteral("Ресурс временно недоступен");
    default:
        // Russian first; the system's own words only as a detail.
        return QStringLiteral("Системная ошибка %1 (%2)")
            .arg(err)
            .arg(QString::fromLocal8Bit(std::strerror(err)));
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

namespace {

// The names of temporary files not yet committed, for removeUnfinishedOutputs(): fixed buffers,
// since a signal handler may neither allocate nor lock.
constexpr int kSlots = 32;
enum SlotState : int { Free, Claimed, Ready };
std::atomic<int> g_slotState[kSlots];
char g_slotName[kSlots][PATH_MAX];

int rememberTemporary(const QByteArray& name) {
    if (name.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = Free;
        if (g_slotState[i].compare_exchange_strong(expected, Claimed)) {
            std::memcpy(g_slotName[i], name.constData(), size_t(name.size()) + 1);
            g_slotState[i].store(Ready);
            return i;
        }
    }
    return -1; // more outputs at once than kept: that one is removed by its destructor only
}

void forgetTemporary(int slot) {
    if (slot >= 0)
        g_slotState[slot].store(Free);
}

bool isOwnDescriptorFolder(const QByteArray& real) {
    const QByteArray process = "/proc/" + QByteArray::number(::getpid());
    return real == process + "/fd" || (real.startsWith(process + "/task/") && real.endsWith("/fd"));
}

// The descriptor of this process that `path` names through /dev/stdout, /dev/fd/N or
// /proc/self/fd/N, else -1. The links are followed one at a time, since the last one points at
// whatever the descriptor holds (a pipe's is no path at all).
int namedDescriptor(const QString& path) {
    QByteArray p = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    for (int hop = 0; hop < 40; ++hop) {
        const qsizetype slash = p.lastIndexOf('/');
        const QByteArray folder = slash > 0 ? p.left(slash) : QByteArray("/");
        char real[PATH_MAX];
        if (::realpath(folder.constData(), real) && isOwnDescriptorFolder(QByteArray(real))) {
            bool number = false;
            const int fd = p.mid(slash + 1).toInt(&number);
            return number && fd >= 0 ? fd : -1;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(p.constData(), link, sizeof link);
        if (n <= 0 || n >= ssize_t(sizeof link))
            return -1;
        const QByteArray next(link, n);
        p = next.startsWith('/') ? next : folder + '/' + next;
    }
    return -1;
}

// The file an output goes to: a descriptor of this process, or a path with its links resolved
// (the links stay, the file behind them is replaced).
struct Resolved {
    QString path;
    int descriptor = -1;
};

Resolved resolve(const QString& target) {
    if (isStandardOutputName(target))
        return {target, STDOUT_FILENO};
    if (const int fd = namedDescriptor(target); fd >= 0)
        return {target, fd};
    const QFileInfo info(target);
    if (info.isSymLink()) {
        const QString resolved = info.exists() ? info.canonicalFilePath() : info.symLinkTarget();
        if (!resolved.isEmpty())
            return {resolved, -1};
    }
    return {target, -1};
}

QByteArray encoded(const QString& path) {
    return QFile::encodeName(path);
}

QString problemOf(const Resolved& r) {
    if (r.descriptor >= 0) {
        const int flags = ::fcntl(r.descriptor, F_GETFL);
        if (flags == -1 || (flags & O_ACCMODE) == O_RDONLY)
            return systemErrorText(EBADF);
        // Standard output sent into a project file must not write into it.
        if (isDatabaseFile(QStringLiteral("/proc/self/fd/%1").arg(r.descriptor)))
            return projectFileReason();
        return {};
    }
    if (r.path.isEmpty())
        return QStringLiteral("Не задано имя файла");
    struct stat st {};
    if (::stat(encoded(r.path).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return systemErrorText(EISDIR);
        if (!S_ISREG(st.st_mode))
            return ::access(encoded(r.path).constData(), W_OK) == 0 ? QString()
                                                                    : systemErrorText(errno);
        if (isDatabaseFile(r.path))
            return projectFileReason();
        // A file the operator made read-only is not replaced behind its back.
        if (::access(encoded(r.path).constData(), W_OK) != 0)
            return systemErrorText(errno == EROFS ? EROFS : EACCES);
    } else if (errno != ENOENT) {
        return systemErrorText(errno);
    }
    // The new file is made in the target's folder.
    const QByteArray folder = encoded(QFileInfo(r.path).absolutePath());
    if (::stat(folder.constData(), &st) != 0)
        return systemErrorText(errno);
    if (!S_ISDIR(st.st_mode))
        return systemErrorText(ENOTDIR);
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return systemErrorText(errno);
    return {};
}

} // namespace

bool isStreamTarget(const QString& target) {
    const Resolved r = resolve(target);
    if (r.descriptor >= 0)
        return true;
    struct stat st {};
    return ::stat(encoded(r.path).constData(), &st) == 0 && !S_ISREG(st.st_mode) &&
           !S_ISDIR(st.st_mode);
}

QString outputProblem(const QString& target) {
    return problemOf(resolve(target));
}

void removeUnfinishedOutputs() noexcept {
    for (int i = 0; i < kSlots; ++i)
        if (g_slotState[i].load() == Ready)
            ::unlink(g_slotName[i]);
}

AtomicFile::AtomicFile(const QString& target) {
    const Resolved r = resolve(target);
    m_target = r.path;
    m_descriptor = r.descriptor;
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
    m_stream = false;
    const QString problem = problemOf({m_target, m_descriptor});
    if (!problem.isEmpty()) {
        m_failed = true;
        setErrorString(problem);
        return false;
    }
    if (m_descriptor >= 0) {
        // What the C library holds for standard output goes first, in its place.
        if (m_descriptor == STDOUT_FILENO)
            std::fflush(stdout);
        m_fd = ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0);
        if (m_fd < 0)
            return fail(errno);
        m_stream = true;
        return QIODevice::open(WriteOnly | Unbuffered);
    }
    struct stat old {};
    const bool replacing = ::stat(encoded(m_target).constData(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        // A FIFO waits here for its reader, as any writer does.
        do
            m_fd = ::open(encoded(m_target).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            return fail(errno);
        m_stream = true;
        return QIODevice::open(WriteOnly | Unbuffered);
    }
    const QFileInfo info(m_target);
    const QString stem = info.absolutePath() + QLatin1String("/.") + info.fileName();
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temp = stem + QLatin1Char('.') +
                 QString::number(QRandomGenerator::global()->generate() & 0xFFFFFF, 36);
        // Mode 0666 less the umask, as a new file gets; an existing file's mode is kept below.
        m_fd = ::open(encoded(m_temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const int err = errno;
        m_temp.clear();
        return fail(err);
    }
    m_slot = rememberTemporary(encoded(m_temp));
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
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A stream another program left non-blocking: wait until it takes more.
            pollfd ready{m_fd, POLLOUT, 0};
            ::poll(&ready, 1, -1);
            continue;
        }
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
    bool ok = !m_failed;
    if (m_stream) {
        // Standard output sent into a file is synced as a file is; a pipe or a device has
        // nothing to sync (and refuses it).
        struct stat st {};
        if (ok && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(m_fd) != 0)
            ok = fail(errno);
        if (::close(m_fd) != 0 && errno != EINTR && ok)
            ok = fail(errno);
        m_fd = -1;
        QIODevice::close();
        return ok;
    }
    // The bytes must be on the disk before the name points at them.
    if (ok && ::fsync(m_fd) != 0)
        ok = fail(errno);
    if (::close(m_fd) != 0 && ok)
        ok = fail(errno);
    m_fd = -1;
    if (ok && ::rename(encoded(m_temp).constData(), encoded(m_target).constData()) != 0)
        ok = fail(errno);
    if (!ok) {
        ::unlink(encoded(m_temp).constData());
    } else {
        // Makes the rename itself durable; a file system that cannot sync a folder still
        // holds a whole file under the name, so that is not a failure.
        const int dir = ::open(encoded(QFileInfo(m_target).absolutePath()).constData(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    forgetTemporary(m_slot);
    m_slot = -1;
    m_temp.clear();
    QIODevice::close();
    return ok;
}

void AtomicFile::discard() {
    if (m_fd >= 0) {
        ::close(m_fd);
        if (!m_stream)
            ::unlink(encoded(m_temp).constData());
        forgetTemporary(m_slot);
        m_slot = -1;
        m_fd = -1;
        m_temp.clear();
    }
    if (isOpen())
        QIODevice::close();
}

void throwNotWritten(const QString& target, const QString& reason) {
    if (isStandardOutputName(target))
        throw zor::Error(QStringLiteral("Не удалось записать в стандартный вывод: %1").arg(reason));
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
