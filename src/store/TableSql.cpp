#include "TableSql.h"

#include <QByteArrayList>
#include <algorithm>

namespace store {

TableSql::TableSql(const char* tableName, std::vector<FieldDef> fieldList, int key,
                   std::vector<int> guardList)
    : table(tableName), fields(std::move(fieldList)), guards(std::move(guardList)) {
    const QByteArray keyName(fields[key].name);
    order.push_back(key);
    for (int f = 0; f < static_cast<int>(fields.size()); ++f) {
        const char* in = fields[f].addedTable;
        if (f == key) {
            continue;
        } else if (!in) {
            order.push_back(f);
        } else {
            auto a = std::find_if(added.begin(), added.end(),
                                  [&](const Added& x) { return x.table == in; });
            if (a == added.end())
                a = added.insert(added.end(), Added{in, {}, {}, {}, {}, {}, {}});
            a->fields.push_back(f);
        }
    }
    QByteArrayList columns, marks;
    for (int f : order) {
        columns << fields[f].name;
        marks << "?";
    }
    const QByteArray list = columns.join(", ");
    for (Added& a : added) {
        for (int f : a.fields)
            a.columns += ", " + a.table + '.' + fields[f].name;
        a.join = " LEFT JOIN " + a.table + " ON " + a.table + '.' + keyName + " = " + table + '.' +
                 keyName;
        for (int g : guards)
            a.join +=
                " AND " + a.table + '.' + fields[g].name + " = " + table + '.' + fields[g].name;
    }
    select = selectOf(std::vector<bool>(added.size(), true));
    refresh = refreshOf(std::vector<bool>(added.size(), true));
    insert = "INSERT INTO " + table + " (" + list + ") VALUES (" + marks.join(", ") + ")";
    remove = "DELETE FROM " + table + " WHERE " + keyName + " = ?";
    returning = " RETURNING " + list;
    for (Added& a : added) {
        QByteArrayList names{keyName}, params{"?"};
        for (int f : a.fields) {
            names << fields[f].name;
            params << "?";
        }
        a.upsert = "UPDATE OR INSERT INTO " + a.table + " (" + names.join(", ") + ") VALUES (" +
                   params.join(", ") + ") MATCHING (" + keyName + ")";
        a.remove = "DELETE FROM " + a.table + " WHERE " + keyName + " = ?";
        QByteArrayList copies;
        for (int g : guards)
            copies << QByteArray(fields[g].name) + " = (SELECT R." + fields[g].name + " FROM " +
                          table + " R WHERE R." + keyName + " = " + a.table + '.' + keyName + ')';
        if (!copies.isEmpty())
            a.copyGuards =
                "UPDATE " + a.table + " SET " + copies.join(", ") + " WHERE " + keyName + " = ?";
    }
}

QByteArray TableSql::selectOf(const std::vector<bool>& present) const {
    QByteArray extra, joins;
    for (size_t a = 0; a < added.size(); ++a)
        if (a < present.size() && present[a]) {
            extra += added[a].columns;
            joins += added[a].join;
        }
    if (joins.isEmpty())
        return "SELECT " + table + ".* FROM " + table;
    return "SELECT " + table + ".*" + extra + " FROM " + table + joins;
}

QByteArray TableSql::refreshOf(const std::vector<bool>& present) const {
    return selectOf(present) + " WHERE " + table + '.' + fields[keyField()].name + " = ?";
}

QByteArray TableSql::updateOf(unsigned mask) const {
    QByteArrayList sets;
    for (int f : order)
        if (mask & (1u << f))
            sets << QByteArray(fields[f].name) + " = ?";
    if (sets.isEmpty())
        return {};
    return "UPDATE " + table + " SET " + sets.join(", ") + " WHERE " + fields[keyField()].name +
           " = ?";
}

bool TableSql::touches(const Added& a, unsigned mask) const {
    for (int f : a.fields)
        if (mask & (1u << f))
            return true;
    for (int g : guards)
        if (mask & (1u << g))
            return true;
    return false;
}

} // namespace store
