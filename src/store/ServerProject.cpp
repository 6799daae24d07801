// Projects on a Firebird server: several workstations save into one file. A save reserves the
// results table for protected write, so saves run one after another; inside it the file is read
// again, so a result another workstation saved meanwhile is not added twice and no key is taken
// twice; a comment changed elsewhere since it was read is not overwritten unasked.
#include "ServerProject.h"
#include "DescriptionDataSet.h"
#include "MainDataModuleUnit.h"
#include "ProjectConnection.h"
#include "ResultDataSet.h"
#include "SameResult.h"
#include "StoreLog.h"
#include "UpdateGuard.h"
#include "platform/DateTime.h"
#include "platform/Error.h"

#include <QByteArrayList>
#include <algorithm>
#include <memory>
#include <unordered_set>

using namespace store;

namespace {

// How long a save waits for another workstation's save to finish.
constexpr int kLockWaitSeconds = 10;

const QString kConnectionLost = QStringLiteral(
    "Связь с сервером проекта потеряна. Изменения не сохранены и остаются в проекте; при "
    "следующем сохранении программа подключится к серверу снова.");
const QString kLockHeld = QStringLiteral(
    "Таблицу результатов проекта сейчас занимает другое подключение к нему (рабочее место или "
    "программа). Изменения не сохранены и остаются в проекте; сохраните их ещё раз чуть позже.");

// The Russian sentence for an engine failure during a save; other failures keep their text.
[[noreturn]] void throwSaveFailure(const fb::EngineError& e, bool& lost) {
    if (e.connectionLost()) {
        lost = true;
        throw zor::Error(kConnectionLost);
    }
    if (e.lockTimeout())
        throw zor::Error(kLockHeld);
    throw;
}

// A result's date and number as the file holds them: the date in the file's own units, so a
// pending date that the file would round is compared as it would be stored (SameResult.h).
using Pair = StoredResultKey;
using PairHash = StoredResultKeyHash;
constexpr auto pairOf = storedResultKey;

// What the file holds now: every key, and the date/number pair of every result but those this
// save deletes.
struct Held {
    std::unordered_set<Pair, PairHash> pairs;
    std::unordered_set<int32_t> keys;
};

Held readHeld(fb::Transaction& tra, const std::unordered_set<int32_t>& deleting) {
    Held held;
    fb::Statement s(tra, "SELECT MSR_RESULT_TABLE_PK, MSR_DATE, MSR_NUMBER FROM MSR_RESULT_TABLE");
    s.openCursor();
    while (s.fetch()) {
        const int32_t key = s.getInt(0);
        held.keys.insert(key);
        if (!deleting.count(key))
            held.pairs.insert(pairOf(s.isNull(1), s.getTimestamp(1), s.isNull(2), s.getInt(2)));
    }
    return held;
}

// Added rows go into the file in blocks: over a network every statement is a round trip.
constexpr int kBlockRows = 64;

// EXECUTE BLOCK with one insert per row; its parameters take the columns' own types.
QByteArray insertBlock(int rows) {
    const QByteArrayList columns = ResultDataSet::insertColumns();
    QByteArrayList params, inserts;
    for (int r = 0; r < rows; ++r) {
        QByteArrayList values;
        for (qsizetype c = 0; c < columns.size(); ++c) {
            const QByteArray name = "P" + QByteArray::number(r) + "_" + QByteArray::number(c);
            params << name + " TYPE OF COLUMN MSR_RESULT_TABLE." + columns[c] + " = ?";
            values << ":" + name;
        }
        inserts << "INSERT INTO MSR_RESULT_TABLE (" + columns.join(", ") + ") VALUES (" +
                       values.join(", ") + ");";
    }
    return "EXECUTE BLOCK (" + params.join(", ") + ") AS BEGIN " + inserts.join(" ") + " END";
}

// A comment written on a result that another workstation saved meanwhile goes onto the file's
// row, when that row has none; a comment the other workstation wrote is not overwritten.
void keepComments(fb::Transaction& tra, const std::vector<ResultRow>& rows) {
    if (rows.empty())
        return;
    fb::Statement s(tra, "UPDATE MSR_RESULT_TABLE SET MSR_COMMENT = ? WHERE MSR_DATE = ? AND "
                         "MSR_NUMBER = ? AND MSR_COMMENT IS NULL");
    for (const ResultRow& r : rows) {
        s.setBlob(0, &r.comment);
        s.setTimestamp(1, r.date);
        s.setInt(2, r.number);
        s.execute();
    }
}

void insertRows(fb::Transaction& tra, const std::vector<ResultRow>& rows) {
    const auto columns = static_cast<unsigned>(ResultDataSet::insertColumns().size());
    std::unique_ptr<fb::Statement> full;
    for (size_t at = 0; at < rows.size(); at += kBlockRows) {
        const int n = static_cast<int>(std::min<size_t>(kBlockRows, rows.size() - at));
        std::unique_ptr<fb::Statement> last;
        if (n == kBlockRows && !full)
            full = std::make_unique<fb::Statement>(tra, insertBlock(n));
        if (n < kBlockRows)
            last = std::make_unique<fb::Statement>(tra, insertBlock(n));
        fb::Statement& s = n == kBlockRows ? *full : *last;
        for (int r = 0; r < n; ++r)
            ResultDataSet::bindRow(s, rows[at + r], static_cast<unsigned>(r) * columns);
        s.execute();
    }
}

bool sameBlob(bool nullA, fb::BlobId a, bool nullB, fb::BlobId b) {
    return nullA == nullB && (nullA || (a.high == b.high && a.low == b.low));
}

} // namespace

