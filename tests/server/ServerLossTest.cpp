// A server that goes away at any moment: killed, or its link cut at a chosen byte. Nothing crashes,
// every failure is said in Russian first, the project is all or nothing, and the next save once
// the server is back writes everything, added tables and their rights included.
#include "LinkProxy.h"
#include "ServerFixture.h"
#include "common/ZorToolRun.h"
#include "store/ObjectLimits.h"
#include "store/ProtocolParticulars.h"
#include "store/ResultDataSet.h"
#include "store/ServerAddress.h"
#include "store/ServerFailure.h"
#include "store/StoreFixture.h"
#include "store/UpdateGuard.h"
#include "store/fb/Fb.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <csignal>
#include <latch>
#include <random>
#include <set>
#include <thread>

namespace {

// Whether the text's first letter is Cyrillic: the operator's sentence comes before any
// engine text.
bool russianFirst(const QString& text) {
    for (const QChar c : text)
        if (c.isLetter())
            return c.script() == QChar::Script_Cyrillic;
    return false;
}

const QByteArray kCyrillicName = "\xC1\xE0\xEB\xEA\xE0"; // "Балка" in Windows-1251

class ServerLossTest : public ServerTest {
protected:
    static std::unique_ptr<TMainDataModule>
    workstation(const char* user = FirebirdServer::kUser,
                const char* password = FirebirdServer::kPassword) {
        auto ws = std::make_unique<TMainDataModule>();
        ws->setServerLogin(user, password);
        return ws;
    }
    static std::unique_ptr<TMainDataModule>
    opened(const QString& name, const char* user = FirebirdServer::kUser,
           const char* password = FirebirdServer::kPassword) {
        auto ws = workstation(user, password);
        EXPECT_TRUE(ws->OpenProjectDatabase(name)) << ws->lastFailureReason().toStdString();
        return ws;
    }
    // A new project on the server holding results 1..n, each with the comment "cN", closed; the
    // other user may change its results and description, but not the file's structure. Made
    // once for each n, then copied on the server's disk: creating a file takes the server long.
    QString savedProject(int n) {
        const QString file = QStringLiteral("loss%1.fdb").arg(++m_files);
        const QString made = QStringLiteral("made%1.fdb").arg(n);
        if (!QFileInfo::exists(server->filePath(made)))
            makeProject(server->projectName(made), n);
        EXPECT_TRUE(QFile::copy(server->filePath(made), server->filePath(file)));
        return server->projectName(file);
    }
    static void makeProject(const QString& name, int n) {
        auto ws = workstation();
        EXPECT_TRUE(ws->CreateProjectDatabase(name)) << ws->lastFailureReason().toStdString();
        EXPECT_TRUE(ws->OpenProjectDatabase(name)) << ws->lastFailureReason().toStdString();
        for (int i = 1; i <= n; ++i) {
            ws->AddResult(result(i));
            ws->dsetZOR()->setFieldValue(store::MSR_COMMENT,
                                         QByteArray("c") + QByteArray::number(i));
        }
        ws->PostEdits();
        ws->SaveChanges();
        ws->CloseProjectDatabase();
        runAsOwner(
            name,
            {QByteArray("GRANT ALL ON MSR_RESULT_TABLE TO USER ") + FirebirdServer::kOtherUser,
             QByteArray("GRANT ALL ON DESC_TABLE TO USER ") + FirebirdServer::kOtherUser});
    }
    static TMsrResult result(int number, const QByteArray& name = "Obj") {
        return StoreFixture::result(StoreFixture::at(2025, 3, 1, 0, 0, 0) + number / 86400.0,
                                    uint32_t(number), 1.5, name);
    }
    static std::multiset<int> numbers(TMainDataModule& ws) {
        std::multiset<int> out;
        for (int i = 0; i < ws.dsetZOR()->recordCount(); ++i)
            out.insert(ws.dsetZOR()->value(i, store::MSR_NUMBER).toInt());
        return out;
    }
    static std::multiset<int> range(int first, int last) {
        std::multiset<int> out;
        for (int n = first; n <= last; ++n)
            out.insert(n);
        return out;
    }
    // The server again after a kill: reaped, then started.
    void restart() {
        server->kill();
        ASSERT_TRUE(server->start()) << server->problem().toStdString();
    }

