// zor-tool's outputs onto what is not a regular file (a FIFO, /dev/null, /dev/full, /dev/stdout,
// "-", a folder), and a command interrupted by Ctrl+C or SIGTERM, as a script meets them.
#include "common/TestFiles.h"
#include "common/ZorToolRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

const QString kInterrupted =
    QStringLiteral("Команда прервана сигналом; несохранённые изменения в проект не записаны.\n");

class ZorToolOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(writeFile(scenario, R"({"records": [
            {"date": "2026-06-01 12:00:00", "number": 2, "load": 10.5, "rated_load": 500,
             "name": "Beam"},
            {"date": "2026-06-01 11:00:00", "number": 1, "load": 3, "rated_load": 500,
             "name": "Rod"}]})"));
        ASSERT_EQ(runZorTool({"create", project}).exitCode, 0);
        const ToolRun r = runZorTool({"import", project, "--simulate", scenario});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    QStringList names() const {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    }

    QTemporaryDir dir;
    const QString project = path("p.fdb");
    const QString scenario = path("s.json");
    const QString fifo = path("pipe");
};

struct stat statOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st;
}

} // namespace

// Every output onto a FIFO, a device or standard output is written there as a stream, never
// replaced by a regular file (as root, `certificate … /dev/full` replaced the machine's
// /dev/full, and a FIFO's reader waited for ever); a device that refuses the bytes and a folder
// are failures told in Russian.
TEST_F(ZorToolOutputs, AnOutputThatIsNoRegularFileIsWrittenAsAStream) {
    const QString folder = path("folder");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    struct Command {
        QStringList args; // "OUT" stands for the target
        QByteArray magic, magicOnStandardOutput;
    };
    const Command commands[] = {
        {{"export-pdf", project, "OUT"}, "%PDF-", "%PDF-"},
        {{"export-csv", project, "OUT"},
         ";\xc7\xce\xd0",
         ";\xc7\xce\xd0"}, // ";ЗОР" in Windows-1251
        {{"certificate", project, "OUT", "--object", "Rod"}, "%PDF-", "%PDF-"},
        {{"screenshot", "OUT", "--simulate", scenario}, "BM", "BM"},
        {{"chart", project, "OUT", "--object", "Rod"}, "\x89PNG", "<?xml"}, // "-" is the SVG
    };
    enum Where { Fifo, StandardOutput, Nowhere, Refused };
    const struct {
        QString target;
        Where where;
        QString reason;
    } targets[] = {
        {fifo, Fifo, {}},
        {QStringLiteral("-"), StandardOutput, {}},
        {QStringLiteral("/dev/stdout"), StandardOutput, {}},
        {QStringLiteral("/dev/null"), Nowhere, {}},
        {QStringLiteral("/dev/full"), Refused,
         QStringLiteral("На устройстве не осталось свободного места")},
        {folder, Refused, QStringLiteral("Это каталог")},
    };
    const struct stat null = statOf("/dev/null"), full = statOf("/dev/full");
    for (const Command& c : commands) {
        for (const auto& t : targets) {
            SCOPED_TRACE(c.args.first().toStdString() + " " + t.target.toStdString());
            QStringList args = c.args;
            args.replace(args.indexOf("OUT"), t.target);
            QProcess reader; // a FIFO's reader, bounded: a replaced FIFO would never be written
            if (t.where == Fifo) {
                reader.start(QStringLiteral("/bin/cat"), {fifo});
                ASSERT_TRUE(reader.waitForStarted());
            }
            const ToolRun r = runZorTool(args);
            if (t.where == Fifo && !reader.waitForFinished(10000))
                reader.kill();
            reader.waitForFinished();
            const QByteArray got = t.where == Fifo             ? reader.readAllStandardOutput()
                                   : t.where == StandardOutput ? r.outBytes
                                                               : QByteArray();
            if (t.where == Refused) {
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_TRUE(r.err.startsWith(QStringLiteral("Не удалось ")) &&
                            r.err.contains(t.reason))
                    << r.err.toStdString();
                continue;
            }
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            EXPECT_EQ(r.err, QString());
            if (t.where != Nowhere) {
                EXPECT_TRUE(got.startsWith(t.target == QLatin1String("-") ? c.magicOnStandardOutput
                                                                          : c.magic))
                    << got.left(16).toStdString();
                EXPECT_GT(got.size(), 60);
            }
        }
    }
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
    EXPECT_EQ(statOf("/dev/null").st_rdev, null.st_rdev);
    EXPECT_TRUE(S_ISCHR(statOf("/dev/null").st_mode));
    EXPECT_EQ(statOf("/dev/full").st_rdev, full.st_rdev);
    EXPECT_TRUE(S_ISCHR(statOf("/dev/full").st_mode));
    EXPECT_TRUE(QDir(folder).isEmpty());
    EXPECT_EQ(names(), (QStringList{"folder", "p.fdb", "pipe", "s.json"}))
        << "no file named \"-\" or \"pipe.csv\", no temporary file";
}