void TMainDataModule::setServerLogin(const QByteArray& user, const QByteArray& password) {
    m_db->setServerLogin({user, password});
}

bool TMainDataModule::isServerProject() const {
    return ProjectActive() && m_db->isServer();
}

// A connection that broke since the last read or save is made again first.
void TMainDataModule::reconnectIfLost() {
    if (!m_connectionLost)
        return;
    m_db->reconnect();
    m_connectionLost = false;
    qCDebug(lcStore) << "reconnected to the server";
}

void TMainDataModule::SaveChangesOverwriting() {
    PostEdits();
    if (m_db->isServer())
        saveOnServer(true);
    else
        SaveChanges();
}

void TMainDataModule::saveOnServer(bool overwrite) {
    const UpdateGuard bracket(*this);
    const LogTimer t;
    m_saveSkipped = 0;
    const bool results = m_results->updatesPending();
    const bool description = m_description->updatesPending();
    if (!results && !description)
        return;
    m_results->post();
    m_description->post();
    fb::Transaction tra(m_db->attachment());
    int skipped = 0;
    bool othersChanged = true;
    std::vector<ResultRow> added, commented;
    try {
        reconnectIfLost();
        tra.startReserving("MSR_RESULT_TABLE", kLockWaitSeconds);
        m_db->useTransaction(&tra);
        std::unordered_set<int32_t> deleting;
        m_results->forEachChange(
            [&](size_t, RowStatus status, const ResultRow&, const ResultRow& lastRead) {
                if (status == RowStatus::Deleted)
                    deleting.insert(lastRead.pk);
            });
        Held held = readHeld(tra, deleting);
        // Whether another workstation added or removed results since this one read them: the
        // keys the file holds are then not those this one knows.
        std::unordered_set<int32_t> known;
        for (int i = 0; i < m_results->recordCount(); ++i)
            if (m_results->rowStatus(i) != RowStatus::Inserted)
                known.insert(m_results->storedRow(i).pk);
        known.insert(deleting.begin(), deleting.end());
        othersChanged = known != held.keys;

        // A comment or description another workstation changed since it was read.
        std::vector<int32_t> conflicts;
        bool descriptionConflict = false;
        if (!overwrite) {
            fb::Statement comment(tra, "SELECT MSR_COMMENT FROM MSR_RESULT_TABLE WHERE "
                                       "MSR_RESULT_TABLE_PK = ?");
            m_results->forEachChange(
                [&](size_t, RowStatus status, const ResultRow&, const ResultRow& lastRead) {
                    if (status != RowStatus::Modified)
                        return;
                    comment.setInt(0, lastRead.pk);
                    comment.openCursor();
                    if (comment.fetch() &&
                        !sameBlob(comment.isNull(0),
                                  comment.isNull(0) ? fb::BlobId{} : comment.getBlobId(0),
                                  lastRead.isNull(MSR_COMMENT), lastRead.commentId))
                        conflicts.push_back(lastRead.pk);
                    comment.closeCursor();
                });
            if (description) {
                fb::Statement desc(tra, "SELECT PROJECT_DESC FROM DESC_TABLE WHERE "
                                        "DESC_TABLE_PK = ?");
                m_description->forEachChange([&](size_t, RowStatus status, const DescriptionRow&,
                                                 const DescriptionRow& lastRead) {
                    if (status != RowStatus::Modified)
                        return;
                    desc.setInt(0, lastRead.pk);
                    desc.openCursor();
                    if (desc.fetch()) {
                        const bool null = desc.isNull(0);
                        const QByteArray now =
                            null ? QByteArray() : tra.readBlob(desc.getBlobId(0));
                        if (null != lastRead.isNull(PROJECT_DESC) || now != lastRead.desc)
                            descriptionConflict = true;
                    }
                    desc.closeCursor();
                });
            }
        }
        m_conflictRows = conflicts;
        m_descriptionConflict = descriptionConflict;
        if (!conflicts.empty() || descriptionConflict) {
            QString what = QStringLiteral("Описание проекта изменено");
            if (!conflicts.empty()) {
                const int row = m_results->rowOfKey(conflicts.front());
                what = row < 0 ? QStringLiteral("Комментарий к результату изменён")
                               : QStringLiteral("Комментарий к результату № %1 от %2 %3 изменён")
                                     .arg(m_results->text(row, MSR_NUMBER),
                                          m_results->text(row, MSR_DATE),
                                          m_results->text(row, MSR_TIME));
                if (conflicts.size() > 1)
                    what += QStringLiteral(" (и ещё у %1)").arg(conflicts.size() - 1);
            }
            throw SaveConflict(
                what + QStringLiteral(" на другом рабочем месте после того, как был прочитан. "
                                      "Изменения не сохранены и остаются в проекте: перечитайте "
                                      "запись или сохраните поверх."));
        }

        // A result the file already holds is not added twice; a key the file holds is not
        // taken again.
        if (results) {
            m_results->forEachChange(
                [&](size_t, RowStatus status, const ResultRow& pending, const ResultRow&) {
                    if (status != RowStatus::Inserted)
                        return;
                    ResultRow row = pending;
                    m_results->loadComment(row);
                    if (held.pairs.count(pairOf(row.isNull(MSR_DATE), row.date,
                                                row.isNull(MSR_NUMBER), row.number))) {
                        ++skipped;
                        if (!row.isNull(MSR_COMMENT))
                            commented.push_back(std::move(row));
                        return;
                    }
                    while (held.keys.count(row.pk))
                        row.pk = m_db->nextResultKey();
                    held.keys.insert(row.pk);
                    added.push_back(std::move(row));
                });
            m_results->sendChanges(false); // the added rows go below, in blocks
            insertRows(tra, added);
            keepComments(tra, commented);
        }
        if (description)
            m_description->sendChanges();
        tra.commit();
    } catch (const std::exception& e) {
        m_db->useTransaction(nullptr);
        m_results->forgetSent();
        m_description->forgetSent();
        tra.rollbackQuietly();
        qCDebug(lcStore) << "save on the server failed: every change still pending";
        if (const auto* engine = dynamic_cast<const fb::EngineError*>(&e))
            throwSaveFailure(*engine, m_connectionLost);
        throw;
    }
    m_db->useTransaction(nullptr);
    m_conflictRows.clear();
    m_descriptionConflict = false;
    m_saveSkipped = skipped;
    if (results)
        m_results->acceptSent();
    if (description) {
        m_description->acceptSent();
        m_description->refreshCurrent();
    }
    // The grid shows the file's rows: ours and what other workstations saved meanwhile.
    try {
        // Rows added in blocks come back as the file stores them only by reading them.
        if (othersChanged || skipped > 0 || !added.empty())
            RefreshFromServer();
    } catch (const fb::EngineError& e) {
        if (!e.connectionLost())
            throw;
        m_connectionLost = true; // saved all the same; the next read or save reconnects
    }
    qCDebug(lcStore) << "saved on the server in" << t.ms() << "ms;" << skipped
                     << "results were there already";
}

void TMainDataModule::RefreshFromServer() {
    if (!m_db->isServer() || !m_results->isActive() || ProjectModified())
        return;
    const UpdateGuard bracket(*this);
    const int current = m_results->currentRow();
    const int32_t pk = current >= 0 ? m_results->storedRow(current).pk : 0;
    reconnectIfLost();
    try {
        m_results->open(m_db.get());
    } catch (const fb::EngineError& e) {
        if (!e.connectionLost())
            throw;
        m_db->reconnect();
        m_results->open(m_db.get());
    }
    SortResults();
    if (const int row = current >= 0 ? m_results->rowOfKey(pk) : -1; row >= 0)
        m_results->moveTo(row);
}

void TMainDataModule::ReloadConflicts() {
    const UpdateGuard bracket(*this);
    for (int i = 0; i < m_results->recordCount(); ++i) {
        const int32_t pk = m_results->storedRow(i).pk;
        if (std::find(m_conflictRows.begin(), m_conflictRows.end(), pk) != m_conflictRows.end())
            m_results->reloadRow(i);
    }
    if (m_descriptionConflict)
        for (int i = 0; i < m_description->recordCount(); ++i)
            m_description->reloadRow(i);
    m_conflictRows.clear();
    m_descriptionConflict = false;
}
