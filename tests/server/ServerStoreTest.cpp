#include "LinkProxy.h"
#include "ServerFixture.h"
#include "store/AddedWrites.h"
#include "store/DescriptionDataSet.h"
#include "store/OpenFailure.h"
#include "store/ProtocolParticulars.h"
#include "store/ServerAddress.h"
#include "store/ServerFailure.h"
#include "store/ServerProject.h"
#include "store/StoreFixture.h"
#include "store/UpdateGuard.h"
#include "store/fb/Attachment.h"

#include "store/fb/Fb.h"
#include <firebird/Interface.h>

#include <QElapsedTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <numeric>
#include <thread>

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
    // A new project on the server holding these results, saved and closed.
    QString savedProject(std::initializer_list<uint32_t> results) {
        QString name;
        auto ws = newProject(name);
        for (uint32_t n : results)
            ws->AddResult(result(n));
        ws->SaveChanges();
        ws->CloseProjectDatabase();
        return name;
    }
    static std::unique_ptr<TMainDataModule> opened(const QString& name) {
        auto ws = workstation();
        EXPECT_TRUE(ws->OpenProjectDatabase(name)) << ws->lastFailureReason().toStdString();
        return ws;
    }
    // A saved project whose results and description the other user may change, but not the
    // file's structure.
    QString projectSharedWithOtherUser() {
        const QString name = savedProject({1});
        runAsOwner(
            name,
            {QByteArray("GRANT ALL ON MSR_RESULT_TABLE TO USER ") + FirebirdServer::kOtherUser,
             QByteArray("GRANT ALL ON DESC_TABLE TO USER ") + FirebirdServer::kOtherUser});
        return name;
    }
    static std::unique_ptr<TMainDataModule> openedByOtherUser(const QString& name) {
        auto ws = workstation(FirebirdServer::kOtherUser, FirebirdServer::kOtherPassword);
        EXPECT_TRUE(ws->OpenProjectDatabase(name)) << ws->lastFailureReason().toStdString();
        return ws;
    }
    static std::vector<int> numbers(TMainDataModule& ws) {
        std::vector<int> out;
        for (int i = 0; i < ws.dsetZOR()->recordCount(); ++i)
            out.push_back(ws.dsetZOR()->value(i, store::MSR_NUMBER).toInt());
        return out;
    }
    // Another tool writes a result with an explicit key.
    static void insertWithKey(const QString& name, int key, int number) {
        runAsOwner(name, {QStringLiteral("INSERT INTO MSR_RESULT_TABLE (MSR_RESULT_TABLE_PK, "
                                         "MSR_DATE, MSR_NUMBER) VALUES (%1, '2024-01-01 "
                                         "00:00:00', %2)")
                              .arg(key)
                              .arg(number)
                              .toLatin1()});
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

// A workstation far from its server asks for a compressed link; the server grants it.
TEST_F(ServerStoreTest, TheLinkToTheServerIsCompressed) {
    QString name;
    newProject(name)->CloseProjectDatabase();
    ServerAddress address;
    ServerAddress::parse(name, address);
    fb::Attachment link;
    link.attachServer(address.connectionString().toUtf8(),
                      {FirebirdServer::kUser, FirebirdServer::kPassword}, false, 10);
    // The client says what the link became: the connection's flags, one byte after the tag
    // and its two-byte length.
    const unsigned char items[] = {fb_info_conn_flags, isc_info_end};
    unsigned char answer[16] = {};
    Firebird::IStatus* raw = Firebird::fb_get_master_interface()->getStatus();
    Firebird::ThrowStatusWrapper status(raw);
    link.raw()->getInfo(&status, sizeof items, items, sizeof answer, answer);
    raw->dispose();
    ASSERT_EQ(answer[0], fb_info_conn_flags);
    EXPECT_TRUE(answer[3] & isc_dpb_addr_flag_conn_compressed);
    link.detach();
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
    // The mark b sets on its copy of 2 goes onto the copy a saved first, not lost with b's.
    for (int row = 0; row < b->dsetZOR()->recordCount(); ++row)
        if (b->dsetZOR()->value(row, store::MSR_NUMBER).toInt() == 2)
            b->dsetZOR()->moveTo(row);
    b->dsetZOR()->setCurrentExcluded(true);
    a->SaveChanges();
    b->SaveChanges();
    EXPECT_EQ(b->lastSaveSkipped(), 1);
    EXPECT_FALSE(b->ProjectModified());
    EXPECT_EQ(numbers(*b), (std::vector<int>{1, 2, 3})); // the file's rows
    const auto reopened = opened(name);
    EXPECT_EQ(numbers(*reopened), (std::vector<int>{1, 2, 3}));
    const store::ResultReader rows(*reopened->dsetZOR());
    for (int row = 0; row < rows.count(); ++row)
        EXPECT_EQ(rows.excluded(row), reopened->dsetZOR()->text(row, store::MSR_NUMBER) == "2")
            << row;
}

// A comment written on a result that another workstation saved meanwhile goes onto the file's
// copy when that has none; when both hold different comments the operator is asked, and the
// operator's text is in the question's details whatever the answer.
TEST_F(ServerStoreTest, ACommentOnAResultSavedElsewhereMeanwhileIsNeverDroppedUnasked) {
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "overwrite" : "keep the file's");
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
        const auto e = refusal<store::SaveConflict>([&] { b->SaveChanges(); });
        if (e) {
            EXPECT_TRUE(e->text().contains(QStringLiteral("№ 5 от 01.03.2025 10:00:05")))
                << e->text().toStdString();
            EXPECT_TRUE(e->details().contains(QStringLiteral("B on 5")))
                << e->details().toStdString();
        }
        EXPECT_TRUE(b->ProjectModified());
        EXPECT_EQ(numbers(*opened(name)), (std::vector<int>{4, 5})); // nothing of b's yet
        if (overwrite) {
            b->SaveChangesOverwriting();
        } else {
            b->ReloadConflicts();
            b->SaveChanges();
        }
        EXPECT_EQ(b->lastSaveSkipped(), overwrite ? 2 : 1);
        EXPECT_FALSE(b->ProjectModified());
        auto c = opened(name);
        ASSERT_EQ(numbers(*c), (std::vector<int>{4, 5}));
        EXPECT_EQ(c->dsetZOR()->comment(0), QByteArray("B on 4")); // the file's row had none
        EXPECT_EQ(c->dsetZOR()->comment(1), QByteArray(overwrite ? "B on 5" : "A on 5"));
        EXPECT_EQ(numbers(*b), (std::vector<int>{4, 5}));
        EXPECT_EQ(b->dsetZOR()->comment(1), c->dsetZOR()->comment(1));
    }
}

