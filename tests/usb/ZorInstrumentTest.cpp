// zor-instrument running the unchanged zor-tool against an emulated USB instrument: the same
// scenario must give the same files and messages as zor-tool's in-process simulation.
#include "common/ZorToolRun.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Each test gets a fresh temporary directory for projects, scenarios and images, and reads the
// built programs from the directory named by ZOR_BIN_DIR.
class ZorInstrumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Both programs are checked here, so a missing build stops the test before any run could
        // fail for that reason instead.
        binDir = QString::fromLocal8Bit(qgetenv("ZOR_BIN_DIR"));
        for (const char* tool : {"zor-tool", "zor-instrument"})
            ASSERT_TRUE(QFile::exists(binDir + "/" + tool)) << tool << " is not built";
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Scenario files are numbered scenario1.json, scenario2.json and so on by the counter, which
    // is raised before use, so several scenarios in one test never overwrite each other; a failed
    // open is only an expectation and the path is still returned.
    QString scenario(const QByteArray& json) {
        QString file = path(QString("scenario%1.json").arg(++m_scenarios));
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
        return file;
    }

    // This test runs under umockdev; the tools must set up their own.
    ToolRun run(const QString& program, const QStringList& args) const {
        // The child would otherwise inherit the test's own preload and emulated device directory;
        // without them zor-tool started directly sees no emulated instrument.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("LD_PRELOAD");
        env.remove("UMOCKDEV_DIR");
        return runBuiltProgram(program, args, env);
    }
    ToolRun tool(const QStringList& args) const { return run("zor-tool", args); }
    // zor-instrument takes the scenario file, then "--" and the command it runs, which gets
    // zor-tool by its full path in binDir.
    ToolRun overUsb(const QString& scenarioFile, const QStringList& toolArgs) const {
        return run("zor-instrument",
                   QStringList{scenarioFile, "--", binDir + "/zor-tool"} + toolArgs);
    }
    // A file that cannot be opened reads as empty, so a screenshot that was never written fails
    // the isEmpty check below.
    static QByteArray contents(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    QString binDir;
    int m_scenarios = 0;
};

// Three results and a display with a few pixels set in corners.
QByteArray recordsScenario() {
    // A 1024-byte display, all zero but for three bytes (the first, the one at index 128 and the
    // last), sent as 2048 hex characters in screen_hex.
    QByteArray screen(1024, '\0');
    screen[0] = 0x01;
    screen[128] = char(0x80);
    screen[1023] = char(0x80);
    return R"({
  "records": [
    {"date": "2023-11-05 10:00:00", "number": 7, "load": 101.25, "rated_load": 200, "name": "Трос"},
    {"date": "2023-11-05 10:05:30", "number": 8, "load": 99.5, "rated_load": 200, "name": "Cable"},
    {"date": "2023-11-06 09:00:00", "number": 9, "load": 0, "rated_load": 200}
  ],
  "screen_hex": ")" +
           screen.toHex() + "\"}";
}

// The same scenario file drives both runs, so the two images must match byte for byte and must not
// be empty.
TEST_F(ZorInstrumentTest, ScreenshotOverUsbMatchesTheSimulation) {
    QString file = scenario(recordsScenario());
    ToolRun usb = overUsb(file, {"screenshot", path("usb.bmp")});
    ToolRun sim = tool({"screenshot", path("sim.bmp"), "--simulate", file});
    ASSERT_EQ(usb.exitCode, 0) << usb.err.toStdString();
    ASSERT_EQ(sim.exitCode, 0) << sim.err.toStdString();
    EXPECT_FALSE(contents(path("usb.bmp")).isEmpty());
    EXPECT_EQ(contents(path("usb.bmp")), contents(path("sim.bmp")));
}

// Each tool run gets its own new project; list prints one line per stored result, so three lines
// mean all three records arrived.
TEST_F(ZorInstrumentTest, ImportOverUsbFillsTheProjectAsTheSimulationDoes) {
    QString file = scenario(recordsScenario());
    for (const char* name : {"usb.fdb", "sim.fdb"})
        ASSERT_EQ(tool({"create", path(name)}).exitCode, 0);
    ToolRun usb = overUsb(file, {"import", path("usb.fdb")});
    ToolRun sim = tool({"import", path("sim.fdb"), "--simulate", file});
    ASSERT_EQ(usb.exitCode, 0) << usb.err.toStdString();
    EXPECT_EQ(usb.out, QString("В памяти прибора: 3\nДобавлено в проект: 3\n"));
    EXPECT_EQ(usb.out, sim.out);
    ToolRun usbList = tool({"list", path("usb.fdb")});
    ToolRun simList = tool({"list", path("sim.fdb")});
    EXPECT_EQ(usbList.out.count('\n'), 3);
    EXPECT_EQ(usbList.out, simList.out);
}

