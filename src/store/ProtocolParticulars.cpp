#include "ProtocolParticulars.h"

#include "AddedTables.h"
#include "ProjectConnection.h"
#include "ServerFailure.h"
#include "StoreLog.h"
#include "fb/Fb.h"
#include "platform/Error.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <climits>
#include <ibase.h>
#include <optional>

namespace store {

const char* const ParticularsTable::kTable = "ZOR_PROTOCOL";

namespace {
// One row (ID 1). Texts are kept as their UTF-8 bytes: a text column of a character set cannot
// be read back over the file's ASCII connection, and UTF-8 holds whatever the operator types.
const char* const kDdl =
    "CREATE TABLE ZOR_PROTOCOL (ID INTEGER NOT NULL PRIMARY KEY, "
    "LAB_NAME VARCHAR(1000) CHARACTER SET OCTETS, ACCREDITATION VARCHAR(1000) CHARACTER SET "
    "OCTETS, CUSTOMER VARCHAR(1000) CHARACTER SET OCTETS, METHOD VARCHAR(1000) CHARACTER SET "
    "OCTETS, INSTRUMENT_SERIAL VARCHAR(1000) CHARACTER SET OCTETS, VERIFICATION_NUMBER "
    "VARCHAR(1000) CHARACTER SET OCTETS, VERIFICATION_VALID_UNTIL VARCHAR(1000) CHARACTER SET "
    "OCTETS, NEXT_NUMBER INTEGER)";

struct TextColumn {
    const char* column;
    const char* label; // as the particulars dialog names it, for a message
    QString ParticularTexts::*member;
};
const TextColumn kTexts[] = {
    {"LAB_NAME", "Испытательная лаборатория", &ParticularTexts::labName},
    {"ACCREDITATION", "Аттестат аккредитации", &ParticularTexts::accreditation},
    {"CUSTOMER", "Заказчик", &ParticularTexts::customer},
    {"METHOD", "Методика испытаний", &ParticularTexts::method},
    {"INSTRUMENT_SERIAL", "Заводской номер прибора", &ParticularTexts::instrumentSerial},
    {"VERIFICATION_NUMBER", "Свидетельство о поверке", &ParticularTexts::verificationNumber},
    {"VERIFICATION_VALID_UNTIL", "Поверка действительна до",
     &ParticularTexts::verificationValidUntil},
};

QByteArray selectAll() {
    QByteArray sql = "SELECT NEXT_NUMBER";
    for (const TextColumn& t : kTexts)
        sql += QByteArray(", ") + t.column;
    return sql + " FROM ZOR_PROTOCOL WHERE ID = 1";
}

// The row as the file holds it; none when the table has no row yet.
std::optional<ProtocolParticulars> readRow(fb::Transaction& tra) {
    fb::Statement s(tra, selectAll());
    s.openCursor();
    if (!s.fetch())
        return std::nullopt;
    ProtocolParticulars p;
    if (!s.isNull(0))
        p.nextNumber = s.getInt(0);
    unsigned at = 1;
    for (const TextColumn& t : kTexts) {
        if (!s.isNull(at))
            p.*t.member = QString::fromUtf8(s.getBytes(at)); // blanks as the operator wrote them
        ++at;
    }
    s.closeCursor();
    return p;
}

// Another attachment holds the row (a take or a save) or made it at the same moment: worth
// another try once it is done.
bool contention(const fb::EngineError& e) {
    return e.lockTimeout() || e.has(isc_update_conflict) || e.has(isc_deadlock) ||
           e.has(isc_unique_key_violation) || e.has(isc_no_dup);
}

// How long a take or a save waits for the counter another workstation holds.
constexpr int kBusyWaitMs = 10000;
constexpr int kBusyAttempts = 400;
constexpr int kBusyPauseMs = 25;
constexpr int kTableWaitMs = 3000;
// How long a take whose commit got no answer waits for the server to let go of the old
// connection, whose transaction may still be open until then.
constexpr int kLostCommitWaitMs = 10000;
constexpr int kLostCommitPollMs = 250;

// The counter's row, committed on its own before anyone locks it, so a take always has a row to
// hold (a lock on a row that is not there locks nothing). Another attachment making it at the
// same moment is as good.
void ensureRow(ProjectConnection& db) {
    fb::Transaction own(db.attachment());
    try {
        own.start();
        fb::Statement s(own, "INSERT INTO ZOR_PROTOCOL (ID, NEXT_NUMBER) SELECT 1, 1 FROM "
                             "RDB$DATABASE WHERE NOT EXISTS (SELECT ID FROM ZOR_PROTOCOL WHERE "
                             "ID = 1)");
        s.execute();
        own.commit();
    } catch (const fb::EngineError& e) {
        own.rollbackQuietly();
        if (!contention(e))
            throw;
    }
}

QString highestIssuedText(int32_t counter) {
    return QStringLiteral("Протокол № %1 уже выдан: номер следующего протокола может быть только "
                          "больше %1.")
        .arg(counter - 1);
}
} // namespace

const char* ParticularsTable::createStatement() {
    return kDdl;
}

void ParticularsTable::read(fb::Transaction& tra) {
    close();
    m_present = tableReadable(tra, kTable);
    if (!m_present)
        return;
    if (const auto file = readRow(tra))
        m_held = *file;
    m_pending = m_held;
}

void ParticularsTable::close() {
    m_held = m_pending = {};
    m_present = false;
}

void ParticularsTable::adopt(const ProtocolParticulars& file) {
    for (const TextColumn& t : kTexts) {
        if (m_pending.*t.member == m_held.*t.member)
            m_pending.*t.member = file.*t.member;
        m_held.*t.member = file.*t.member;
    }
    // A raise still pending stays while it is one.
    if (m_pending.nextNumber == m_held.nextNumber || m_pending.nextNumber < file.nextNumber)
        m_pending.nextNumber = file.nextNumber;
    m_held.nextNumber = file.nextNumber;
}

void ParticularsTable::setTexts(const ParticularTexts& texts) {
    // Only a changed text is held to the limit: one the file holds longer stays as it is.
    for (const TextColumn& t : kTexts)
        if (texts.*t.member != m_pending.*t.member && (texts.*t.member).size() > kMaxTextLength)
            throw zor::Error(QStringLiteral("Реквизит «%1» длиннее %2 знаков")
                                 .arg(QString::fromUtf8(t.label))
                                 .arg(kMaxTextLength));
    static_cast<ParticularTexts&>(m_pending) = texts;
}

void ParticularsTable::setNextNumber(ProjectConnection& db, int32_t number) {
    if (number < 1 || number == INT_MAX)
        throw zor::Error(
            QStringLiteral("Номер следующего протокола должен быть от 1 до %1").arg(INT_MAX - 1));
    // The counter as committed now: another workstation may have issued numbers since the open.
    int32_t counter = m_held.nextNumber;
    if (m_present) {
        fb::Transaction look(db.attachment());
        try {
            look.start();
            fb::Statement s(look, "SELECT NEXT_NUMBER FROM ZOR_PROTOCOL WHERE ID = 1");
            s.openCursor();
            if (s.fetch() && !s.isNull(0))
                counter = std::max(counter, s.getInt(0));
            s.closeCursor();
            look.commit();
        } catch (const fb::EngineError& e) {
            // Unread, the counter as last known still refuses what is known to be issued; the
            // save never sets the file's counter lower whatever is typed.
            look.rollbackQuietly();
            qCDebug(lcStore).noquote() << "the protocol counter could not be read:" << e.text();
        }
    }
    if (number < counter)
        throw zor::Error(highestIssuedText(counter));
    if (m_pending.nextNumber == m_held.nextNumber)
        m_held.nextNumber = m_pending.nextNumber = counter;
    else
        m_held.nextNumber = counter;
    m_pending.nextNumber = number;
}

void ParticularsTable::prepareTable(ProjectConnection& db) {
    if (isPending())
        makeTable(db);
}

void ParticularsTable::makeTable(ProjectConnection& db) {
    if (!m_present) {
        createAddedTable(db, kTable, kDdl, "MSR_RESULT_TABLE");
        ensureRow(db);
    }
    m_present = true;
}

void ParticularsTable::send(fb::Transaction& tra) {
    m_sentNumber = 0;
    if (!isPending())
        return;
    QByteArray columns = "ID", values = "1";
    QList<QByteArray> texts;
    for (const TextColumn& t : kTexts)
        if (m_pending.*t.member != m_held.*t.member) {
            columns += QByteArray(", ") + t.column;
            values += ", ?";
            texts << (m_pending.*t.member).toUtf8();
        }
    const bool number = m_pending.nextNumber != m_held.nextNumber;
    // A take holding the row is waited for, bounded: the statement fails alone and the save's
    // transaction goes on with it once the take is committed.
    QElapsedTimer waited;
    waited.start();
    for (int attempt = 1;; ++attempt) {
        try {
            fb::Statement upsert(tra, "UPDATE OR INSERT INTO ZOR_PROTOCOL (" + columns +
                                          ") VALUES (" + values + ") MATCHING (ID)");
            unsigned at = 0;
            for (const QByteArray& text : texts)
                upsert.setText(at++, text);
            upsert.execute();
            if (number) {
                // Never below what the file holds: numbers taken since the last read stay taken.
                fb::Statement raise(tra, "UPDATE ZOR_PROTOCOL SET NEXT_NUMBER = "
                                         "MAXVALUE(COALESCE(NEXT_NUMBER, 1), ?) WHERE ID = 1 "
                                         "RETURNING NEXT_NUMBER");
                raise.setInt(0, m_pending.nextNumber);
                if (raise.execute())
                    m_sentNumber = raise.getInt(0);
            }
            return;
        } catch (const fb::EngineError& e) {
            if (!contention(e) || attempt >= kBusyAttempts || waited.elapsed() >= kBusyWaitMs)
                throw;
            QThread::msleep(kBusyPauseMs);
        }
    }
}

void ParticularsTable::accept() {
    m_held = m_pending;
    if (m_sentNumber > 0)
        m_held.nextNumber = m_pending.nextNumber = m_sentNumber;
    m_sentNumber = 0;
}

int32_t ParticularsTable::take(ProjectConnection& db,
                               const std::function<void(fb::Transaction&)>& readAlso,
                               const std::function<void()>& beforeCommit) {
    const auto refused = [](const QString& why) {
        return zor::Error(QStringLiteral("Протокол не выдан: номер протокола не удалось записать "
                                         "в файл проекта.\n%1")
                              .arg(why));
    };
    const auto busy = [] {
        return zor::Error(QStringLiteral("Протокол не выдан: номер протокола занят другим рабочим "
                                         "местом дольше %1 с. Выдайте протокол ещё раз.")
                              .arg(kBusyWaitMs / 1000));
    };
    // Another workstation's first take may be making the table at the same moment: its
    // creation is waited for, briefly, before this user is told it may not make it.
    QElapsedTimer making;
    making.start();
    for (;;) {
        try {
            makeTable(db);
            break;
        } catch (const zor::Error& e) {
            if (making.elapsed() >= kTableWaitMs)
                throw refused(e.text());
        }
        QThread::msleep(kBusyPauseMs * 2);
    }
    QElapsedTimer waited;
    waited.start();
    for (int attempt = 1;; ++attempt) {
        fb::Transaction own(db.attachment());
        int32_t number = 0;
        int64_t connection = 0, transaction = 0;
        ProtocolParticulars file;
        try {
            own.start();
            if (db.isServer()) {
                // What a lost answer to the commit is resolved by.
                fb::Statement ids(own, "SELECT CURRENT_CONNECTION, CURRENT_TRANSACTION FROM "
                                       "RDB$DATABASE");
                ids.execute();
                connection = ids.getInt64(0);
                transaction = ids.getInt64(1);
            }
            // The row is locked until the commit: a workstation taking a number at the same time
            // waits for it, then reads the number after this one.
            fb::Statement lock(own, "SELECT NEXT_NUMBER FROM ZOR_PROTOCOL WHERE ID = 1 WITH LOCK");
            lock.openCursor();
            const bool row = lock.fetch();
            const std::optional<int32_t> counter =
                row && !lock.isNull(0) ? std::optional<int32_t>(lock.getInt(0)) : std::nullopt;
            if (row)
                lock.closeCursor();
            if (!row) {
                own.rollbackQuietly();
                ensureRow(db);
                if (attempt >= kBusyAttempts || waited.elapsed() >= kBusyWaitMs)
                    throw busy();
                continue;
            }
            number = counter.value_or(1);
            if (number < 1 || number == INT_MAX)
                throw zor::Error(QStringLiteral("Номера протоколов исчерпаны: задайте номер "
                                                "следующего протокола в реквизитах."));
            if (const auto now = readRow(own))
                file = *now;
            file.nextNumber = number + 1;
            if (readAlso)
                readAlso(own);
            fb::Statement next(own, "UPDATE ZOR_PROTOCOL SET NEXT_NUMBER = ? WHERE ID = 1");
            next.setInt(0, number + 1);
            next.execute();
            if (beforeCommit)
                beforeCommit();
        } catch (const fb::EngineError& e) {
            own.rollbackQuietly();
            if (contention(e) && attempt < kBusyAttempts && waited.elapsed() < kBusyWaitMs) {
                QThread::msleep(kBusyPauseMs);
                continue;
            }
            qCDebug(lcStore).noquote() << "protocol number not taken:" << e.text();
            if (contention(e))
                throw busy();
            throw refused(e.text());
        } catch (const zor::Error& e) {
            own.rollbackQuietly();
            if (e.text().startsWith(QStringLiteral("Протокол не выдан")))
                throw;
            qCDebug(lcStore).noquote() << "protocol number not taken:" << e.text();
            throw refused(e.text());
        }
        try {
            own.commit();
        } catch (const fb::EngineError& e) {
            own.rollbackQuietly(); // lets go of the broken connection's transaction
            if (!db.isServer() || !linkLost(e)) {
                qCDebug(lcStore).noquote() << "protocol number not committed:" << e.text();
                throw refused(e.text());
            }
            switch (fateOfLostTake(db, connection, transaction, number)) {
            case TakeFate::Taken:
                qCDebug(lcStore) << "the answer to the number's commit was lost, but it is taken";
                break;
            case TakeFate::NotTaken:
                qCDebug(lcStore) << "the number's commit did not arrive: taken again";
                continue;
            case TakeFate::Unknown:
                throw zor::Error(
                    QStringLiteral("Протокол не выдан: связь с сервером проекта потеряна, когда "
                                   "номер %1 уже был отправлен, и неизвестно, записан ли он. "
                                   "Выдайте протокол ещё раз.\n%2")
                        .arg(number)
                        .arg(e.text()));
            }
        }
        adopt(file);
        qCDebug(lcStore) << "protocol number" << number << "taken";
        return number;
    }
}

// The link broke while the number's commit was on its way: connect again and look. The row
// written by the lost transaction means it was committed; a counter still at or below the
// number, once the old connection is gone, means it was not; anything else cannot be told.
ParticularsTable::TakeFate ParticularsTable::fateOfLostTake(ProjectConnection& db,
                                                            int64_t connection, int64_t transaction,
                                                            int32_t number) {
    try {
        db.reconnect();
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            fb::Transaction look(db.attachment());
            look.start();
            fb::Statement listed(look, "SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE "
                                       "MON$ATTACHMENT_ID = " +
                                           QByteArray::number(qlonglong(connection)));
            listed.execute();
            const bool old = listed.getInt(0) > 0;
            fb::Statement row(look, "SELECT NEXT_NUMBER, RDB$RECORD_VERSION FROM ZOR_PROTOCOL "
                                    "WHERE ID = 1");
            row.openCursor();
            const bool there = row.fetch();
            const int32_t counter = there && !row.isNull(0) ? row.getInt(0) : 1;
            const int64_t writer = there ? row.getInt64(1) : 0;
            if (there)
                row.closeCursor();
            look.commit();
            if (writer == transaction)
                return TakeFate::Taken;
            if (!old)
                return counter <= number ? TakeFate::NotTaken : TakeFate::Unknown;
            if (waited.elapsed() >= kLostCommitWaitMs)
                return TakeFate::Unknown;
            QThread::msleep(kLostCommitPollMs);
        }
    } catch (const fb::EngineError& e) {
        qCDebug(lcStore).noquote() << "the number's fate could not be looked up:" << e.text();
        return TakeFate::Unknown;
    }
}

} // namespace store
