#include "TableSql.h"

#include "fb/Fb.h"

#include <QByteArrayList>

namespace store {

TableSql::TableSql(const char* table, const FieldDef* fields, int count, int keyField)
    : m_table(table), m_fields(fields) {
    order.push_back(keyField);
    for (int f = 0; f < count; ++f)
        if (f != keyField)
            order.push_back(f);
    const QByteArray key(fields[keyField].name);
    QByteArrayList columns, marks;
    for (int f : order) {
        columns << fields[f].name;
        marks << "?";
    }
    const QByteArray list = columns.join(", ");
    select = "SELECT * FROM " + m_table;
    refresh = select + " WHERE " + key + " = ?";
    insert = "INSERT INTO " + m_table + " (" + list + ") VALUES (" + marks.join(", ") + ")";
    remove = "DELETE FROM " + m_table + " WHERE " + key + " = ?";
    returning = " RETURNING " + list;
}

QByteArray TableSql::updateOf(unsigned fields) const {
    QByteArrayList sets;
    for (int f : order)
        if (fields & (1u << f))
            sets << QByteArray(m_fields[f].name) + " = ?";
    return "UPDATE " + m_table + " SET " + sets.join(", ") + " WHERE " +
           m_fields[order.front()].name + " = ?";
}

namespace {
// Whether a column of this type holds what the field keeps, both ways.
bool fits(FieldType field, const fb::ColumnType& c) {
    using K = fb::ColumnType;
    switch (field) {
    case FieldType::DateTime:
        return c.kind == K::Timestamp;
    case FieldType::Integer:
        return c.kind == K::Integer && c.scale == 0;
    case FieldType::Text: // the program writes up to 32 characters
        return (c.kind == K::Char || c.kind == K::Varchar) && c.length >= 32;
    case FieldType::Double:
        return c.kind == K::Float || c.kind == K::Double;
    case FieldType::Memo: // bytes as they are, or text
        return c.kind == K::Blob && (c.subType == 0 || c.subType == 1);
    }
    return false;
}

QString wanted(FieldType field) {
    switch (field) {
    case FieldType::DateTime:
        return QStringLiteral("TIMESTAMP");
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::Text:
        return QStringLiteral("CHAR или VARCHAR длиной не меньше 32");
    case FieldType::Double:
        return QStringLiteral("FLOAT или DOUBLE PRECISION");
    case FieldType::Memo:
        return QStringLiteral("BLOB SUB_TYPE 0 или 1");
    }
    return {};
}
} // namespace

QString TableSql::columnProblem(fb::Transaction& tra) const {
    const fb::Statement s(tra, select);
    for (int f : order) {
        const FieldDef& def = m_fields[f];
        const QString column = QLatin1String(m_table) + QLatin1Char('.') + QLatin1String(def.name);
        const int at = s.outputIndex(def.name);
        if (at < 0)
            return QStringLiteral("В таблице %1 нет столбца %2")
                .arg(QLatin1String(m_table), QLatin1String(def.name));
        const fb::ColumnType type = s.outputType(static_cast<unsigned>(at));
        if (!fits(def.type, type))
            return QStringLiteral("Столбец %1 имеет тип %2, а нужен %3")
                .arg(column, type.name, wanted(def.type));
    }
    return {};
}

} // namespace store
