#pragma once
#include "store/ProjectProbe.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

class QAction;
class QComboBox;
class QDropEvent;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QSplitter;
class QTabWidget;
class QTimer;
class QToolBar;
class TMainDataModule;

namespace platform {
class IniProfile;
}
namespace analysis {
class AnalysisPage;
}
namespace ui {
class DataMemo;
class RecordNavigator;
class ResultGrid;
} // namespace ui

// Where the main window finds its surroundings. The defaults are the program's own folder;
// tests point them at a temporary folder.
struct TMainFormOptions {
    QString executablePath;   // the About box reads the version from this file
    QString executableFolder; // ends in '/': the projects folder is created here
    QString settingsPath;     // the settings file
    bool openUsb = true;      // tests run without the USB link
    store::ProbeLimits probe; // how long and how large a project file's trial may grow
    QString projectToOpen;    // named on the command line: opened instead of the last project

    static TMainFormOptions defaults();
};

// The main window: its commands and their enabling, the settings file and the life of the
// open project.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    // The project store is created owned by the application object unless one is given.
    explicit TMainForm(const TMainFormOptions& options = TMainFormOptions::defaults(),
                       TMainDataModule* store = nullptr, QWidget* parent = nullptr);
    ~TMainForm() override;

    QString GetProjectPath() const { return ProjectPath; }
    QString GetProjectName() const { return ProjectName; }
    void SetProjectName(const QString& name);
    void CreateProjectDir();
    // Opens the project, handling events until it is open or refused; New, Open, closing the
    // window and Esc cancel it meanwhile (status panel 2 shows how far it is).
    void OpenProject(const QString& fileName);
    bool opening() const { return m_opening != nullptr; }
    bool ProjectCloseQuery();
    void ActionListUpdate();

    TMainDataModule& store() const { return *m_store; }
    int32_t loadUnit() const { return m_loadUnit; }
    uint32_t inkColor() const { return m_inkColor; }
    uint32_t backgroundColor() const { return m_backgroundColor; }

    // Commands and menu entries, built from the command table (MainUnitCommands.cpp). Each
    // action's object name is its name here.
    QAction* CreateNewProjectAction = nullptr;
    QAction* OpenProjectAction = nullptr;
    QAction* SaveProjectAction = nullptr;
    QAction* SaveProjectAsAction = nullptr;
    QAction* CloseProjectAction = nullptr;
    QAction* ExitApplicationAction = nullptr;
    QAction* DeleteAllRecordsAction = nullptr;
    QAction* ReadFromDeviceAction = nullptr;
    QAction* PrintReportAction = nullptr;
    QAction* ExportAction = nullptr;
    QAction* CancelChangesAction = nullptr;
    QAction* ScreenShotAction = nullptr;
    std::vector<QAction*> ActionList; // the commands above, in the order of the command list
    // Menu entries: projects on a server beside New and Open, and two without a command.
    QAction* CreateOnServerMenuItem = nullptr;
    QAction* OpenOnServerMenuItem = nullptr;
    QAction* PrinterMenuItem = nullptr;
    QAction* AboutMenuItem = nullptr;
    // Keys of the window without a menu entry: page turning and F10.
    QAction* NextPageAction = nullptr;
    QAction* PriorPageAction = nullptr;
    QAction* MenuBarAction = nullptr;
    // "Не учитывать" on the current result: checkable, not in the command list.
    QAction* ExcludeResultAction = nullptr;

    // Controls.
    QToolBar* ToolBar = nullptr;
    QComboBox* cboxLoadUnit = nullptr;
    QFrame* MainBevel = nullptr;
    QTabWidget* PageControl = nullptr;
    QWidget* DescriptionTabSheet = nullptr;
    QWidget* DataTabSheet = nullptr;
    analysis::AnalysisPage* AnalysisTabSheet = nullptr; // statistics and load chart
    ui::DataMemo* DescriptionDBMemo = nullptr;
    ui::ResultGrid* MainDBGrid = nullptr;
    QSplitter* Splitter1 = nullptr;
    QWidget* CommentPanel = nullptr;
    QLabel* CommentLabel = nullptr;
    ui::RecordNavigator* ResultDBNavigator = nullptr;
    ui::DataMemo* CommentDBMemo = nullptr;
    std::vector<QLabel*> StatusPanels;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // No menu to hide the tool bar: it holds the load unit box and stays where it is.
    QMenu* createPopupMenu() override { return nullptr; }

