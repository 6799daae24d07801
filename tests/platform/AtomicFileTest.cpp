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
