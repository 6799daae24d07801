/*
 * Tests platform::IniProfile, which reads a Windows-1251 settings file by section and key, changes
 * values with writeString and writeInteger, and rewrites the whole file on save(), plus
 * parseProfileInteger behind readInteger. Each fixture test writes bytes into a temporary folder,
 * builds a profile on the path, reads or changes it and saves. It then compares the file's bytes
 * or a fresh profile's reading. A missing, non-regular or oversized file reads as all defaults. A
 * save that cannot finish throws zor::Error naming the path and leaves the old bytes, and values
 * the code page lacks are stored behind a "utf-8:" marker.
 */
#include "platform/IniProfile.h"
#include "platform/Error.h"

#include "common/FileSizeLimit.h"
#include "common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::IniProfile;

class IniProfileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString writeFile(const QByteArray& bytes, const QString& name = QStringLiteral("zor.ini")) {
        // f closes as it leaves scope, so the bytes are on disk before the caller opens the path.
        // A failed open is recorded, but the path is still returned.
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The message a refused save must carry, and the file left as it was.
    static void expectSaveRefused(const IniProfile& ini) {
        // The bytes before the attempt are compared after it, so a refused save must not touch the
        // file even partly.
        const QByteArray before = readFile(ini.path());
        try {
            ini.save();
            ADD_FAILURE() << "save succeeded on " << ini.path().toStdString();
        } catch (const zor::Error& e) {
            // The message is English and ends with the path exactly as the profile was given it.
            EXPECT_EQ(e.text(), QStringLiteral("Unable to write to ") + ini.path());
        }
        EXPECT_EQ(readFile(ini.path()), before);
    }

    QTemporaryDir m_dir;
};

struct IntCase {
    const char* text;
    bool ok;
    int32_t value;
};

