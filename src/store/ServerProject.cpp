// Projects on a Firebird server: several workstations save into one file. A save reserves the
// results table for protected write, so saves run one after another; inside it the file is read
// again, so a result another workstation saved meanwhile is not added twice and no key is taken
// twice; a comment changed elsewhere since it was read is not overwritten unasked.
#include "ServerProject.h"
#include "DescriptionDataSet.h"
#include "FieldTexts.h"
#include "MainDataModuleUnit.h"
#include "ObjectLimits.h"
#include "ProjectConnection.h"
#include "ProtocolParticulars.h"
#include "ResultDataSet.h"
#include "SameResult.h"
#include "ServerFailure.h"
#include "StoreLog.h"
#include "TableSql.h"
#include "UpdateGuard.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"
#include "platform/Error.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include <ibase.h>

using namespace store;

namespace {

// How long a save waits for another workstation's save to finish.
constexpr int kLockWaitSeconds = 10;

// A result's date and number as the file holds them: the date in the file's own units, so a
// pending date that the file would round is compared as it would be stored (SameResult.h).
using Pair = StoredResultKey;
using PairHash = StoredResultKeyHash;
constexpr auto pairOf = storedResultKey;

// A row of the file: its key and its comment.
struct FileRow {
    int32_t key = 0;
    bool nullComment = true;
    fb::BlobId comment;
};

// What the file holds now: every key, the largest, and the date/number pair of every result but
// those this save deletes.
struct Held {
    std::unordered_map<Pair, FileRow, PairHash> pairs;
    std::unordered_set<int32_t> keys;
    int32_t largest = 0;
};

Held readHeld(fb::Transaction& tra, const std::unordered_set<int32_t>& deleting) {
    Held held;
    fb::Statement s(tra, "SELECT MSR_RESULT_TABLE_PK, MSR_DATE, MSR_NUMBER, MSR_COMMENT FROM "
                         "MSR_RESULT_TABLE");
    s.openCursor();
    while (s.fetch()) {
        const int32_t key = s.getInt(0);
        held.keys.insert(key);
        held.largest = std::max(held.largest, key);
        if (!deleting.count(key))
            held.pairs[pairOf(s.isNull(1), s.getTimestamp(1), s.isNull(2), s.getInt(2))] = {
                key, s.isNull(3), s.isNull(3) ? fb::BlobId{} : s.getBlobId(3)};
    }
    return held;
}

// Keys for `count` new rows, all above the largest key the file holds: one round trip for the
// lot. The generator runs outside any transaction, so keys of a save that fails are not reused.
int32_t takeKeys(fb::Transaction& tra, int count, int32_t largest) {
    auto bump = [&](int64_t by) {
        fb::Statement s(tra, "SELECT CAST(GEN_ID(MSR_RESULT_TABLE_GEN, " + QByteArray::number(by) +
                                 ") AS DOUBLE PRECISION) FROM RDB$DATABASE");
        s.execute();
        return static_cast<int64_t>(s.getDouble(0));
    };
    int64_t first = bump(count) - count + 1;
    if (first <= largest) // a generator left behind by rows stored with keys of their own
        first = bump(int64_t(largest) - first + 1) - count + 1;
    if (first + count - 1 > INT32_MAX)
        throw zor::Error(QStringLiteral("В проекте не осталось свободных номеров записей. "
                                        "Изменения не сохранены и остаются в проекте."));
    return static_cast<int32_t>(first);
}

// "№ 7 от 01.03.2025 10:00:07", a result as the operator knows it.
QString resultName(const ResultRow& r) {
    QString name =
        QStringLiteral("№ %1").arg(r.isNull(MSR_NUMBER) ? QString() : QString::number(r.number));
    if (!r.isNull(MSR_DATE))
        name +=
            QStringLiteral(" от %1 %2")
                .arg(formatDateText(r.date), formatTimeText(r.isNull(MSR_TIME) ? r.date : r.time));
    return name;
}

// A change the file no longer fits: what the operator did to which result, and the operator's
// comment on it (null when none).
struct Conflict {
    enum Kind { Edited, Deleted, AddedElsewhere } kind;
    int32_t key; // as the dataset holds it
    ResultRow row;
};

QString conflictSentence(const Conflict& c) {
    switch (c.kind) {
    case Conflict::Deleted:
        return QStringLiteral("Комментарий к удалённому вами результату %1 изменён на другом "
                              "рабочем месте после того, как был прочитан.")
            .arg(resultName(c.row));
    case Conflict::AddedElsewhere:
        return QStringLiteral("Результат %1 уже сохранён в проекте другим рабочим местом с другим "
                              "комментарием.")
            .arg(resultName(c.row));
    case Conflict::Edited:
        break;
    }
    return QStringLiteral("Комментарий к результату %1 изменён на другом рабочем месте после "
                          "того, как был прочитан.")
        .arg(resultName(c.row));
}

// The operator's comments on the results named, one a line, to be copied.
QString operatorComments(const std::vector<Conflict>& conflicts) {
    QStringList lines;
    for (const Conflict& c : conflicts)
        if (c.kind != Conflict::Deleted && !c.row.isNull(MSR_COMMENT))
            lines << resultName(c.row) + QStringLiteral(": ") + platform::fromCp1251(c.row.comment);
    return lines.join(QLatin1Char('\n'));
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

// Comments written on results that another workstation saved meanwhile go onto the file's rows
// (the rows carry the file's keys).
void writeComments(fb::Transaction& tra, const std::vector<ResultRow>& rows) {
    if (rows.empty())
        return;
    fb::Statement s(tra,
                    "UPDATE MSR_RESULT_TABLE SET MSR_COMMENT = ? WHERE MSR_RESULT_TABLE_PK = ?");
    for (const ResultRow& r : rows) {
        s.setBlob(0, &r.comment);
        s.setInt(1, r.pk);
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

// What a save writes that can be looked for in the file afterwards: the keys of its added rows,
// the comments it writes, the rows it deletes.
struct SaveProof {
    int32_t firstKey = 0;
    int added = 0;
    struct Comment {
        int32_t key;
        bool null;
        QByteArray text;
    };
    std::vector<Comment> comments;
    std::vector<int32_t> deleted;
    bool empty() const { return added == 0 && comments.empty() && deleted.empty(); }
};

// Whether the file holds everything the save wrote.
bool proofInFile(fb::Transaction& tra, const SaveProof& p) {
    if (p.added > 0) {
        fb::Statement s(tra, "SELECT COUNT(*) FROM MSR_RESULT_TABLE WHERE MSR_RESULT_TABLE_PK "
                             "BETWEEN ? AND ?");
        s.setInt(0, p.firstKey);
        s.setInt(1, p.firstKey + p.added - 1);
        s.execute();
        return s.getInt(0) == p.added; // keys from the generator: no other save holds them
    }
    fb::Statement row(tra, "SELECT MSR_COMMENT FROM MSR_RESULT_TABLE WHERE "
                           "MSR_RESULT_TABLE_PK = ?");
    for (const int32_t key : p.deleted) {
        row.setInt(0, key);
        row.openCursor();
        const bool there = row.fetch();
        row.closeCursor();
        if (there)
            return false;
    }
    for (const SaveProof::Comment& c : p.comments) {
        row.setInt(0, c.key);
        row.openCursor();
        const bool same = row.fetch() && row.isNull(0) == c.null &&
                          (c.null || tra.readBlob(row.getBlobId(0)) == c.text);
        row.closeCursor();
        if (!same)
            return false;
    }
    return true;
}

bool attachmentListed(fb::Transaction& tra, int64_t attachment) {
    fb::Statement s(tra, "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = " +
                             QByteArray::number(qlonglong(attachment)));
    s.execute();
    return s.getInt(0) > 0;
}

int64_t attachmentId(fb::Transaction& tra) {
    fb::Statement s(tra, "SELECT CAST(CURRENT_CONNECTION AS DOUBLE PRECISION) FROM RDB$DATABASE");
    s.execute();
    return static_cast<int64_t>(s.getDouble(0));
}

// How long a save whose commit got no answer waits for the server to let go of the old
// connection, whose transaction may still be open until then.
constexpr int kLostCommitWaitMs = 10000;
constexpr int kLostCommitPollMs = 250;

} // namespace

void TMainDataModule::setServerLogin(const QByteArray& user, const QByteArray& password) {
    m_db->setServerLogin({user, password});
}

void TMainDataModule::setServerWireCryptRequired(bool required) {
    m_db->setWireCryptRequired(required);
}

bool TMainDataModule::isServerProject() const {
    return ProjectActive() && m_db->isServer();
}

QString TMainDataModule::unreadableTablesText() const {
    if (m_unreadable.isEmpty())
        return {};
    QStringList grants;
    for (const QByteArray& table : m_unreadable)
        grants << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO USER %2;")
                      .arg(QLatin1String(table), QString::fromUtf8(m_db->serverUser()));
    return QStringLiteral("У пользователя сервера нет прав на таблицы проекта: %1. Проект показан "
                          "без их данных (точных названий объектов, отметок «Не учитывать», "
                          "пределов, реквизитов протоколов), сохранять изменения нельзя. "
                          "Администратору сервера выдать права: zor-tool grant ПРОЕКТ %2, или\n%3")
        .arg(QString::fromLatin1(m_unreadable.join(", ")), QString::fromUtf8(m_db->serverUser()),
             grants.join(QLatin1Char('\n')));
}

void TMainDataModule::GrantServerRights(const QString& user, bool readOnly) {
    if (!isServerProject())
        throw zor::Error(QStringLiteral("Права даются только на проект на сервере."));
    // The name goes into the statements as it is: a plain name only, which the server takes in
    // capitals, as it stores its users.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,62}$"));
    if (!plainName.match(user).hasMatch())
        throw zor::Error(QStringLiteral("Имя пользователя сервера \"%1\" не подходит: только "
                                        "латинские буквы, цифры, «_» и «$», первой — буква.")
                             .arg(user));
    const QByteArray to = " TO USER " + user.toLatin1();
    fb::Transaction tra(m_db->attachment());
    try {
        tra.start();
        QByteArrayList statements;
        fb::Statement tables(tra, "SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE "
                                  "COALESCE(RDB$SYSTEM_FLAG, 0) = 0 AND RDB$VIEW_BLR IS NULL");
        tables.openCursor();
        while (tables.fetch())
            statements << QByteArray("GRANT ") +
                              (readOnly ? "SELECT" : "SELECT, INSERT, UPDATE, DELETE") + " ON \"" +
                              tables.getText(0).trimmed() + '"' + to;
        if (!readOnly) {
            fb::Statement generators(tra, "SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS "
                                          "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");
            generators.openCursor();
            while (generators.fetch())
                statements << "GRANT USAGE ON GENERATOR \"" + generators.getText(0).trimmed() +
                                  '"' + to;
        }
        for (const QByteArray& statement : statements)
            tra.execute(statement);
        tra.commit();
    } catch (const fb::EngineError& e) {
        tra.rollbackQuietly();
        if (linkLost(e)) {
            markLinkLost();
            throw zor::Error(QStringLiteral("Связь с сервером проекта потеряна. Права не "
                                            "выданы.\n") +
                             e.text());
        }
        if (e.has(isc_no_priv) || e.has(isc_grant_nopriv) || e.has(isc_dyn_no_priv))
            throw zor::Error(QStringLiteral("Права не выданы: давать права на этот проект может "
                                            "его владелец или администратор сервера.\n") +
                             e.text());
        throw zor::Error(QStringLiteral("Права не выданы.\n") + e.text());
    }
    qCDebug(lcStore) << "rights given on the project" << (readOnly ? "to read" : "to change");
}

// What an edit of a result deleted elsewhere changed, for the list of edits not saved: the
// comment as written, or the mark "Не учитывать".
QString TMainDataModule::lostEditText(const ResultRow& row, const ResultRow& lastRead) const {
    m_results->loadComment(row);
    m_results->loadComment(lastRead);
    const bool comment =
        row.isNull(MSR_COMMENT) != lastRead.isNull(MSR_COMMENT) || row.comment != lastRead.comment;
    QStringList what;
    if (comment || row.isExcluded() == lastRead.isExcluded())
        what << platform::fromCp1251(row.comment);
    if (row.isExcluded() != lastRead.isExcluded())
        what << (row.isExcluded() ? QStringLiteral("отметка «Не учитывать»")
                                  : QStringLiteral("снятие отметки «Не учитывать»"));
    return what.join(QStringLiteral("; "));
}

void TMainDataModule::removeAddedRowsOf(fb::Transaction& tra, const std::vector<int32_t>& keys) {
    const TableSql& sql = ResultDataSet::tableSql();
    const std::vector<bool> present = m_results->addedPresence();
    for (size_t a = 0; a < sql.added.size() && !keys.empty(); ++a) {
        if (!present[a])
            continue;
        const TableSql::Added& added = sql.added[a];
        runInBlocks(
            tra, keys.size(), sql.blockRows(added),
            [&](int n) { return sql.removeBlock(added, n); },
            [&](fb::Statement& s, size_t row, int slot) { s.setInt(unsigned(slot), keys[row]); });
    }
}

// A connection found broken is let go at once: a read meanwhile attaches again by itself.
void TMainDataModule::markLinkLost() noexcept {
    m_connectionLost = true;
    m_db->letGoOfLostLink();
}

// A connection that broke since the last read or save is made again first, unless a read did.
void TMainDataModule::reconnectIfLost() {
    if (!m_connectionLost)
        return;
    if (!m_db->isAttached())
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

// The save's transaction. An attachment found broken here has sent nothing of this save (a
// server restarted since the last one): it is made again once and the save goes on.
void TMainDataModule::startServerSave(fb::Transaction& tra) {
    try {
        tra.startReserving("MSR_RESULT_TABLE", kLockWaitSeconds);
        return;
    } catch (const fb::EngineError& e) {
        if (!linkLost(e))
            throw;
    }
    qCDebug(lcStore) << "the connection to the server broke since the last save: reconnecting";
    m_connectionLost = true;
    m_db->reconnect();
    m_connectionLost = false;
    tra.startReserving("MSR_RESULT_TABLE", kLockWaitSeconds);
}

// The added tables the save needs, each made in a transaction of its own before the save's data.
// An attachment found broken here has sent nothing of this save: it is made again once.
void TMainDataModule::prepareServerTables(const PendingParts& parts) {
    try {
        prepareAddedTables(parts);
        return;
    } catch (const fb::EngineError& e) {
        if (!linkLost(e))
            throw;
    }
    qCDebug(lcStore) << "the connection broke before the added tables were made: reconnecting";
    m_connectionLost = true;
    m_db->reconnect();
    m_connectionLost = false;
    prepareAddedTables(parts);
}

// The link broke while the commit was on its way: connect again and look. Rows with this save's
// keys (or its comments and deletions) in the file mean it was committed; once the old
// connection is gone from the server and they are not there, it was not. While the old
// connection stays, its transaction may still end either way: that is waited for, bounded.
TMainDataModule::CommitFate TMainDataModule::fateOfLostCommit(int64_t attachment,
                                                              const void* proofPtr) {
    const SaveProof& proof = *static_cast<const SaveProof*>(proofPtr);
    m_connectionLost = true;
    try {
        m_db->reconnect();
        m_connectionLost = false;
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            fb::Transaction look(m_db->attachment());
            look.start();
            const bool listed = attachmentListed(look, attachment);
            const bool there = !proof.empty() && proofInFile(look, proof);
            look.commit();
            if (there)
                return CommitFate::Saved;
            if (!listed)
                return proof.empty() ? CommitFate::Unknown : CommitFate::NotSaved;
            if (waited.elapsed() >= kLostCommitWaitMs)
                return CommitFate::Unknown;
            QThread::msleep(kLostCommitPollMs);
        }
    } catch (const fb::EngineError& e) {
        if (!linkLost(e))
            throw;
        markLinkLost();
        return CommitFate::Unknown;
    }
}

void TMainDataModule::saveOnServer(bool overwrite) {
    const UpdateGuard bracket(*this);
    const LogTimer t;
    m_saveSkipped = 0;
    m_lostEdits.clear();
    const PendingParts parts = pendingParts();
    const auto [results, description, limits, particulars] = parts;
    if (!parts.any())
        return;
    // A save without the values of a table it may not read would write a poorer project.
    if (!m_unreadable.isEmpty())
        throw ServerFailure(QStringLiteral("У пользователя сервера нет прав на таблицу %1 этого "
                                           "проекта.")
                                .arg(QLatin1String(m_unreadable.front())),
                            QStringLiteral("Изменения не сохранены и остаются в проекте."),
                            QString());
    m_results->post();
    m_description->post();
    fb::Transaction tra(m_db->attachmentAsIs());
    int skipped = 0;
    bool othersChanged = true;
    std::vector<ResultRow> added, commented, carried;
    std::vector<size_t> addedAt; // where each added row is in the dataset
    QStringList lostEdits;
    std::vector<int32_t> gone; // keys of edited rows another workstation deleted
    bool onlyComments = true;  // and only their comments were edited
    try {
        reconnectIfLost();
        prepareServerTables(parts);
        startServerSave(tra);
        const int64_t attachment = attachmentId(tra);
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

        // A comment another workstation changed since it was read, on a row edited or deleted
        // here; an edited row that is gone from the file cannot take its change.
        std::vector<Conflict> conflicts;
        fb::Statement comment(tra, "SELECT MSR_COMMENT FROM MSR_RESULT_TABLE WHERE "
                                   "MSR_RESULT_TABLE_PK = ?");
        m_results->forEachChange([&](size_t, RowStatus status, const ResultRow& row,
                                     const ResultRow& lastRead) {
            if (status != RowStatus::Modified && status != RowStatus::Deleted)
                return;
            comment.setInt(0, lastRead.pk);
            comment.openCursor();
            if (!comment.fetch()) {
                if (status == RowStatus::Modified) {
                    lostEdits << resultName(row) + QStringLiteral(": ") +
                                     lostEditText(row, lastRead);
                    gone.push_back(lastRead.pk);
                    onlyComments = onlyComments && row.isExcluded() == lastRead.isExcluded();
                }
                return;
            }
            const bool same =
                sameBlob(comment.isNull(0), comment.isNull(0) ? fb::BlobId{} : comment.getBlobId(0),
                         lastRead.isNull(MSR_COMMENT), lastRead.commentId);
            const bool fileNull = comment.isNull(0);
            const fb::BlobId fileComment = fileNull ? fb::BlobId{} : comment.getBlobId(0);
            comment.closeCursor();
            if (same || overwrite)
                return;
            // The file already holds what this workstation writes (its own earlier save whose
            // answer was lost, say): nothing to overwrite.
            if (status == RowStatus::Modified) {
                m_results->loadComment(row);
                if (fileNull == row.isNull(MSR_COMMENT) &&
                    (fileNull || tra.readBlob(fileComment) == row.comment))
                    return;
            }
            ResultRow named = status == RowStatus::Deleted ? lastRead : row;
            m_results->loadComment(named);
            conflicts.push_back(
                {status == RowStatus::Deleted ? Conflict::Deleted : Conflict::Edited, lastRead.pk,
                 std::move(named)});
        });

        // A result the file already holds is not added twice; a comment written on it here goes
        // onto the file's copy when that has none or when the operator chose to write over it.
        if (results) {
            m_results->forEachChange(
                [&](size_t index, RowStatus status, const ResultRow& pending, const ResultRow&) {
                    if (status != RowStatus::Inserted)
                        return;
                    ResultRow row = pending;
                    m_results->loadComment(row);
                    const auto it = held.pairs.find(
                        pairOf(row.isNull(MSR_DATE), row.date, row.isNull(MSR_NUMBER), row.number));
                    if (it == held.pairs.end()) {
                        added.push_back(std::move(row));
                        addedAt.push_back(index);
                        return;
                    }
                    const FileRow& file = it->second;
                    // A row an unanswered save of this workstation wrote is not another's.
                    if (file.key < m_uncertainFirst || file.key > m_uncertainLast)
                        ++skipped;
                    // What this workstation keeps beside the result (its exact name, the mark
                    // "Не учитывать") goes onto the file's copy rather than being dropped.
                    carried.push_back(row);
                    carried.back().pk = file.key;
                    if (row.isNull(MSR_COMMENT) ||
                        (!file.nullComment && tra.readBlob(file.comment) == row.comment))
                        return;
                    if (!file.nullComment && !overwrite) {
                        conflicts.push_back({Conflict::AddedElsewhere, pending.pk, std::move(row)});
                        return;
                    }
                    row.pk = file.key;
                    commented.push_back(std::move(row));
                });
        }

        bool descriptionConflict = false;
        if (description && !overwrite) {
            fb::Statement desc(tra, "SELECT PROJECT_DESC FROM DESC_TABLE WHERE DESC_TABLE_PK = ?");
            m_description->forEachChange([&](size_t, RowStatus status, const DescriptionRow&,
                                             const DescriptionRow& lastRead) {
                if (status != RowStatus::Modified)
                    return;
                desc.setInt(0, lastRead.pk);
                desc.openCursor();
                if (desc.fetch()) {
                    const bool null = desc.isNull(0);
                    const QByteArray now = null ? QByteArray() : tra.readBlob(desc.getBlobId(0));
                    if (null != lastRead.isNull(PROJECT_DESC) || now != lastRead.desc)
                        descriptionConflict = true;
                }
                desc.closeCursor();
            });
        }
        m_conflictRows.clear();
        for (const Conflict& c : conflicts)
            m_conflictRows.push_back(c.key);
        m_descriptionConflict = descriptionConflict;
        if (!conflicts.empty() || descriptionConflict) {
            QString what = QStringLiteral("Описание проекта изменено на другом рабочем месте после "
                                          "того, как было прочитано.");
            if (!conflicts.empty()) {
                what = conflictSentence(conflicts.front());
                if (conflicts.size() > 1)
                    what += QStringLiteral(" Таких результатов ещё %1.").arg(conflicts.size() - 1);
            }
            throw SaveConflict(what + QStringLiteral(" Изменения не сохранены и остаются в "
                                                     "проекте: перечитайте запись или сохраните "
                                                     "поверх."),
                               operatorComments(conflicts));
        }

        SaveProof proof;
        m_results->forEachChange([&](size_t, RowStatus status, const ResultRow& row,
                                     const ResultRow& lastRead) {
            if (status == RowStatus::Deleted) {
                proof.deleted.push_back(lastRead.pk);
            } else if (status == RowStatus::Modified) {
                m_results->loadComment(row);
                m_results->loadComment(lastRead);
                if (row.isNull(MSR_COMMENT) != lastRead.isNull(MSR_COMMENT) ||
                    row.comment != lastRead.comment)
                    proof.comments.push_back({lastRead.pk, row.isNull(MSR_COMMENT), row.comment});
            }
        });
        for (const ResultRow& r : commented)
            proof.comments.push_back({r.pk, false, r.comment});
        if (results) {
            if (!added.empty()) {
                const int32_t first = takeKeys(tra, int(added.size()), held.largest);
                for (size_t i = 0; i < added.size(); ++i)
                    added[i].pk = first + int32_t(i);
                proof.firstKey = first;
                proof.added = int(added.size());
            }
            m_results->sendChanges(false); // the added rows go below, in blocks
            // An edit of a row deleted elsewhere leaves no added row behind (a mark, say).
            removeAddedRowsOf(tra, gone);
            for (size_t i = 0; i < added.size(); ++i)
                m_results->noteSent(addedAt[i], added[i]); // with the keys they took
            insertRows(tra, added);
            m_results->sendAddedOf(added);
            writeComments(tra, commented);
            m_results->sendAddedOf(carried);
        }
        if (description)
            m_description->sendChanges();
        if (limits) {
            // Only the bounds changed here; another workstation's bound saved meanwhile stays.
            if (const QString conflict = m_limits->sendChangedBounds(tra, overwrite);
                !conflict.isEmpty())
                throw SaveConflict(conflict + QStringLiteral(" Изменения не сохранены и остаются "
                                                             "в проекте: перечитайте пределы или "
                                                             "сохраните поверх."),
                                   QString());
        }
        if (particulars)
            m_particulars->send(tra);
        if (m_beforeServerCommit)
            m_beforeServerCommit();
        try {
            tra.commit();
        } catch (const fb::EngineError& e) {
            if (!linkLost(e))
                throw;
            tra.rollbackQuietly(); // lets go of the broken connection's transaction
            m_db->useTransaction(nullptr);
            const CommitFate fate = fateOfLostCommit(attachment, &proof);
            if (fate == CommitFate::NotSaved)
                throw;
            if (fate == CommitFate::Unknown) {
                m_uncertainFirst = proof.firstKey;
                m_uncertainLast = proof.firstKey + proof.added - 1;
                throw ServerFailure(
                    QStringLiteral("Неизвестно, сохранены ли изменения: связь с сервером проекта "
                                   "потеряна, когда они уже были отправлены."),
                    QStringLiteral("Они остаются в проекте; следующее сохранение не запишет "
                                   "дважды то, что уже записано."),
                    e.text(), QString());
            }
            qCDebug(lcStore) << "the commit's answer was lost, but the save is in the file";
        }
    } catch (const std::exception& e) {
        m_db->useTransaction(nullptr);
        m_results->forgetSent();
        m_description->forgetSent();
        tra.rollbackQuietly();
        qCDebug(lcStore) << "save on the server failed: every change still pending";
        if (const auto* engine = dynamic_cast<const fb::EngineError*>(&e)) {
            if (linkLost(*engine))
                markLinkLost();
            throw serverSaveFailure(*engine); // in Russian, the engine's text as details
        }
        throw;
    }
    m_db->useTransaction(nullptr);
    m_conflictRows.clear();
    m_descriptionConflict = false;
    m_uncertainFirst = 1;
    m_uncertainLast = 0;
    m_saveSkipped = skipped;
    m_lostEdits = lostEdits;
    m_lostOnlyComments = onlyComments;
    if (results)
        m_results->acceptSent();
    if (description)
        m_description->acceptSent();
    if (limits) {
        m_limits->accept(); // with the bounds another workstation saved meanwhile
        emit limitsChanged();
    }
    if (particulars)
        m_particulars->accept();
    // The grid shows the file's rows: ours and what other workstations saved meanwhile. The save
    // is committed: a read that fails now is no failure of it, and the rows stay as held.
    try {
        if (description)
            m_description->refreshCurrent();
        // Rows added in blocks come back as the file stores them only by reading them.
        if (othersChanged || skipped > 0 || !added.empty() || !lostEdits.isEmpty())
            RefreshFromServer();
    } catch (const zor::Error& e) {
        const auto* engine = dynamic_cast<const fb::EngineError*>(&e);
        if (engine && linkLost(*engine))
            markLinkLost(); // the next read or save reconnects
        qCDebug(lcStore).noquote() << "saved; reading the project again failed:" << e.text();
    }
    qCDebug(lcStore) << "saved on the server in" << t.ms() << "ms;" << skipped
                     << "results were there already";
}

// A link that cannot be made again leaves the rows as last read: a read of the instrument goes on,
// its results stay pending, and the next save connects again.
void TMainDataModule::RefreshFromServer() {
    if (!m_db->isServer() || !m_results->isActive() || ProjectModified())
        return;
    const UpdateGuard bracket(*this);
    const int current = m_results->currentRow();
    const int32_t pk = current >= 0 ? m_results->storedRow(current).pk : 0;
    // A read cut short keeps the rows held before, and lets go of its select before reconnecting.
    const auto reread = [this] {
        m_results->rereadOrKeep([this] { m_results->open(m_db.get()); });
    };
    try {
        reconnectIfLost();
        try {
            reread();
        } catch (const fb::EngineError& e) {
            if (!linkLost(e))
                throw;
            m_connectionLost = true;
            reconnectIfLost();
            reread();
        }
    } catch (const fb::EngineError& e) {
        if (!linkLost(e))
            throw;
        markLinkLost();
        qCDebug(lcStore) << "the rows could not be read again from the server";
        return;
    }
    SortResults();
    if (const int row = current >= 0 ? m_results->rowOfKey(pk) : -1; row >= 0)
        m_results->moveTo(row);
}

void TMainDataModule::ReloadConflicts() {
    const UpdateGuard bracket(*this);
    for (const int32_t pk : m_conflictRows) {
        const int row = m_results->rowOfKey(pk);
        if (row >= 0 && m_results->rowStatus(row) == RowStatus::Inserted) {
            // The file holds this result with a comment of its own: the file's copy stays.
            m_results->moveTo(row);
            m_results->deleteCurrent();
        } else {
            m_results->reloadKey(pk); // a deleted one is shown again
        }
    }
    if (m_descriptionConflict)
        for (int i = 0; i < m_description->recordCount(); ++i)
            m_description->reloadRow(i);
    m_conflictRows.clear();
    m_descriptionConflict = false;
    if (m_limits->reloadConflicts())
        emit limitsChanged();
    RefreshFromServer(); // when nothing else is pending, the file's copies show at once
}
