#include "EngineEnvironment.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <clocale>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {

// A folder of ours only: one that another user made in its place is not trusted.
bool ownFolder(const QByteArray& dir) {
    struct stat st {};
    return ::lstat(dir.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 0022) == 0;
}

bool makeOwnFolder(const QByteArray& dir) {
    ::mkdir(dir.constData(), 0700);
    return ownFolder(dir);
}

// Every file some process of this user holds open, by its path.
QSet<QString> filesHeldOpen() {
    QSet<QString> held;
    QDirIterator processes(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (processes.hasNext()) {
        const QString pid = processes.next();
        QDirIterator fds(pid + QStringLiteral("/fd"), QDir::Files | QDir::System);
        while (fds.hasNext())
            held.insert(QFileInfo(fds.next()).symLinkTarget());
    }
    return held;
}

// The engine names its trace-configuration file fb_trace_ and six random characters, and deletes
// it when the last process using it ends normally. One that no process holds open is an ended
// process's. A file made in the last ten seconds is left alone: the engine makes it before it opens
// it.
void removeOrphanTraceFiles(const QByteArray& lockFolder) {
    const QDir dir(QFile::decodeName(lockFolder));
    const QFileInfoList traces = dir.entryInfoList({QStringLiteral("fb_trace_??????")},
                                                   QDir::Files | QDir::Hidden | QDir::System);
    if (traces.isEmpty())
        return;
    const QDateTime settled = QDateTime::currentDateTime().addSecs(-10);
    const QSet<QString> held = filesHeldOpen();
    for (const QFileInfo& f : traces)
        if (f.lastModified() < settled && !held.contains(f.absoluteFilePath()))
            QFile::remove(f.absoluteFilePath());
}

} // namespace

void prepareEngineEnvironment() {
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    if (!ctype || !QByteArray(ctype).toUpper().replace("-", "").contains("UTF8"))
        std::setlocale(LC_CTYPE, "C.UTF-8");
    QByteArray dir = qgetenv("FIREBIRD_LOCK");
    if (dir.isEmpty()) {
        dir = "/tmp/zor-firebird-" + QByteArray::number(getuid());
        if (!makeOwnFolder(dir)) {
            dir = QFile::encodeName(QDir::homePath()) + "/.zor-firebird";
            makeOwnFolder(dir);
        }
        ::setenv("FIREBIRD_LOCK", dir.constData(), 1);
    }
    if (ownFolder(dir))
        removeOrphanTraceFiles(dir);
}

} // namespace store
