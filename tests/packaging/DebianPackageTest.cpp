#include "about/VersionResource.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs a program to its end; its exit status (-1 when it could not run or crashed).
int run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (out)
        *out = p.readAllStandardOutput();
    if (p.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return p.exitCode();
}

QString versionValue(const about::VersionBlock& block, const char* key) {
    QString value;
    about::GetVersionValue(block, key, value);
    return value;
}

} // namespace

TEST(DebianPackage, ShipsStrippedProgramsThatKeepTheirVersionAndTheDocumentsDebianAsksFor) {
    QTemporaryDir dir;
    ASSERT_EQ(run(ZOR_CPACK, {"-G", "DEB", "--config", ZOR_CPACK_CONFIG, "-B", dir.path()}), 0);
    const QStringList debs = QDir(dir.path()).entryList({"*.deb"});
    ASSERT_EQ(debs.size(), 1);
    const QString root = dir.filePath("root");
    ASSERT_EQ(run("dpkg-deb", {"-x", dir.filePath(debs[0]), root}), 0);

    for (const char* program : {"zor", "zor-tool"}) {
        const QString path = root + "/usr/bin/" + program;
        ASSERT_TRUE(QFile::exists(path)) << program;
        EXPECT_FALSE(about::readElfSection(path, ".symtab")) << program << " keeps its symbols";
        EXPECT_FALSE(about::readElfSection(path, ".debug_info")) << program;
    }
    const std::optional<about::VersionBlock> block = about::readVersionBlock(root + "/usr/bin/zor");
    ASSERT_TRUE(block) << "stripping took the About box's version resource";
    EXPECT_EQ(versionValue(*block, "ProductName"), QStringLiteral("ЗОР-1.0"));
    EXPECT_EQ(versionValue(*block, "FileVersion"), QStringLiteral(ZOR_VERSION));

    const QString doc = root + "/usr/share/doc/zor/";
    QFile copyright(doc + "copyright");
    ASSERT_TRUE(copyright.open(QIODevice::ReadOnly));
    EXPECT_EQ(copyright.readLine().trimmed(),
              "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    QByteArray changelog;
    ASSERT_EQ(run("gzip", {"-dc", doc + "changelog.Debian.gz"}, &changelog), 0);
    // The newest entry names the version packaged, Debian revision included.
    const QString version = debs[0].section('_', 1, 1);
    EXPECT_TRUE(version.startsWith(QStringLiteral(ZOR_VERSION "-"))) << version.toStdString();
    EXPECT_TRUE(changelog.startsWith("zor (" + version.toLatin1() + ") "))
        << changelog.left(80).toStdString();
}