private:
    // The command table and what is built from it (MainUnitCommands.cpp).
    using Handler = void (TMainForm::*)();
    enum class Rule { None, Active, ActiveAndModified, ActiveWithResults };
    struct Command;
    static const std::vector<Command>& commands();
    void buildActions();
    QAction* addCommand(const Command& command);
    void buildMenu();
    void buildToolBar();
    void runCommand(QAction* action, Handler handler);

    bool runByLatinShortcut(QKeyEvent* event);

    // Window construction (MainUnit.cpp).
    void placeOnScreen(const QMargins& frame);
    QMargins expectedFrame() const;
    void placeFocus();
    void buildWorkArea();
    QWidget* buildDataPage();
    QWidget* buildCommentPanel();
    void buildStatusBar();
    void bindStore();
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    void ApplicationEventsHint(const QString& hint);
    void scheduleUpdate();
    void openUsbLink();
    void closeUsbLink();

    // Handlers of the commands (MainUnitCommands.cpp).
    void CreateNewProjectActionExecute();
    void OpenProjectActionExecute();
    void SaveProjectActionExecute();
    void CloseProjectActionExecute();
    void ExitApplicationActionExecute();
    void DeleteAllRecordsActionExecute();
    void ReadFromDeviceActionExecute();
    void PrintReportActionExecute();
    void ExportActionExecute();
    void CancelChangesActionExecute();
    void ScreenShotActionExecute();
    void miAboutClick();
    void cboxLoadUnitChange(int index);
    void CommentDBMemoExit();
    void DescriptionDBMemoExit();
    void postEditsOnLeaving();
    void NextPageActionExecute();
    void PriorPageActionExecute();
    void MenuBarActionExecute();
    void ExcludeResultActionExecute();
    // The grid's "Оценка" column while an object with results has a limit; none otherwise.
    void showVerdictColumn();
    bool anyResultHasLimit() const;

    // Projects on a server (MainUnitServer.cpp).
    void CreateOnServerActionExecute();
    void OpenOnServerActionExecute();
    QString askServerProject(bool create, const QString& name); // the project named, or empty
    // Save; on a server, a comment changed elsewhere is resolved with the operator, and
    // results saved elsewhere already are told.
    void saveResolvingConflicts();
    bool openLastServerProject();
    void LoadServerSettings(const platform::IniProfile& ini);
    void SaveServerSettings(platform::IniProfile& ini);
    // Creates the project and opens it, or shows why it could not be created.
    void createAndOpen(const QString& name);

    // Project lifecycle and settings (MainUnitProject.cpp).
    bool mayCloseProject();           // posts the edits and asks to save; false: Cancel
    bool closeProjectAfterAsking();   // the same, then closes; false: kept open
    void closeProjectWithoutAsking(); // hides the pages, forgets the name, closes the file
    void LoadSettings();
    void SaveSettings();
    void openAtStart();
    struct Opening;
    store::ProbeVerdict openInSteps(Opening& o);
    void cancelOpening();
    void showOpeningProgress(int count);
    static constexpr int kStatusPanel2Width = 125;
    bool openDroppedProject(QDropEvent* event); // true when the drop was a project file

    // The last projects opened, in "Файл" (MainUnitRecent.cpp).
    void buildRecentProjects();
    void showRecentProjects();
    void rememberRecentProject(const QString& name);
    void openRecentProject(const QString& name);
    void LoadRecentProjects(const platform::IniProfile& ini);
    void SaveRecentProjects(platform::IniProfile& ini);

    // State, in the order the program has always kept it.
    QString ProjectName;
    QString ProjectPath;
    uint32_t m_inkColor = 0;
    uint32_t m_backgroundColor = 0x00FFFFFF;
    int32_t m_loadUnit = 0;
    TMainDataModule* m_store = nullptr;
    // Section `Server` of the settings file; the password is never kept.
    QString m_serverHost, m_serverUser;
    int m_serverPort = 3050;
    // Section `RecentProjects`: newest first.
    QStringList m_recentProjects;
    QAction* m_recentSeparator = nullptr; // the list's own, shown while it has entries
    std::vector<QAction*> m_recentEntries;

    // A project whose trial ran out of time, or whose opening the operator cancelled: kept as
    // the last one.
    QString m_unfinishedTrial;
    Opening* m_opening = nullptr; // the opening in progress
    TMainFormOptions m_options;
    bool m_actionsSuspended = true; // the command list is inert until creation resumes it
    std::vector<std::pair<QAction*, Rule>> m_enabling; // in the order the rules are applied
    bool m_closed = false;
    bool m_framePlaced = false; // placed again once the desktop has told the frame's size
    QTimer* m_idleTimer = nullptr;
    QTimer* m_pulseTimer = nullptr;
};
