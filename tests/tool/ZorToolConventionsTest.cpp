// zor-tool by the command-line conventions a script relies on: --help and --version, the usage
// on a wrong use, "--name=value", "--", "-" for standard output, Russian texts throughout.
#include "common/TestFiles.h"
#include "common/ZorToolRun.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <unistd.h>

namespace {

const char* const kCommands[] = {"create",     "check",      "list",  "import", "export-csv",
                                 "export-pdf", "screenshot", "stats", "chart"};
const char* const kOptions[] = {"--unit",   "--simulate", "--ink",    "--background",
                                "--object", "--format",   "--size",   "--user",
                                "--help",   "-h",         "--version"};

class ZorToolConventions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(writeFile(path("s.json"), R"({"records": [
            {"date": "2026-06-01 12:00:00", "number": 2, "load": 10.5, "rated_load": 500,
             "name": "Beam"},
            {"date": "2026-06-01 11:00:00", "number": 1, "load": 3, "rated_load": 500,
             "name": "Rod"}]})"));
        ASSERT_EQ(runZorTool({"create", project}).exitCode, 0);
        const ToolRun r = runZorTool({"import", project, "--simulate", path("s.json")});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    const QString project = path("p.fdb");
};

// The full usage: every command on a line of its own.
void expectFullUsage(const QString& text) {
    EXPECT_TRUE(text.contains(QStringLiteral("Использование:\n"))) << text.toStdString();
    for (const char* command : kCommands)
        EXPECT_TRUE(text.contains(QStringLiteral("  zor-tool %1 ").arg(command)))
            << command << "\n"
            << text.toStdString();
}

} // namespace

