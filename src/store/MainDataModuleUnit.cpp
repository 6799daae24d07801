#include "MainDataModuleUnit.h"

#include "ObjectLimits.h"
#include "ProtocolParticulars.h"

#include "AddedTables.h"
#include "DescriptionDataSet.h"
#include "OpenFailure.h"
#include "ProjectChecks.h"
#include "ProjectConnection.h"
#include "ResultDataSet.h"
#include "ServerFailure.h"
#include "StoreLog.h"
#include "UpdateGuard.h"
#include "platform/Error.h"
#include "platform/Product.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <climits>
#include <sys/stat.h>

using namespace store;

namespace {
const char* const kSchema[] = {
    "CREATE TABLE DESC_TABLE(DESC_TABLE_PK INTEGER NOT NULL PRIMARY KEY,DEVICE_NAME "
    "CHAR(32),DEVICE_DATA_VERSION INTEGER,PROJECT_DESC BLOB SUB_TYPE 0 SEGMENT SIZE 256);",
    "CREATE GENERATOR DESC_TABLE_GEN;",
    "CREATE TRIGGER CREATE_DESC_RECORD FOR DESC_TABLE ACTIVE BEFORE INSERT POSITION 0 AS BEGIN  "
    "if (NEW.DESC_TABLE_PK is null) then   NEW.DESC_TABLE_PK = gen_id(DESC_TABLE_GEN, 1); END;",
    nullptr, // the identity row, built below
    "CREATE TABLE MSR_RESULT_TABLE(MSR_RESULT_TABLE_PK INTEGER NOT NULL PRIMARY KEY,MSR_DATE "
    "TIMESTAMP,MSR_TIME TIMESTAMP,MSR_NUMBER INTEGER,OBJECT_NAME CHAR(32),LOAD FLOAT,RATED_LOAD "
    "INTEGER,MSR_COMMENT BLOB SUB_TYPE 0 SEGMENT SIZE 256);",
    "CREATE GENERATOR MSR_RESULT_TABLE_GEN;",
    "CREATE TRIGGER CREATE_MSR_RESULT_RECORD FOR MSR_RESULT_TABLE ACTIVE BEFORE INSERT POSITION 0 "
    "AS BEGIN  if (NEW.MSR_RESULT_TABLE_PK is null) then   NEW.MSR_RESULT_TABLE_PK = "
    "gen_id(MSR_RESULT_TABLE_GEN, 1); END;",
};
// Every table the program adds to a project file.
QByteArrayList addedTableNames() {
    QByteArrayList names;
    for (const TableSql::Added& a : ResultDataSet::tableSql().added)
        names << a.table;
    return names << LimitsTable::kTable << ParticularsTable::kTable;
}
// Device and inode of the file a path names, following links; false when there is none.
bool fileId(const QString& path, quint64& device, quint64& inode) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}
} // namespace

TMainDataModule::TMainDataModule(QObject* parent)
    : QObject(parent), m_db(std::make_unique<ProjectConnection>()),
      m_results(std::make_unique<ResultDataSet>()),
      m_description(std::make_unique<store::DescriptionDataSet>()),
      m_limits(std::make_unique<store::LimitsTable>()),
      m_particulars(std::make_unique<store::ParticularsTable>()) {}

TMainDataModule::~TMainDataModule() {
    // A project still open at the end is committed and closed.
    m_results->close();
    m_description->close();
    m_db->disconnectQuietly();
}

bool TMainDataModule::ExecSQL(const QString& statement) {
    m_db->execSql(statement);
    return true;
}

