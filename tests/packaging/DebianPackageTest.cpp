/*
 * Builds the Debian package once per suite with CPack in a temporary folder, unpacks it beside the
 * .deb, and checks it with the distribution's own tools: dpkg-deb, lintian, man,
 * desktop-file-validate, appstreamcli, update-mime-database, readelf, apt-get and bash. Every
 * external program goes through run(), which reports a non-zero exit as a failure unless the
 * caller takes the error output itself. The static dir, deb and root are filled by SetUpTestSuite
 * and read by every test, and each test skips while deb is null. The install test changes the
 * machine's packages and runs only as root.
 */
#include "about/VersionResource.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <unistd.h>

namespace {

// Runs a program to its end; its exit status (-1 when it could not run or crashed).
int run(const QString& program, const QStringList& args, QByteArray* out = nullptr,
        QByteArray* err = nullptr, const QProcessEnvironment& env = {}) {
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    // Ten minutes covers a whole cpack or apt-get run. A timeout and a crash both give -1, which
    // never equals a caller's expected 0.
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    // Standard error is always read, so a failing tool's message lands in the failure report when
    // the caller passed no buffer. A caller that passes err judges the output itself, as lintian
    // and dpkg-query do.
    const QByteArray errors = p.readAllStandardError();
    if (err)
        *err = errors;
    else if (p.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << ": " << errors.toStdString();
    return p.exitCode();
}

QString versionValue(const about::VersionBlock& block, const char* key) {
    QString value;
    about::GetVersionValue(block, key, value);
    return value;
}

// gzip -dc writes the decompressed bytes to standard output and leaves the .gz file in place.
QByteArray gunzip(const QString& path) {
    QByteArray text;
    EXPECT_EQ(run("gzip", {"-dc", path}, &text), 0) << path.toStdString();
    return text;
}

// The package is made once, in the test's own folder, and unpacked beside it.
class DebianPackage : public ::testing::Test {
protected:
    // An ASSERT here only returns from this function. When cpack fails or leaves other than one
    // .deb, deb is never set, and SetUp then skips every test.
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        ASSERT_EQ(run(ZOR_CPACK, {"-G", "DEB", "--config", ZOR_CPACK_CONFIG, "-B", dir->path()}),
                  0);
        const QStringList debs = QDir(dir->path()).entryList({"*.deb"});
        ASSERT_EQ(debs.size(), 1);
        // Pointers so they can stay null until the package exists; SetUp tests deb for exactly
        // that.
        deb = new QString(dir->filePath(debs[0]));
        root = new QString(dir->filePath("root"));
        // dpkg-deb -x unpacks the data archive into root, giving the installed tree without
        // installing anything.
        ASSERT_EQ(run("dpkg-deb", {"-x", *deb, *root}), 0);
    }
    // Deleting dir last removes the package, the unpacked tree and every file the tests made in
    // the folder.
    static void TearDownTestSuite() {
        delete root;
        delete deb;
        delete dir;
    }
    void SetUp() override {
        if (!deb)
            GTEST_SKIP() << "no package was made";
    }
    // dpkg-deb -f prints one control field, and trimmed drops the newline after it.
    static QByteArray field(const char* name) {
        QByteArray value;
        run("dpkg-deb", {"-f", *deb, name}, &value);
        return value.trimmed();
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString* deb = nullptr;
    static inline QString* root = nullptr;
};

} // namespace

TEST_F(DebianPackage, ShipsStrippedProgramsThatKeepTheirVersionAndTheDocumentsDebianAsksFor) {
    for (const char* program : {"usr/bin/zor", "usr/bin/zor-tool", "usr/libexec/zor/zor-probe"}) {
        const QString path = *root + '/' + program;
        ASSERT_TRUE(QFile::exists(path)) << program;
        // A section that is found converts to true and fails the expectation, so both must be gone
        // after stripping.
        EXPECT_FALSE(about::readElfSection(path, ".symtab")) << program << " keeps its symbols";
        EXPECT_FALSE(about::readElfSection(path, ".debug_info")) << program;
    }
    EXPECT_FALSE(QFile::exists(*root + "/usr/bin/zor-probe")) << "no person runs the probe";
    // Read from the stripped binary, so a found block proves stripping kept what the About box
    // reads.
    const std::optional<about::VersionBlock> block =
        about::readVersionBlock(*root + "/usr/bin/zor");
    ASSERT_TRUE(block) << "stripping took the About box's version resource";
    EXPECT_EQ(versionValue(*block, "ProductName"), QStringLiteral("ЗОР-1.0"));
    EXPECT_EQ(versionValue(*block, "FileVersion"), QStringLiteral(ZOR_VERSION));

    const QString doc = *root + "/usr/share/doc/zor/";
    QFile copyright(doc + "copyright");
    ASSERT_TRUE(copyright.open(QIODevice::ReadOnly));
    EXPECT_EQ(copyright.readLine().trimmed(),
              "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    const QByteArray changelog = gunzip(doc + "changelog.Debian.gz");
    // The newest entry names the version packaged, Debian revision included.
    const QString version = QFileInfo(*deb).fileName().section('_', 1, 1);
    EXPECT_TRUE(version.startsWith(QStringLiteral(ZOR_VERSION "-"))) << version.toStdString();
    // The first changelog line begins "zor (version) ", so this ties the newest entry to this
    // exact version and revision.
    EXPECT_TRUE(changelog.startsWith("zor (" + version.toLatin1() + ") "))
        << changelog.left(80).toStdString();
}

// Debian's own checks find no error in the package.
TEST_F(DebianPackage, LintianFindsNoError) {
    if (QStandardPaths::findExecutable("lintian").isEmpty())
        GTEST_SKIP() << "lintian is not installed";
    QByteArray report, err;
    // A limit of 0 lifts lintian's cap on repeated tags. err is passed, so lintian's exit status
    // records no failure; only report lines starting "E: " count.
    run("lintian", {"--tag-display-limit", "0", *deb}, &report, &err);
    EXPECT_FALSE(QRegularExpression("^E: ", QRegularExpression::MultilineOption)
                     .match(QString::fromUtf8(report))
                     .hasMatch())
        << report.toStdString();
}

// The man pages are gzip -9n (no name, no time), render without a warning, and name every
// command and option zor-tool's --help names.
TEST_F(DebianPackage, ManPagesDescribeEveryCommandAndOption) {
    const QString man1 = *root + "/usr/share/man/man1/";
    QByteArray help;
    ASSERT_EQ(run(*root + "/usr/bin/zor-tool", {"--help"}, &help), 0);
    QStringList words; // "  create  ...", "  --unit ЕД ..."
    // Indented --help lines list commands and options, and usage lines starting "  zor-tool" are
    // left out. The first word of each is kept with commas removed, so "  -h, --help" gives "-h".
    for (const QByteArray& line : help.split('\n'))
        if (line.startsWith("  ") && !line.startsWith("  zor-tool"))
            words += QString::fromUtf8(line).trimmed().section(' ', 0, 0).remove(',');
    // The floor catches a --help whose layout changed so that this loop finds almost nothing and
    // the word check below passes with nothing in it.
    ASSERT_GT(words.size(), 15) << help.toStdString();
    for (const char* page : {"zor.1.gz", "zor-tool.1.gz"}) {
        QFile f(man1 + page);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << page;
        // These are the gzip header's first ten bytes. Byte 3 holds the flags, where 0x08 marks a
        // stored file name, and bytes 4 to 7 hold the modification time, all zero under gzip -n.
        const QByteArray head = f.read(10);
        EXPECT_EQ(head.at(3) & 0x08, 0) << page << ": a file name inside";
        EXPECT_EQ(head.mid(4, 4), QByteArray(4, '\0')) << page << ": a time stamp inside";
        // A fixed UTF-8 locale and width make man render the Cyrillic titles and wrap lines the
        // same way on every machine.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LC_ALL", "C.UTF-8");
        env.insert("MANWIDTH", "100");
        QByteArray text, warnings;
        // --warnings makes groff report formatting problems on standard error, which is captured
        // so that any warning fails the page.
        EXPECT_EQ(
            run("man", {"--warnings", "-E", "UTF-8", "-l", man1 + page}, &text, &warnings, env), 0);
        EXPECT_EQ(warnings, QByteArray()) << page;
        EXPECT_TRUE(text.contains("ОКРУЖЕНИЕ") && text.contains("ФАЙЛЫ") &&
                    text.contains("КОД ЗАВЕРШЕНИЯ"))
            << page;
        // Only the zor-tool page must name every word from --help; the zor page is checked for its
        // sections alone.
        if (QByteArray(page) == "zor-tool.1.gz") {
            for (const QString& word : words) {
                EXPECT_TRUE(QString::fromUtf8(text).contains(word)) << word.toStdString();
            }
        }
    }
}

// The desktop entry opens a project file given to it and names the window's class; the
// metainfo passes the validator with no warning; the MIME type knows this program's files by
// their name and, without it, by their first bytes.
TEST_F(DebianPackage, DesktopEntryMetainfoAndProjectFileType) {
    QFile desktop(*root + "/usr/share/applications/zor.desktop");
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    const QByteArray entry = desktop.readAll();
    // The newlines on both sides make each key match a whole line, so a longer Exec= line cannot
    // satisfy "Exec=zor %f".
    for (const char* line :
         {"\nExec=zor %f\n", "\nStartupWMClass=zor\n", "\nMimeType=application/x-zor-project;\n"})
        EXPECT_TRUE(entry.contains(line)) << line;
    QByteArray complaints;
    // desktop-file-validate prints problems on standard output, so exit status 0 with any output
    // still fails.
    EXPECT_EQ(run("desktop-file-validate", {desktop.fileName()}, &complaints), 0);
    EXPECT_EQ(complaints, QByteArray());

    const QStringList metainfo =
        QDir(*root + "/usr/share/metainfo").entryList({"*.metainfo.xml"}, QDir::Files);
    ASSERT_EQ(metainfo, QStringList{"org.example.zor.metainfo.xml"});
    QByteArray report;
    EXPECT_EQ(run("appstreamcli",
                  {"validate", "--no-net", *root + "/usr/share/metainfo/" + metainfo[0]}, &report),
              0);
    // A line starting "W:" or "E:" is a warning or an error and fails the test; other report lines
    // pass.
    EXPECT_FALSE(QRegularExpression("^[WE]:", QRegularExpression::MultilineOption)
                     .match(QString::fromUtf8(report))
                     .hasMatch())
        << report.toStdString();

    // The type database as the package's trigger builds it, read the way desktops read it.
    const QString share = dir->filePath("share");
    // The package's MIME XML is compiled in a private share folder the way the trigger compiles
    // the system one, which stays untouched.
    ASSERT_TRUE(QDir().mkpath(share + "/mime/packages"));
    ASSERT_TRUE(
        QFile::copy(*root + "/usr/share/mime/packages/zor.xml", share + "/mime/packages/zor.xml"));
    ASSERT_EQ(run("update-mime-database", {share + "/mime"}), 0);
    // QMimeDatabase searches XDG_DATA_DIRS, so the private folder comes first. The variable stays
    // set for the rest of this process.
    qputenv("XDG_DATA_DIRS", (share + ":/usr/share").toUtf8());
    // p.fdb can match by its extension. p.bin, a byte-for-byte copy, can match only by the magic
    // bytes the XML declares.
    const QString project = dir->filePath("p.fdb"), unnamed = dir->filePath("p.bin");
    ASSERT_EQ(run(*root + "/usr/bin/zor-tool", {"create", project}), 0);
    ASSERT_TRUE(QFile::copy(project, unnamed));
    const QMimeDatabase types;
    EXPECT_EQ(types.mimeTypeForFile(project).name(), "application/x-zor-project");
    EXPECT_EQ(types.mimeTypeForFile(unnamed).name(), "application/x-zor-project");
    QFile other(dir->filePath("other.bin"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // 64 bytes of 0x01 must not be claimed, which keeps the magic rule from matching arbitrary
    // files.
    other.write(QByteArray(64, '\x01'));
    other.close();
    EXPECT_NE(types.mimeTypeForFile(other.fileName()).name(), "application/x-zor-project");
}

// The libraries come from the binaries; by hand only what is loaded at run time. The programs
// are linked hardened (relocations resolved at start, then read-only), and the README gives
// the size the package installs.
TEST_F(DebianPackage, DependenciesHardeningAndInstalledSize) {
    const QString depends = QString::fromUtf8(field("Depends"));
    // Each name must be a whole entry: start or ", " before it, and " (", "," or the end after it.
    // So "libc6 (>= x), ..." matches libc6, while a longer name that merely begins with it does
    // not.
    for (const char* package : {"libc6", "libqt6core6", "libqt6widgets6", "libfbclient2",
                                "libusb-1.0-0", "qt6-qpa-plugins", "qt6-translations-l10n",
                                "firebird3.0-server-core", "fonts-liberation2"})
        EXPECT_TRUE(depends.contains(QRegularExpression(
            QStringLiteral("(^|, )%1( \\(|,|$)").arg(QRegularExpression::escape(package)))))
            << package << " in " << depends.toStdString();

#ifdef ZOR_HARDENING
    for (const char* program : {"usr/bin/zor", "usr/bin/zor-tool", "usr/libexec/zor/zor-probe"}) {
        QByteArray dynamic, headers;
        // readelf -d lists the dynamic section, where BIND_NOW appears when all symbols are
        // resolved at start.
        ASSERT_EQ(run("readelf", {"-dW", *root + '/' + program}, &dynamic), 0);
        EXPECT_TRUE(dynamic.contains("BIND_NOW")) << program;
        // readelf -l lists program headers. GNU_RELRO is the segment made read-only after
        // relocation.
        ASSERT_EQ(run("readelf", {"-lW", *root + '/' + program}, &headers), 0);
        EXPECT_TRUE(headers.contains("GNU_RELRO")) << program;
    }
#endif

    QFile readme(ZOR_SOURCE_DIR "/README.md");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("about ([0-9.]+) MB installed"))
            .match(QString::fromUtf8(readme.readAll()));
    ASSERT_TRUE(said.hasMatch()) << "the README gives the installed size";
    // Installed-Size is in KiB, so 20480 becomes 20.0 MiB, and a README saying "about 20.1 MB" is
    // within 0.15.
    const double megabytes = field("Installed-Size").toDouble() / 1024;
    EXPECT_NEAR(said.captured(1).toDouble(), megabytes, 0.15) << megabytes;
}

// Where this runs as root and no package of the name is installed: the package installs with
// the packages it depends on, both programs start, and it purges leaving nothing behind.
TEST_F(DebianPackage, InstallsStartsAndPurges) {
    QByteArray status;
    if (::geteuid() != 0)
        GTEST_SKIP() << "installing needs root";
    // Both outputs go to status, so a package dpkg-query does not know, which makes it exit
    // non-zero, records no failure.
    if (run("dpkg-query", {"-W", "-f", "${Status}", "zor"}, &status, &status) == 0 &&
        status.contains("installed"))
        GTEST_SKIP() << "a package zor is installed here already; it is left alone";
    QByteArray out, err;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // noninteractive keeps debconf from asking questions that would block the install.
    env.insert("DEBIAN_FRONTEND", "noninteractive");
    // Given a path to a .deb, apt-get installs it and pulls in its dependencies;
    // --no-install-recommends limits that to Depends.
    ASSERT_EQ(
        run("apt-get", {"install", "-y", "-q", "--no-install-recommends", *deb}, &out, &err, env),
        0)
        << err.toStdString();
    QByteArray version;
    EXPECT_EQ(run("/usr/bin/zor-tool", {"--version"}, &version), 0);
    EXPECT_EQ(version, "zor-tool (ЗОР-1.0) " ZOR_VERSION "\n");

    // The window comes up offscreen in a home of its own and keeps running until told to end.
    QTemporaryDir home;
    // A temporary HOME and data folder keep the window's files out of root's own. The offscreen
    // platform needs no display.
    QProcessEnvironment gui = QProcessEnvironment::systemEnvironment();
    gui.insert("HOME", home.path());
    gui.insert("XDG_DATA_HOME", home.filePath("data"));
    gui.insert("ZOR_RUNTIME_DIR", home.path());
    gui.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess zor;
    zor.setProcessEnvironment(gui);
    zor.start("/usr/bin/zor", {});
    ASSERT_TRUE(zor.waitForStarted());
    // False after four seconds means zor is still running, which is what is wanted.
    EXPECT_FALSE(zor.waitForFinished(4000))
        << "zor ended: " << zor.readAllStandardError().toStdString();
    // terminate sends SIGTERM. After ten seconds kill forces the end, and the last wait reaps the
    // process before home is removed.
    zor.terminate();
    if (!zor.waitForFinished(10000))
        zor.kill();
    zor.waitForFinished();
    EXPECT_TRUE(QFile::exists(home.filePath("data/zor/zor.ini")) ||
                QDir(home.filePath("data/zor")).exists())
        << "the installed copy keeps its files in the user's folder";

    // --purge also removes configuration. The paths below cover the programs, the helper folder,
    // the man page, completion and MIME XML.
    EXPECT_EQ(run("dpkg", {"--purge", "zor"}, &out, &err, env), 0) << err.toStdString();
    for (const char* path :
         {"/usr/bin/zor", "/usr/bin/zor-tool", "/usr/libexec/zor",
          "/usr/share/man/man1/zor-tool.1.gz", "/usr/share/bash-completion/completions/zor-tool",
          "/usr/share/mime/packages/zor.xml"})
        EXPECT_FALSE(QFileInfo::exists(path)) << path;
}

// The bash completion, run by bash with the bash-completion library as an interactive shell
// loads it: commands, the options of the command typed, project files where a project goes.
TEST_F(DebianPackage, BashCompletesCommandsOptionsAndProjectFiles) {
    const QString library = "/usr/share/bash-completion/bash_completion";
    if (!QFile::exists(library))
        GTEST_SKIP() << "bash-completion is not installed";
    QTemporaryDir work;
    // Each temporary QFile creates an empty file and closes it as it is destroyed.
    for (const char* name : {"a.fdb", "b.fdb", "notes.txt", "s.json"})
        QFile(work.filePath(name)).open(QIODevice::WriteOnly);
    // Sources the library ($1) and the completion ($2), then enters the folder ($3). For each
    // input line it sets what readline would: COMP_LINE, COMP_POINT at its end, and the words,
    // plus an empty last word when the line ends in a space. So "zor-tool " completes a new word
    // while "zor-tool ex" completes "ex". Replies are sorted and joined with a trailing space, one
    // output line per input line.
    const char* script = R"sh(. "$1"; . "$2"; cd "$3"
complete_line() {
    COMP_LINE=$1; COMP_POINT=${#COMP_LINE}; read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
    _zor_tool; printf '%s|' "${COMPREPLY[@]}" | tr '|' '\n' | sort | tr '\n' ' '; echo
}
while IFS= read -r line; do complete_line "$line"; done)sh";
    struct Case {
        const char* line;
        const char* expected;
    };
    // "list " offers only .fdb files, import's --simulate offers the .json file, and a lone "-"
    // stays as a reply because it names standard output.
    const Case cases[] = {
        {"zor-tool ", "--help --version certificate chart check create export-csv export-pdf "
                      "grant import limits list screenshot stats verdicts "},
        {"zor-tool certificate a.fdb --", "--from --help --object --to --unit --user "},
        {"zor-tool limits a.fdb --",
         "--clear --format --help --high --low --object --unit --user "},
        {"zor-tool ex", "export-csv export-pdf "},
        {"zor-tool list ", "a.fdb b.fdb "},
        {"zor-tool list a.fdb --", "--format --help --unit --user "},
        {"zor-tool export-pdf a.fdb --", "--help --unit --user "},
        {"zor-tool export-pdf a.fdb -", "- --help --unit --user "}, // "-": standard output
        {"zor-tool screenshot x.bmp --", "--background --help --ink --simulate --user "},
        {"zor-tool import a.fdb --simulate ", "s.json "},
        {"zor-tool --user lab ch", "chart check "},
        {"zor-tool list a.fdb --unit ", "0 1 "},
        {"zor-tool stats a.fdb --format ", "csv json tsv "},
    };
    QByteArray input;
    for (const Case& c : cases)
        input += QByteArray(c.line) + '\n';
    QProcess bash;
    // The argument after the script becomes $0, so the library, completion file and folder arrive
    // as $1 to $3.
    bash.start("bash", {"-c", script, "bash", library,
                        *root + "/usr/share/bash-completion/completions/zor-tool", work.path()});
    bash.write(input);
    bash.closeWriteChannel();
    ASSERT_TRUE(bash.waitForFinished(30000));
    // The final newline leaves one empty element after the split, so there are at least as many
    // lines as cases.
    const QList<QByteArray> lines = bash.readAllStandardOutput().split('\n');
    ASSERT_GE(lines.size(), qsizetype(std::size(cases)))
        << bash.readAllStandardError().toStdString();
    // Lines match cases by index because bash answers the input lines in order, one each.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(lines[qsizetype(i)], cases[i].expected) << cases[i].line;
}
