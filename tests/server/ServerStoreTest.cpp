#include "ServerFixture.h"
#include "store/DescriptionDataSet.h"
#include "store/ServerAddress.h"
#include "store/ServerProject.h"
#include "store/StoreFixture.h"
#include "store/fb/Fb.h"

#include <QElapsedTimer>
#include <memory>

using store::ServerAddress;

namespace {

TEST(ServerAddressTest, TellsServerNamesFromLocalPaths) {
    struct Case {
        const char* name;
        bool server;
        const char* host;
        int port;
        const char* path;
        const char* fileName;
    };
    const Case cases[] = {
        {"db.lab.local:/srv/zor/p.fdb", true, "db.lab.local", 0, "/srv/zor/p.fdb", "p.fdb"},
        {"192.168.0.10/3051:/srv/p.fdb", true, "192.168.0.10", 3051, "/srv/p.fdb", "p.fdb"},
        {"[::1]/3050:/srv/p.fdb", true, "[::1]", 3050, "/srv/p.fdb", "p.fdb"},
        {"[fe80::1]:/srv/p.fdb", true, "[fe80::1]", 0, "/srv/p.fdb", "p.fdb"},
        {"winsrv:C:\\Data\\p.fdb", true, "winsrv", 0, "C:\\Data\\p.fdb", "p.fdb"},
        {"/home/u/projects/p.fdb", false, "", 0, "", "p.fdb"},
        {"/home/u/a:b/p.fdb", false, "", 0, "", "p.fdb"},
        {"C:/projects/p.fdb", false, "", 0, "", "p.fdb"}, // a drive letter is no host
        {"host/70000:/p.fdb", false, "", 0, "", "p.fdb"}, // no such port
        {"host:relative/p.fdb", false, "", 0, "", "p.fdb"},
        {"p.fdb", false, "", 0, "", "p.fdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerAddress a;
        ASSERT_EQ(ServerAddress::parse(QString::fromLatin1(c.name), a), c.server);
        EXPECT_EQ(store::projectFileName(QString::fromLatin1(c.name)), QLatin1String(c.fileName));
        if (!c.server)
            continue;
        EXPECT_EQ(a.host, QLatin1String(c.host));
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.path, QLatin1String(c.path));
        EXPECT_EQ(a.connectionString(), QLatin1String(c.name));
    }
}

// Several workstations on one server; each test gets fresh project files on it.
class ServerStoreTest : public ServerTest {
protected:
    static std::unique_ptr<TMainDataModule>
    workstation(const char* user = FirebirdServer::kUser,
                const char* password = FirebirdServer::kPassword) {
        auto ws = std::make_unique<TMainDataModule>();
        ws->setServerLogin(user, password);
        return ws;
    }
    // A new project on the server, open in a workstation of its own.
    std::unique_ptr<TMainDataModule> newProject(QString& name) {
        name = server->projectName(QStringLiteral("p%1.fdb").arg(++m_files));
        auto ws = workstation();
        EXPECT_TRUE(ws->CreateProjectDatabase(name)) << ws->lastFailureReason().toStdString();
        EXPECT_TRUE(ws->OpenProjectDatabase(name)) << ws->lastFailureReason().toStdString();
        return ws;
    }
    static std::unique_ptr<TMainDataModule> opened(const QString& name) {
        auto ws = workstation();
        EXPECT_TRUE(ws->OpenProjectDatabase(name)) << ws->lastFailureReason().toStdString();
        return ws;
    }
    static std::vector<int> numbers(TMainDataModule& ws) {
        std::vector<int> out;
        for (int i = 0; i < ws.dsetZOR()->recordCount(); ++i)
            out.push_back(ws.dsetZOR()->value(i, store::MSR_NUMBER).toInt());
        return out;
    }
    // Another tool writes a result with an explicit key, on a connection of its own.
    static void insertWithKey(const QString& name, int key, int number) {
        ServerAddress address;
        ServerAddress::parse(name, address);
        fb::Attachment tool;
        tool.attachServer(address.connectionString().toUtf8(),
                          {FirebirdServer::kUser, FirebirdServer::kPassword}, false, 10);
        fb::Transaction write(tool);
        write.start();
        write.execute(QStringLiteral("INSERT INTO MSR_RESULT_TABLE (MSR_RESULT_TABLE_PK, "
                                     "MSR_DATE, MSR_NUMBER) VALUES (%1, '2024-01-01 00:00:00', %2)")
                          .arg(key)
                          .arg(number)
                          .toLatin1());
        write.commit();
        tool.detach();
    }
    static TMsrResult result(uint32_t number) {
        return StoreFixture::result(StoreFixture::at(2025, 3, 1, 10, 0, int(number % 60)), number);
    }