bool TMainDataModule::CreateProjectDatabase(const QString& fileName) {
    m_failureReason.clear();
    m_failureKind = OpenFailure::None;
    if (m_db->isConnected() || fileName.isEmpty())
        return false;
    // Whatever a failed create leaves behind is removed, but never a file that was there before.
    const QFileInfo before(fileName);
    const bool existed = before.exists() || before.isSymLink();
    try {
        m_db->create(fileName);
    } catch (const zor::Error& e) {
        m_failureReason = e.text();
        m_failureKind = classifyOpenFailure(e);
        // A full disk leaves a part-written file; a name on a server is no path on this disk.
        if (!existed && !m_db->isServer())
            QFile::remove(fileName);
        return false;
    }
    try {
        for (const char* statement : kSchema)
            ExecSQL(statement ? QString::fromLatin1(statement)
                              : QStringLiteral("INSERT INTO DESC_TABLE (DEVICE_NAME, "
                                               "DEVICE_DATA_VERSION) VALUES ('%1',%2);")
                                    .arg(QLatin1String(platform::kModelName))
                                    .arg(platform::kDataVersion));
        m_db->transaction().commit();
        m_db->disconnect();
    } catch (const zor::Error& e) {
        // An incomplete file is no project. It is dropped, not detached: detaching would first
        // write the pages the engine could not write, and on a full disk the engine aborts there.
        m_failureReason = e.text();
        m_failureKind = classifyOpenFailure(e);
        if (!m_db->dropQuietly() && !m_db->isServer())
            QFile::remove(fileName);
        return false;
    }
    return true;
}

bool TMainDataModule::OpenProjectDatabase(const QString& fileName) {
    if (!BeginOpenProject(fileName))
        return false;
    OpenStep step = OpenStep::More;
    while (step == OpenStep::More)
        step = ReadMoreResults(INT_MAX);
    return step == OpenStep::Done;
}

bool TMainDataModule::BeginOpenProject(const QString& fileName) {
    m_failureReason.clear();
    m_failureKind = OpenFailure::None;
    m_openWarnings.clear();
    if (m_db->isConnected())
        throw zor::Error(QStringLiteral("Проект уже открыт"));
    m_openClock.start();
    try {
        m_db->connect(fileName);
        // A file whose columns the fields cannot hold is no project of ours, whatever its rows.
        if (const QString problem = projectColumnProblem(m_db->transaction()); !problem.isEmpty()) {
            m_failureKind = OpenFailure::NotAProject;
            throw zor::Error(problem);
        }
        m_openWarnings = addedTableWarnings(m_db->transaction());
        m_description->open(m_db.get());
        const bool named =
            m_description->recordCount() > 0 &&
            m_description->value(0, DEVICE_NAME).toString() == QLatin1String(platform::kModelName);
        if (!named ||
            m_description->value(0, DEVICE_DATA_VERSION).toInt() != platform::kDataVersion) {
            m_failureKind = OpenFailure::NotAProject;
            throw zor::Error(QString());
        }
        m_limits->read(m_db->transaction());
        m_particulars->read(m_db->transaction());
        if (m_db->isServer())
            m_unreadable = store::unreadableTables(m_db->transaction(), addedTableNames());
        emit limitsChanged();
        m_fileKnown = fileId(fileName, m_fileDevice, m_fileInode);
        m_opening = m_readResults;
        if (m_opening)
            m_results->beginOpen(m_db.get());
        else
            qCDebug(lcStore) << "opened without its results in" << m_openClock.elapsed() << "ms";
        return true;
    } catch (...) {
        refuseOpen();
    }
    return false;
}

TMainDataModule::OpenStep TMainDataModule::ReadMoreResults(int count) {
    if (!m_opening)
        return OpenStep::Done;
    try {
        if (m_results->readMore(count))
            return OpenStep::More;
        m_results->endOpen();
        m_opening = false;
        SortResults();
        m_results->first(); // the grid opens on its first row, not on the select's first
        qCDebug(lcStore) << "opened with" << m_results->recordCount() << "results in"
                         << m_openClock.elapsed() << "ms";
        return OpenStep::Done;
    } catch (...) {
        refuseOpen();
    }
    return OpenStep::Failed;
}

int TMainDataModule::ResultsReadSoFar() const {
    return m_opening ? m_results->rowsRead() : m_results->recordCount();
}

void TMainDataModule::CancelOpen() {
    if (!m_opening)
        return;
    qCDebug(lcStore) << "opening cancelled after" << m_results->rowsRead() << "results";
    closeQuietly();
}

// Inside a catch block: whatever went wrong, the open fails and leaves nothing open.
void TMainDataModule::refuseOpen() {
    try {
        throw;
    } catch (const std::exception& e) {
        const auto* err = dynamic_cast<const zor::Error*>(&e);
        m_failureReason = err ? err->text() : QString::fromLocal8Bit(e.what());
        if (m_failureKind == OpenFailure::None)
            m_failureKind = classifyOpenFailure(e);
    } catch (...) {
        m_failureKind = OpenFailure::Other;
    }
    qCDebug(lcStore).noquote() << "open refused:"
                               << (m_failureReason.isEmpty()
                                       ? QStringLiteral("no project's identity")
                                       : m_failureReason);
    closeQuietly();
}