// Decimal allows leading blanks and a sign and must fit int32. Hex needs "0x" at the very start,
// or "$" after blanks and sign, and takes at most eight significant digits, wrapping to the signed
// value: "0xFFFFFFFF" is -1 and "0x80000000" is INT32_MIN. Trailing blanks or any other character
// fail.
TEST(ProfileIntegerTest, FollowsTheSettingsFileRules) {
    const IntCase cases[] = {
        {"0", true, 0},
        {"16777215", true, 16777215},
        {"0xFF", true, 255},
        {"0XfF", true, 255},
        {"$FF", true, 255},
        {"$ff", true, 255},
        {"0x1", true, 1},
        {"0x", false, 0}, // too short for a hex marker, and not a number
        {"$", false, 0},
        {"red", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {" -12", true, -12},
        {"+7", true, 7},
        {"007", true, 7},
        {"- 12", false, 0},
        {"12abc", false, 0},
        {"1 2", false, 0},
        {"12 ", false, 0},
        {"FF", false, 0}, // hex needs a marker
        {"FFFFFFFF", false, 0},
        {"$FFFFFFFF", true, -1},
        {"0xFFFFFFFF", true, -1},
        {"0x80000000", true, INT32_MIN},
        {"0x00000000FFFFFFFF", true, -1}, // leading zeros are not significant
        {"0x1FFFFFFFF", false, 0},        // nine significant digits
        {"-$FF", true, -255},
        {" $10", true, 16},
        {"0x-5", false, 0},
        {" 0xFF", false, 0}, // the 0x marker only counts at the very start
        {"2147483647", true, INT32_MAX},
        {"2147483648", false, 0},
        {"-2147483648", true, INT32_MIN},
        {"-2147483649", false, 0},
        {"99999999999999999999", false, 0},
        {"１２", false, 0}, // full-width digits are not digits here
    };
    for (const IntCase& c : cases) {
        // value is compared only when both parser and case report success, so what a failed parse
        // leaves in it is not tested.
        int32_t value = 12345;
        const bool ok = platform::parseProfileInteger(QString::fromUtf8(c.text), value);
        EXPECT_EQ(ok, c.ok) << '"' << c.text << '"';
        if (ok && c.ok) {
            EXPECT_EQ(value, c.value) << '"' << c.text << '"';
        }
    }
}

TEST_F(IniProfileTest, ReadsIntegersWithTheirDefaults) {
    // The double quotes around " -12" are stripped first, the leading blank is then allowed, and
    // the value is -12.
    const IniProfile ini(writeFile("[DeviceScreenShot]\nInkColor=0xFF\nBackgroundColor=\n"
                                   "Other=red\nQuoted=\" -12\"\n[Processing]\nLoadUnit=2\n"));
    EXPECT_EQ(ini.readInteger("DeviceScreenShot", "InkColor", 0), 255);
    // An empty value is not a number, so the default comes back.
    EXPECT_EQ(ini.readInteger("DeviceScreenShot", "BackgroundColor", 16777215), 16777215);
    EXPECT_EQ(ini.readInteger("DeviceScreenShot", "Other", 7), 7);
    EXPECT_EQ(ini.readInteger("DeviceScreenShot", "Quoted", 0), -12);
    EXPECT_EQ(ini.readInteger("Processing", "LoadUnit", 0), 2);
    EXPECT_EQ(ini.readInteger("Processing", "Missing", 16777215), 16777215);
}

TEST_F(IniProfileTest, MissingFileReadsAsEmpty) {
    const IniProfile ini(m_dir.filePath("none.ini"));
    EXPECT_EQ(ini.readString("General", "LastProject", "x"), "x");
    EXPECT_EQ(ini.readString("General", "LastProject"), QString());
    EXPECT_EQ(ini.readInteger("Processing", "LoadUnit", 0), 0);
}

TEST_F(IniProfileTest, LookupFollowsTheProfileRules) {
    // CRLF ends, blanks around names and values, a comment, a key before any section, quoted and
    // half-quoted values, an empty value, a key without '=', and a second [GENERAL].
    const IniProfile ini(writeFile("; comment=1\r\n"
                                   "orphan=before any section\r\n"
                                   "  [ general ]  \r\n"
                                   "  lastproject   =   /home/op/a.fdb   \r\n"
                                   "LastProject=/second/match.fdb\r\n"
                                   "Quoted='/with quotes/'\r\n"
                                   "Half=\"open\r\n"
                                   "Empty=\r\n"
                                   "NoEquals\r\n"
                                   "[Other]\r\n"
                                   "ProjectPath=/other/\r\n"
                                   "[GENERAL]\r\n"
                                   "ProjectPath=/in a later duplicate section/\r\n"));
    EXPECT_EQ(ini.readString("General", "LastProject"), "/home/op/a.fdb");
    // Names match regardless of case, and the first matching line wins over the later LastProject.
    EXPECT_EQ(ini.readString("GENERAL", "LASTPROJECT"), "/home/op/a.fdb");
    // One pair of matching quotes, single or double, is removed; Half's unclosed quote is kept as
    // text.
    EXPECT_EQ(ini.readString("General", "Quoted"), "/with quotes/");
    EXPECT_EQ(ini.readString("General", "Half"), "\"open");
    // A present but empty value, or a key with no '=', reads as empty rather than as the default.
    EXPECT_EQ(ini.readString("General", "Empty", "default"), QString());
    EXPECT_EQ(ini.readString("General", "NoEquals", "default"), QString());
    // Only the first section of a name is searched, so ProjectPath in the later [GENERAL] is not
    // found.
    EXPECT_EQ(ini.readString("General", "ProjectPath", "none"), "none");
    EXPECT_EQ(ini.readString("Other", "ProjectPath"), "/other/");
    // A key before any section belongs to none, and a ';' line is a comment, not a key.
    EXPECT_EQ(ini.readString("General", "orphan", "none"), "none");
    EXPECT_EQ(ini.readString("General", "; comment", "none"), "none");
    // The default is trimmed like a value.
    EXPECT_EQ(ini.readString("Missing", "Key", "trailing   "), "trailing");
}

TEST_F(IniProfileTest, TextIsWindows1251AndValuesAreCappedAt2047) {
    const QByteArray longValue(3000, 'x');
    const IniProfile ini(
        writeFile("[\xCE\xE1\xF9\xE8\xE5]\n\xCF\xF3\xF2\xFC=/home/\xEE\xEF/\xB9 1.fdb\n"
                  "Long=" +
                  longValue + "\n"));
    // Cyrillic section names also match across case: the same section is found as "ОБЩИЕ" and as
    // "Общие".
    EXPECT_EQ(ini.readString(QStringLiteral("ОБЩИЕ"), QStringLiteral("путь")),
              QStringLiteral("/home/оп/№ 1.fdb"));
    // A 3000-character value reads back cut to 2047.
    EXPECT_EQ(ini.readString(QStringLiteral("Общие"), "Long").size(), 2047);
}

// A path the code page cannot hold survives a save and a new start instead of turning into
// '?' (and the last project being forgotten), marked as UTF-8; Windows-1251 lines stay as they
// were.
TEST_F(IniProfileTest, PathsOutsideTheCodePageSurviveARoundTrip) {
    const QString path = writeFile("[General]\n"
                                   "Cyrillic=/home/\xEE\xEF/\xB9 1.fdb\n"
                                   "LooksLikeUtf8=\xD0\x9F\n"); // "Рџ", also valid UTF-8 for "П"
    IniProfile ini(path);
    const QString german = QStringLiteral("/home/jürgen/.local/share/zor/projects/");
    const QString mixed = QStringLiteral("/home/оп/日本/№ 2.fdb");
    // New keys go at the end of [General] in the order written. A value the code page cannot hold
    // is saved as "utf-8:" plus its UTF-8 bytes.
    ini.writeString("General", "ProjectPath", german);
    ini.writeString("General", "LastProject", mixed);
    ini.save();
    // Existing lines keep their bytes. An unmarked line is Windows-1251 even when, like
    // LooksLikeUtf8, its bytes are also valid UTF-8.
    EXPECT_EQ(readFile(path), QByteArray("[General]\n"
                                         "Cyrillic=/home/\xEE\xEF/\xB9 1.fdb\n"
                                         "LooksLikeUtf8=\xD0\x9F\n"
                                         "ProjectPath=utf-8:") +
                                  german.toUtf8() + "\nLastProject=utf-8:" + mixed.toUtf8() + "\n");
    const IniProfile again(path);
    EXPECT_EQ(again.readString("General", "ProjectPath"), german);
    EXPECT_EQ(again.readString("General", "LastProject"), mixed);
    EXPECT_EQ(again.readString("General", "Cyrillic"), QStringLiteral("/home/оп/№ 1.fdb"));
    EXPECT_EQ(again.readString("General", "LooksLikeUtf8"), QStringLiteral("Рџ"));
}

// Whatever the program writes reads back as it was: Windows-1251 text whose bytes also happen
// to be UTF-8, text the code page lacks, blanks at the ends, quotes, and the marker itself.
TEST_F(IniProfileTest, EveryValueWrittenReadsBackIdentical) {
    // A value starting "utf-8:" gets a second marker, so reading removes only one. Blanks at the
    // ends or surrounding quotes get one more pair of double quotes, since reading trims and
    // strips one pair. A lone quote stays bare because an unclosed quote is kept. A null written
    // checks only the round trip.
    const struct {
        const char* value;
        const char* written; // the bytes after "Key=", when they matter
    } cases[] = {
        {"/home/op/К№1.fdb", "/home/op/\xCA\xB9"
                             "1.fdb"}, // also valid UTF-8 for "ʹ1"
        {"/home/оп/Рџ.fdb", "/home/\xEE\xEF/\xD0\x9F.fdb"},
        {"/home/jürgen/p.fdb", "utf-8:/home/j\xC3\xBCrgen/p.fdb"},
        {"/data/日本/№ 2.fdb", nullptr},
        {"utf-8:/literal.fdb", "utf-8:utf-8:/literal.fdb"},
        {" leading and trailing ", "\" leading and trailing \""},
        {"\"quoted\"", "\"\"quoted\"\""},
        {"'single'", nullptr},
        {"tab\t", nullptr},
        {"\"", "\""},
        {"", ""},
        {"plain=with=equals", "plain=with=equals"},
    };
    const QString path = m_dir.filePath("zor.ini");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const QString value = QString::fromUtf8(c.value);
        QFile::remove(path);
        IniProfile ini(path);
        ini.writeString("General", "LastProject", value);
        ini.save();
        if (c.written) {
            EXPECT_EQ(readFile(path), QByteArray("[General]\nLastProject=") + c.written + "\n");
        }
        EXPECT_EQ(IniProfile(path).readString("General", "LastProject"), value);
        // Written again over a file that already holds it: the same.
        IniProfile again(path);
        // Rewriting the same value over a file that holds it must read back the same, so markers
        // and quotes are not doubled.
        again.writeString("General", "LastProject", value);
        again.save();
        EXPECT_EQ(IniProfile(path).readString("General", "LastProject"), value);
    }
}

