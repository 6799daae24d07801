#include "platform/AtomicFile.h"

#include "common/FileSizeLimit.h"
#include "common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::AtomicFile;
using platform::writeWholeFile;

namespace {

// Every name in the folder, hidden ones included: no temporary file may be left behind.
QStringList names(const QTemporaryDir& dir) {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
}

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(AtomicFile, ReplacesTheTargetKeepingItsModeAndLinks) {
    QTemporaryDir dir;
    const QString fresh = dir.filePath("new.csv");
    const mode_t mask = ::umask(022);
    QString reason;
    EXPECT_TRUE(writeWholeFile(fresh, "fresh", &reason)) << reason.toStdString();
    ::umask(mask);
    EXPECT_EQ(readFile(fresh), "fresh");
    EXPECT_EQ(modeOf(fresh), 0644u) << "a new file gets 0666 less the umask";

    const QString old = dir.filePath("old.csv");
    ASSERT_TRUE(writeFile(old, QByteArray(5000, 'x')));
    ::chmod(QFile::encodeName(old).constData(), 0640);
    ASSERT_TRUE(QFile::link(old, dir.filePath("link.csv")));
    EXPECT_TRUE(writeWholeFile(dir.filePath("link.csv"), "short", &reason));
    EXPECT_EQ(readFile(old), "short");
    EXPECT_EQ(modeOf(old), 0640u);
    EXPECT_TRUE(QFileInfo(dir.filePath("link.csv")).isSymLink());
    EXPECT_EQ(names(dir), (QStringList{"link.csv", "new.csv", "old.csv"}));
}

TEST(AtomicFile, ATargetThatCannotBeWrittenIsReportedInRussian) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    const std::pair<const char*, const char*> cases[] = {
        {"missing/out.csv", "Нет такого файла или каталога"},
        {"folder", "Это каталог"},
    };
    for (auto [name, text] : cases) {
        QString reason;
        EXPECT_FALSE(writeWholeFile(dir.filePath(name), "bytes", &reason)) << name;
        EXPECT_EQ(reason, QString::fromUtf8(text)) << name;
    }
    EXPECT_EQ(names(dir), QStringList{"folder"});
}

// A disk that fills up during the write: every later write and the commit fail too (a writer
// such as QPdfWriter does not look at what a write returned), and the old file stays whole.
TEST(AtomicFile, AWriteCutShortFailsTheCommitAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.pdf");
    ASSERT_TRUE(writeFile(path, "old contents"));

    bool committed = true, wrote = true;
    QString whole, reason;
    {
        const ScopedFileSizeLimit full(1000);
        AtomicFile file(path);
        ASSERT_TRUE(file.open());
        file.write(QByteArray(3000, 'a'));
        file.write("tail");
        committed = file.commit();
        whole = file.errorString();
        wrote = writeWholeFile(path, QByteArray(3000, 'b'), &reason);
    }

    EXPECT_FALSE(committed);
    EXPECT_EQ(whole, "Файл слишком велик");
    EXPECT_FALSE(wrote);
    EXPECT_EQ(reason, "Файл слишком велик");
    EXPECT_EQ(readFile(path), "old contents");
    EXPECT_EQ(names(dir), QStringList{"out.pdf"});
}

// The header page of a Firebird database as the engine writes it (page type 1; page size 4096
// and on-disk structure 12 with the Firebird flag at offset 16), and near misses that are not.
TEST(AtomicFile, NeverReplacesADatabaseFileButWritesOverLookAlikes) {
    QByteArray database(64, '\0');
    database[0] = 1;
    database[4] = 0x0d;
    database[16] = 0x00, database[17] = 0x10, database[18] = 0x0c, database[19] = char(0x80);
    const auto changed = [&](int at, char byte) {
        QByteArray b = database;
        b[at] = byte;
        return b;
    };
    const struct {
        const char* name;
        QByteArray bytes;
        bool database;
    } cases[] = {
        {"project.fdb", database, true},
        {"page-16k.fdb", changed(17, 0x40), true},
        {"other-page-type.bin", changed(0, 2), false},
        {"no-firebird-flag.bin", changed(19, 0), false},
        {"odd-page-size.bin", changed(16, 1), false},
        {"short.bin", database.left(19), false},
        {"empty.csv", QByteArray(), false},
        {"text.csv", ";ЗОР\r\n", false},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = dir.filePath(c.name);
        ASSERT_TRUE(writeFile(target, c.bytes));
        const QString link = target + ".link";
        ASSERT_TRUE(QFile::link(target, link));
        EXPECT_EQ(platform::isDatabaseFile(target), c.database);
        EXPECT_EQ(platform::isDatabaseFile(link), c.database);
        for (const QString& name : {link, target}) {
            QString reason;
            EXPECT_EQ(writeWholeFile(name, "out", &reason), !c.database);
            EXPECT_EQ(reason, c.database ? platform::projectFileReason() : QString());
        }
        EXPECT_EQ(readFile(target), c.database ? c.bytes : QByteArray("out"));
    }
    EXPECT_FALSE(platform::isDatabaseFile(dir.filePath("missing.fdb")));
    EXPECT_FALSE(platform::isDatabaseFile(dir.path()));
}