// Deleting a result whose comment another workstation changed after it was read asks first:
// "Да" deletes it, "Нет" shows it again with the file's comment.
TEST_F(ServerStoreTest, DeletingAResultCommentedElsewhereMeanwhileAsksFirst) {
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "delete all the same" : "read it again");
        const QString name = savedProject({7u, 8u});
        auto a = opened(name);
        auto b = opened(name);
        a->dsetZOR()->first();
        a->dsetZOR()->deleteCurrent(); // № 7, pending
        b->dsetZOR()->first();
        b->dsetZOR()->setFieldValue(store::MSR_COMMENT, QByteArray("from B"));
        b->PostEdits();
        b->SaveChanges();
        const auto e = refusal<store::SaveConflict>([&] { a->SaveChanges(); });
        if (e) {
            EXPECT_TRUE(e->text().contains(QStringLiteral("№ 7 от 01.03.2025 10:00:07")))
                << e->text().toStdString();
            EXPECT_TRUE(e->text().contains(QStringLiteral("другом рабочем месте")));
        }
        EXPECT_EQ(numbers(*opened(name)), (std::vector<int>{7, 8}));
        EXPECT_EQ(numbers(*a), (std::vector<int>{8})); // still deleted, pending
        if (overwrite)
            a->SaveChangesOverwriting();
        else
            a->ReloadConflicts();
        EXPECT_FALSE(a->ProjectModified());
        const std::vector<int> expected = overwrite ? std::vector<int>{8} : std::vector<int>{7, 8};
        EXPECT_EQ(numbers(*a), expected);
        EXPECT_EQ(numbers(*opened(name)), expected);
        if (!overwrite) {
            EXPECT_EQ(a->dsetZOR()->comment(0), QByteArray("from B"));
        }
    }
}