// A line written by the other program is Windows-1251 whatever its bytes look like; a value
// marked as UTF-8 that is not UTF-8 is not used (no other file is opened in its place), and a
// line the program does not write keeps its bytes.
TEST_F(IniProfileTest, LinesAreWindows1251UnlessMarkedAndBrokenMarkedValuesAreNotUsed) {
    const QString path = writeFile("[General]\r\n"
                                   "LastProject=C:\\\xCA\xB9"
                                   "1\\\xC3\xA9.fdb\r\n"
                                   "ProjectPath=utf-8:/home/\xC0\xFF/\r\n"
                                   "Other=  utf-8:\xD0\x9F\r\n"
                                   "[Mine]\r\n"
                                   "Broken=utf-8:\xFF\xFE\r\n");
    IniProfile ini(path);
    // Unmarked bytes are decoded as Windows-1251 even where some of them would form valid UTF-8.
    EXPECT_EQ(ini.readString("General", "LastProject"), QStringLiteral("C:\\К№1\\Г©.fdb"));
    // A marked value that is not valid UTF-8 gives the default rather than some other path.
    EXPECT_EQ(ini.readString("General", "ProjectPath", "default"), "default");
    // The marker counts only at the start of the raw value; after blanks it is plain text decoded
    // as Windows-1251.
    EXPECT_EQ(ini.readString("General", "Other"), QStringLiteral("utf-8:Рџ"));
    EXPECT_EQ(ini.readString("Mine", "Broken", "default"), "default");
    ini.writeString("General", "ProjectPath", "/new/");
    ini.save();
    const QByteArray saved = readFile(path);
    // Only ProjectPath is rewritten, in place, keeping its CRLF end.
    EXPECT_TRUE(saved.startsWith("[General]\r\nLastProject=C:\\\xCA\xB9"
                                 "1\\\xC3\xA9.fdb\r\nProjectPath=/new/\r\n"))
        << saved.toStdString();
    // The broken line the program did not write is saved byte for byte.
    EXPECT_TRUE(saved.endsWith("Broken=utf-8:\xFF\xFE\r\n")) << saved.toStdString();
}

