// zor-tool create, check and list as a script sees them: exit status, standard output and error.
#include "StoreFixture.h"

#include "common/DamagedProject.h"
#include "common/ZorToolRun.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>
#include <csignal>
#include <functional>
#include <grp.h>
#include <unistd.h>

TEST_F(StoreFixture, ToolCreatesChecksAndListsAsTheGridShows) {
    const QString p = path(QStringLiteral("проект 1.fdb"));
    ToolRun r = runZorTool({"create", p});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = runZorTool({"create", p});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Не удалось создать проект!\n")))
        << r.err.toStdString();
    EXPECT_EQ(runZorTool({"check", p}).exitCode, 0);
    EXPECT_EQ(runZorTool({"list", p}).out, QString()) << "a new project holds no result";

    ASSERT_TRUE(store.OpenProjectDatabase(p));
    store.AddResult(result(at(2024, 5, 1, 10, 0, 0), 7, 12.345, "Beam", 500));
    store.AddResult(result(at(2024, 4, 30, 9, 0, 0), 9, 0.03, "Rod", 500));
    store.SaveChanges();
    store.CloseProjectDatabase();

    const QString point = QLocale::system().decimalPoint();
    auto expected = [&](const char* text) { return QString::fromUtf8(text).replace('.', point); };
    r = runZorTool({"list", p});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, QStringLiteral("30.04.2024\t09:00:00\t9\tRod\t") + expected("0.0000 \n") +
                         QStringLiteral("01.05.2024\t10:00:00\t7\tBeam\t") + expected("12.345 \n"));
    r = runZorTool({"list", p, "--unit", "1"});
    EXPECT_TRUE(r.out.endsWith(QStringLiteral("\tBeam\t") + expected("121.06 \n")))
        << r.out.toStdString();
}

TEST_F(StoreFixture, ToolRefusesWhatIsNoProject) {
    const QString text = path(QStringLiteral("notes.fdb"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a database");
    f.close();
    struct Case {
        QStringList args;
        int exitCode;
        const char* err; // first line of standard error
    };
    const Case cases[] = {
        {{"check", text}, 1, "Не удалось открыть проект!"},
        {{"list", text}, 1, "Не удалось открыть проект!"},
        {{"check", path("missing.fdb")}, 1, "Не удалось открыть проект!"},
        {{"create", path("no folder/p.fdb")}, 1, "Не удалось создать проект!"},
        {{"list", text, "--unit", "kgf"},
         64,
         "Неверные единицы \"kgf\": нужно целое число, 0 (кгс) или 1 (Н)"},
        {{"check"}, 64, "Не хватает аргумента ПРОЕКТ."},
    };
    for (const Case& c : cases) {
        const ToolRun r = runZorTool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err.section('\n', 0, 0), QString::fromUtf8(c.err))
            << c.args.join(' ').toStdString();
        EXPECT_EQ(r.out, QString()) << c.args.join(' ').toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("missing.fdb"))) << "checking creates nothing";
}

// A refused project: the box's sentence, the line that says why, then the engine's own text. A
// damaged file is tried in zor-probe first, as the window does.
TEST_F(StoreFixture, ToolSaysWhyAProjectWasRefused) {
    const QString damaged = path(QStringLiteral("damaged.fdb"));
    ASSERT_TRUE(store.CreateProjectDatabase(damaged));
    ASSERT_TRUE(damageProject(damaged, Damage::WrongPageType));
    struct Case {
        QStringList args;
        const char* lines[2]; // second and third lines of standard error
    };
    const Case cases[] = {
        {{"check", path("missing.fdb")},
         {"Файл или папка не существует.", "I/O error during \"open\" operation for file"}},
        {{"list", damaged}, {"Файл проекта повреждён.", "database file appears corrupt"}},
        {{"create", path("no folder/p.fdb")},
         {"Файл или папка не существует.", "I/O error during \"open O_CREAT\" operation"}},
    };
    for (const Case& c : cases) {
        const ToolRun r = runZorTool(c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.section('\n', 1, 1), QString::fromUtf8(c.lines[0])) << r.err.toStdString();
        EXPECT_TRUE(r.err.section('\n', 2, 2).startsWith(QString::fromUtf8(c.lines[1])))
            << r.err.toStdString();
    }
}

