#pragma once
#include "LimitValues.h"
#include "MsrResult.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace fb {
class Transaction;
}
namespace store {
class ResultDataSet;
class ResultCursor;
class DescriptionDataSet;
class ProjectConnection;
class LimitsTable;
class ParticularsTable;
struct ParticularTexts;
struct ProtocolParticulars;
struct ResultRow;
} // namespace store

// The project store: the one open project file and the two cached datasets over it.
// Create/open answer false on failure; everything else throws zor::Error with the text to show.
class TMainDataModule : public QObject {
    Q_OBJECT
public:
    explicit TMainDataModule(QObject* parent = nullptr);
    ~TMainDataModule() override;

    // Project database file
    bool ExecSQL(const QString& statement);
    bool CreateProjectDatabase(const QString& fileName);
    bool OpenProjectDatabase(const QString& fileName);
    void CloseProjectDatabase();
    // The open in steps, for a window that stays alive while a large project is read:
    // BeginOpenProject does everything but reading the results (false as OpenProjectDatabase),
    // then ReadMoreResults reads up to `count` more until Done (the project is open, sorted, on
    // its first row) or Failed (nothing is left open). Until then the project is not active, and
    // CancelOpen closes it without changing anything.
    enum class OpenStep { More, Done, Failed };
    bool BeginOpenProject(const QString& fileName);
    OpenStep ReadMoreResults(int count);
    int ResultsReadSoFar() const;
    void CancelOpen();
    // Why the last create/open failed (engine text), for a second message line; empty if none.
    QString lastFailureReason() const { return m_failureReason; }
    // What the operator should know about the project just opened, in Russian: each added table
    // another writer made so that it does not fit, which the program leaves alone.
    QStringList openWarnings() const { return m_openWarnings; }
    // What kind of failure that was, for the sentence the window explains it with.
    enum class OpenFailure {
        None,
        Missing,
        NoPermission,
        InUse,
        NotADatabase,
        Damaged,
        NotAProject,
        LoginRefused,      // a server refused the user name or password
        ServerUnreachable, // no server answered at the address
        NoRights,          // the server's user has no rights on the project
        WireCryptRefused,  // the server does not encrypt the connection, and it must
        DiskFull,          // the system had no room for the engine's writes
        OutOfMemory,       // the engine could not get memory from the system
        ValueRefused,      // a rule the file adds to a column refused a value
        Other
    };
    OpenFailure lastFailureKind() const { return m_failureKind; }

    // Datasets
    void PostEdits();
    void SaveChanges();
    void CancelChanges();
    bool ProjectModified() const;
    bool ProjectActive() const;
    bool ResultsEmpty() const;
    void DeleteAllResults();
    void BeginUpdate();
    void EndUpdate();
    bool ControlsEnabled() const;
    void SortResults();
    bool ResultExists(const TMsrResult& r);
    bool AddResult(const TMsrResult& r);

    // Projects on a server (ServerProject.cpp). The login is used by the next create or open of
    // a server name and kept in memory only, for reconnecting.
    void setServerLogin(const QByteArray& user, const QByteArray& password);
    bool isServerProject() const;
    // How many pending results the last save left out because the file already held them.
    int lastSaveSkipped() const { return m_saveSkipped; }
    // The edits the last save could not keep because another workstation deleted their results
    // meanwhile: "№ N от DATE TIME: comment", one each.
    const QStringList& lastSaveLostEdits() const { return m_lostEdits; }
    // Whether those edits were of comments only (not of the mark "Не учитывать").
    bool lastSaveLostOnlyComments() const { return m_lostOnlyComments; }
    // The tables the open project holds that this server user may not read (added tables made
    // before the user was given rights): the project shows without their values, and a save is
    // refused. Empty when none.
    const QByteArrayList& unreadableTables() const { return m_unreadable; }
    // What the operator is told of them at the open, with what the administrator grants; empty
    // when there are none.
    QString unreadableTablesText() const;
    // Gives a user of the server the rights the program needs on every table and generator of
    // the open server project (SELECT only when `readOnly`). Throws zor::Error in Russian: a
    // local project, a name that is no plain user name, no right to grant, a lost link.
    void GrantServerRights(const QString& user, bool readOnly);
    // Whether the server could not be reached when last asked; the next save connects again.
    bool serverConnectionLost() const { return m_connectionLost; }
    // For tests: runs just before a server save or a protocol number commits (to cut the link
    // there, say).
    void setBeforeServerCommit(std::function<void()> hook) {
        m_beforeServerCommit = std::move(hook);
    }
    // Whether a server must encrypt the connection (the default); the next create or open uses it.
    void setServerWireCryptRequired(bool required);
    // After a SaveConflict: the rows (or description) named are read again from the file, the
    // operator's change to them dropped; every other change stays pending.
    void ReloadConflicts();
    // After a SaveConflict: saves again, writing the operator's values over the other's.
    void SaveChangesOverwriting();
    // The rows read again from the server; only when nothing is pending (nothing to merge).
    void RefreshFromServer();

