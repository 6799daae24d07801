// Projects on a Firebird server: the "Файл" entries, their dialog, the `Server` settings and
// the reopening of a server project at start.
#include "app/MainUnit.h"
#include "app/ServerProjectDialog.h"
#include "platform/IniProfile.h"
#include "platform/Product.h"
#include "store/MainDataModuleUnit.h"
#include "store/ServerAddress.h"
#include "store/ServerFailure.h"
#include "store/ServerProject.h"
#include "ui/MessageSeam.h"

#include <QAction>

namespace {
// How long start-up waits to learn whether the last server project's server answers.
constexpr int kReachWaitMs = 2000;
} // namespace

// Asks where the project is and who the operator is on that server; remembers the server,
// port and user (never the password) and hands the login to the store.
QString TMainForm::askServerProject(bool create, const QString& name) {
    ServerProjectChoice start;
    start.host = m_serverHost;
    start.port = m_serverPort;
    start.user = m_serverUser;
    store::ServerAddress address;
    if (store::ServerAddress::parse(name, address)) {
        start.host = address.host;
        start.port = address.port ? address.port : store::ServerAddress::kDefaultPort;
        start.path = address.path;
    }
    ServerProjectDialog dialog(this, create, start);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const ServerProjectChoice c = dialog.choice();
    m_serverHost = c.host;
    m_serverPort = c.port;
    m_serverUser = c.user;
    m_store->setServerLogin(c.user.toUtf8(), c.password);
    return c.projectName();
}

void TMainForm::OpenOnServerActionExecute() {
    if (!closeProjectAfterAsking())
        return;
    if (const QString name = askServerProject(false, QString()); !name.isEmpty())
        OpenProject(name);
}

void TMainForm::CreateOnServerActionExecute() {
    if (!closeProjectAfterAsking())
        return;
    if (const QString name = askServerProject(true, QString()); !name.isEmpty())
        createAndOpen(name);
}

// At start a server project is reopened when its server answers; the password is asked for,
// since it is never kept. A server that does not answer is passed over without a message, as
// a missing file is.
bool TMainForm::openLastServerProject() {
    store::ServerAddress address;
    if (!store::ServerAddress::parse(ProjectName, address))
        return false;
    const QString name = ProjectName;
    SetProjectName(QString());
    if (store::serverAnswers(address, kReachWaitMs))
        if (const QString chosen = askServerProject(false, name); !chosen.isEmpty())
            OpenProject(chosen);
    return true;
}

// On a server a save may find a comment changed elsewhere (the operator chooses: write over it,
// read it again, or leave everything pending), results saved elsewhere already (told), or edits
// of results deleted elsewhere (listed, so their text can be copied). A failure says what
// happened in one sentence; the engine's text goes behind the box's details.
void TMainForm::saveResolvingConflicts() {
    try {
        try {
            m_store->SaveChanges();
        } catch (const store::SaveConflict& conflict) {
            const auto answer = ui::messages().askDetailed(
                this, platform::appTitle(),
                conflict.text() + QStringLiteral("\r\rСохранить поверх? \"Да\" - сохранить ваши "
                                                 "изменения, \"Нет\" - перечитать запись, "
                                                 "\"Отмена\" - ничего не менять."),
                QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                QMessageBox::Cancel, conflict.details());
            if (answer == QMessageBox::Yes)
                m_store->SaveChangesOverwriting();
            else if (answer == QMessageBox::No)
                m_store->ReloadConflicts();
            else
                return;
        }
    } catch (const store::ServerFailure& failure) {
        ui::messages().error(this, platform::appTitle(), failure.text(), QString(),
                             failure.details());
        return;
    }
    if (const QStringList& lost = m_store->lastSaveLostEdits(); !lost.isEmpty())
        ui::messages().askDetailed(
            this, platform::appTitle(),
            (m_store->lastSaveLostOnlyComments()
                 ? QStringLiteral("Результаты удалены на другом рабочем месте, и их комментарии "
                                  "не сохранены:\r")
                 : QStringLiteral("Результаты удалены на другом рабочем месте, и изменения в них "
                                  "не сохранены:\r")) +
                lost.join(QLatin1Char('\r')),
            QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, lost.join(QLatin1Char('\n')));
    if (const int skipped = m_store->lastSaveSkipped())
        ui::messages().ask(this, platform::appTitle(),
                           QStringLiteral("Результатов, уже сохранённых в проекте другим рабочим "
                                          "местом: %1. Повторно они не добавлены.")
                               .arg(skipped),
                           QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok);
}

void TMainForm::LoadServerSettings(const platform::IniProfile& ini) {
    m_serverHost = ini.readString("Server", "Host");
    m_serverPort = ini.readInteger("Server", "Port", store::ServerAddress::kDefaultPort);
    if (m_serverPort < 1 || m_serverPort > 65535)
        m_serverPort = store::ServerAddress::kDefaultPort;
    m_serverUser = ini.readString("Server", "User");
    m_store->setServerWireCryptRequired(
        store::wireCryptRequired(ini.readString("Server", "WireCrypt")));
}

// Written once a server was used, so a settings file of a workstation without one stays as it
// was.
void TMainForm::SaveServerSettings(platform::IniProfile& ini) {
    if (m_serverHost.isEmpty() && m_serverUser.isEmpty())
        return;
    ini.writeString("Server", "Host", m_serverHost);
    ini.writeInteger("Server", "Port", m_serverPort);
    ini.writeString("Server", "User", m_serverUser);
}