void TMainDataModule::closeTables() {
    m_opening = false;
    m_unreadable.clear();
    m_fileKnown = false;
    m_results->close();
    m_description->close();
    m_limits->close();
    m_particulars->close();
    emit limitsChanged();
}

void TMainDataModule::closeQuietly() {
    closeTables();
    m_db->disconnectQuietly();
}

void TMainDataModule::CloseProjectDatabase() {
    closeTables();
    m_db->disconnect();
}

void TMainDataModule::PostEdits() {
    m_description->post();
    m_results->post();
}

TMainDataModule::PendingParts TMainDataModule::pendingParts() const {
    return {m_results->updatesPending(), m_description->updatesPending(), m_limits->pending(),
            m_particulars->isPending()};
}

void TMainDataModule::prepareAddedTables(const PendingParts& parts) {
    if (parts.results)
        m_results->prepareAddedTables();
    if (parts.limits)
        m_limits->prepareTable(*m_db);
    if (parts.particulars)
        m_particulars->prepareTable(*m_db);
}

void TMainDataModule::SaveChanges() {
    if (m_db->isServer())
        return saveOnServer(false);
    const UpdateGuard bracket(*this);
    const LogTimer t;
    const PendingParts parts = pendingParts();
    const auto [results, description, limits, particulars] = parts;
    const bool any = parts.any();
    if (any)
        checkFileStillThere();
    prepareAddedTables(parts);
    fb::Transaction* tra = any ? &m_db->transaction() : nullptr;
    try {
        if (results)
            m_results->sendChanges();
        if (description)
            m_description->sendChanges();
        if (limits)
            m_limits->send(*tra);
        if (particulars)
            m_particulars->send(*tra);
        if (tra)
            tra->commitRetaining();
    } catch (const std::exception& e) {
        // A save happens whole or not at all: the file is as before, every change pending.
        qCDebug(lcStore) << "save failed: rolled back, every change still pending";
        m_results->forgetSent();
        m_description->forgetSent();
        if (tra)
            tra->rollbackRetaining();
        if (const auto* engine = dynamic_cast<const fb::EngineError*>(&e))
            throw zor::Error(saveFailureText(*engine));
        throw;
    }
    if (results) {
        m_results->acceptSent();
        m_results->refreshCurrent();
    }
    if (description) {
        m_description->acceptSent();
        m_description->refreshCurrent();
    }
    if (limits)
        m_limits->accept();
    if (particulars)
        m_particulars->accept();
    if (tra)
        qCDebug(lcStore) << "saved in" << t.ms() << "ms";
}

// The engine goes on writing into a file that was removed or replaced under it, and all of it is
// lost at close: such a save is refused and every change stays pending.
void TMainDataModule::checkFileStillThere() const {
    quint64 device = 0, inode = 0;
    if (m_fileKnown &&
        (!fileId(m_db->name(), device, inode) || device != m_fileDevice || inode != m_fileInode))
        throw zor::Error(QStringLiteral("Файл проекта \"%1\" удалён или заменён другим файлом. "
                                        "Изменения не сохранены")
                             .arg(QDir::toNativeSeparators(m_db->name())));
}

void TMainDataModule::CancelChanges() {
    const UpdateGuard bracket(*this);
    // The cancel is made in memory; reading the current row again only freshens it. A server out
    // of reach leaves that row as held, and the next read or save connects again.
    auto reread = [this](auto& set) {
        if (m_connectionLost)
            return;
        try {
            set.refreshCurrent();
        } catch (const fb::EngineError& e) {
            if (!m_db->isServer() || !linkLost(e))
                throw;
            markLinkLost();
            qCDebug(lcStore) << "cancelled; the current row could not be read again";
        }
    };
    if (m_results->updatesPending()) {
        m_results->cancelUpdates();
        reread(*m_results);
    }
    if (m_description->updatesPending()) {
        m_description->cancelUpdates();
        reread(*m_description);
    }
    if (m_limits->pending()) {
        m_limits->cancel();
        emit limitsChanged();
    }
    m_particulars->cancel();
}