// A project file this user may only read: the engine calls it a lack of rights; the operator
// hears about the file, by name. Root may write any file, so as root the tool runs as nobody.
TEST_F(StoreFixture, ToolNamesAProjectFileItMayOnlyRead) {
    const QString p = path(QStringLiteral("read-only.fdb"));
    ASSERT_TRUE(store.CreateProjectDatabase(p));
    ASSERT_TRUE(QFile::setPermissions(p, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    QProcessEnvironment env = zorToolEnvironment();
    std::function<void()> asNobody;
    if (::geteuid() == 0) {
        const QString locks = path(QStringLiteral("locks"));
        ASSERT_TRUE(QDir().mkpath(locks));
        for (const QString& folder : {dir.path(), locks})
            ASSERT_TRUE(QFile::setPermissions(folder, QFile::Permissions(0x7777)));
        env.insert(QStringLiteral("FIREBIRD_LOCK"), locks);
        env.insert(QStringLiteral("HOME"), locks);
        asNobody = [] {
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(99);
        };
    }
    const ToolRun r = runBuiltProgram(QStringLiteral("zor-tool"), {"list", p}, env, asNobody);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_EQ(r.err.section('\n', 1, 1),
              QStringLiteral("Файл проекта «%1» доступен только для чтения, а программе нужно "
                             "записывать в него.")
                  .arg(p))
        << r.err.toStdString();
}

// A table the program adds that another writer changed: named on standard error, left alone,
// and the command goes on.
TEST_F(StoreFixture, ToolNamesAnAddedTableThatDoesNotFit) {
    const QString p = openNewProject();
    store.AddResult(result(at(2024, 5, 1, 10, 0, 0), 1));
    store.SaveChanges();
    store.CloseProjectDatabase();
    execOn(p, "CREATE TABLE ZOR_EXCLUDED (MSR_RESULT_TABLE_PK INTEGER, EXCLUDED VARCHAR(5))");
    const ToolRun r = runZorTool({"list", p});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Таблица «ZOR_EXCLUDED» в файле проекта")))
        << r.err.toStdString();
    EXPECT_EQ(r.out.count('\n'), 1) << r.out.toStdString();
}

// A path whose symbolic links never end is refused by every command that opens or creates a
// project, with a clear message, never a crash.
TEST_F(StoreFixture, ToolRefusesSymbolicLinkLoops) {
    ASSERT_EQ(::symlink("self", QFile::encodeName(path("self")).constData()), 0);
    ASSERT_EQ(::symlink("pong", QFile::encodeName(path("ping")).constData()), 0);
    ASSERT_EQ(::symlink("ping", QFile::encodeName(path("pong")).constData()), 0);
    const QString csv = path("out.csv");
    for (const QString& p : {path("self"), path("ping"), path("self/p.fdb")}) {
        const std::pair<QStringList, const char*> commands[] = {
            {{"create", p}, "Не удалось создать проект!"},
            {{"check", p}, "Не удалось открыть проект!"},
            {{"list", p}, "Не удалось открыть проект!"},
            {{"import", p}, "Не удалось открыть проект!"},
            {{"export-csv", p, csv}, "Не удалось открыть проект!"},
        };
        for (const auto& [args, first] : commands) {
            const ToolRun r = runZorTool(args);
            EXPECT_EQ(r.exitCode, 1) << args.join(' ').toStdString();
            EXPECT_EQ(r.err.section('\n', 0, 0), QString::fromUtf8(first))
                << args.join(' ').toStdString();
            EXPECT_TRUE(r.err.contains(QStringLiteral("символьных ссылок"))) << r.err.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(csv));
}

// A create that runs out of disk space part-way (in the file's first pages, in the schema, or in
// the last writes before closing) fails with the message, removes what it made, and never
// aborts; with room again, the same create succeeds. The small disk is a tmpfs mounted in a
// namespace of the test's own.
TEST_F(StoreFixture, ToolCreateOnAFullDiskFailsCleanly) {
    if (QProcess::execute(QStringLiteral("unshare"), {"-rm", "true"}) != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    const QString disk = path("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    const char* script = R"sh(d=$1; tool=$2
for size in 300 860 900 940; do
    mount -t tmpfs -o size=${size}k tmpfs "$d" || exit 90
    "$tool" create "$d/p.fdb" >/dev/null 2>"$d.err"
    echo "$size: $? $(head -n 1 "$d.err") [$(ls -A "$d")] $(grep -c "No space left" "$d.err")"
    mount -o remount,size=4m "$d" && "$tool" create "$d/p.fdb" && echo "$size: then created"
    umount "$d"
done)sh";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // The engine's lock files are the namespace's own: those outside belong to another user there.
    env.insert(QStringLiteral("FIREBIRD_LOCK"), path("lock"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("unshare"),
            {"-rm", "sh", "-c", script, "sh", disk, builtProgram(QStringLiteral("zor-tool"))});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    ASSERT_EQ(p.exitCode(), 0) << out.toStdString() << p.readAllStandardError().toStdString();
    QString expected;
    for (const char* size : {"300", "860", "900", "940"})
        expected += QStringLiteral("%1: 1 Не удалось создать проект! [] 1\n%1: then created\n")
                        .arg(QLatin1String(size));
    EXPECT_EQ(out.toStdString(), expected.toStdString());
}

// Names another program stored with control bytes: every line of `list` and `stats` stays one
// line of its fields, the chart stays XML with the name as "?", and the CSV keeps one line per
// result; the project itself is not changed.
TEST_F(StoreFixture, ToolOutputsShowControlBytesInNamesAsQuestionMarks) {
    const QString p = newProject();
    for (int c : {1, 9, 10, 127})
        execOn(p, QStringLiteral("INSERT INTO MSR_RESULT_TABLE (MSR_RESULT_TABLE_PK, MSR_DATE, "
                                 "MSR_NUMBER, OBJECT_NAME, LOAD, RATED_LOAD) VALUES (%1, "
                                 "'2024-05-01 10:00:00', %1, 'a' || ASCII_CHAR(%1) || 'b', 12.5, "
                                 "500)")
                      .arg(c));
    const ToolRun list = runZorTool({"list", p});
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    const QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << list.out.toStdString();
    for (const QString& line : lines)
        EXPECT_EQ(line.section('\t', 3, 3), QStringLiteral("a?b")) << line.toStdString();
    EXPECT_FALSE(list.out.contains(QChar(0x7F)));

    const ToolRun stats = runZorTool({"stats", p});
    ASSERT_EQ(stats.exitCode, 0) << stats.err.toStdString();
    EXPECT_TRUE(stats.out.contains(QStringLiteral("a?b"))) << stats.out.toStdString();
    for (const QChar c : {QChar(1), QChar(9), QChar(0x7F)})
        EXPECT_FALSE(stats.out.contains(QStringLiteral("a") + c)) << stats.out.toStdString();

    const QString svg = path("chart.svg");
    const ToolRun chart = runZorTool({"chart", p, svg});
    ASSERT_EQ(chart.exitCode, 0) << chart.err.toStdString();
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    bool named = false;
    while (!xml.atEnd()) {
        xml.readNext();
        named = named || (xml.isCharacters() && xml.text().contains(QStringLiteral("a?b")));
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(named) << "the legend names the object";

    const QString csv = path("out.csv");
    const ToolRun exported = runZorTool({"export-csv", p, csv});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    QFile csvFile(csv);
    ASSERT_TRUE(csvFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = csvFile.readAll();
    EXPECT_EQ(bytes.count("a?b"), 4) << bytes.toStdString();
    for (char c : {'\x01', '\t', '\x7f'})
        EXPECT_FALSE(bytes.contains(c)) << int(c);
}

// An import whose save finds the disk full says so in Russian first, the engine's text on the
// next lines, and leaves the project as it was. The small disk is a tmpfs mounted in a namespace
// of the test's own, filled up after the project is made.
TEST_F(StoreFixture, ToolImportOnAFullDiskSaysSoFirst) {
    if (QProcess::execute(QStringLiteral("unshare"), {"-rm", "true"}) != 0)
        GTEST_SKIP() << "no mount namespace can be made here";
    const QString disk = path("disk");
    ASSERT_TRUE(QDir().mkpath(disk));
    QByteArray records;
    for (int i = 0; i < 500; ++i)
        records += QStringLiteral("%1{\"date\": \"2026-06-01 %2:%3:%4\", \"number\": %5, "
                                  "\"load\": 1.5, \"rated_load\": 500}")
                       .arg(i ? "," : "")
                       .arg(i / 3600 % 24, 2, 10, QLatin1Char('0'))
                       .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                       .arg(i % 60, 2, 10, QLatin1Char('0'))
                       .arg(i + 1)
                       .toUtf8();
    const QString scenario = path("s.json");
    QFile s(scenario);
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write("{\"records\": [" + records + "]}");
    s.close();
    const char* script = R"sh(d=$1; tool=$2; scenario=$3
mount -t tmpfs -o size=4m tmpfs "$d" || exit 90
"$tool" create "$d/p.fdb" || exit 91
dd if=/dev/zero of="$d/fill" bs=4k 2>/dev/null
"$tool" import "$d/p.fdb" --simulate "$scenario" 2>"$d.err"
echo "import: $?"
cat "$d.err"
rm "$d/fill"
echo "rows: $("$tool" list "$d/p.fdb" | wc -l)"
umount "$d")sh";
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("FIREBIRD_LOCK"), path("lock"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral("unshare"), {"-rm", "sh", "-c", script, "sh", disk,
                                        builtProgram(QStringLiteral("zor-tool")), scenario});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n');
    ASSERT_EQ(p.exitCode(), 0) << lines.join('\n').toStdString();
    ASSERT_GE(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("import: 1"));
    EXPECT_EQ(lines[1], QStringLiteral("На диске не хватает места. Изменения не сохранены."));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("\"write\""))) << lines[2].toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("rows: 0"))) << lines.join('\n').toStdString();
}

// A killed program cannot remove the engine's trace file from the lock folder, and the engine of
// the next program makes a new one beside it: the next program's start removes the orphan, and
// a program that ends normally leaves none of its own.
TEST_F(StoreFixture, EngineTraceFilesDoNotPileUp) {
    const QString lock = path("lock");
    ASSERT_TRUE(QDir().mkpath(lock));
    QFile::setPermissions(lock, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = zorToolEnvironment();
    env.insert(QStringLiteral("FIREBIRD_LOCK"), lock);
    const QString p = path("p.fdb");
    ASSERT_EQ(runBuiltProgram(QStringLiteral("zor-tool"), {"create", p}, env).exitCode, 0);
    const auto traces = [&] {
        return QDir(lock).entryList({QStringLiteral("fb_trace_*")}, QDir::Files | QDir::System);
    };
    EXPECT_EQ(traces(), QStringList()) << "a normal end leaves no trace file";

    QProcess child;
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(TEST_BIN_DIR "/store_save_then_hang"), {p});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForReadyRead(30000));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    child.waitForFinished();
    const QStringList orphans = traces();
    ASSERT_EQ(orphans.size(), 1) << "the killed process's trace file";
    // The engine makes its file before it opens it: only a file older than a few seconds that
    // no process holds open is taken for an orphan.
    QFile orphan(QDir(lock).filePath(orphans.front()));
    ASSERT_TRUE(orphan.open(QIODevice::ReadWrite));
    ASSERT_TRUE(orphan.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                   QFileDevice::FileModificationTime));
    orphan.close();

    const ToolRun list = runBuiltProgram(QStringLiteral("zor-tool"), {"list", p}, env);
    EXPECT_EQ(list.exitCode, 0) << list.err.toStdString();
    EXPECT_EQ(traces(), QStringList());
}