// An edit of a result another workstation deleted meanwhile cannot be saved: the rest of the save
// is, and the store names the result with the text that was not saved.
TEST_F(ServerStoreTest, AnEditOfAResultDeletedElsewhereIsListedNotDroppedInSilence) {
    const QString name = savedProject({7u, 8u});
    auto a = opened(name);
    auto b = opened(name);
    a->dsetZOR()->first();
    a->dsetZOR()->setFieldValue(store::MSR_COMMENT, QByteArray("lost on 7"));
    a->PostEdits();
    a->AddResult(result(9));
    b->dsetZOR()->first();
    b->dsetZOR()->deleteCurrent();
    b->SaveChanges();
    a->SaveChanges();
    EXPECT_FALSE(a->ProjectModified());
    ASSERT_EQ(a->lastSaveLostEdits().size(), 1);
    EXPECT_EQ(a->lastSaveLostEdits().front(),
              QStringLiteral("№ 7 от 01.03.2025 10:00:07: lost on 7"));
    EXPECT_EQ(numbers(*a), (std::vector<int>{8, 9}));
    EXPECT_EQ(numbers(*opened(name)), (std::vector<int>{8, 9}));
    a->AddResult(result(10));
    a->SaveChanges();
    EXPECT_TRUE(a->lastSaveLostEdits().isEmpty()); // told once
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
    const QString name = savedProject({7u});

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
        const auto e = refusal<store::SaveConflict>([&] { b->SaveChanges(); });
        if (e) {
            EXPECT_TRUE(e->text().contains(QStringLiteral("№ 7"))) << e->text().toStdString();
            EXPECT_TRUE(e->text().contains(QStringLiteral("другом рабочем месте")));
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
    const auto e = refusal<zor::Error>([&] { a->SaveChanges(); });
    if (e) {
        EXPECT_TRUE(e->text().startsWith(QStringLiteral("Таблица результатов проекта занята "
                                                        "другим подключением к серверу")))
            << e->text().toStdString();
    }
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_TRUE(a->ProjectModified());
    held.commit();
    a->SaveChanges();
    EXPECT_EQ(numbers(*opened(name)), std::vector<int>{1});
}

// The first save after the server restarted finds the old connection broken before it sent
// anything of its own: it connects again and goes on.
TEST_F(ServerStoreTest, TheFirstSaveAfterTheServerRestartsGoesThrough) {
    QString name;
    auto a = newProject(name);
    for (uint32_t n : {1u, 2u})
        a->AddResult(result(n));
    server->stop();
    ASSERT_TRUE(server->start()) << server->problem().toStdString();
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

// Results read while the server is out of reach need no server: they stay pending, a save that
// cannot connect says so in Russian and keeps them, and the save once the link is back writes them.
TEST_F(ServerStoreTest, ResultsReadWhileTheLinkIsDownAreWrittenByTheNextSave) {
    constexpr uint32_t kRead = 2000;
    QString name;
    newProject(name)->CloseProjectDatabase();
    LinkProxy proxy(server->port());
    auto a = opened(throughProxy(name, proxy));
    proxy.setRefusing(true);
    proxy.cut();
    a->RefreshFromServer(); // before the read: fails, and the read goes on
    EXPECT_TRUE(a->serverConnectionLost());
    {
        const store::UpdateGuard bracket(*a);
        for (uint32_t n = 1; n <= kRead; ++n)
            ASSERT_TRUE(a->AddResult(result(n)));
        a->SortResults();
    }
    EXPECT_EQ(a->dsetZOR()->recordCount(), int(kRead));
    const auto e = refusal<store::ServerFailure>([&] { a->SaveChanges(); });
    if (e) {
        EXPECT_EQ(e->happened(), QStringLiteral("Связь с сервером проекта потеряна."));
        EXPECT_TRUE(e->text().contains(QStringLiteral("остаются в проекте")));
        EXPECT_FALSE(e->details().isEmpty());
        EXPECT_FALSE(e->text().contains(e->details()));
    }
    EXPECT_TRUE(a->ProjectModified());
    EXPECT_EQ(a->dsetZOR()->recordCount(), int(kRead));
    proxy.setRefusing(false);
    a->SaveChanges();
    EXPECT_FALSE(a->ProjectModified());
    EXPECT_EQ(opened(name)->dsetZOR()->recordCount(), int(kRead));
}

// The server killed in the middle of a save: the save says the link is lost and keeps every
// change; once the server is back, the next save leaves every result in the file exactly once.
TEST_F(ServerStoreTest, AServerKilledMidSaveLosesAndDoublesNothing) {
    constexpr uint32_t kRows = 20000;
    QString name;
    auto a = newProject(name);
    {
        const store::UpdateGuard bracket(*a);
        for (uint32_t n = 1; n <= kRows; ++n)
            a->AddResult(
                StoreFixture::result(StoreFixture::at(2025, 3, 1, 0, 0, 0) + n / 86400.0, n));
    }
    // Killed when every row is sent and the commit is next, whatever the machine's speed; the
    // signal only: the server's process object reaps it below.
    a->setBeforeServerCommit([pid = server->pid()] {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    });
    const auto e = refusal<zor::Error>([&] { a->SaveChanges(); });
    a->setBeforeServerCommit({});
    if (e) {
        // A kill that meets the commit itself leaves its fate unknown until the server is back.
        EXPECT_TRUE(e->text().startsWith(QStringLiteral("Связь с сервером проекта потеряна")) ||
                    e->text().startsWith(QStringLiteral("Неизвестно, сохранены ли изменения")))
            << e->text().toStdString();
    }
    server->kill(); // reaped
    EXPECT_TRUE(a->ProjectModified());
    ASSERT_TRUE(server->start()) << server->problem().toStdString();
    a->SaveChanges();
    EXPECT_FALSE(a->ProjectModified());
    const std::vector<int> stored = numbers(*opened(name));
    ASSERT_EQ(stored.size(), size_t(kRows));
    for (uint32_t n = 1; n <= kRows; ++n)
        ASSERT_EQ(stored[n - 1], int(n));
}

// Each failure of a server save is one Russian sentence saying what happened and what became of
// the changes; the engine's text is kept apart, for the details.
TEST_F(ServerStoreTest, ServerFailuresAreSaidInRussian) {
    QString name;
    auto owner = newProject(name);
    owner->AddResult(result(1));
    owner->SaveChanges();
    owner->CloseProjectDatabase();

    // A user without rights on the project cannot open it.
    auto stranger = workstation(FirebirdServer::kOtherUser, FirebirdServer::kOtherPassword);
    EXPECT_FALSE(stranger->OpenProjectDatabase(name));
    EXPECT_EQ(stranger->lastFailureKind(), TMainDataModule::OpenFailure::NoRights)
        << stranger->lastFailureReason().toStdString();
    EXPECT_EQ(store::openFailureReason(stranger->lastFailureKind()),
              QStringLiteral("У пользователя сервера нет прав на этот проект."));

    // A user who may read but not write keeps the changes pending.
    runAsOwner(
        name, {QByteArray("GRANT SELECT ON MSR_RESULT_TABLE TO USER ") + FirebirdServer::kOtherUser,
               QByteArray("GRANT SELECT ON DESC_TABLE TO USER ") + FirebirdServer::kOtherUser});
    auto reader = workstation(FirebirdServer::kOtherUser, FirebirdServer::kOtherPassword);
    ASSERT_TRUE(reader->OpenProjectDatabase(name)) << reader->lastFailureReason().toStdString();
    reader->AddResult(result(2));
    const auto e = refusal<store::ServerFailure>([&] { reader->SaveChanges(); });
    if (e) {
        EXPECT_EQ(e->text(),
                  QStringLiteral("У пользователя сервера нет прав на изменение этого "
                                 "проекта. Изменения не сохранены и остаются в проекте."));
        EXPECT_TRUE(e->details().contains(QLatin1String("no permission")))
            << e->details().toStdString();
        EXPECT_EQ(e->toolText(),
                  QStringLiteral("У пользователя сервера нет прав на изменение этого "
                                 "проекта. Проект не изменён.\n") +
                      e->details());
    }
    EXPECT_TRUE(reader->ProjectModified());
    EXPECT_EQ(numbers(*opened(name)), std::vector<int>{1});
}

TEST_F(ServerStoreTest, AFullDiskOnTheServerIsSaidInRussian) {
    constexpr qint64 kLimit = 4 * 1024 * 1024;
    FirebirdServer small;
    small.setFileSizeLimit(kLimit);
    ASSERT_TRUE(small.start()) << small.problem().toStdString();
    const QString name = small.projectName(QStringLiteral("full.fdb"));
    auto a = workstation();
    ASSERT_TRUE(a->CreateProjectDatabase(name)) << a->lastFailureReason().toStdString();
    ASSERT_TRUE(a->OpenProjectDatabase(name)) << a->lastFailureReason().toStdString();
    const QByteArray comment(16 * 1024, 'c');
    {
        const store::UpdateGuard bracket(*a);
        for (uint32_t n = 1; n <= 400; ++n) {
            a->AddResult(result(n));
            a->dsetZOR()->setFieldValue(store::MSR_COMMENT, comment);
        }
        a->PostEdits();
    }
    const auto e = refusal<store::ServerFailure>([&] { a->SaveChanges(); });
    if (e) {
        EXPECT_EQ(e->happened(), QStringLiteral("На диске сервера не хватает места для проекта."))
            << e->details().toStdString();
        EXPECT_TRUE(
            e->text().endsWith(QStringLiteral("Изменения не сохранены и остаются в проекте.")));
    }
    EXPECT_TRUE(a->ProjectModified());
}

// A server that does not encrypt the connection is refused unless the settings allow it.
TEST_F(ServerStoreTest, AnUnencryptedServerIsRefusedUnlessAllowed) {
    FirebirdServer plain(QStringLiteral("WireCrypt = Disabled"));
    ASSERT_TRUE(plain.start()) << plain.problem().toStdString();
    const QString name = plain.projectName(QStringLiteral("plain.fdb"));
    auto refused = workstation();
    EXPECT_FALSE(refused->CreateProjectDatabase(name));
    EXPECT_EQ(refused->lastFailureKind(), TMainDataModule::OpenFailure::WireCryptRefused)
        << refused->lastFailureReason().toStdString();
    EXPECT_TRUE(store::openFailureReason(refused->lastFailureKind())
                    .contains(QStringLiteral("WireCrypt=Enabled")));
    auto allowed = workstation();
    allowed->setServerWireCryptRequired(false);
    ASSERT_TRUE(allowed->CreateProjectDatabase(name)) << allowed->lastFailureReason().toStdString();
    EXPECT_FALSE(refused->OpenProjectDatabase(name));
    EXPECT_EQ(refused->lastFailureKind(), TMainDataModule::OpenFailure::WireCryptRefused);
    EXPECT_TRUE(allowed->OpenProjectDatabase(name)) << allowed->lastFailureReason().toStdString();
    EXPECT_TRUE(store::wireCryptRequired(QString()));
    EXPECT_TRUE(store::wireCryptRequired(QStringLiteral("Required")));
    EXPECT_FALSE(store::wireCryptRequired(QStringLiteral("enabled ")));
}

// The link breaks after the server committed, before its answer came: the save finds its rows
// (or its comment) in the file and reports the truth.
TEST_F(ServerStoreTest, ACommitWhoseAnswerIsLostIsFoundSaved) {
    for (const bool comment : {false, true}) {
        SCOPED_TRACE(comment ? "an edited comment" : "added results");
        const QString name = savedProject({1u});
        LinkProxy proxy(server->port());
        auto a = opened(throughProxy(name, proxy));
        if (comment) {
            a->dsetZOR()->setFieldValue(store::MSR_COMMENT, QByteArray("answer lost"));
            a->PostEdits();
        } else {
            for (uint32_t n : {2u, 3u})
                a->AddResult(result(n));
        }
        a->setBeforeServerCommit([&proxy] { proxy.loseNextAnswer(); });
        a->SaveChanges();
        EXPECT_FALSE(a->ProjectModified());
        EXPECT_EQ(a->lastSaveSkipped(), 0);
        EXPECT_GE(proxy.connectionsMade(), 2); // it did connect again
        auto b = opened(name);
        EXPECT_EQ(numbers(*b), comment ? std::vector<int>{1} : (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(b->dsetZOR()->comment(0), QByteArray(comment ? "answer lost" : ""));
    }
}

// When the server cannot be asked after the answer was lost, nobody knows whether the save was
// committed: it says so and keeps everything; the next save neither doubles the rows nor takes
// this workstation's own comment for another's.
TEST_F(ServerStoreTest, ACommitOfUnknownFateLeavesTheNextSaveNothingToDouble) {
    const QString name = savedProject({1u});
    LinkProxy proxy(server->port());
    auto a = opened(throughProxy(name, proxy));
    a->dsetZOR()->setFieldValue(store::MSR_COMMENT, QByteArray("mine"));
    a->PostEdits();
    for (uint32_t n : {2u, 3u})
        a->AddResult(result(n));
    a->setBeforeServerCommit([&proxy] {
        proxy.setRefusing(true);
        proxy.loseNextAnswer();
    });
    const auto e = refusal<store::ServerFailure>([&] { a->SaveChanges(); });
    if (e) {
        EXPECT_TRUE(e->text().startsWith(QStringLiteral("Неизвестно, сохранены ли изменения")))
            << e->text().toStdString();
        EXPECT_FALSE(e->toolText().contains(QStringLiteral("Проект не изменён")));
    }
    EXPECT_TRUE(a->ProjectModified());
    a->setBeforeServerCommit({});
    proxy.setRefusing(false);
    a->SaveChanges(); // no conflict with its own comment
    EXPECT_FALSE(a->ProjectModified());
    EXPECT_EQ(a->lastSaveSkipped(), 0);
    auto b = opened(name);
    EXPECT_EQ(numbers(*b), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(b->dsetZOR()->comment(0), QByteArray("mine"));
}

// The link breaks before the commit reached the server, whose connection and transaction stay:
// whether the save will be committed cannot be known, and after a bounded wait the save says so.
TEST_F(ServerStoreTest, ACommitThatNeverArrivedIsWaitedForBoundedly) {
    QString name;
    newProject(name)->CloseProjectDatabase();
    LinkProxy proxy(server->port());
    auto a = opened(throughProxy(name, proxy));
    for (uint32_t n : {1u, 2u})
        a->AddResult(result(n));
    a->setBeforeServerCommit([&proxy] { proxy.loseNextRequest(); });
    QElapsedTimer t;
    t.start();
    const auto e = refusal<store::ServerFailure>([&] { a->SaveChanges(); });
    if (e) {
        EXPECT_TRUE(e->text().startsWith(QStringLiteral("Неизвестно, сохранены ли изменения")))
            << e->text().toStdString();
    }
    EXPECT_GE(t.elapsed(), 10000);
    EXPECT_LT(t.elapsed(), 30000);
    EXPECT_TRUE(a->ProjectModified());
    proxy.releaseHeld(); // the server ends the old connection and rolls its transaction back
    a->setBeforeServerCommit({});
    a->SaveChanges();
    EXPECT_EQ(a->lastSaveSkipped(), 0);
    EXPECT_EQ(numbers(*opened(name)), (std::vector<int>{1, 2}));
}

} // namespace

// The added tables on a server: the owner's first save makes them and gives every user the
// rights they hold on the results; that user then reads and writes exact names and limits.
TEST_F(ServerStoreTest, AddedTablesAreSharedWithTheUsersOfTheResults) {
    const QString name = projectSharedWithOtherUser();
    // A user who may change the results but not the file's structure: the first limit needs a
    // new table, so the save is refused in Russian and the change stays pending.
    {
        auto other = openedByOtherUser(name);
        other->setObjectLimits("Obj", {store::LimitValue{1, 0}, std::nullopt});
        try {
            other->SaveChanges();
            ADD_FAILURE() << "a user without the right to alter the file made a table";
        } catch (const zor::Error& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("Изменения не сохранены")))
                << e.text().toStdString();
        }
        EXPECT_TRUE(other->ProjectModified());
    }
    auto owner = opened(name);
    TMsrResult named = result(2);
    named.ObjectName = QByteArray("\xC1\xE0\xEB\xEA\xE0");
    owner->AddResult(named);
    owner->setObjectLimits("\xC1\xE0\xEB\xEA\xE0", {store::LimitValue{1, 0}, std::nullopt});
    owner->dsetZOR()->moveTo(0);
    owner->dsetZOR()->setCurrentExcluded(true); // "Не учитывать": a table of its own
    owner->SaveChanges();
    owner->CloseProjectDatabase();

    auto other = openedByOtherUser(name);
    ASSERT_EQ(numbers(*other), (std::vector<int>{1, 2}));
    EXPECT_EQ(other->dsetZOR()->text(1, store::OBJECT_NAME), QStringLiteral("Балка"));
    EXPECT_TRUE(other->objectLimits("\xC1\xE0\xEB\xEA\xE0").lower.has_value());
    EXPECT_TRUE(store::ResultReader(*other->dsetZOR()).excluded(0));
    other->setObjectLimits("\xC1\xE0\xEB\xEA\xE0", {});
    other->dsetZOR()->moveTo(0);
    other->dsetZOR()->setCurrentExcluded(false);
    other->SaveChanges();
    other->CloseProjectDatabase();
    EXPECT_FALSE(opened(name)->objectLimits("\xC1\xE0\xEB\xEA\xE0").any());
    EXPECT_FALSE(store::ResultReader(*opened(name)->dsetZOR()).excluded(0));

    // A user without rights on the added tables still opens the project, as one without them.
    runAsOwner(
        name, {QByteArray("REVOKE ALL ON ZOR_EXACT_NAME FROM USER ") + FirebirdServer::kOtherUser});
    auto late = workstation(FirebirdServer::kOtherUser, FirebirdServer::kOtherPassword);
    ASSERT_TRUE(late->OpenProjectDatabase(name)) << late->lastFailureReason().toStdString();
    EXPECT_EQ(late->dsetZOR()->text(1, store::OBJECT_NAME), QStringLiteral("Balka"));
}

// Far from its server a save's exact names and marks cost a few blocks, not a round trip or two
// per result: added, edited or deleted, three times the results take a few statements more.
TEST_F(ServerStoreTest, AddedRowsGoToTheServerInBlocks) {
    std::map<int, std::array<int, 3>> runs; // added, marks changed, deleted
    for (const int n : {100, 300}) {
        QString name;
        auto ws = newProject(name);
        for (int i = 0; i < n; ++i) {
            TMsrResult named = result(uint32_t(i + 1));
            named.ObjectName = QByteArray("\xC1\xE0\xEB\xEA\xE0 ") + QByteArray::number(i);
            ws->AddResult(named);
            ws->dsetZOR()->setCurrentExcluded(i % 2 == 0);
        }
        {
            const AddedWrites writes;
            ws->SaveChanges();
            runs[n][0] = writes.runs();
        }
        ws->CloseProjectDatabase();
        ws = opened(name);
        ASSERT_EQ(ws->dsetZOR()->recordCount(), n);
        const std::vector<int> held = numbers(*ws);
        for (int i = 0; i < n; ++i) { // the marks turned over: even numbers marked now
            ws->dsetZOR()->moveTo(i);
            ws->dsetZOR()->setCurrentExcluded(held[size_t(i)] % 2 == 0);
        }
        {
            const AddedWrites writes;
            ws->SaveChanges();
            runs[n][1] = writes.runs();
        }
        auto other = opened(name);
        const store::ResultReader rows(*other->dsetZOR());
        const std::vector<int> read = numbers(*other);
        ASSERT_EQ(int(read.size()), n);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(other->dsetZOR()->text(i, store::OBJECT_NAME),
                      QStringLiteral("Балка %1").arg(read[size_t(i)] - 1))
                << i;
            EXPECT_EQ(rows.excluded(i), read[size_t(i)] % 2 == 0) << i;
        }
        other->CloseProjectDatabase();
        ws->DeleteAllResults();
        {
            const AddedWrites writes;
            ws->SaveChanges();
            runs[n][2] = writes.runs();
        }
        ws->CloseProjectDatabase();
        other = opened(name);
        EXPECT_EQ(other->dsetZOR()->recordCount(), 0);
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_GT(runs[100][k], 0) << k;
        EXPECT_LE(runs[300][k], runs[100][k] + 8)
            << k << ": 100 results " << runs[100][k] << ", 300 results " << runs[300][k];
    }
}

// Particulars and protocol numbers on a server: a user who may not add the table is told and
// gets no number; once the owner made it, workstations share one numbering, each number once.
TEST_F(ServerStoreTest, ProtocolNumbersAreSharedByEveryWorkstation) {
    const QString name = projectSharedWithOtherUser();
    {
        auto other = openedByOtherUser(name);
        try {
            other->takeProtocolNumber();
            ADD_FAILURE() << "a number from a file this user may not alter";
        } catch (const zor::Error& e) {
            EXPECT_TRUE(e.text().startsWith(QStringLiteral("Протокол не выдан")))
                << e.text().toStdString();
        }
        EXPECT_EQ(other->protocolParticulars().nextNumber, 1);
    }
    auto owner = opened(name);
    store::ParticularTexts texts;
    texts.labName = QStringLiteral("Лаборатория");
    owner->setProtocolParticulars(texts);
    owner->SaveChanges();
    auto other = openedByOtherUser(name);
    EXPECT_EQ(other->protocolParticulars().labName, texts.labName);
    std::vector<int> taken;
    for (int i = 0; i < 2; ++i) {
        taken.push_back(owner->takeProtocolNumber());
        taken.push_back(other->takeProtocolNumber());
    }
    EXPECT_EQ(taken, (std::vector<int>{1, 2, 3, 4}));
    texts.customer = QStringLiteral("Заказчик");
    other->setProtocolParticulars(texts);
    other->SaveChanges();
    other->CloseProjectDatabase();
    owner->CloseProjectDatabase();
    EXPECT_EQ(opened(name)->protocolParticulars().customer, texts.customer);
    EXPECT_EQ(opened(name)->protocolParticulars().nextNumber, 5);
}

// Workstations taking numbers at once from a project that has none yet (the table and its row
// are made by the first takes): every number once, none refused, no engine text. Each
// workstation is an attachment of its own, started together.
TEST_F(ServerStoreTest, ConcurrentCertificatesTakeDistinctNumbersFromTheFirst) {
    constexpr int kWorkstations = 4, kTakes = 5;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QString name;
        newProject(name)->CloseProjectDatabase();
        std::vector<std::unique_ptr<TMainDataModule>> stations;
        for (int w = 0; w < kWorkstations; ++w)
            stations.push_back(opened(name));
        std::vector<std::vector<int>> taken(kWorkstations);
        std::vector<QString> failures(kWorkstations);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < kWorkstations; ++w)
            threads.emplace_back([&, w] {
                ++ready;
                while (ready < kWorkstations)
                    std::this_thread::yield();
                try {
                    for (int t = 0; t < kTakes; ++t)
                        taken[w].push_back(stations[w]->takeProtocolNumber());
                } catch (const zor::Error& e) {
                    failures[w] = e.text();
                }
            });
        for (std::thread& t : threads)
            t.join();
        std::vector<int> all;
        for (int w = 0; w < kWorkstations; ++w) {
            EXPECT_TRUE(failures[w].isEmpty()) << failures[w].toStdString();
            all.insert(all.end(), taken[w].begin(), taken[w].end());
        }
        std::sort(all.begin(), all.end());
        std::vector<int> expected(kWorkstations * kTakes);
        std::iota(expected.begin(), expected.end(), 1);
        EXPECT_EQ(all, expected);
        stations.clear();
        EXPECT_EQ(opened(name)->protocolParticulars().nextNumber, kWorkstations * kTakes + 1);
    }
}