const store::ObjectLimits& TMainDataModule::objectLimits(const QByteArray& nameBytes) const {
    return m_limits->of(nameBytes);
}

void TMainDataModule::setObjectLimits(const QByteArray& nameBytes,
                                      const store::ObjectLimits& limits) {
    if (m_limits->of(nameBytes) == limits)
        return;
    m_limits->set(nameBytes, limits);
    emit limitsChanged();
}

const std::map<QByteArray, store::ObjectLimits>& TMainDataModule::allObjectLimits() const {
    return m_limits->all();
}

const std::vector<QByteArray>& TMainDataModule::unusableObjectLimits() const {
    return m_limits->unusable();
}

const store::ProtocolParticulars& TMainDataModule::protocolParticulars() const {
    return m_particulars->pending();
}

void TMainDataModule::setProtocolParticulars(const store::ParticularTexts& texts) {
    m_particulars->setTexts(texts);
}

void TMainDataModule::setNextProtocolNumber(int32_t number) {
    m_particulars->setNextNumber(*m_db, number);
}

int32_t TMainDataModule::takeProtocolNumber(const QByteArray& objectName) {
    if (!m_db->isConnected())
        throw zor::Error(QStringLiteral("Проект не открыт"));
    // A number committed into a file removed or replaced on disk would be lost, and given again.
    try {
        checkFileStillThere();
    } catch (const zor::Error& e) {
        throw zor::Error(QStringLiteral("Протокол не выдан. ") + e.text());
    }
    bool limitsMoved = false;
    const int32_t number = m_particulars->take(
        *m_db,
        [&](fb::Transaction& tra) {
            if (!objectName.isEmpty())
                limitsMoved = m_limits->adoptFromFile(tra, objectName);
        },
        m_db->isServer() ? m_beforeServerCommit : std::function<void()>());
    if (limitsMoved)
        emit limitsChanged();
    return number;
}

bool TMainDataModule::ProjectModified() const {
    return m_limits->pending() || m_particulars->isPending() || m_description->updatesPending() ||
           m_results->updatesPending() || m_description->editing() || m_results->editing();
}

bool TMainDataModule::ProjectActive() const {
    return !m_opening && (m_results->isActive() || m_description->isActive());
}

bool TMainDataModule::ResultsEmpty() const {
    return !m_results->isActive() || m_results->recordCount() == 0;
}

void TMainDataModule::DeleteAllResults() {
    const UpdateGuard bracket(*this);
    m_results->deleteAll();
}

// The datasets count the bracket; an unmatched end changes nothing.
void TMainDataModule::BeginUpdate() {
    m_description->disableControls();
    m_results->disableControls();
}

void TMainDataModule::EndUpdate() {
    m_description->enableControls();
    m_results->enableControls();
}

bool TMainDataModule::ControlsEnabled() const {
    return !m_results->controlsDisabled();
}

void TMainDataModule::SortResults() {
    PostEdits();
    m_results->sort();
}

bool TMainDataModule::ResultExists(const TMsrResult& r) {
    return m_results->exists(r);
}

bool TMainDataModule::AddResult(const TMsrResult& r) {
    if (m_results->add(r))
        return true;
    // A held result that gains its exact name by this read takes its object's limits along
    // (pending, like the name), so its verdicts stay; the Latin name keeps them for results
    // not read again.
    const QByteArray exact = store::ResultDataSet::exactObjectName(r.ObjectName);
    const int row = m_results->currentRow();
    if (exact.isEmpty() || row < 0 || store::ResultReader(*m_results).nameBytes(row) != exact ||
        m_limits->of(exact).any())
        return false;
    const store::ObjectLimits& latin =
        m_limits->of(store::ResultDataSet::storableObjectName(r.ObjectName));
    if (latin.any())
        setObjectLimits(exact, store::ObjectLimits(latin));
    return false;
}

void TMainDataModule::SetLoadUnit(int32_t unit) {
    if (unit == m_loadUnit)
        return;
    m_loadUnit = unit;
    m_results->setLoadUnit(unit);
}
