/*
 * These tests run the built zor-tool program as a separate process against the fixture's Firebird
 * server. The fixture class supplies the login environment and writes JSON instrument scenarios
 * into a temporary directory. Each test first makes a project with "zor-tool create", then
 * imports, checks or lists it. Results are read back through TMainDataModule with the fixture's
 * own login and compared with what the tool reported. LinkProxy sits between the tool and the
 * server so a test can cut the link partway through a run.
 */
#include "LinkProxy.h"
#include "ServerFixture.h"
#include "common/ZorToolRun.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultDataSet.h"
#include "store/ServerAddress.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <set>

namespace {

class ServerToolTest : public ServerTest {
protected:
    // Starts from zorToolEnvironment and adds ISC_USER and ISC_PASSWORD. The password parameter
    // lets a case keep the right user but pass a wrong password.
    static QProcessEnvironment env(const char* password = FirebirdServer::kPassword) {
        QProcessEnvironment e = zorToolEnvironment();
        e.insert(QStringLiteral("ISC_USER"), QLatin1String(FirebirdServer::kUser));
        e.insert(QStringLiteral("ISC_PASSWORD"), QLatin1String(password));
        return e;
    }
    // A scenario holding the results numbered first..last, one minute apart; each reply of the
    // instrument comes `delayMs` late.
    QString scenario(const QString& file, int first, int last, int delayMs = 0) {
        // The JSON is built by plain string concatenation. The first record gets an empty
        // separator instead of a leading comma.
        QByteArray json =
            QStringLiteral(R"({"reply_delay_ms": %1, "records": [)").arg(delayMs).toUtf8();
        // Record n is dated base plus n minutes and carries load n*1.5. For example, n=3 gives
        // "2025-04-01 08:03:00" with load 4.5.
        const QDateTime base(QDate(2025, 4, 1), QTime(8, 0));
        for (int n = first; n <= last; ++n)
            json += QStringLiteral(R"(%1{"date": "%2", "number": %3, "load": %4, "name": "S"})")
                        .arg(n == first ? "" : ",")
                        .arg(base.addSecs(60 * n).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                        .arg(n)
                        .arg(n * 1.5)
                        .toUtf8();
        json += "]}";
        // The file goes into m_dir, so it is removed together with the fixture.
        const QString path = m_dir.filePath(file);
        QFile f(path);
        // This is EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
        // returning void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
        return path;
    }
    QTemporaryDir m_dir;
};

// Two workstations import overlapping read-outs into one project at the same moment: every
// distinct result ends up in the file exactly once.
TEST_F(ServerToolTest, ConcurrentImportsKeepEveryResultExactlyOnce) {
    // a holds 1..30 and b holds 16..45. They overlap on 16..30, which is 15 results, and their
    // union is 45 distinct numbers.
    const QString a = scenario(QStringLiteral("a.json"), 1, 30);
    const QString b = scenario(QStringLiteral("b.json"), 16, 45);
    // Each of the 20 rounds uses a fresh project, so a race between the two imports gets many
    // chances to show.
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        const QString name = server->projectName(QStringLiteral("round%1.fdb").arg(round));
        ASSERT_EQ(
            runBuiltProgram(QStringLiteral("zor-tool"), {QStringLiteral("create"), name}, env())
                .exitCode,
            0);
        QProcess first, second;
        // Both processes are started before either is waited on, so the imports really run at the
        // same time.
        for (auto [p, s] : {std::pair{&first, a}, std::pair{&second, b}}) {
            p->setProcessEnvironment(env());
            p->start(builtProgram(QStringLiteral("zor-tool")),
                     {QStringLiteral("import"), name, QStringLiteral("--simulate"), s});
        }
        int added = 0;
        for (QProcess* p : {&first, &second}) {
            ASSERT_TRUE(p->waitForFinished(60000));
            const QString out = QString::fromUtf8(p->readAllStandardOutput());
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
            // section(label, 1) takes the text after the tool's "added to project" line and reads
            // the count. If the overlap were added twice, the sum would be 60 instead of 45.
            added += out.section(QStringLiteral("Добавлено в проект: "), 1).trimmed().toInt();
        }
        EXPECT_EQ(added, 45);

        TMainDataModule reader;
        reader.setServerLogin(FirebirdServer::kUser, FirebirdServer::kPassword);
        ASSERT_TRUE(reader.OpenProjectDatabase(name)) << reader.lastFailureReason().toStdString();
        // A multiset keeps duplicates, so a result stored twice fails the comparison even when all
        // 45 numbers are present.
        std::multiset<int> numbers;
        for (int i = 0; i < reader.dsetZOR()->recordCount(); ++i)
            numbers.insert(reader.dsetZOR()->value(i, store::MSR_NUMBER).toInt());
        std::multiset<int> expected;
        for (int n = 1; n <= 45; ++n)
            expected.insert(n);
        EXPECT_EQ(numbers, expected);
    }
}

TEST_F(ServerToolTest, TheLoginComesFromTheEnvironmentOrUserOption) {
    const QString name = server->projectName(QStringLiteral("login.fdb"));
    ASSERT_EQ(runBuiltProgram(QStringLiteral("zor-tool"), {QStringLiteral("create"), name}, env())
                  .exitCode,
              0);
    QProcessEnvironment noUser = env();
    noUser.remove(QStringLiteral("ISC_USER"));
    QProcessEnvironment noPassword = env();
    noPassword.remove(QStringLiteral("ISC_PASSWORD"));
    struct Case {
        const char* what;
        QStringList args;
        QProcessEnvironment env;
        int exitCode;
        const char* err;
    };
    // Each row gives the arguments, the environment, the expected exit code, and the expected
    // start of stderr. An empty string means stderr must be empty.
    const Case cases[] = {
        {"from the environment", {"check", name}, env(), 0, ""},
        {"--user", {"check", name, "--user", FirebirdServer::kUser}, noUser, 0, ""},
        {"wrong password", {"check", name}, env("wrong"), 1, "Не удалось открыть проект!"},
        {"no user", {"check", name}, noUser, 1, "Не задан пользователь сервера"},
        {"no password and no terminal", {"check", name}, noPassword, 1, "Не задан пароль сервера"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = runBuiltProgram(QStringLiteral("zor-tool"), c.args, c.env);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        if (*c.err)
            EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.err))) << r.err.toStdString();
        else
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        // Whatever the case, the real password must never appear in stderr.
        EXPECT_FALSE(r.err.contains(QLatin1String(FirebirdServer::kPassword)));
    }
    // The store's diagnostics name the file, never the address or the password.
    QProcessEnvironment logged = env();
    // Turns on the zor.store debug category, so the store's diagnostics reach stderr.
    logged.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zor.store.debug=true"));
    const ToolRun r =
        runBuiltProgram(QStringLiteral("zor-tool"), {QStringLiteral("list"), name}, logged);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QLatin1String("login.fdb"))) << r.err.toStdString();
    // name is the full server project name. Only its file part, login.fdb, may show in the log.
    EXPECT_FALSE(r.err.contains(name));
    EXPECT_FALSE(r.err.contains(QLatin1String(FirebirdServer::kPassword)));
}