// The link breaks after the server committed the number, before its answer came: the take
// looks, finds it committed and hands it out; it is not given again.
TEST_F(ServerStoreTest, ANumberWhoseCommitAnswerIsLostIsFoundTaken) {
    QString name;
    newProject(name)->CloseProjectDatabase();
    LinkProxy proxy(server->port());
    auto a = opened(throughProxy(name, proxy));
    EXPECT_EQ(a->takeProtocolNumber(), 1);
    a->setBeforeServerCommit([&proxy] { proxy.loseNextAnswer(); });
    EXPECT_EQ(a->takeProtocolNumber(), 2);
    EXPECT_GE(proxy.connectionsMade(), 2); // it did connect again
    a->setBeforeServerCommit({});
    EXPECT_EQ(opened(name)->takeProtocolNumber(), 3);
    EXPECT_EQ(a->takeProtocolNumber(), 4);
}

// A raise of the next number is pending until saved and unseen elsewhere till then; its save
// never sets the counter below what another workstation took meanwhile.
TEST_F(ServerStoreTest, ARaiseOfTheNextNumberIsOnlyTheFilesOnceSaved) {
    QString name;
    auto a = newProject(name);
    auto b = opened(name);
    EXPECT_EQ(b->takeProtocolNumber(), 1);
    a->setNextProtocolNumber(20);
    EXPECT_EQ(b->takeProtocolNumber(), 2) << "an unsaved raise is not another's";
    EXPECT_EQ(a->takeProtocolNumber(), 3) << "nor this one's own, until saved";
    a->SaveChanges();
    EXPECT_EQ(b->takeProtocolNumber(), 20);
    a->setNextProtocolNumber(22);
    for (int n = 21; n <= 25; ++n)
        ASSERT_EQ(b->takeProtocolNumber(), n);
    a->SaveChanges();
    EXPECT_EQ(a->protocolParticulars().nextNumber, 26);
    EXPECT_EQ(b->takeProtocolNumber(), 26);
}

