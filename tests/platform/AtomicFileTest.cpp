#include "platform/AtomicFile.h"

#include "common/FileSizeLimit.h"
#include "common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::AtomicFile;
using platform::writeWholeFile;

namespace {

// Every name in the folder, hidden ones included: no temporary file may be left behind.
QStringList names(const QTemporaryDir& dir) {
    return QDir(dir.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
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
