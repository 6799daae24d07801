#include "ProjectChecks.h"

#include "AddedTables.h"

#include "DescriptionDataSet.h"
#include "ResultDataSet.h"
#include "TableSql.h"
#include "fb/Fb.h"

namespace store {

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
    case FieldType::Bytes:
        return (c.kind == K::Char || c.kind == K::Varchar) && c.length >= 16;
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
    case FieldType::Bytes:
        return QStringLiteral("VARCHAR(16) CHARACTER SET OCTETS");
    }
    return {};
}

// A column's type as SQL would spell it: "VARCHAR(20)", "DATE", "BLOB SUB_TYPE 1".
QString typeName(const fb::ColumnType& c) {
    using K = fb::ColumnType;
    const auto exact = [&](const char* name) {
        QString text = QString::fromLatin1(name);
        if (c.scale != 0) // NUMERIC or DECIMAL held in an integer
            text += QStringLiteral(" с %1 знаками после запятой").arg(-c.scale);
        return text;
    };
    switch (c.kind) {
    case K::Char:
        return QStringLiteral("CHAR(%1)").arg(c.length);
    case K::Varchar:
        return QStringLiteral("VARCHAR(%1)").arg(c.length);
    case K::SmallInt:
        return exact("SMALLINT");
    case K::Integer:
        return exact("INTEGER");
    case K::BigInt:
        return exact("BIGINT");
    case K::Float:
        return QStringLiteral("FLOAT");
    case K::Double:
        return QStringLiteral("DOUBLE PRECISION");
    case K::Timestamp:
        return QStringLiteral("TIMESTAMP");
    case K::Blob:
        return QStringLiteral("BLOB SUB_TYPE %1").arg(c.subType);
    case K::Date:
        return QStringLiteral("DATE");
    case K::Time:
        return QStringLiteral("TIME");
    case K::Boolean:
        return QStringLiteral("BOOLEAN");
    case K::Other:
        break;
    }
    return QStringLiteral("тип %1").arg(c.code);
}

// Why the select cannot back the fields: a column missing, or of a type the field would read as
// garbage or could not write. Empty when every field fits.
QString tableProblem(fb::Transaction& tra, const TableSql& sql) {
    // An added table the file does not hold yet is no problem: the first save that needs it
    // makes it.
    const std::vector<bool> present = readableAddedTables(tra, sql);
    const fb::Statement s(tra, sql.selectOf(present));
    std::vector<int> checked = sql.order;
    for (size_t a = 0; a < sql.added.size(); ++a)
        if (present[a])
            checked.insert(checked.end(), sql.added[a].fields.begin(), sql.added[a].fields.end());
    for (int f : checked) {
        const FieldDef& def = sql.fields[f];
        const QByteArray tableName = def.addedTable ? QByteArray(def.addedTable) : sql.table;
        const QLatin1String table(tableName);
        const int at = s.outputIndex(def.name);
        if (at < 0)
            return QStringLiteral("В таблице %1 нет столбца %2")
                .arg(table, QLatin1String(def.name));
        const fb::ColumnType type = s.outputType(static_cast<unsigned>(at));
        if (!fits(def.type, type))
            return QStringLiteral("Столбец %1.%2 имеет тип %3, а нужен %4")
                .arg(table, QLatin1String(def.name), typeName(type), wanted(def.type));
    }
    return {};
}

} // namespace

QString projectColumnProblem(fb::Transaction& tra) {
    QString problem = tableProblem(tra, DescriptionDataSet::tableSql());
    if (problem.isEmpty())
        problem = tableProblem(tra, ResultDataSet::tableSql());
    return problem;
}

} // namespace store
