#include "ServerFixture.h"
#include "common/ZorToolRun.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultDataSet.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <set>

namespace {

class ServerToolTest : public ServerTest {
protected:
    static QProcessEnvironment env(const char* password = FirebirdServer::kPassword) {
        QProcessEnvironment e = zorToolEnvironment();
        e.insert(QStringLiteral("ISC_USER"), QLatin1String(FirebirdServer::kUser));
        e.insert(QStringLiteral("ISC_PASSWORD"), QLatin1String(password));
        return e;
    }
    // A scenario holding the results numbered first..last, one minute apart.
    QString scenario(const QString& file, int first, int last) {
        QByteArray json = R"({"records": [)";
        const QDateTime base(QDate(2025, 4, 1), QTime(8, 0));
        for (int n = first; n <= last; ++n)
            json += QStringLiteral(R"(%1{"date": "%2", "number": %3, "load": %4, "name": "S"})")
                        .arg(n == first ? "" : ",")
                        .arg(base.addSecs(60 * n).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                        .arg(n)
                        .arg(n * 1.5)
                        .toUtf8();
        json += "]}";
        const QString path = m_dir.filePath(file);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
        return path;
    }
    QTemporaryDir m_dir;
};

// Two workstations import overlapping read-outs into one project at the same moment: every
// distinct result ends up in the file exactly once.
TEST_F(ServerToolTest, ConcurrentImportsKeepEveryResultExactlyOnce) {
    const QString a = scenario(QStringLiteral("a.json"), 1, 30);
    const QString b = scenario(QStringLiteral("b.json"), 16, 45);
    for (int round = 1; round <= 20; ++round) {
        SCOPED_TRACE(round);
        const QString name = server->projectName(QStringLiteral("round%1.fdb").arg(round));
        ASSERT_EQ(
            runBuiltProgram(QStringLiteral("zor-tool"), {QStringLiteral("create"), name}, env())
                .exitCode,
            0);
        QProcess first, second;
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
            added += out.section(QStringLiteral("Добавлено в проект: "), 1).trimmed().toInt();
        }
        EXPECT_EQ(added, 45);

        TMainDataModule reader;
        reader.setServerLogin(FirebirdServer::kUser, FirebirdServer::kPassword);
        ASSERT_TRUE(reader.OpenProjectDatabase(name)) << reader.lastFailureReason().toStdString();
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
        EXPECT_FALSE(r.err.contains(QLatin1String(FirebirdServer::kPassword)));
    }
    // The store's diagnostics name the file, never the address or the password.
    QProcessEnvironment logged = env();
    logged.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("zor.store.debug=true"));
    const ToolRun r =
        runBuiltProgram(QStringLiteral("zor-tool"), {QStringLiteral("list"), name}, logged);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains(QLatin1String("login.fdb"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(name));
    EXPECT_FALSE(r.err.contains(QLatin1String(FirebirdServer::kPassword)));
}

} // namespace
