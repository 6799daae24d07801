// The window over a project on the test's server: what a save tells the operator.
#include "LinkProxy.h"
#include "ServerFixture.h"
#include "app/MainFormFixture.h"
#include "device/SimulatedBackend.h"
#include "device/USB.h"
#include "download/DownloadSummaryUnit.h"
#include "download/ReadFromDevice.h"
#include "store/ResultDataSet.h"
#include "store/ServerAddress.h"
#include "store/StoreFixture.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

namespace {

class ServerWindowTest : public ServerTestOf<MainFormTest> {
protected:
    static std::unique_ptr<TMainDataModule> workstation() {
        auto ws = std::make_unique<TMainDataModule>();
        ws->setServerLogin(FirebirdServer::kUser, FirebirdServer::kPassword);
        return ws;
    }
    // A project on the server holding results 1..n, and the window showing it as `name`.
    TMainForm& openInWindow(const QString& file, int n, const QString& name = {}) {
        const QString project = server->projectName(file);
        auto setup = workstation();
        EXPECT_TRUE(setup->CreateProjectDatabase(project));
        EXPECT_TRUE(setup->OpenProjectDatabase(project));
        for (int i = 1; i <= n; ++i)
            setup->AddResult(result(i));
        setup->SaveChanges();
        setup->CloseProjectDatabase();
        TMainForm& form = start();
        m_store->setServerLogin(FirebirdServer::kUser, FirebirdServer::kPassword);
        form.OpenProject(name.isEmpty() ? project : name);
        EXPECT_TRUE(m_store->ProjectActive());
        return form;
    }
    static TMsrResult result(int number) {
        return StoreFixture::result(StoreFixture::at(2025, 3, 1, 10, 0, number), number);
    }
    void save(TMainForm& form) {
        m_messages.clear();
        form.ActionListUpdate(); // the changes were made on the store, not through the window
        form.SaveProjectAction->trigger();
        idle();
    }
};

// A result the other workstation saved first with its own comment: the question shows the
// operator's text in its details; "Нет" keeps the project's text.
TEST_F(ServerWindowTest, TheOperatorsCommentIsInTheQuestionsDetails) {
    TMainForm& form = openInWindow(QStringLiteral("w1.fdb"), 0);
    auto other = workstation();
    ASSERT_TRUE(other->OpenProjectDatabase(server->projectName(QStringLiteral("w1.fdb"))));
    other->AddResult(result(5));
    other->dsetZOR()->setFieldValue(store::MSR_COMMENT, QByteArray("theirs"));
    other->PostEdits();
    other->SaveChanges();
    m_store->AddResult(result(5));
    m_store->dsetZOR()->setFieldValue(store::MSR_COMMENT, QByteArray("mine"));
    m_store->PostEdits();
    m_messages.answer(QMessageBox::No);
    save(form);
    ASSERT_FALSE(m_messages.shown.empty());
    const ui::ShownMessage& question = m_messages.shown.front();
    EXPECT_EQ(question.kind, ui::ShownMessage::Ask);
    EXPECT_TRUE(question.text.contains(QStringLiteral("Сохранить поверх?")));
    EXPECT_TRUE(question.details.contains(QStringLiteral("mine")))
        << question.details.toStdString();
    EXPECT_FALSE(m_store->ProjectModified());
    ASSERT_EQ(m_store->dsetZOR()->recordCount(), 1);
    EXPECT_EQ(m_store->dsetZOR()->comment(0), QByteArray("theirs"));
}

// An edit of a result deleted elsewhere: one box lists it with the text that was not saved.
TEST_F(ServerWindowTest, EditsOfResultsDeletedElsewhereAreListed) {
    TMainForm& form = openInWindow(QStringLiteral("w2.fdb"), 2);
    auto other = workstation();
    ASSERT_TRUE(other->OpenProjectDatabase(server->projectName(QStringLiteral("w2.fdb"))));
    other->dsetZOR()->first();
    other->dsetZOR()->deleteCurrent();
    other->SaveChanges();
    m_store->dsetZOR()->first();
    m_store->dsetZOR()->setFieldValue(store::MSR_COMMENT, QByteArray("typed here"));
    m_store->PostEdits();
    save(form);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    const ui::ShownMessage& box = m_messages.shown.front();
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Результаты удалены на другом рабочем месте")))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QStringLiteral("№ 1 от 01.03.2025 10:00:01: typed here")))
        << box.text.toStdString();
    EXPECT_TRUE(box.details.contains(QStringLiteral("typed here")));
    EXPECT_FALSE(m_store->ProjectModified());
}

// A failed save: one Russian sentence in the box, the engine's text only in its details.
TEST_F(ServerWindowTest, AFailedSaveShowsTheEnginesTextOnlyInTheDetails) {
    LinkProxy proxy(server->port());
    TMainForm& form =
        openInWindow(QStringLiteral("w3.fdb"), 1,
                     throughProxy(server->projectName(QStringLiteral("w3.fdb")), proxy));
    m_store->AddResult(result(2));
    proxy.setRefusing(true);
    proxy.cut();
    save(form);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    const ui::ShownMessage& box = m_messages.shown.front();
    EXPECT_EQ(box.kind, ui::ShownMessage::Error);
    EXPECT_EQ(box.text, QStringLiteral("Связь с сервером проекта потеряна. Изменения не сохранены "
                                       "и остаются в проекте; при следующем сохранении программа "
                                       "подключится к серверу снова."));
    EXPECT_FALSE(box.details.isEmpty());
    EXPECT_TRUE(m_store->ProjectModified());
    proxy.setRefusing(false);
    save(form);
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_FALSE(m_store->ProjectModified());
}

// The window reads "[Server] WireCrypt=Enabled" from its settings file.
TEST_F(ServerWindowTest, TheSettingsMayAllowAnUnencryptedServer) {
    FirebirdServer plain(QStringLiteral("WireCrypt = Disabled"));
    ASSERT_TRUE(plain.start()) << plain.problem().toStdString();
    const QString name = plain.projectName(QStringLiteral("plain.fdb"));
    auto setup = workstation();
    setup->setServerWireCryptRequired(false);
    ASSERT_TRUE(setup->CreateProjectDatabase(name)) << setup->lastFailureReason().toStdString();
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "by default");
        writeSettings(allowed ? "[Server]\r\nWireCrypt=Enabled\r\n" : "");
        m_messages.clear();
        TMainForm& form = start();
        m_store->setServerLogin(FirebirdServer::kUser, FirebirdServer::kPassword);
        form.OpenProject(name);
        EXPECT_EQ(m_store->ProjectActive(), allowed);
        if (!allowed) {
            ASSERT_NE(m_messages.last(), nullptr);
            EXPECT_TRUE(m_messages.last()->reason.startsWith(
                QStringLiteral("Сервер не шифрует соединение")))
                << m_messages.last()->reason.toStdString();
        }
    }
}

