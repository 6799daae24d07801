#include "TableSql.h"

#include <QByteArrayList>
#include <algorithm>

namespace store {

TableSql::TableSql(const char* tableName, std::vector<FieldDef> fieldList, int key)
    : table(tableName), fields(std::move(fieldList)) {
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
                a = added.insert(added.end(), Added{in, {}, {}, {}});
            a->fields.push_back(f);
        }
    }
    QByteArrayList columns, marks;
    for (int f : order) {
        columns << fields[f].name;
        marks << "?";
    }
    const QByteArray list = columns.join(", ");
    if (added.empty()) {
        select = "SELECT * FROM " + table;
    } else {
        QByteArray extra, joins;
        for (const Added& a : added) {
            for (int f : a.fields)
                extra += ", " + a.table + '.' + fields[f].name;
            joins += " LEFT JOIN " + a.table + " ON " + a.table + '.' + keyName + " = " + table +
                     '.' + keyName;
        }
        select = "SELECT " + table + ".*" + extra + " FROM " + table + joins;
    }
    refresh = select + " WHERE " + table + '.' + keyName + " = ?";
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
    }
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
    return false;
}

} // namespace store