// Something that is no settings file is not read (it could block or never end) and is not
// replaced at exit, which would lose what it holds; reading it gives every default at once.
TEST_F(IniProfileTest, AFileThatIsNotRegularOrIsOver16MiBIsLeftAlone) {
    const QString fifo = m_dir.filePath("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link("/dev/zero", m_dir.filePath("zero.ini")));
    ASSERT_TRUE(QFile::link("/dev/full", m_dir.filePath("full.ini")));
    const QByteArray settings("[Processing]\nLoadUnit=1\n");
    // settings is 24 bytes, so huge.ini is 16777240 bytes, over the cap, while limit.ini is
    // exactly 16777216 bytes and is still read.
    constexpr qsizetype kLimit = 16 * 1024 * 1024;
    const QString huge = writeFile(settings + QByteArray(kLimit, ';'), "huge.ini");
    const QString limit =
        writeFile(settings + QByteArray(kLimit - settings.size(), ';'), "limit.ini");
    for (const char* name : {"fifo.ini", "zero.ini", "full.ini", "huge.ini"}) {
        SCOPED_TRACE(name);
        IniProfile ini(m_dir.filePath(name));
        // None of these is read, so LoadUnit gives its default even though huge.ini holds
        // LoadUnit=1.
        EXPECT_EQ(ini.readInteger("Processing", "LoadUnit", 0), 0);
        ini.writeInteger("Processing", "LoadUnit", 1);
        // Each save throws, so the links still point at their devices, the FIFO stays a FIFO and
        // huge.ini keeps its size.
        EXPECT_THROW(ini.save(), zor::Error);
    }
    EXPECT_EQ(QFileInfo(m_dir.filePath("zero.ini")).symLinkTarget(), "/dev/zero");
    EXPECT_EQ(QFileInfo(m_dir.filePath("full.ini")).symLinkTarget(), "/dev/full");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QFileInfo(huge).size(), kLimit + settings.size());
    EXPECT_EQ(IniProfile(limit).readInteger("Processing", "LoadUnit", 0), 1) << "16 MiB is read";
}

TEST_F(IniProfileTest, WritingKeepsWhatItDoesNotKnow) {
    const QString path = writeFile("; kept comment\n"
                                   "[General]\n"
                                   "LastProject=/old.fdb\n"
                                   "Unknown=keep me\n"
                                   "\n"
                                   "[Custom]\n"
                                   "A=1\n"
                                   "\n"
                                   "[processing]\n"
                                   "loadunit=1\n");
    IniProfile ini(path);
    // An empty string stores an empty value and keeps the key.
    ini.writeString("General", "LastProject", "");
    // Section lookup ignores case, so this lands in [General], after its last key and before its
    // blank line.
    ini.writeString("GENERAL", "ProjectPath", QStringLiteral("/home/оп/projects/"));
    ini.writeInteger("DeviceScreenShot", "InkColor", 255);
    ini.writeInteger("DeviceScreenShot", "BackgroundColor", -1);
    // The existing lower-case section and key keep their spelling; only the value changes.
    ini.writeInteger("Processing", "LoadUnit", 0);
    ini.save();
    // A section that does not exist yet is appended at the end, with its keys in the order
    // written; -1 is written in decimal.
    EXPECT_EQ(readFile(path), QByteArray("; kept comment\n"
                                         "[General]\n"
                                         "LastProject=\n"
                                         "Unknown=keep me\n"
                                         "ProjectPath=/home/\xEE\xEF/projects/\n"
                                         "\n"
                                         "[Custom]\n"
                                         "A=1\n"
                                         "\n"
                                         "[processing]\n"
                                         "loadunit=0\n"
                                         "[DeviceScreenShot]\n"
                                         "InkColor=255\n"
                                         "BackgroundColor=-1\n"));
    const IniProfile again(path);
    EXPECT_EQ(again.readString("General", "ProjectPath"), QStringLiteral("/home/оп/projects/"));
    EXPECT_EQ(again.readInteger("DeviceScreenShot", "BackgroundColor", 0), -1);
}