// A server save writes only the bounds this workstation changed: a bound or a clear another
// saved meanwhile stays. The same bound changed by both asks, naming the object and both values.
TEST_F(ServerStoreTest, ALimitsSaveWritesOnlyTheBoundsChangedHere) {
    const QByteArray obj = "\xC1\xE0\xEB\xEA\xE0"; // "Балка"
    const auto kgf = [](double v) { return std::optional<store::LimitValue>({v, 0}); };
    QString name;
    {
        auto owner = newProject(name);
        owner->setObjectLimits(obj, {kgf(100), kgf(150)});
        owner->SaveChanges();
    }
    auto a = opened(name);
    auto b = opened(name);
    b->setObjectLimits(obj, {kgf(110), kgf(150)});
    b->SaveChanges();
    a->setObjectLimits(obj, {kgf(100), kgf(140)});
    a->SaveChanges();
    EXPECT_EQ(opened(name)->objectLimits(obj), (store::ObjectLimits{kgf(110), kgf(140)}));
    EXPECT_EQ(a->objectLimits(obj), (store::ObjectLimits{kgf(110), kgf(140)}));
    b->setObjectLimits(obj, {std::nullopt, kgf(140)}); // B clears the lower bound
    b->SaveChanges();
    a->setObjectLimits(obj, {kgf(110), kgf(145)});
    a->SaveChanges();
    EXPECT_EQ(opened(name)->objectLimits(obj), (store::ObjectLimits{std::nullopt, kgf(145)}));

    // Both change the upper bound: asked, nothing written; reread or written over.
    b = opened(name);
    b->setObjectLimits(obj, {std::nullopt, kgf(130)});
    b->SaveChanges();
    a->setObjectLimits(obj, {std::nullopt, kgf(120)});
    const auto e = refusal<store::SaveConflict>([&] { a->SaveChanges(); });
    if (e) {
        EXPECT_EQ(e->text(), QStringLiteral("Пределы объекта «Балка» изменены на другом рабочем "
                                            "месте после того, как были прочитаны: там — не выше "
                                            "130 кгс, у вас — не выше 120 кгс. Изменения не "
                                            "сохранены и остаются в проекте: перечитайте пределы "
                                            "или сохраните поверх."));
    }
    EXPECT_TRUE(a->ProjectModified());
    EXPECT_EQ(opened(name)->objectLimits(obj).upper, kgf(130));
    a->SaveChangesOverwriting();
    EXPECT_EQ(opened(name)->objectLimits(obj).upper, kgf(120));
    b = opened(name);
    b->setObjectLimits(obj, {kgf(1), kgf(125)});
    a->setObjectLimits(obj, {std::nullopt, kgf(126)});
    b->SaveChanges();
    EXPECT_TRUE(refusal<store::SaveConflict>([&] { a->SaveChanges(); }).has_value());
    a->ReloadConflicts();
    EXPECT_FALSE(a->ProjectModified());
    EXPECT_EQ(a->objectLimits(obj), (store::ObjectLimits{kgf(1), kgf(125)}));
}

