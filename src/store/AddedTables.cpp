#include "AddedTables.h"

#include "ProjectConnection.h"
#include "StoreLog.h"
#include "TableSql.h"
#include "fb/Fb.h"
#include "platform/Error.h"

#include <QByteArrayList>

namespace store {

bool tableExists(fb::Transaction& tra, const QByteArray& table) {
    fb::Statement s(tra, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ?");
    s.setText(0, table);
    s.execute();
    return s.getInt(0) > 0;
}

bool tableReadable(fb::Transaction& tra, const QByteArray& table) {
    if (!tableExists(tra, table))
        return false;
    try {
        fb::Statement s(tra, "SELECT FIRST 1 * FROM " + table);
        s.openCursor();
        s.fetch();
        s.closeCursor();
        return true;
    } catch (const fb::EngineError& e) {
        qCDebug(lcStore).noquote() << "the added table" << table << "is not readable:" << e.text();
        return false;
    }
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
} // namespace

void createAddedTable(ProjectConnection& db, const QByteArray& table, const QByteArray& ddl,
                      const QByteArray& rightsOf) {
    fb::Transaction own(db.attachment());
    try {
        own.start();
        if (tableExists(own, table)) { // another workstation made it meanwhile
            own.commit();
            return;
        }
        own.execute(ddl);
        own.commit();
        if (db.isServer()) {
            own.start();
            for (const QByteArray& grant : grantsLike(own, table, rightsOf))
                own.execute(grant);
            own.commit();
        }
        qCDebug(lcStore) << "created the added table" << table;
    } catch (const zor::Error& e) {
        own.rollbackQuietly();
        // Made by another workstation between the look and the create: used as it is.
        own.start();
        const bool there = tableExists(own, table);
        own.commit();
        qCDebug(lcStore).noquote() << "added table" << table << "not created:" << e.text();
        if (there)
            return;
        throw zor::Error(QStringLiteral("Сохранить не удалось: в файл проекта нужно добавить "
                                        "таблицу %1, а изменять устройство файла этому "
                                        "пользователю не разрешено. Изменения не сохранены")
                             .arg(QLatin1String(table)));
    }
}

} // namespace store