    // Each object's limits, keyed by the bytes of its name as shown (ResultView::nameBytes).
    // A change is pending until SaveChanges and undone by CancelChanges; limits without any
    // bound clear the object's. Check them first (analysis::checkLimits).
    const store::ObjectLimits& objectLimits(const QByteArray& nameBytes) const;
    void setObjectLimits(const QByteArray& nameBytes, const store::ObjectLimits& limits);
    // Every object with a limit, by name bytes.
    const std::map<QByteArray, store::ObjectLimits>& allObjectLimits() const;
    // Objects whose limits in the file are not numbers a load can reach (read as absent).
    const std::vector<QByteArray>& unusableObjectLimits() const;

    // The particulars a test certificate states, kept per project. A change is pending until
    // SaveChanges and undone by CancelChanges; a text too long is refused (zor::Error) and
    // changes nothing. The next number is set on its own, only when the operator changes it,
    // and only raised: a number at or below one already issued is refused, naming it; a save
    // never sets the file's counter below what it holds then.
    const store::ProtocolParticulars& protocolParticulars() const;
    void setProtocolParticulars(const store::ParticularTexts& texts);
    void setNextProtocolNumber(int32_t number);
    // The number of a certificate being issued now, from the file's counter (a raise still
    // pending is not used). The number after it is committed at once, in a transaction of its
    // own, whatever else is pending, so no number is handed out twice. In that transaction the
    // particulars and the limits of `objectName` (when given) are read as the file holds them
    // and taken in where no change of them is pending, so the certificate states the file's
    // (limitsChanged tells the page). Throws zor::Error in Russian when the number cannot be
    // committed or its fate is unknown: the certificate is then not issued.
    int32_t takeProtocolNumber(const QByteArray& objectName = {});

    // Presentation
    void SetLoadUnit(int32_t unit);
    int32_t LoadUnit() const { return m_loadUnit; }

    // Set before an open: the open checks the project as always but reads none of its results,
    // the results dataset staying inactive; ReadResults() reads them instead, for listings and
    // exports that would otherwise hold every result.
    void SetResultsReadOnOpen(bool read) { m_readResults = read; }
    // The open project's results in the grid's order, one row held at a time.
    std::unique_ptr<store::ResultCursor> ReadResults();
    // How many results the open project holds: the engine walks every row of them and of the
    // added tables, as a read does, but hands none over.
    int64_t CountResults();

    store::ResultDataSet* dsetZOR() const { return m_results.get(); }
    store::DescriptionDataSet* DescriptionDataSet() const { return m_description.get(); }

signals:
    // The limits changed: set, saved over, cancelled, or another project opened.
    void limitsChanged();

private:
    // What a save has to send, and the added tables those changes need, each made and
    // committed on its own before the save's data.
    struct PendingParts {
        bool results, description, limits, particulars;
        bool any() const { return results || description || limits || particulars; }
    };
    PendingParts pendingParts() const;
    void prepareAddedTables(const PendingParts& parts);
    void saveOnServer(bool overwrite);
    void prepareServerTables(const PendingParts& parts);
    QString lostEditText(const store::ResultRow& row, const store::ResultRow& lastRead) const;
    void removeAddedRowsOf(fb::Transaction& tra, const std::vector<int32_t>& keys);
    void reconnectIfLost();
    void markLinkLost() noexcept;
    void startServerSave(fb::Transaction& tra);
    enum class CommitFate { Saved, NotSaved, Unknown };
    CommitFate fateOfLostCommit(int64_t attachment, const void* proof);

    void refuseOpen();
    void closeTables(); // every dataset and table of the project, the connection left alone
    void closeQuietly();

    std::unique_ptr<store::ProjectConnection> m_db;
    std::unique_ptr<store::ResultDataSet> m_results;
    std::unique_ptr<store::DescriptionDataSet> m_description;
    std::unique_ptr<store::LimitsTable> m_limits;
    std::unique_ptr<store::ParticularsTable> m_particulars;
    int32_t m_loadUnit = 0;
    bool m_readResults = true;
    bool m_opening = false; // the results are being read in steps
    QElapsedTimer m_openClock;
    // The open file as it was found on disk: a save checks the path still names it.
    quint64 m_fileDevice = 0, m_fileInode = 0;
    bool m_fileKnown = false;
    void checkFileStillThere() const;
    QString m_failureReason;
    QStringList m_openWarnings;
    OpenFailure m_failureKind = OpenFailure::None;
    int m_saveSkipped = 0;
    QStringList m_lostEdits;
    bool m_lostOnlyComments = true;
    // Keys an unanswered save took: rows holding them are this workstation's own.
    int32_t m_uncertainFirst = 1, m_uncertainLast = 0;
    std::function<void()> m_beforeServerCommit;
    bool m_connectionLost = false;
    QByteArrayList m_unreadable;
    std::vector<int32_t> m_conflictRows; // keys of the rows another workstation changed
    bool m_descriptionConflict = false;
};