// A certificate states the limits the file holds when its number is taken, not those read at
// the open: they are read in the number's transaction and the window follows them.
TEST_F(ServerStoreTest, TheNumbersTransactionReadsTheLimitsTheFileHolds) {
    const auto kgf = [](double v) { return std::optional<store::LimitValue>({v, 0}); };
    QString name;
    auto a = newProject(name);
    a->setObjectLimits("Obj", {kgf(100), kgf(150)});
    a->SaveChanges();
    auto b = opened(name);
    b->setObjectLimits("Obj", {kgf(110), kgf(150)});
    b->SaveChanges();
    int told = 0;
    QObject::connect(a.get(), &TMainDataModule::limitsChanged, [&] { ++told; });
    EXPECT_EQ(a->takeProtocolNumber("Obj"), 1);
    EXPECT_EQ(a->objectLimits("Obj"), (store::ObjectLimits{kgf(110), kgf(150)}));
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(a->ProjectModified());
}

// A take that meets a save holding the counter (a raise on its way) waits for it, bounded, and
// takes the raised number; no engine text, no refusal.
TEST_F(ServerStoreTest, ATakeWaitsForASaveHoldingTheCounter) {
    QString name;
    auto a = newProject(name);
    auto b = opened(name);
    EXPECT_EQ(b->takeProtocolNumber(), 1);
    a->setNextProtocolNumber(50);
    std::atomic<bool> holding{false};
    a->setBeforeServerCommit([&] {
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    });
    std::thread save([&] { a->SaveChanges(); });
    while (!holding)
        std::this_thread::yield();
    int taken = 0;
    try {
        taken = b->takeProtocolNumber();
    } catch (const zor::Error& e) {
        ADD_FAILURE() << e.text().toStdString();
    }
    save.join();
    EXPECT_EQ(taken, 50);
    EXPECT_EQ(opened(name)->protocolParticulars().nextNumber, 51);
}