TEST_F(ZorToolConventions, HelpVersionAndNoArgumentsAnswerWhereAScriptLooks) {
    for (const char* option : {"--help", "-h"}) {
        const ToolRun r = runZorTool({option});
        EXPECT_EQ(r.exitCode, 0) << option;
        EXPECT_EQ(r.err, QString()) << option;
        expectFullUsage(r.out);
        for (const char* command : kCommands) // each with a line that says what it does
            EXPECT_TRUE(r.out.contains(QRegularExpression(
                QStringLiteral("\n  %1 +\\S[^\n]+\n").arg(QRegularExpression::escape(command)))))
                << command;
        for (const char* o : kOptions)
            EXPECT_TRUE(r.out.contains(QRegularExpression(
                QStringLiteral("\n  (-h, )?%1[ ,]").arg(QRegularExpression::escape(o)))))
                << o << "\n"
                << r.out.toStdString();
    }
    EXPECT_EQ(runZorTool({"list", "--help"}).exitCode, 0) << "help after a command too";

    ToolRun r = runZorTool({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("zor-tool (ЗОР-1.0) " ZOR_VERSION "\n"));

    r = runZorTool({});
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_EQ(r.out, QString());
    expectFullUsage(r.err);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Использование:\n"))) << "nothing before it";
}

// A wrong use says what is wrong in Russian on the first line, then gives the full usage, and
// exits 64 with nothing on standard output and nothing done.
TEST_F(ZorToolConventions, AWrongUseSaysWhatIsWrongAndExits64) {
    const QString out = path("o.csv");
    struct Case {
        QStringList args;
        QString why;
    };
    const Case cases[] = {
        {{"frobnicate", project}, "Неизвестная команда \"frobnicate\"."},
        {{"--unit", "1"}, "Не указана команда."},
        {{"list", project, "--frobnicate"}, "Неизвестный параметр \"--frobnicate\"."},
        {{"list", project, "-x"}, "Неизвестный параметр \"-x\"."},
        {{"list", project, "--unit"}, "Отсутствует значение после «--unit»."},
        {{"--help=yes"}, "Неожиданное значение после «--help»."},
        {{"list", project, "--unit=kgf"},
         "Неверные единицы \"kgf\": нужно целое число, 0 (кгс) "
         "или 1 (Н)"},
        {{"list", project, "--unit", "1", "--unit=0"}, "Параметр \"--unit\" задан дважды."},
        {{"list", project, "--simulate", "s.json"},
         "Команда list не принимает параметр \"--simulate\"."},
        {{"export-csv", project}, "Не хватает аргумента ФАЙЛ."},
        {{"check", project, out}, "Лишний аргумент \"" + out + "\"."},
        {{"check", project, "--user="}, "Пустое имя пользователя в --user."},
        {{"export-csv", project, "--", out, "--unit"}, "Лишний аргумент \"--unit\"."},
    };
    for (const Case& c : cases) {
        const ToolRun r = runZorTool(c.args);
        const std::string use = c.args.join(' ').toStdString();
        EXPECT_EQ(r.exitCode, 64) << use;
        EXPECT_EQ(r.err.section('\n', 0, 0), c.why) << use;
        expectFullUsage(r.err.section('\n', 1));
        EXPECT_EQ(r.out, QString()) << use;
    }
    EXPECT_FALSE(QFile::exists(out));
}

// "--name=value" is "--name value"; "--" ends the options, so a name that begins with a dash
// is a file; "-" as OUT is standard output, with the bytes the file would hold.
TEST_F(ZorToolConventions, EqualsFormDoubleDashAndStandardOutput) {
    const ToolRun spaced = runZorTool({"list", project, "--unit", "1"});
    ASSERT_EQ(spaced.exitCode, 0) << spaced.err.toStdString();
    EXPECT_TRUE(spaced.out.contains(QStringLiteral("\tBeam\t"))) << spaced.out.toStdString();
    EXPECT_EQ(runZorTool({"list", "--unit=1", project}).out, spaced.out);
    EXPECT_NE(runZorTool({"list", project}).out, spaced.out) << "--unit=1 was taken";

    // A project named "--unit.fdb", given after "--" in its own folder.
    const QString folder = dir.path();
    const auto inFolder = [folder] {
        if (::chdir(QFile::encodeName(folder).constData()) != 0)
            ::_exit(126); // the child cannot run where the test needs it
    };
    ToolRun r = runZorTool({"create", "--", "--unit.fdb"}, inFolder);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(path("--unit.fdb")));
    EXPECT_EQ(runZorTool({"check", "--", "--unit.fdb"}, inFolder).exitCode, 0);

    struct Case {
        QStringList toFile, toStdout;
        QString file;
    };
    const Case cases[] = {
        {{"export-csv", project, path("r.csv"), "--unit=1"},
         {"export-csv", project, "-", "--unit=1"},
         path("r.csv")},
        {{"chart", project, path("c.svg"), "--size=640x480", "--object=Rod"},
         {"chart", project, "-", "--size=640x480", "--object=Rod"},
         path("c.svg")},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(runZorTool(c.toFile).exitCode, 0) << c.file.toStdString();
        r = runZorTool(c.toStdout);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.err, QString());
        EXPECT_EQ(r.outBytes, readFile(c.file)) << c.file.toStdString();
        EXPECT_GT(r.outBytes.size(), 100);
    }
    EXPECT_TRUE(readFile(path("c.svg")).contains("width=\"640\""));
    EXPECT_FALSE(QFile::exists(path("-"))) << "no file named \"-\"";
    EXPECT_FALSE(QFile::exists(path("-.csv")));
}

