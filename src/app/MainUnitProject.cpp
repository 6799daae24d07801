// The life of the open project and the settings file.
#include "analysis/AnalysisPage.h"
#include "app/MainUnit.h"
#include "app/ZorApplication.h"
#include "platform/Error.h"
#include "platform/IniProfile.h"
#include "platform/SharedTexts.h"
#include "record/Limits.h"
#include "store/MainDataModuleUnit.h"
#include "store/OpenFailure.h"
#include "store/ResultDataSet.h"
#include "store/ServerAddress.h"
#include "store/ServerFailure.h"
#include "ui/GeneralErrorHandler.h"
#include "ui/MessageSeam.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {

// The box says what failed, a line below says why in the operator's words, and the engine's
// own text waits behind the details button.
void showFailure(QWidget* parent, const QString& text, const QString& project,
                 store::OpenFailure kind, const QString& details) {
    ui::messages().error(parent, platform::appTitle(), text,
                         store::openFailureReason(kind, project), details);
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

// An opening in progress: the trial in its child, then the results read in steps between
// events, so the window answers all along; cancelOpening() ends either at once.
struct TMainForm::Opening {
    QString fileName;
    QEventLoop loop;
    QTimer timer;
    std::unique_ptr<store::ProjectTrial> trial;
    bool cancelled = false;
};

namespace {
constexpr int kReadSliceMs = 40; // rows are read this long between two looks at the events
constexpr int kReadRows = 2000;  // and in steps of this many
} // namespace

void TMainForm::OpenProject(const QString& fileName) {
    cancelOpening();
    Opening o;
    o.fileName = fileName;
    m_opening = &o;
    const auto over = qScopeGuard([&] { // however it ends, an error included
        if (m_opening == &o) {
            m_opening = nullptr;
            showOpeningProgress(-2);
        }
    });
    showOpeningProgress(-1);
    ActionListUpdate();
    const store::ProbeVerdict opened = [&] {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        return openInSteps(o);
    }();
    if (o.cancelled)
        return; // cancelOpening() has put the window right
    m_opening = nullptr;
    showOpeningProgress(-2);
    // A trial stopped only for want of time says nothing against the file: it stays the last
    // project, to be tried again at the next start.
    m_unfinishedTrial = opened.unfinished ? fileName : QString();
    if (!opened.passed) {
        SetProjectName(QString());
        if (opened.unfinished)
            ui::messages().error(this, platform::appTitle(), platform::projectOpenFailedText(),
                                 opened.details, QString());
        else
            showFailure(this, platform::projectOpenFailedText(), fileName, opened.kind,
                        opened.details);
        return;
    }
    SetProjectName(fileName);
    rememberRecentProject(fileName);
    PageControl->setCurrentWidget(m_store->ResultsEmpty() ? DescriptionTabSheet : DataTabSheet);
    PageControl->setVisible(true);
    placeFocus();
    qCDebug(app::lcApp) << "grid shown with" << m_store->dsetZOR()->recordCount() << "results";
    // A server user without rights on some of the project's tables is told, not shown less in
    // silence; so is an added table another writer left unfit.
    QStringList warnings = m_store->openWarnings();
    // Limits the file holds that are no numbers are read as absent; the operator hears of it.
    if (const QString unusable = record::unusableLimitsText(m_store->unusableObjectLimits());
        !unusable.isEmpty())
        warnings << unusable;
    if (const QString missing = m_store->unreadableTablesText(); !missing.isEmpty())
        warnings << missing;
    for (const QString& warning : warnings)
        ui::messages().ask(this, platform::appTitle(), warning, QMessageBox::Warning,
                           QMessageBox::Ok, QMessageBox::Ok);
}

// One damaged byte can make the engine's attach hang for good or eat all the memory: the file
// is tried in a child process first, and this engine never attaches one that failed. Then the
// results are read a slice at a time, the events handled between slices.
store::ProbeVerdict TMainForm::openInSteps(Opening& o) {
    o.trial = std::make_unique<store::ProjectTrial>(o.fileName, m_options.probe);
    if (QProcess* probe = o.trial->process()) {
        auto step = [&o] {
            if (o.trial && o.trial->step())
                o.loop.quit();
        };
        connect(&o.timer, &QTimer::timeout, &o.loop, step);
        connect(probe, &QProcess::finished, &o.loop, step);
        o.timer.start(store::kProbeSampleMs);
        o.loop.exec();
        o.timer.stop();
        o.timer.disconnect();
    }
    if (o.cancelled)
        return {};
    const store::ProbeVerdict trial = o.trial->verdict();
    o.trial.reset();
    if (!trial.passed)
        return trial;
    if (!m_store->BeginOpenProject(o.fileName))
        return {false, m_store->lastFailureKind(), m_store->lastFailureReason()};
    auto step = TMainDataModule::OpenStep::More;
    connect(&o.timer, &QTimer::timeout, &o.loop, [&] {
        QElapsedTimer slice;
        slice.start();
        do
            step = m_store->ReadMoreResults(kReadRows);
        while (step == TMainDataModule::OpenStep::More && slice.elapsed() < kReadSliceMs);
        if (step == TMainDataModule::OpenStep::More)
            showOpeningProgress(m_store->ResultsReadSoFar());
        else
            o.loop.quit();
    });
    o.timer.start(0);
    o.loop.exec();
    o.timer.stop();
    if (o.cancelled)
        return {};
    if (step == TMainDataModule::OpenStep::Done)
        return {true, TMainDataModule::OpenFailure::None, {}};
    return {false, m_store->lastFailureKind(), m_store->lastFailureReason()};
}

// New, Open, closing the window and Esc end an opening first: nothing of it stays open and the
// file is as before. The project stays the last one, to be opened at the next start.
void TMainForm::cancelOpening() {
    if (!m_opening)
        return;
    Opening& o = *m_opening;
    m_opening = nullptr;
    o.cancelled = true;
    o.timer.stop();
    o.trial.reset(); // kills the trial's child
    o.loop.quit();
    m_store->CancelOpen();
    m_unfinishedTrial = o.fileName;
    SetProjectName(QString());
    showOpeningProgress(-2);
    scheduleUpdate();
}

// Status panel 2 while a project opens: "Открытие проекта…" and, once the results are being
// read, how many are read so far (count -1: none yet; -2: the opening is over).
void TMainForm::showOpeningProgress(int count) {
    QLabel* panel = StatusPanels[1];
    if (count == -2) {
        panel->clear();
        panel->setFixedWidth(kStatusPanel2Width);
        return;
    }
    QString text = QStringLiteral("Открытие проекта…");
    if (count >= 0)
        text += QLatin1Char(' ') + QLocale(QLocale::Russian).toString(count);
    panel->setText(text);
    // The panel widens while the count needs it.
    panel->setFixedWidth(
        std::max(kStatusPanel2Width, panel->fontMetrics().horizontalAdvance(text) + 8));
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
        // A server save that fails keeps the project open with its changes, the engine's text
        // behind the box's details.
        try {
            m_store->SaveChanges();
        } catch (const store::ServerFailure& failure) {
            ui::messages().error(this, platform::appTitle(), failure.text(), QString(),
                                 failure.details());
            return false;
        }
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
// An opening in progress is ended first.
bool TMainForm::closeProjectAfterAsking() {
    cancelOpening();
    if (!m_store->ProjectActive())
        return true;
    if (!mayCloseProject())
        return false;
    closeProjectWithoutAsking();
    return true;
}

void TMainForm::closeProjectWithoutAsking() {
    PageControl->hide();
    placeFocus();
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
    showFailure(this, platform::projectCreateFailedText(), name, m_store->lastFailureKind(),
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
