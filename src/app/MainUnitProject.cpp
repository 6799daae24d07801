// The life of the open project and the settings file.
#include "analysis/AnalysisPage.h"
#include "app/MainUnit.h"
#include "platform/Error.h"
#include "platform/IniProfile.h"
#include "platform/SharedTexts.h"
#include "store/MainDataModuleUnit.h"
#include "store/OpenFailure.h"
#include "store/ServerAddress.h"
#include "ui/GeneralErrorHandler.h"
#include "ui/MessageSeam.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QScopeGuard>
#include <QTabWidget>

namespace {

// The box says what failed, a line below says why in the operator's words, and the engine's
// own text waits behind the details button.
void showFailure(QWidget* parent, const QString& text, store::OpenFailure kind,
                 const QString& details) {
    ui::messages().error(parent, platform::appTitle(), text, store::openFailureReason(kind),
                         details);
}

} // namespace

void TMainForm::SetProjectName(const QString& name) {
    ProjectName = name;
    AnalysisTabSheet->setProject(name, ProjectPath);
    setWindowTitle(name.isEmpty()
                       ? platform::appTitle()
                       : platform::appTitle() + " - [" + store::projectFileName(name) + "]");
}

void TMainForm::CreateProjectDir() {
    const QString folder = m_options.executableFolder + QStringLiteral("projects");
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        throw zor::Error(QDir::toNativeSeparators(folder));
    ProjectPath = folder + QLatin1Char('/');
}

void TMainForm::OpenProject(const QString& fileName) {
    // One damaged byte can make the engine's attach hang for good or eat all the memory: the
    // file is tried in a child process first, and this engine never attaches one that failed.
    const store::ProbeVerdict opened = [&] {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        return store::openProjectTried(*m_store, fileName, m_options.probe);
    }();
    // A trial stopped only for want of time says nothing against the file: it stays the last
    // project, to be tried again at the next start.
    m_unfinishedTrial = opened.unfinished ? fileName : QString();
    if (!opened.passed) {
        SetProjectName(QString());
        if (opened.unfinished)
            ui::messages().error(this, platform::appTitle(), platform::projectOpenFailedText(),
                                 opened.details, QString());
        else
            showFailure(this, platform::projectOpenFailedText(), opened.kind, opened.details);
        return;
    }
    SetProjectName(fileName);
    rememberRecentProject(fileName);
    PageControl->setCurrentWidget(m_store->ResultsEmpty() ? DescriptionTabSheet : DataTabSheet);
    PageControl->setVisible(true);
}

bool TMainForm::ProjectCloseQuery() {
    if (!m_store->ProjectModified())
        return true;
    // "изменеия" is the original program's spelling, kept on purpose.
    const auto answer = ui::messages().ask(
        this, platform::appTitle(),
        "Сохранить изменеия в проекте\r" + store::projectFileName(ProjectName) + " ?",
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
        QMessageBox::Yes);
    switch (answer) {
    case QMessageBox::Yes:
        m_store->SaveChanges();
        m_store->CloseProjectDatabase();
        return true;
    case QMessageBox::No:
        m_store->CancelChanges();
        m_store->CloseProjectDatabase();
        return true;
    default:
        return false;
    }
}

// Pending edits of both memos are posted first, so the question sees them; false when the
// operator chose Cancel. Closing the window asks this and leaves the project's name standing.
bool TMainForm::mayCloseProject() {
    if (!m_store->ProjectActive())
        return true;
    m_store->PostEdits();
    return ProjectCloseQuery();
}

// Close, New and Open: ask as above, then close; false when the operator kept the project open.
bool TMainForm::closeProjectAfterAsking() {
    if (!m_store->ProjectActive())
        return true;
    if (!mayCloseProject())
        return false;
    closeProjectWithoutAsking();
    return true;
}

void TMainForm::closeProjectWithoutAsking() {
    PageControl->hide();
    SetProjectName(QString());
    m_store->CloseProjectDatabase();
}