    static inline int m_files = 0;
};

TEST_F(ServerStoreTest, CreateOpenSaveCloseOnTheServer) {
    QString name;
    auto ws = newProject(name);
    EXPECT_TRUE(ws->isServerProject());
    EXPECT_TRUE(QFileInfo::exists(server->filePath(QStringLiteral("p1.fdb"))));
    for (uint32_t n : {3u, 1u, 2u})
        ws->AddResult(result(n));
    ws->SortResults();
    ws->dsetZOR()->first();
    ws->dsetZOR()->setFieldValue(store::MSR_COMMENT, QByteArray("first"));
    ws->DescriptionDataSet()->setFieldValue(store::PROJECT_DESC, QByteArray("shared"));
    ws->PostEdits();
    ws->SaveChanges();
    EXPECT_FALSE(ws->ProjectModified());
    EXPECT_EQ(ws->lastSaveSkipped(), 0);
    ws->CloseProjectDatabase();
    EXPECT_FALSE(ws->ProjectActive());

    auto other = opened(name);
    EXPECT_EQ(numbers(*other), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(other->dsetZOR()->comment(0), QByteArray("first"));
    EXPECT_EQ(other->DescriptionDataSet()->value(0, store::PROJECT_DESC).toByteArray(),
              QByteArray("shared"));
}

TEST_F(ServerStoreTest, RefusedLoginsAndAbsentServersFailWithTheirKind) {
    QString name;
    newProject(name)->CloseProjectDatabase();
    const QString nowhere = QStringLiteral("127.0.0.1/%1:%2")
                                .arg(server->port() == 65535 ? 1 : server->port() + 1)
                                .arg(server->filePath(QStringLiteral("p1.fdb")));
    struct Case {
        const char* what;
        QString name;
        const char* user;
        const char* password;
        TMainDataModule::OpenFailure kind;
    };
    const Case cases[] = {
        {"wrong password", name, FirebirdServer::kUser, "not-it",
         TMainDataModule::OpenFailure::LoginRefused},
        {"unknown user", name, "NOBODY", "x", TMainDataModule::OpenFailure::LoginRefused},
        {"no server at the port", nowhere, FirebirdServer::kUser, FirebirdServer::kPassword,
         TMainDataModule::OpenFailure::ServerUnreachable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto ws = workstation(c.user, c.password);
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(ws->OpenProjectDatabase(c.name));
        EXPECT_LT(t.elapsed(), 15000);
        EXPECT_EQ(ws->lastFailureKind(), c.kind) << ws->lastFailureReason().toStdString();
        EXPECT_FALSE(ws->ProjectActive());
        // The engine's text never carries the password.
        EXPECT_FALSE(ws->lastFailureReason().contains(QLatin1String(c.password)));
        EXPECT_FALSE(ws->CreateProjectDatabase(c.name + QStringLiteral(".new")));
    }
}

TEST_F(ServerStoreTest, AResultAnotherWorkstationSavedMeanwhileIsNotAddedTwice) {
    QString name;
    auto a = newProject(name);
    auto b = opened(name);
    for (uint32_t n : {1u, 2u})
        a->AddResult(result(n));
    for (uint32_t n : {2u, 3u})
        b->AddResult(result(n));
    a->SaveChanges();
    b->SaveChanges();
    EXPECT_EQ(b->lastSaveSkipped(), 1);
    EXPECT_FALSE(b->ProjectModified());
    EXPECT_EQ(numbers(*b), (std::vector<int>{1, 2, 3})); // the file's rows
    EXPECT_EQ(numbers(*opened(name)), (std::vector<int>{1, 2, 3}));
}

// A comment written on a result that another workstation saved meanwhile is kept.
TEST_F(ServerStoreTest, ACommentOnAResultSavedElsewhereMeanwhileIsKept) {
    QString name;
    auto a = newProject(name);
    auto b = opened(name);
    a->AddResult(result(4));
    a->AddResult(result(5));
    a->dsetZOR()->setFieldValue(store::MSR_COMMENT, QByteArray("A on 5"));
    b->AddResult(result(4));
    b->dsetZOR()->setFieldValue(store::MSR_COMMENT, QByteArray("B on 4"));
    b->AddResult(result(5));
    b->dsetZOR()->setFieldValue(store::MSR_COMMENT, QByteArray("B on 5"));
    a->PostEdits();
    b->PostEdits();
    a->SaveChanges();
    b->SaveChanges();
    EXPECT_EQ(b->lastSaveSkipped(), 2);
    auto c = opened(name);
    ASSERT_EQ(numbers(*c), (std::vector<int>{4, 5}));
    EXPECT_EQ(c->dsetZOR()->comment(0), QByteArray("B on 4")); // the file's row had none
    EXPECT_EQ(c->dsetZOR()->comment(1), QByteArray("A on 5")); // the file's own stays
}

// A saved result deleted and read again is stored again, not taken for one already there.
TEST_F(ServerStoreTest, ADeletedResultReadAgainIsStoredAgain) {
    QString name;
    auto a = newProject(name);
    a->AddResult(result(5));
    a->SaveChanges();
    a->dsetZOR()->deleteCurrent();
    TMsrResult again = result(5);
    again.Load = 2.25;
    ASSERT_TRUE(a->AddResult(again));
    a->SaveChanges();
    EXPECT_EQ(a->lastSaveSkipped(), 0);
    auto b = opened(name);
    ASSERT_EQ(numbers(*b), std::vector<int>{5});
    EXPECT_EQ(b->dsetZOR()->value(0, store::LOAD).toDouble(), 2.25);
    EXPECT_EQ(b->dsetZOR()->text(0, store::OBJECT_NAME), QStringLiteral("Obj"));
}

TEST_F(ServerStoreTest, AKeyTakenInTheFileMeanwhileIsNotTakenAgain) {
    QString name;
    auto a = newProject(name);
    a->AddResult(result(1));    // takes key 1 from the generator
    insertWithKey(name, 2, 99); // another tool takes the key the generator gives next
    a->AddResult(result(2));    // takes key 2
    a->SaveChanges();
    EXPECT_EQ(numbers(*a), (std::vector<int>{99, 1, 2}));
}

TEST_F(ServerStoreTest, ACommentChangedElsewhereIsNotOverwrittenUnasked) {
    QString name;
    auto setup = newProject(name);
    setup->AddResult(result(7));
    setup->SaveChanges();
    setup->CloseProjectDatabase();

    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "reload");
        auto a = opened(name);
        auto b = opened(name);
        // A comment of its own each round: writing back the same text sends nothing.
        a->dsetZOR()->setFieldValue(store::MSR_COMMENT,
                                    QByteArray(overwrite ? "from A again" : "from A"));
        a->PostEdits();
        a->SaveChanges();
        b->dsetZOR()->setFieldValue(store::MSR_COMMENT, QByteArray("from B"));
        b->PostEdits();
        try {
            b->SaveChanges();
            ADD_FAILURE() << "the save went through";
        } catch (const store::SaveConflict& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("№ 7"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QStringLiteral("другом рабочем месте")));
        }
        EXPECT_TRUE(b->ProjectModified());
        EXPECT_EQ(b->dsetZOR()->comment(0), QByteArray("from B"));
        if (overwrite)
            b->SaveChangesOverwriting();
        else
            b->ReloadConflicts();
        EXPECT_FALSE(b->ProjectModified());
        const QByteArray expected = overwrite ? "from B" : "from A";
        EXPECT_EQ(b->dsetZOR()->comment(0), expected);
        EXPECT_EQ(opened(name)->dsetZOR()->comment(0), expected);
    }
}

