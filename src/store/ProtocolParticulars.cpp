#include "ProtocolParticulars.h"

#include "AddedTables.h"
#include "ProjectConnection.h"
#include "StoreLog.h"
#include "fb/Fb.h"
#include "platform/Error.h"

#include <climits>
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
} // namespace

const char* ParticularsTable::createStatement() {
    return kDdl;
}

void ParticularsTable::read(fb::Transaction& tra) {
    close();
    m_present = tableReadable(tra, kTable);
    if (!m_present)
        return;
    fb::Statement s(tra, selectAll());
    s.openCursor();
    if (s.fetch()) {
        if (!s.isNull(0))
            m_held.nextNumber = s.getInt(0);
        unsigned at = 1;
        for (const TextColumn& t : kTexts) {
            if (!s.isNull(at))
                m_held.*t.member = QString::fromUtf8(s.getText(at));
            ++at;
        }
        s.closeCursor();
    }
    m_pending = m_held;
}

void ParticularsTable::close() {
    m_held = m_pending = {};
    m_present = false;
}

void ParticularsTable::setTexts(const ParticularTexts& texts) {
    for (const TextColumn& t : kTexts)
        if ((texts.*t.member).size() > kMaxTextLength)
            throw zor::Error(QStringLiteral("Реквизит «%1» длиннее %2 знаков")
                                 .arg(QString::fromUtf8(t.label))
                                 .arg(kMaxTextLength));
    static_cast<ParticularTexts&>(m_pending) = texts;
}

void ParticularsTable::setNextNumber(int32_t number) {
    if (number < 1 || number == INT_MAX)
        throw zor::Error(
            QStringLiteral("Номер следующего протокола должен быть от 1 до %1").arg(INT_MAX - 1));
    m_pending.nextNumber = number;
}

void ParticularsTable::prepareTable(ProjectConnection& db) {
    if (isPending())
        makeTable(db);
}

void ParticularsTable::makeTable(ProjectConnection& db) {
    if (!m_present)
        createAddedTable(db, kTable, kDdl, "MSR_RESULT_TABLE");
    m_present = true;
}

void ParticularsTable::send(fb::Transaction& tra) const {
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
    if (number) {
        columns += ", NEXT_NUMBER";
        values += ", ?";
    }
    fb::Statement upsert(tra, "UPDATE OR INSERT INTO ZOR_PROTOCOL (" + columns + ") VALUES (" +
                                  values + ") MATCHING (ID)");
    unsigned at = 0;
    for (const QByteArray& text : texts)
        upsert.setText(at++, text);
    if (number)
        upsert.setInt(at, m_pending.nextNumber);
    upsert.execute();
}

int32_t ParticularsTable::take(ProjectConnection& db) {
    const auto refused = [](const QString& why) {
        return zor::Error(QStringLiteral("Протокол не выдан: номер протокола не удалось записать "
                                         "в файл проекта.\n%1")
                              .arg(why));
    };
    try {
        makeTable(db);
    } catch (const zor::Error& e) {
        throw refused(e.text());
    }
    fb::Transaction own(db.attachment());
    int32_t number = 0;
    try {
        own.start();
        // The row is locked until the commit: a workstation taking a number at the same time
        // fails on it instead of reading the same number.
        fb::Statement s(own, "SELECT NEXT_NUMBER FROM ZOR_PROTOCOL WHERE ID = 1 WITH LOCK");
        s.openCursor();
        std::optional<int32_t> inFile;
        if (s.fetch()) {
            if (!s.isNull(0))
                inFile = s.getInt(0);
            s.closeCursor();
        }
        const bool operatorSet = m_pending.nextNumber != m_held.nextNumber;
        number = operatorSet ? m_pending.nextNumber : inFile.value_or(1);
        if (number < 1 || number == INT_MAX)
            throw zor::Error(QStringLiteral("Номера протоколов исчерпаны: задайте номер "
                                            "следующего протокола в реквизитах."));
        fb::Statement next(own, "UPDATE OR INSERT INTO ZOR_PROTOCOL (ID, NEXT_NUMBER) VALUES "
                                "(1, ?) MATCHING (ID)");
        next.setInt(0, number + 1);
        next.execute();
        own.commit();
    } catch (const zor::Error& e) {
        own.rollbackQuietly();
        qCDebug(lcStore).noquote() << "protocol number not taken:" << e.text();
        throw refused(e.text());
    }
    m_held.nextNumber = m_pending.nextNumber = number + 1;
    qCDebug(lcStore) << "protocol number" << number << "taken";
    return number;
}

} // namespace store