void TMainForm::CreateNewProjectActionExecute() {
    if (!closeProjectAfterAsking())
        return;
    ui::FileDialogOptions o;
    o.title = "Новый проект";
    o.directory = ProjectPath;
    o.filter = "Файлы проектов (*.fdb)";
    o.defaultSuffix = "fdb";
    QString file;
    for (;;) {
        file = ui::messages().saveFileName(this, o);
        if (file.isEmpty())
            return;
        // The dialog takes only a folder that exists: a name in a missing one is refused there
        // and then, not left for the creation to fail on.
        const QString folder = QFileInfo(file).absolutePath();
        if (QFileInfo(folder).isDir())
            break;
        ui::showError(
            this, QStringLiteral("Папка %1 не существует.").arg(QDir::toNativeSeparators(folder)));
        o.fileName = QFileInfo(file).fileName();
    }
    if (QFileInfo::exists(file) && !QFile::remove(file))
        return;
    createAndOpen(file);
}

void TMainForm::createAndOpen(const QString& name) {
    if (m_store->CreateProjectDatabase(name)) {
        OpenProject(name);
        return;
    }
    SetProjectName(QString());
    showFailure(this, platform::projectCreateFailedText(), m_store->lastFailureKind(),
                m_store->lastFailureReason());
}

void TMainForm::OpenProjectActionExecute() {
    if (!closeProjectAfterAsking())
        return;
    ui::FileDialogOptions o;
    o.title = "Открыть проект";
    o.directory = ProjectPath;
    o.filter = "Файлы проектов (.fdb) (*.fdb)";
    o.labelsOnly = true; // the label reads "(.fdb)", without an asterisk
    const QString file = ui::messages().openFileName(this, o);
    if (!file.isEmpty())
        OpenProject(file);
}

// The project named on the command line, else the last one: a file that is missing then is
// forgotten without a word, one named by the operator is reported.
void TMainForm::openAtStart() {
    const QString given = m_options.projectToOpen;
    store::ServerAddress server;
    if (!given.isEmpty() && !store::ServerAddress::parse(given, server)) {
        OpenProject(QFileInfo(given).absoluteFilePath());
        return;
    }
    if (!given.isEmpty())
        SetProjectName(given);
    if (openLastServerProject())
        return;
    if (!ProjectName.isEmpty() && QFileInfo(ProjectName).isFile())
        OpenProject(ProjectName);
    else
        SetProjectName(QString());
}

// A project file dropped on the window opens after the usual question about unsaved changes.
bool TMainForm::openDroppedProject(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData() ? event->mimeData()->urls() : QList<QUrl>();
    if (urls.size() != 1 || !urls[0].isLocalFile() ||
        !urls[0].toLocalFile().endsWith(QStringLiteral(".fdb"), Qt::CaseInsensitive))
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (event->type() != QEvent::Drop)
        return true;
    const QString file = urls[0].toLocalFile();
    ui::guarded(
        [&] {
            if (closeProjectAfterAsking())
                OpenProject(file);
        },
        this);
    scheduleUpdate();
    return true;
}

void TMainForm::LoadSettings() {
    const platform::IniProfile ini(m_options.settingsPath);
    SetProjectName(ini.readString("General", "LastProject"));
    ProjectPath = ini.readString("General", "ProjectPath");
    m_inkColor = static_cast<uint32_t>(ini.readInteger("DeviceScreenShot", "InkColor", 0));
    m_backgroundColor =
        static_cast<uint32_t>(ini.readInteger("DeviceScreenShot", "BackgroundColor", 16777215));
    m_loadUnit = ini.readInteger("Processing", "LoadUnit", 0);
    LoadServerSettings(ini);
    LoadRecentProjects(ini);
}

void TMainForm::SaveSettings() {
    platform::IniProfile ini(m_options.settingsPath); // keeps sections and keys of others
    ini.writeString("General", "LastProject",
                    ProjectName.isEmpty() ? m_unfinishedTrial : ProjectName);
    ini.writeString("General", "ProjectPath", ProjectPath);
    ini.writeInteger("DeviceScreenShot", "InkColor", static_cast<int32_t>(m_inkColor));
    ini.writeInteger("DeviceScreenShot", "BackgroundColor",
                     static_cast<int32_t>(m_backgroundColor));
    ini.writeInteger("Processing", "LoadUnit", m_loadUnit);
    SaveServerSettings(ini);
    SaveRecentProjects(ini);
    ini.save();
}