// Each case imports into a fresh project and expects its exit code, its message on stderr and a
// project still empty afterwards.
TEST_F(ZorInstrumentTest, LinkFailuresOverUsbShowTheirCodes) {
    struct Case {
        const char* scenario;
        int exitCode;
        const char* message;
    };
    const Case cases[] = {
        {R"({"attached": false})", 3, "Прибор не подключен!"},
        {R"({"fail": [{"command": 1, "occurrence": 1, "status": "0x40000001"}]})", 2,
         "Ошибка связи 40000001"},
        {R"({"model": "ZOR-2.0"})", 2, "Ошибка связи 70000001"},
        {R"({"record_count": 3, "unplug_before": {"command": 4, "occurrence": 2}})", 2,
         "Ошибка связи 40000004"},
        {R"({"record_count": 3, "short_reply": {"command": 4, "occurrence": 2, "bytes": 1}})", 2,
         "Ошибка связи 70000004"},
    };
    // The counter names the projects fail1.fdb, fail2.fdb and so on, so no case sees what an
    // earlier one left.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        QString project = path(QString("fail%1.fdb").arg(++n));
        ASSERT_EQ(tool({"create", project}).exitCode, 0);
        ToolRun r = overUsb(scenario(c.scenario), {"import", project});
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // Nothing read before the failure reaches the project.
        EXPECT_EQ(tool({"list", project}).out, QString());
    }
}

// Programs started one after another under one zor-instrument, which pulls the instrument out
// and plugs it in again on SIGUSR1 and by the scenario's replug_after_ms.
TEST_F(ZorInstrumentTest, TheInstrumentComesAndGoesForTheProgramsItServes) {
    const QString project = path("replug.fdb");
    ASSERT_EQ(tool({"create", project}).exitCode, 0);
    // Paths are single-quoted for the shell, and the echo puts each import's exit status on stdout
    // as "exit N", so the output records the order of the results.
    const QString import =
        QString("'%1/zor-tool' import '%2'; echo \"exit $?\"").arg(binDir, project);
    // In the shell $PPID is its parent, zor-instrument, which flips the instrument between plugged
    // and unplugged on SIGUSR1; the sleep gives the change time to be seen.
    const QString toggle = QStringLiteral("kill -USR1 $PPID; sleep 0.5; ");
    // Unplugged by the signal, a new program finds no instrument; plugged in again, it reads.
    ToolRun signalled = run("zor-instrument", {scenario(recordsScenario()), "--", "/bin/sh", "-c",
                                               toggle + import + "; " + toggle + import});
    // The first toggle unplugs, so the first import exits 3; the second plugs the instrument back
    // and the next import reads all three records; zor-instrument returns the shell's status 0.
    EXPECT_EQ(signalled.exitCode, 0);
    EXPECT_EQ(signalled.out,
              QString("exit 3\nВ памяти прибора: 3\nДобавлено в проект: 3\nexit 0\n"));
    EXPECT_TRUE(signalled.err.contains(QStringLiteral("Прибор не подключен!")))
        << signalled.err.toStdString();

    // Unplugged by the scenario during the read-out, it is back for the next program.
    ToolRun replugged =
        run("zor-instrument",
            {scenario(R"({"record_count": 2, "unplug_before": {"command": 4, "occurrence": 1},
                      "replug_after_ms": 200})"),
             "--", "/bin/sh", "-c", import + "; sleep 0.5; " + import});
    // The first import fails before the first record read with 40000004 and exit 2; the 200 ms
    // replug plus the 0.5 s sleep brings the instrument back before the second import runs.
    EXPECT_EQ(replugged.exitCode, 0);
    EXPECT_EQ(replugged.out,
              QString("exit 2\nВ памяти прибора: 2\nДобавлено в проект: 1\nexit 0\n"));
    EXPECT_TRUE(replugged.err.contains(QStringLiteral("Ошибка связи 40000004")))
        << replugged.err.toStdString();
}

// Exit codes checked: 64 with no arguments or without "--", 65 for an unknown scenario key (named
// on stderr), 127 for a command that cannot be started, and otherwise the command's own status.
TEST_F(ZorInstrumentTest, RefusesBadUseAndBadScenarios) {
    EXPECT_EQ(run("zor-instrument", {}).exitCode, 64);
    EXPECT_EQ(run("zor-instrument", {scenario("{}"), "true"}).exitCode, 64);
    ToolRun bad = run("zor-instrument", {scenario(R"({"attachd": true})"), "--", "true"});
    EXPECT_EQ(bad.exitCode, 65);
    EXPECT_TRUE(bad.err.contains("attachd")) << bad.err.toStdString();
    ToolRun missing = run("zor-instrument", {scenario("{}"), "--", path("no-such-program")});
    EXPECT_EQ(missing.exitCode, 127);
    // The command's own status comes back.
    EXPECT_EQ(run("zor-instrument", {scenario("{}"), "--", "/bin/sh", "-c", "exit 5"}).exitCode, 5);
}

} // namespace