// Reading the instrument while the server is out of reach: the read goes on, the results stay
// pending, the window says so in Russian, and the save once the link is back writes them.
TEST_F(ServerWindowTest, AReadWhileTheServerIsOutOfReachKeepsItsResults) {
    LinkProxy proxy(server->port());
    TMainForm& form =
        openInWindow(QStringLiteral("w4.fdb"), 0,
                     throughProxy(server->projectName(QStringLiteral("w4.fdb")), proxy));
    ASSERT_EQ(device::openSimulatedLink(std::make_shared<device::SimulatedInstrument>(
                  device::parseScenario(R"({"records": [
                      {"date": "2026-03-01 10:00:00", "number": 1},
                      {"date": "2026-03-01 10:01:00", "number": 2}]})"))),
              0u);
    proxy.setRefusing(true);
    proxy.cut();
    m_messages.clear();
    // The summary of the read is closed as the operator would.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto* summary = qobject_cast<TDownloadSummaryForm*>(QApplication::activeModalWidget()))
            summary->CloseButton->click();
    });
    closer.start(5);
    download::ReadFromDeviceActionExecute(&form, *m_store, nullptr);
    closer.stop();
    CloseUSB();
    EXPECT_EQ(m_store->dsetZOR()->recordCount(), 2);
    EXPECT_TRUE(m_store->ProjectModified());
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_TRUE(m_messages.shown.front().text.startsWith(
        QStringLiteral("Связь с сервером проекта потеряна. Считанные результаты остаются")));
    proxy.setRefusing(false);
    save(form);
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_FALSE(m_store->ProjectModified());
    EXPECT_EQ(m_store->dsetZOR()->recordCount(), 2);
}

// The server killed with a result pending. "Закрыть", "Да": the save fails in Russian and the
// project stays open with its change; "Закрыть", "Нет": the project closes as asked, nothing
// crashes; the file holds what was saved before.
TEST_F(ServerWindowTest, ClosingWhileTheServerIsDownEndsAsTheOperatorChose) {
    const QString project = server->projectName(QStringLiteral("w5.fdb"));
    TMainForm& form = openInWindow(QStringLiteral("w5.fdb"), 1);
    m_store->AddResult(result(2));
    server->kill();
    struct Step {
        QMessageBox::StandardButton answer;
        bool open;
    };
    for (const Step step : {Step{QMessageBox::Yes, true}, Step{QMessageBox::No, false}}) {
        SCOPED_TRACE(step.open ? "save first" : "drop the change");
        m_messages.clear();
        m_messages.answer(step.answer);
        form.ActionListUpdate();
        form.CloseProjectAction->trigger();
        idle();
        EXPECT_EQ(m_store->ProjectActive(), step.open);
        ASSERT_EQ(m_messages.shown.size(), step.open ? 2u : 1u); // the question, then the failure
        if (step.open) {
            const ui::ShownMessage& box = m_messages.shown.back();
            EXPECT_EQ(box.kind, ui::ShownMessage::Error);
            EXPECT_TRUE(box.text.startsWith(QStringLiteral("Связь с сервером проекта потеряна.")))
                << box.text.toStdString();
            EXPECT_TRUE(m_store->ProjectModified());
        }
    }
    ASSERT_TRUE(server->start()) << server->problem().toStdString();
    auto reader = workstation();
    ASSERT_TRUE(reader->OpenProjectDatabase(project)) << reader->lastFailureReason().toStdString();
    EXPECT_EQ(reader->dsetZOR()->recordCount(), 1);
}

} // namespace