TEST_F(ServerStoreTest, ASaveWaitsBoundedlyForAnotherWorkstationsSave) {
    QString name;
    auto a = newProject(name);
    a->AddResult(result(1));
    // Another workstation in the middle of its save.
    fb::Attachment holder;
    ServerAddress address;
    ServerAddress::parse(name, address);
    holder.attachServer(address.connectionString().toUtf8(),
                        {FirebirdServer::kUser, FirebirdServer::kPassword}, false, 10);
    fb::Transaction held(holder);
    held.startReserving("MSR_RESULT_TABLE", 1);
    QElapsedTimer t;
    t.start();
    try {
        a->SaveChanges();
        ADD_FAILURE() << "the save went through";
    } catch (const zor::Error& e) {
        EXPECT_TRUE(
            e.text().startsWith(QStringLiteral("Таблицу результатов проекта сейчас занимает")))
            << e.text().toStdString();
    }
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_TRUE(a->ProjectModified());
    held.commit();
    a->SaveChanges();
    EXPECT_EQ(numbers(*opened(name)), std::vector<int>{1});
}

TEST_F(ServerStoreTest, AfterTheServerRestartsTheNextSaveReconnects) {
    QString name;
    auto a = newProject(name);
    for (uint32_t n : {1u, 2u})
        a->AddResult(result(n));
    server->stop();
    ASSERT_TRUE(server->start()) << server->problem().toStdString();
    try {
        a->SaveChanges();
        ADD_FAILURE() << "the save went through";
    } catch (const zor::Error& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("Связь с сервером проекта потеряна")))
            << e.text().toStdString();
    }
    EXPECT_TRUE(a->ProjectActive());
    EXPECT_TRUE(a->ProjectModified());
    EXPECT_EQ(a->dsetZOR()->recordCount(), 2);
    // Meanwhile another tool took key 1, so the reconnected save has to take new keys.
    insertWithKey(name, 1, 99);
    a->SaveChanges();
    EXPECT_FALSE(a->ProjectModified());
    EXPECT_EQ(numbers(*opened(name)), (std::vector<int>{99, 1, 2}));
    // Keys keep coming after that save.
    a->AddResult(result(3));
    a->SaveChanges();
    EXPECT_EQ(numbers(*opened(name)), (std::vector<int>{99, 1, 2, 3}));
    a->CloseProjectDatabase();
}

} // namespace