// The link to the server breaks while the instrument is read: the import connects again once and
// saves; when the server stays out of reach it says so in Russian and leaves the project as it was.
TEST_F(ServerToolTest, AnImportWhoseLinkBreaksDuringTheReadConnectsAgainOnce) {
    // Forty records, each answered 40 ms late, keep the read going long enough for the cut to land
    // during it.
    const QString read = scenario(QStringLiteral("slow.json"), 1, 40, 40);
    for (const bool comesBack : {true, false}) {
        SCOPED_TRACE(comesBack ? "the link comes back" : "the server stays out of reach");
        const QString name =
            server->projectName(QStringLiteral("cut%1.fdb").arg(comesBack ? 1 : 2));
        ASSERT_EQ(
            runBuiltProgram(QStringLiteral("zor-tool"), {QStringLiteral("create"), name}, env())
                .exitCode,
            0);
        // The proxy forwards to the server's port. throughProxy(name, proxy) makes the tool
        // connect through it instead of directly.
        LinkProxy proxy(server->port());
        QProcess import;
        import.setProcessEnvironment(env());
        import.start(builtProgram(QStringLiteral("zor-tool")),
                     {QStringLiteral("import"), throughProxy(name, proxy),
                      QStringLiteral("--simulate"), read});
        ASSERT_TRUE(import.waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        // Opened and reading (the read takes about 3 s): the link has gone quiet after the
        // open's traffic, however long a loaded machine took over the open.
        qint64 seen = -1;
        QElapsedTimer quiet;
        quiet.start();
        // This loop waits up to 20 s for the open to finish. The quiet timer restarts whenever
        // bytes pass or no connection has been made yet. After 400 ms without traffic on a made
        // connection, the read is taken to be under way.
        while (t.elapsed() < 20000) {
            const qint64 now = proxy.bytesPassed();
            if (now != seen || proxy.connectionsMade() == 0) {
                seen = now;
                quiet.restart();
            } else if (quiet.elapsed() >= 400) {
                break;
            }
            QThread::msleep(10);
        }
        // If the import had already ended, cutting the link would test nothing.
        ASSERT_EQ(import.state(), QProcess::Running);
        // Refusing is set before the cut. That way the tool's single reconnect either succeeds or
        // is refused, depending on the case.
        proxy.setRefusing(!comesBack);
        proxy.cut();
        ASSERT_TRUE(import.waitForFinished(60000));
        const QStringList err =
            QString::fromUtf8(import.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        TMainDataModule reader;
        reader.setServerLogin(FirebirdServer::kUser, FirebirdServer::kPassword);
        ASSERT_TRUE(reader.OpenProjectDatabase(name)) << reader.lastFailureReason().toStdString();
        if (comesBack) {
            EXPECT_EQ(import.exitCode(), 0) << err.join('\n').toStdString();
            EXPECT_EQ(reader.dsetZOR()->recordCount(), 40);
        } else {
            EXPECT_EQ(import.exitCode(), 1);
            // Exactly two stderr lines are expected, and only the first, the Russian sentence, is
            // checked.
            ASSERT_EQ(err.size(), 2) << err.join('\n').toStdString();
            EXPECT_EQ(err[0],
                      QStringLiteral("Связь с сервером проекта потеряна. Проект не изменён."));
            // A failed import leaves the project empty: nothing from the partial read was saved.
            EXPECT_EQ(reader.dsetZOR()->recordCount(), 0);
        }
    }
}

// zor-tool reads "[Server] WireCrypt" from the settings file beside it, as the window does.
TEST_F(ServerToolTest, AnUnencryptedServerIsUsedOnlyWhenTheSettingsAllowIt) {
    // A second server with wire encryption disabled. The tool must refuse it unless its settings
    // allow it.
    FirebirdServer plain(QStringLiteral("WireCrypt = Disabled"));
    ASSERT_TRUE(plain.start()) << plain.problem().toStdString();
    const QString name = plain.projectName(QStringLiteral("plain.fdb"));
    const QString tool = m_dir.filePath(QStringLiteral("zor-tool"));
    // The tool is copied into m_dir so that the zor.ini written beside it is the settings file it
    // reads.
    ASSERT_TRUE(QFile::copy(builtProgram(QStringLiteral("zor-tool")), tool));
    const QString ini = m_dir.filePath(QStringLiteral("zor.ini"));
    struct Case {
        const char* settings;
        int exitCode;
    };
    // An empty file and WireCrypt=Required both end in exit code 1. Only WireCrypt=Enabled lets
    // "create" succeed against the plain server.
    for (const Case c : {Case{"", 1}, Case{"[Server]\r\nWireCrypt=Required\r\n", 1},
                         Case{"[Server]\r\nWireCrypt=Enabled\r\n", 0}}) {
        SCOPED_TRACE(c.settings);
        QFile f(ini);
        // Truncate clears the previous case's settings before the new ones are written.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.settings);
        f.close();
        QProcess p;
        p.setProcessEnvironment(env());
        p.start(tool, {QStringLiteral("create"), name});
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), c.exitCode) << err.toStdString();
        // Each refusal must give the Russian reason that the server does not encrypt the
        // connection.
        if (c.exitCode) {
            EXPECT_TRUE(err.contains(QStringLiteral("Сервер не шифрует соединение")))
                << err.toStdString();
        }
    }
}

} // namespace
