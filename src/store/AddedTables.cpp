#include "AddedTables.h"

#include "ObjectLimits.h"
#include "ProjectChecks.h"
#include "ProjectConnection.h"
#include "ProtocolParticulars.h"
#include "ResultDataSet.h"
#include "ServerFailure.h"
#include "StoreLog.h"
#include "TableSql.h"
#include "fb/Fb.h"
#include "platform/Error.h"

#include <QByteArrayList>
#include <QElapsedTimer>
#include <QThread>
#include <ibase.h>

namespace store {

bool tableExists(fb::Transaction& tra, const QByteArray& table) {
    fb::Statement s(tra, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?");
    s.setText(0, table);
    s.execute();
    return s.getInt(0) > 0;
}

std::vector<std::pair<QByteArray, QByteArray>> knownAddedTables() {
    std::vector<std::pair<QByteArray, QByteArray>> known;
    const TableSql& results = ResultDataSet::tableSql();
    for (size_t a = 0; a < results.added.size(); ++a)
        known.emplace_back(results.added[a].table, ResultDataSet::addedTableDdl(a));
    known.emplace_back(LimitsTable::kTable, LimitsTable::createStatement());
    known.emplace_back(ParticularsTable::kTable, ParticularsTable::createStatement());
    return known;
}

namespace {
QByteArray knownDdl(const QByteArray& table) {
    for (const auto& [name, ddl] : knownAddedTables())
        if (name == table)
            return ddl;
    return {};
}
} // namespace

bool tableReadable(fb::Transaction& tra, const QByteArray& table) {
    if (!tableExists(tra, table))
        return false;
    try {
        if (const QByteArray ddl = knownDdl(table); !ddl.isEmpty())
            if (const QString misfit = addedTableMisfit(tra, table, ddl); !misfit.isEmpty()) {
                qCDebug(lcStore).noquote()
                    << "the added table" << table << "does not fit:" << misfit;
                return false;
            }
        fb::Statement s(tra, "SELECT FIRST 1 * FROM " + table);
        s.openCursor();
        s.fetch();
        s.closeCursor();
        return true;
    } catch (const fb::EngineError& e) {
        // A lost link is no reason to read less.
        if (linkLost(e))
            throw;
        qCDebug(lcStore).noquote() << "the added table" << table << "is not readable:" << e.text();
        return false;
    }
}

QByteArrayList unreadableTables(fb::Transaction& tra, const QByteArrayList& tables) {
    QByteArrayList out;
    for (const QByteArray& table : tables)
        if (tableExists(tra, table) && !tableReadable(tra, table))
            out << table;
    return out;
}

std::vector<bool> readableAddedTables(fb::Transaction& tra, const TableSql& sql) {
    std::vector<bool> present;
    for (const TableSql::Added& a : sql.added)
        present.push_back(tableReadable(tra, a.table));
    return present;
}

namespace {
// The grants that give every user and role on `table` what they hold on `from`.
QByteArrayList grantsLike(fb::Transaction& tra, const QByteArray& table, const QByteArray& from) {
    fb::Statement s(tra, "SELECT TRIM(RDB$USER), RDB$PRIVILEGE, RDB$USER_TYPE "
                         "FROM RDB$USER_PRIVILEGES WHERE RDB$RELATION_NAME = ? "
                         "AND RDB$FIELD_NAME IS NULL");
    s.setText(0, from);
    s.openCursor();
    QByteArrayList grants;
    while (s.fetch()) {
        const QByteArray user = s.getText(0).trimmed();
        const QByteArray privilege = s.getText(1).trimmed();
        const int type = s.getInt(2);
        QByteArray what;
        if (privilege == "S")
            what = "SELECT";
        else if (privilege == "I")
            what = "INSERT";
        else if (privilege == "U")
            what = "UPDATE";
        else if (privilege == "D")
            what = "DELETE";
        else if (privilege == "R")
            what = "REFERENCES";
        // Users (8) and roles (13); procedures and triggers of the other program get nothing.
        if (what.isEmpty() || (type != 8 && type != 13))
            continue;
        const QByteArray to = type == 13         ? "ROLE \"" + user + '"'
                              : user == "PUBLIC" ? QByteArray("PUBLIC")
                                                 : "USER \"" + user + '"';
        grants << "GRANT " + what + " ON " + table + " TO " + to;
    }
    return grants;
}

// Whether the table is there now, as a transaction started now sees it.
bool tableThere(ProjectConnection& db, const QByteArray& table) {
    fb::Transaction look(db.attachment());
    look.start();
    const bool there = tableExists(look, table);
    look.commit();
    return there;
}
} // namespace

namespace {
struct MisfitTable : zor::Error {
    using zor::Error::Error;
};

// The program does not write to a table of its name that another writer made otherwise.
MisfitTable misfitTable(const QByteArray& table, const QString& misfit) {
    return MisfitTable(QStringLiteral("Сохранить не удалось: %1 Изменения не сохранены")
                           .arg(addedTableWarning(table, misfit)));
}
} // namespace

void createAddedTable(ProjectConnection& db, const QByteArray& table, const QByteArray& ddl,
                      const QByteArray& rightsOf) {
    // Another connection making the same table holds its name until it commits or gives up (a
    // connection cut mid-way holds it until the server notices): the create is tried again,
    // bounded.
    constexpr int kWaitMs = 10000, kPollMs = 100;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        fb::Transaction own(db.attachment());
        try {
            own.start();
            if (tableExists(own, table)) { // another workstation made it meanwhile
                const QString misfit = addedTableMisfit(own, table, ddl);
                own.commit();
                if (!misfit.isEmpty())
                    throw misfitTable(table, misfit);
                return;
            }
            own.execute(ddl);
            // The grants go with the table, in one commit: a link cut between them cannot leave
            // the other users of the project without rights on it.
            if (db.isServer())
                for (const QByteArray& grant : grantsLike(own, table, rightsOf))
                    own.execute(grant);
            own.commit();
            qCDebug(lcStore) << "created the added table" << table;
            return;
        } catch (const fb::EngineError& e) {
            own.rollbackQuietly();
            qCDebug(lcStore).noquote() << "added table" << table << "not created:" << e.text();
            // A lost link is the caller's to reconnect or report; the table may be there or not.
            if (linkLost(e))
                throw;
            if (tableThere(db, table)) { // made by another workstation at the same moment
                fb::Transaction look(db.attachment());
                look.start();
                const QString misfit = addedTableMisfit(look, table, ddl);
                look.commit();
                if (!misfit.isEmpty())
                    throw misfitTable(table, misfit);
                return;
            }
            if (e.has(isc_no_priv) || e.has(isc_dyn_no_priv))
                throw zor::Error(QStringLiteral("Сохранить не удалось: в файл проекта нужно "
                                                "добавить таблицу %1, а изменять устройство "
                                                "файла этому пользователю не разрешено. "
                                                "Изменения не сохранены")
                                     .arg(QLatin1String(table)));
            // A server that crashed in the middle of a create may refuse the next one once
            // (an index name it handed out before the crash): that is tried again too.
            const bool making = e.lockTimeout() || e.has(isc_no_dup) ||
                                e.has(isc_unique_key_violation) || e.has(isc_no_meta_update);
            if (!making || waited.elapsed() >= kWaitMs)
                throw;
            QThread::msleep(kPollMs);
        }
    }
}

} // namespace store