// A FIFO, /dev/null and /dev/full are written to where they are: never unlinked and replaced by
// a regular file (as root, that replaced the machine's /dev/full), a FIFO's reader gets the
// bytes, and a device that refuses them fails the commit in Russian.
TEST(AtomicFile, AStreamTargetIsWrittenInPlaceNeverReplaced) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QByteArray bytes(100000, 'z'); // more than a pipe holds at once
    // Read as the bytes come, and bounded: a FIFO replaced by a file would never get them.
    const int readEnd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
    const int keepOpen = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(readEnd, 0);
    ASSERT_GE(keepOpen, 0);
    auto reader = std::async(std::launch::async, [&] {
        QByteArray got;
        char chunk[65536];
        for (int idle = 0; got.size() < bytes.size() && idle < 300;) {
            pollfd ready{readEnd, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) {
                ++idle;
                continue;
            }
            const ssize_t n = ::read(readEnd, chunk, sizeof chunk);
            if (n > 0)
                got.append(chunk, n);
        }
        return got;
    });
    const struct {
        QString target;
        bool written;
        QString reason;
    } cases[] = {
        {fifo, true, {}},
        {QStringLiteral("/dev/null"), true, {}},
        {QStringLiteral("/dev/full"), false,
         QStringLiteral("На устройстве не осталось свободного места")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const struct stat before = statOf(c.target);
        EXPECT_TRUE(platform::isStreamTarget(c.target));
        EXPECT_EQ(platform::outputProblem(c.target), QString());
        AtomicFile file(c.target);
        ASSERT_TRUE(file.open());
        EXPECT_TRUE(file.isStream());
        file.write(bytes);
        EXPECT_EQ(file.commit(), c.written);
        if (!c.written) {
            EXPECT_EQ(file.errorString(), c.reason);
        }
        const struct stat after = statOf(c.target);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    EXPECT_EQ(reader.get(), bytes);
    ::close(keepOpen);
    ::close(readEnd);
    EXPECT_EQ(names(dir), QStringList{"pipe"});
}

// /dev/fd/N and /proc/self/fd/N name a descriptor this process holds (/dev/stdout is one): the
// bytes go out through it, a pipe included, and a file behind it is appended to, not replaced.
TEST(AtomicFile, ANameOfAnOpenDescriptorWritesThroughIt) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    QTemporaryDir dir;
    const QString log = dir.filePath("log.txt");
    ASSERT_TRUE(writeFile(log, "old;"));
    const int appended = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND);
    ASSERT_GE(appended, 0);
    const ino_t inode = statOf(log).st_ino;

    QString reason;
    EXPECT_TRUE(platform::isStreamTarget(QStringLiteral("/dev/fd/%1").arg(ends[1])));
    EXPECT_TRUE(writeWholeFile(QStringLiteral("/dev/fd/%1").arg(ends[1]), "piped", &reason))
        << reason.toStdString();
    EXPECT_TRUE(writeWholeFile(QStringLiteral("/proc/self/fd/%1").arg(appended), "new", &reason))
        << reason.toStdString();
    ::close(ends[1]);
    char got[16] = {};
    EXPECT_EQ(::read(ends[0], got, sizeof got), 5);
    EXPECT_EQ(QByteArray(got), "piped");
    EXPECT_EQ(readFile(log), "old;new");
    EXPECT_EQ(statOf(log).st_ino, inode);
    EXPECT_EQ(names(dir), QStringList{"log.txt"});
    EXPECT_EQ(::fcntl(appended, F_GETFD), 0) << "the descriptor itself stays open";
    ::close(appended);
    ::close(ends[0]);
}

// What can be told before anything is written (the certificate asks before it takes a number):
// each reason in Russian, and nothing is created.
TEST(AtomicFile, AnOutputProblemIsToldBeforeAnythingIsWritten) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    ASSERT_TRUE(writeFile(dir.filePath("plain.txt"), "x"));
    const std::pair<QString, QString> cases[] = {
        {QString(), QStringLiteral("Не задано имя файла")},
        {dir.filePath("folder"), QStringLiteral("Это каталог")},
        {dir.filePath("missing/out.pdf"), QStringLiteral("Нет такого файла или каталога")},
        {dir.filePath("plain.txt/out.pdf"), QStringLiteral("Часть пути не является каталогом")},
        {dir.filePath("plain.txt"), QString()},
        {dir.filePath("folder/new.pdf"), QString()},
        {QStringLiteral("-"), QString()},
    };
    for (const auto& [target, reason] : cases)
        EXPECT_EQ(platform::outputProblem(target), reason) << target.toStdString();
    EXPECT_EQ(names(dir), (QStringList{"folder", "plain.txt"}));
    EXPECT_TRUE(QDir(dir.filePath("folder")).isEmpty());
}

// A process ending on a signal removes the temporary files of outputs it had not committed.
TEST(AtomicFile, UnfinishedOutputsAreRemovedForAnEndingProcess) {
    QTemporaryDir dir;
    const QString target = dir.filePath("out.pdf");
    ASSERT_TRUE(writeFile(target, "old"));
    AtomicFile file(target);
    ASSERT_TRUE(file.open());
    file.write("half");
    ASSERT_EQ(names(dir).size(), 2);
    platform::removeUnfinishedOutputs();
    EXPECT_EQ(names(dir), QStringList{"out.pdf"});
    EXPECT_FALSE(file.commit());
    EXPECT_EQ(readFile(target), "old");
}

// Every reason reads in Russian first; one the program has no words for still starts so.
TEST(AtomicFile, SystemErrorsReadInRussian) {
    const std::pair<int, const char*> cases[] = {
        {EPIPE, "Читающая сторона закрыла канал"},
        {EINVAL, "Недопустимый аргумент"},
        {ENOSPC, "На устройстве не осталось свободного места"},
        {EHOSTDOWN, "Системная ошибка 112 ("},
    };
    for (const auto& [err, text] : cases)
        EXPECT_TRUE(platform::systemErrorText(err).startsWith(QString::fromUtf8(text)))
            << platform::systemErrorText(err).toStdString();
}