// Every message a script may meet is Russian: Qt's own texts for files, the tool's for a file
// it cannot make, and create says why it will not write over a file.
TEST_F(ZorToolConventions, MessagesAreRussianAndCreateSaysWhyItRefuses) {
    const QString missing = path("no/such/folder/r.csv");
    struct Case {
        QStringList args;
        int exitCode;
        QString err;
    };
    const Case cases[] = {
        {{"create", project},
         1,
         "Не удалось создать проект!\nФайл \"" + project +
             "\" уже существует: create не пишет поверх существующего файла.\n"},
        {{"export-csv", project, missing},
         1,
         "Не удалось создать файл \"" + missing + "\". Нет такого файла или каталога\n"},
        {{"export-pdf", project, project},
         1,
         "Не удалось создать файл \"" + project +
             "\". Это файл проекта, из которого строится отчёт.\n"},
        {{"screenshot", path("x.bmp"), "--simulate", path("none.json")},
         65,
         "Не удалось прочитать файл сценария \"" + path("none.json") +
             "\": Файл или каталог не существует\n"},
    };
    for (const Case& c : cases) {
        const ToolRun r = runZorTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(runZorTool({"check", project}).exitCode, 0) << "the project is untouched";
}

namespace {

// Runs zor-tool in `env` with arguments given as printf(1) formats, so that they may hold bytes
// that are no UTF-8 (a QProcess argument is always UTF-8).
ToolRun runWithRawArguments(const QStringList& formats, const QProcessEnvironment& env) {
    QProcessEnvironment e = env;
    e.insert(QStringLiteral("ZOR_TOOL"), builtProgram(QStringLiteral("zor-tool")));
    const QString script = QStringLiteral(
        "for a; do set -- \"$@\" \"$(printf -- \"$a\")\"; shift; done; exec \"$ZOR_TOOL\" \"$@\"");
    QProcess p;
    p.setProcessEnvironment(e);
    p.start(QStringLiteral("/bin/sh"), QStringList{"-c", script, "sh"} + formats);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError()),
            {}};
}

} // namespace

// In a Windows-1251 locale a terminal passes Cyrillic names as Windows-1251 bytes, which are
// not UTF-8: read as UTF-8 they became "�", and different names one file. Such an argument is
// refused before anything is opened; a UTF-8 name still names exactly its file.
TEST_F(ZorToolConventions, ANameThatIsNotUtf8IsRefusedBeforeAnythingIsOpened) {
    // The locale is made in a folder of the test's own when the system lacks it.
    QProcessEnvironment env = zorToolEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("ru_RU.CP1251"));
    if (QProcess::execute(
            "sh", {"-c", "LC_ALL=ru_RU.CP1251 locale charmap 2>/dev/null | grep -qx CP1251"}) !=
        0) {
        const QString locales = path("locales");
        QDir().mkpath(locales);
        if (QProcess::execute("localedef",
                              {"-i", "ru_RU", "-f", "CP1251", locales + "/ru_RU.CP1251"}) != 0)
            GTEST_SKIP() << "the locale ru_RU.CP1251 cannot be made here (localedef, locales)";
        env.insert(QStringLiteral("LOCPATH"), locales);
    }
    const QString folder = path("out");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(writeFile(folder + "/\xEF\xBF\xBD\xEF\xBF\xBD.csv", "another export"));
    const QString cp1251 = folder + "/\\357\\360\\356\\345\\352\\3622.fdb"; // "проект2.fdb"
    const QString cp1251Csv = folder + "/\\356\\362.csv";                   // "от.csv"
    const QStringList uses[] = {
        {"create", cp1251},
        {"check", cp1251},
        {"export-csv", project, cp1251Csv},
        {"export-pdf", project, folder + "/\\356\\362.pdf"},
        {"chart", project, folder + "/\\356\\362.svg"},
        {"screenshot", folder + "/\\356\\362.bmp", "--simulate", path("s.json")},
        {"import", project, "--simulate", folder + "/\\356\\362.json"},
    };
    const QStringList before = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const QStringList& use : uses) {
        const ToolRun r = runWithRawArguments(use, env);
        EXPECT_EQ(r.exitCode, 1) << use.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("Аргумент \"")) &&
                    r.err.contains(QStringLiteral("записан не в UTF-8")))
            << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_EQ(readFile(folder + "/\xEF\xBF\xBD\xEF\xBF\xBD.csv"), "another export");

    // The same names in UTF-8 work in that locale, each its own file.
    for (const char* name : {"проект2.fdb", "объект2.fdb"}) {
        const ToolRun r = runBuiltProgram("zor-tool", {"create", folder + '/' + name}, env);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files),
              (QStringList{"объект2.fdb", "проект2.fdb", "\xEF\xBF\xBD\xEF\xBF\xBD.csv"}));
}