TEST_F(IniProfileTest, SaveCreatesTheFileAndKeepsLineEndsAndPermissions) {
    const QString fresh = m_dir.filePath("fresh.ini");
    IniProfile created(fresh);
    created.writeString("General", "LastProject", "");
    created.save();
    // A file the save creates gets "\n" line ends.
    EXPECT_EQ(readFile(fresh), QByteArray("[General]\nLastProject=\n"));

    const QString crlf = writeFile("[General]\r\nLastProject=a\r\n", "crlf.ini");
    ASSERT_EQ(::chmod(QFile::encodeName(crlf).constData(), 0644), 0);
    IniProfile ini(crlf);
    ini.writeString("General", "LastProject", "b");
    ini.writeInteger("Processing", "LoadUnit", 1);
    ini.save();
    // An existing CRLF file keeps CRLF for changed lines and for the section and key that were
    // added.
    EXPECT_EQ(readFile(crlf),
              QByteArray("[General]\r\nLastProject=b\r\n[Processing]\r\nLoadUnit=1\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(crlf).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // Only fresh.ini and crlf.ini remain, so no temporary file was left.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2)
        << "no temporary file left behind";
}

TEST_F(IniProfileTest, RefusedSaveNamesThePathAndChangesNothing) {
    IniProfile missingFolder(m_dir.filePath("no/such/folder/zor.ini"));
    missingFolder.writeInteger("Processing", "LoadUnit", 1);
    expectSaveRefused(missingFolder);
    // The file is not created, and no folder is made for it.
    EXPECT_FALSE(QFile::exists(missingFolder.path()));

    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.ini"));
    IniProfile isFolder(m_dir.filePath("folder.ini"));
    isFolder.writeInteger("Processing", "LoadUnit", 1);
    expectSaveRefused(isFolder);
}

// A write that runs out of room (here a file size limit) leaves the old file whole.
TEST_F(IniProfileTest, FailedWriteLeavesTheOldFileWhole) {
    const QString path = writeFile("[General]\nLastProject=/a.fdb\n");
    IniProfile ini(path);
    // 2000 characters make the file larger than the 1024-byte limit below, so writing stops
    // partway.
    ini.writeString("General", "LastProject", QString(2000, QLatin1Char('x')));

    {
        const ScopedFileSizeLimit full(1024);
        expectSaveRefused(ini);
    }
    // Only zor.ini remains; the partial output is gone.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1)
        << "no temporary file left behind";
}

TEST_F(IniProfileTest, ReadOnlyFileOrFolderIsRefused) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    const QString path = writeFile("[General]\nLastProject=/a.fdb\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    IniProfile readOnlyFile(path);
    readOnlyFile.writeString("General", "LastProject", "/b.fdb");
    expectSaveRefused(readOnlyFile);

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    // The file is writable again but its folder is read-only. The save is still refused, and the
    // folder's mode is restored afterwards so it can be removed.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0555), 0);
    IniProfile readOnlyFolder(path);
    readOnlyFolder.writeString("General", "LastProject", "/b.fdb");
    expectSaveRefused(readOnlyFolder);
    ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
}

TEST_F(IniProfileTest, ValuesThatWouldBreakTheFileAreRejected) {
    const QString path = writeFile("[General]\nLastProject=/a.fdb\n");
    IniProfile ini(path);
    // A newline in a value, '=' in a key and a newline in a section name would each add or split
    // lines, so each throws.
    EXPECT_THROW(ini.writeString("General", "LastProject", "/a\n[Evil]\nx=1.fdb"), zor::Error);
    EXPECT_THROW(ini.writeString("General", "Bad=Key", "1"), zor::Error);
    EXPECT_THROW(ini.writeString("Gen\neral", "Key", "1"), zor::Error);
    // The rejected writes changed nothing, so the save reproduces the original bytes.
    ini.save();
    EXPECT_EQ(readFile(path), QByteArray("[General]\nLastProject=/a.fdb\n"));
}

} // namespace