    static inline int m_files = 0;
};

// The server goes down with a result pending: the save fails and so does its reconnect. Whatever
// comes next (a cancel, a comment not read yet, another save) neither crashes nor loses the
// change, and once the server is back the project reads and saves again.
TEST_F(ServerLossTest, NothingAfterASaveThatCouldNotReconnectCrashes) {
    enum Next { Cancel, Comment, SaveAgain };
    for (const Next next : {Cancel, Comment, SaveAgain}) {
        SCOPED_TRACE(next == Cancel ? "cancel" : next == Comment ? "a comment" : "save again");
        const QString name = savedProject(3);
        auto ws = opened(name);
        ws->AddResult(result(4));
        server->kill();
        const auto e = refusal<store::ServerFailure>([&] { ws->SaveChanges(); });
        if (e) {
            EXPECT_EQ(e->happened(), QStringLiteral("Связь с сервером проекта потеряна."));
        }
        try {
            switch (next) {
            case Cancel:
                ws->CancelChanges();
                EXPECT_FALSE(ws->ProjectModified());
                break;
            case Comment:
                ws->dsetZOR()->comment(0);
                ADD_FAILURE() << "a comment read with the server down";
                break;
            case SaveAgain:
                ws->SaveChanges();
                ADD_FAILURE() << "saved with the server down";
                break;
            }
        } catch (const zor::Error& failure) {
            EXPECT_TRUE(russianFirst(failure.text())) << failure.text().toStdString();
        }
        ASSERT_TRUE(server->start()) << server->problem().toStdString();
        EXPECT_EQ(ws->dsetZOR()->comment(0), QByteArray("c1"));
        if (next == Cancel)
            ws->AddResult(result(5));
        EXPECT_TRUE(ws->ProjectModified());
        ws->SaveChanges();
        EXPECT_FALSE(ws->ProjectModified());
        const std::multiset<int> expected =
            next == Cancel ? std::multiset<int>{1, 2, 3, 5} : range(1, 4);
        EXPECT_EQ(numbers(*opened(name)), expected);
    }
}

// The server killed at a random moment of a save of many results with new added tables: the save
// either goes through or says in Russian that it did not, the file holds all of it or none, and
// the save after the server is back leaves every result exactly once.
TEST_F(ServerLossTest, AServerKilledAtAnyMomentOfASaveLeavesAllOrNothing) {
    constexpr int kRounds = 10, kAdded = 1000;
    std::mt19937 random(20261213);
    int spanMs = 0; // how long a save takes here, measured by the first round
    for (int round = 0; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString name = savedProject(1);
        auto ws = opened(name);
        {
            const store::UpdateGuard bracket(*ws);
            for (int n = 2; n <= kAdded + 1; ++n)
                ws->AddResult(result(n, n == 2 ? kCyrillicName : QByteArray("Obj")));
        }
        ws->setObjectLimits("Obj", {store::LimitValue{1, 0}, std::nullopt});
        const int killAtMs = round == 0 ? -1 : int(random() % unsigned(spanMs + 1));
        std::thread killer;
        if (killAtMs >= 0)
            killer = std::thread([killAtMs, pid = server->pid()] {
                std::this_thread::sleep_for(std::chrono::milliseconds(killAtMs));
                ::kill(static_cast<pid_t>(pid), SIGKILL);
            });
        QElapsedTimer t;
        t.start();
        bool saved = true;
        QString said;
        try {
            ws->SaveChanges();
        } catch (const zor::Error& e) {
            saved = false;
            said = e.text();
            EXPECT_TRUE(russianFirst(said)) << said.toStdString();
        }
        if (round == 0) {
            spanMs = int(t.elapsed());
            ASSERT_TRUE(saved) << said.toStdString();
            continue;
        }
        killer.join();
        restart();
        const std::multiset<int> stored = numbers(*opened(name));
        EXPECT_TRUE(stored == range(1, 1) || stored == range(1, kAdded + 1)) << stored.size();
        if (saved) {
            EXPECT_EQ(stored, range(1, kAdded + 1));
        }
        if (said.startsWith(QStringLiteral("Связь с сервером проекта потеряна."))) {
            EXPECT_EQ(stored, range(1, 1)) << said.toStdString();
        }
        if (ws->ProjectModified())
            ws->SaveChanges();
        EXPECT_FALSE(ws->ProjectModified());
        auto check = opened(name);
        EXPECT_EQ(numbers(*check), range(1, kAdded + 1));
        EXPECT_TRUE(check->objectLimits("Obj").any());
    }
}

// The link cut at a random byte of a save that has to create added tables (a Cyrillic name, a
// limit, the particulars): every failure is said in Russian, the file holds all or none of the
// results, and the save once the link is back writes everything, with the other user's rights
// on every added table.
TEST_F(ServerLossTest, ALinkCutAtAnyByteOfASaveCreatingAddedTablesLeavesAllOrNothing) {
    constexpr int kRounds = 20, kAdded = 40;
    std::mt19937 random(1213);
    qint64 span = 0; // bytes of a whole save, measured by the first round
    for (int round = 0; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString name = savedProject(1);
        LinkProxy proxy(server->port());
        auto ws = opened(throughProxy(name, proxy));
        for (int n = 2; n <= kAdded + 1; ++n)
            ws->AddResult(result(n, n == 2 ? kCyrillicName : QByteArray("Obj")));
        ws->setObjectLimits("Obj", {store::LimitValue{1, 0}, std::nullopt});
        store::ParticularTexts texts;
        texts.labName = QStringLiteral("Лаборатория");
        ws->setProtocolParticulars(texts);
        const qint64 before = proxy.bytesPassed();
        const qint64 cutAt = round == 0 ? -1 : qint64(random() % quint64(span)) + 1;
        SCOPED_TRACE(cutAt);
        proxy.cutAfter(cutAt);
        try {
            ws->SaveChanges();
        } catch (const zor::Error& e) {
            EXPECT_TRUE(russianFirst(e.text())) << e.text().toStdString();
        }
        if (round == 0) {
            span = proxy.bytesPassed() - before;
            ASSERT_FALSE(ws->ProjectModified());
            continue;
        }
        proxy.cutAfter(-1);
        const std::multiset<int> stored = numbers(*opened(name));
        EXPECT_TRUE(stored == range(1, 1) || stored == range(1, kAdded + 1)) << stored.size();
        if (ws->ProjectModified()) {
            try {
                ws->SaveChanges();
            } catch (const zor::Error& e) {
                ADD_FAILURE() << "the save after the link came back: " << e.text().toStdString();
            }
        }
        EXPECT_FALSE(ws->ProjectModified());
        auto other = opened(name, FirebirdServer::kOtherUser, FirebirdServer::kOtherPassword);
        ASSERT_EQ(numbers(*other), range(1, kAdded + 1));
        EXPECT_EQ(other->dsetZOR()->text(1, store::OBJECT_NAME), QStringLiteral("Балка"));
        EXPECT_TRUE(other->objectLimits("Obj").any());
        EXPECT_EQ(other->protocolParticulars().labName, texts.labName);
    }
}

// Two first saves that need the same added table at one moment: both go through, the later one
// using the table the other made.
TEST_F(ServerLossTest, TwoFirstSavesNeedingOneAddedTableBothGoThrough) {
    constexpr int kRounds = 9;
    for (int round = 1; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString name = savedProject(1);
        auto a = opened(name);
        auto b = opened(name);
        a->setObjectLimits("A", {store::LimitValue{1, 0}, std::nullopt});
        b->setObjectLimits("B", {std::nullopt, store::LimitValue{9, 0}});
        std::latch go(2);
        QString failures[2];
        auto save = [&go](TMainDataModule& ws, QString& failure) {
            go.arrive_and_wait();
            try {
                ws.SaveChanges();
            } catch (const zor::Error& e) {
                failure = e.text();
            }
        };
        std::thread first(save, std::ref(*a), std::ref(failures[0]));
        std::thread second(save, std::ref(*b), std::ref(failures[1]));
        first.join();
        second.join();
        for (const QString& failure : failures)
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        auto check = opened(name);
        EXPECT_TRUE(check->objectLimits("A").any());
        EXPECT_TRUE(check->objectLimits("B").any());
    }
}

// zor-tool imports 2,000 results while the server is killed at a random moment: it never crashes
// nor aborts; it says in Russian what became of the project, which holds all of the results or
// none.
TEST_F(ServerLossTest, AnImportWhoseServerIsKilledNeverCrashes) {
    constexpr int kRounds = 8, kRecords = 2000;
    QTemporaryDir dir;
    QByteArray json = R"({"reply_delay_ms": 0, "records": [)";
    const QDateTime base(QDate(2025, 4, 1), QTime(8, 0));
    for (int n = 1; n <= kRecords; ++n)
        json += QStringLiteral(R"(%1{"date": "%2", "number": %3, "load": 1.5, "name": "S"})")
                    .arg(n == 1 ? "" : ",")
                    .arg(base.addSecs(60 * n).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                    .arg(n)
                    .toUtf8();
    json += "]}";
    const QString scenario = dir.filePath(QStringLiteral("read.json"));
    {
        QFile f(scenario);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }
    QProcessEnvironment env = zorToolEnvironment();
    env.insert(QStringLiteral("ISC_USER"), QLatin1String(FirebirdServer::kUser));
    env.insert(QStringLiteral("ISC_PASSWORD"), QLatin1String(FirebirdServer::kPassword));
    std::mt19937 random(53);
    int spanMs = 0; // a whole import, measured by the first round
    for (int round = 0; round <= kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString name = savedProject(0);
        QProcess import;
        import.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        import.start(builtProgram(QStringLiteral("zor-tool")),
                     {QStringLiteral("import"), name, QStringLiteral("--simulate"), scenario});
        ASSERT_TRUE(import.waitForStarted(10000));
        if (round > 0) {
            const int killAtMs = int(random() % unsigned(spanMs + 1));
            SCOPED_TRACE(killAtMs);
            import.waitForFinished(killAtMs);
            server->kill();
        }
        // It may have ended already, while the kill was waited for.
        ASSERT_TRUE(import.state() == QProcess::NotRunning || import.waitForFinished(60000));
        if (round == 0)
            spanMs = int(t.elapsed());
        const QString out = QString::fromUtf8(import.readAllStandardOutput());
        const QString err = QString::fromUtf8(import.readAllStandardError());
        ASSERT_EQ(import.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_TRUE(import.exitCode() == 0 || import.exitCode() == 1)
            << import.exitCode() << err.toStdString();
        if (import.exitCode() != 0) {
            EXPECT_TRUE(russianFirst(err)) << err.toStdString();
        }
        ASSERT_TRUE(server->start()) << server->problem().toStdString();
        const std::multiset<int> stored = numbers(*opened(name));
        EXPECT_TRUE(stored.empty() || stored == range(1, kRecords)) << stored.size();
        if (out.contains(QStringLiteral("Добавлено в проект: %1").arg(kRecords))) {
            EXPECT_EQ(stored.size(), size_t(kRecords));
        }
        if (err.contains(QStringLiteral("Проект не изменён"))) {
            EXPECT_TRUE(stored.empty()) << err.toStdString();
        }
    }
}

// A server user without rights on an added table is told which, with the grants, and may not
// save a poorer project; zor-tool grant, run by the owner, gives every right the program needs
// (reading only with --read-only), and is refused to a user who may not grant.
TEST_F(ServerLossTest, AUserWithoutRightsOnAnAddedTableIsToldAndGrantGivesThem) {
    const QString name = savedProject(1);
    {
        auto owner = opened(name);
        owner->AddResult(result(2, kCyrillicName));
        owner->SaveChanges();
    }
    runAsOwner(
        name, {QByteArray("REVOKE ALL ON ZOR_EXACT_NAME FROM USER ") + FirebirdServer::kOtherUser});
    {
        auto other = opened(name, FirebirdServer::kOtherUser, FirebirdServer::kOtherPassword);
        EXPECT_EQ(other->unreadableTables(), QByteArrayList{"ZOR_EXACT_NAME"});
        EXPECT_TRUE(other->unreadableTablesText().contains(
            QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ZOR_EXACT_NAME TO USER %1;")
                .arg(QLatin1String(FirebirdServer::kOtherUser))))
            << other->unreadableTablesText().toStdString();
        other->AddResult(result(3));
        const auto e = refusal<store::ServerFailure>([&] { other->SaveChanges(); });
        if (e) {
            EXPECT_TRUE(e->happened().contains(QLatin1String("ZOR_EXACT_NAME")))
                << e->text().toStdString();
        }
    }
    const QString other = QLatin1String(FirebirdServer::kOtherUser);
    struct Case {
        const char* what;
        QStringList args;
        const char* user;
        const char* password;
        int exitCode;
        const char* err;
    };
    const Case cases[] = {
        {"a local project",
         {"grant", QStringLiteral("/tmp/p.fdb"), other},
         FirebirdServer::kUser,
         FirebirdServer::kPassword,
         1,
         "Права даются только на проект на сервере."},
        {"by a user who may not grant",
         {"grant", name, other},
         FirebirdServer::kOtherUser,
         FirebirdServer::kOtherPassword,
         1,
         "Права не выданы"},
        {"to read only, by the owner",
         {"grant", name, other, "--read-only"},
         FirebirdServer::kUser,
         FirebirdServer::kPassword,
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment e = zorToolEnvironment();
        e.insert(QStringLiteral("ISC_USER"), QLatin1String(c.user));
        e.insert(QStringLiteral("ISC_PASSWORD"), QLatin1String(c.password));
        const ToolRun r = runBuiltProgram(QStringLiteral("zor-tool"), c.args, e);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        // A user without rights on a table is told so at the open, before the command's line.
        EXPECT_TRUE(*c.err ? r.err.contains(QString::fromUtf8(c.err)) : r.err.isEmpty())
            << r.err.toStdString();
    }
    {
        auto reader = opened(name, FirebirdServer::kOtherUser, FirebirdServer::kOtherPassword);
        EXPECT_TRUE(reader->unreadableTables().isEmpty());
        EXPECT_EQ(reader->dsetZOR()->text(1, store::OBJECT_NAME), QStringLiteral("Балка"));
    }
    QProcessEnvironment owner = zorToolEnvironment();
    owner.insert(QStringLiteral("ISC_USER"), QLatin1String(FirebirdServer::kUser));
    owner.insert(QStringLiteral("ISC_PASSWORD"), QLatin1String(FirebirdServer::kPassword));
    const ToolRun full = runBuiltProgram(QStringLiteral("zor-tool"), {"grant", name, other}, owner);
    EXPECT_EQ(full.exitCode, 0) << full.err.toStdString();
    auto writer = opened(name, FirebirdServer::kOtherUser, FirebirdServer::kOtherPassword);
    writer->AddResult(result(3, kCyrillicName));
    writer->SaveChanges();
    EXPECT_EQ(numbers(*opened(name)), range(1, 3));
}

// The mark "Не учитывать" set on a result another workstation deleted meanwhile: the save lists
// it as the mark, not as a comment, and leaves no row of the mark in the file.
TEST_F(ServerLossTest, AMarkOnAResultDeletedElsewhereIsListedAndLeavesNoRow) {
    const QString name = savedProject(3);
    auto a = opened(name);
    auto b = opened(name);
    a->dsetZOR()->moveTo(0);
    a->dsetZOR()->setCurrentExcluded(true);
    b->dsetZOR()->moveTo(0);
    b->dsetZOR()->deleteCurrent();
    b->SaveChanges();
    a->SaveChanges();
    EXPECT_FALSE(a->ProjectModified());
    EXPECT_EQ(a->lastSaveLostEdits(),
              QStringList{QStringLiteral("№ 1 от 01.03.2025 00:00:01: отметка «Не учитывать»")});
    EXPECT_FALSE(a->lastSaveLostOnlyComments());
    store::ServerAddress address;
    store::ServerAddress::parse(name, address);
    fb::Attachment look;
    look.attachServer(address.connectionString().toUtf8(),
                      {FirebirdServer::kUser, FirebirdServer::kPassword}, false, 10);
    fb::Transaction tra(look);
    tra.start();
    fb::Statement rows(tra, "SELECT COUNT(*) FROM ZOR_EXCLUDED");
    rows.execute();
    EXPECT_EQ(rows.getInt(0), 0);
}

} // namespace