// Ctrl+C (SIGINT) or SIGTERM at any moment ends the command with 128 + the signal and a Russian
// line, and the project opens as before. The output is a FIFO nobody reads, so the command is
// still running whenever the signal comes; the last moments are the wait for that reader.
TEST_F(ZorToolOutputs, AnInterruptEndsTheCommandWithItsStatusAndAWholeProject) {
    const struct {
        int afterMs; // -1: once it waits for the FIFO's reader
        int signal;
    } moments[] = {{0, SIGINT}, {150, SIGINT}, {700, SIGINT}, {-1, SIGINT}, {-1, SIGTERM}};
    for (const auto& m : moments) {
        SCOPED_TRACE(std::to_string(m.afterMs) + " ms, signal " + std::to_string(m.signal));
        QProcess p;
        p.setProcessEnvironment(zorToolEnvironment());
        p.start(builtProgram(QStringLiteral("zor-tool")), {"export-pdf", project, fifo});
        ASSERT_TRUE(p.waitForStarted());
        if (m.afterMs >= 0) {
            QThread::msleep(m.afterMs);
        } else {
            QElapsedTimer waited;
            waited.start();
            const QString wchan = QStringLiteral("/proc/%1/wchan").arg(p.processId());
            while (readFile(wchan) != "wait_for_partner" && waited.elapsed() < 30000 &&
                   p.state() == QProcess::Running)
                QThread::msleep(20);
        }
        ::kill(pid_t(p.processId()), m.signal);
        ASSERT_TRUE(p.waitForFinished(60000));
        // Only a signal that comes before main() can run ends the process as the signal does.
        if (!(m.afterMs == 0 && p.exitStatus() == QProcess::CrashExit)) {
            EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(p.exitCode(), 128 + m.signal);
            EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), kInterrupted);
        }
        EXPECT_EQ(names(), (QStringList{"p.fdb", "pipe", "s.json"}));
        const ToolRun check = runZorTool({"check", project});
        EXPECT_EQ(check.exitCode, 0) << check.err.toStdString();
    }
}

// Ctrl+C at the server's password prompt, where the terminal's echo is off: the echo comes
// back, or the shell after it would show nothing that is typed.
TEST_F(ZorToolOutputs, AnInterruptAtThePasswordPromptGivesTheEchoBack) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const QByteArray terminal = ::ptsname(master);
    const int slave = ::open(terminal.constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    ASSERT_TRUE(before.c_lflag & ECHO);

    QProcessEnvironment env = zorToolEnvironment();
    env.remove(QStringLiteral("ISC_PASSWORD"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setChildProcessModifier([slave] { ::dup2(slave, STDIN_FILENO); });
    p.start(builtProgram(QStringLiteral("zor-tool")),
            {"check", "--user", "lab", "127.0.0.1:/srv/p.fdb"});
    ASSERT_TRUE(p.waitForStarted());
    QByteArray err;
    for (int i = 0; i < 300 && !err.contains("Пароль: "); ++i) {
        p.waitForReadyRead(100);
        err += p.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("Пароль: ")) << err.toStdString();
    termios asking{};
    ::tcgetattr(slave, &asking);
    EXPECT_FALSE(asking.c_lflag & ECHO) << "the prompt hides the password";
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 130);
    termios after{};
    ::tcgetattr(slave, &after);
    EXPECT_TRUE(after.c_lflag & ECHO);
    ::close(slave);
    ::close(master);
}
