#include "ProjectChecks.h"

#include "AddedTables.h"

#include "DescriptionDataSet.h"
#include "ResultDataSet.h"
#include "TableSql.h"
#include "fb/Fb.h"

#include <QByteArrayList>
#include <map>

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

// A column of an added table as the program makes it, read from its CREATE TABLE statement.
struct MadeColumn {
    QByteArray name;
    QByteArray written; // the type as the statement spells it
    fb::ColumnType type;
    bool octets = false; // CHARACTER SET OCTETS
    bool key = false;    // PRIMARY KEY: no two rows share it
};

// "CREATE TABLE T (A INTEGER NOT NULL PRIMARY KEY, B VARCHAR(16) CHARACTER SET OCTETS, ...)".
std::vector<MadeColumn> madeColumns(const QByteArray& ddl) {
    const qsizetype open = ddl.indexOf('('), close = ddl.lastIndexOf(')');
    std::vector<MadeColumn> out;
    QByteArrayList items;
    int depth = 0;
    QByteArray item;
    for (qsizetype i = open + 1; open >= 0 && i < close; ++i) {
        const char c = ddl[i];
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        if (c == ',' && depth == 0) {
            items << item;
            item.clear();
        } else {
            item += c;
        }
    }
    items << item;
    using K = fb::ColumnType;
    static const struct {
        const char* word;
        K::Kind kind;
    } kinds[] = {
        {"INTEGER", K::Integer},         {"BIGINT", K::BigInt}, {"SMALLINT", K::SmallInt},
        {"DOUBLE PRECISION", K::Double}, {"FLOAT", K::Float},   {"TIMESTAMP", K::Timestamp},
        {"VARCHAR", K::Varchar},         {"CHAR", K::Char},     {"BLOB", K::Blob}};
    for (const QByteArray& text : items) {
        const QByteArray column = text.simplified();
        MadeColumn c;
        c.name = column.left(column.indexOf(' '));
        QByteArray type = column.mid(c.name.size() + 1);
        c.key = type.contains("PRIMARY KEY");
        c.octets = type.contains("CHARACTER SET OCTETS");
        type.replace(" NOT NULL", "").replace(" PRIMARY KEY", "");
        c.written = type;
        for (const auto& k : kinds)
            if (type.startsWith(k.word)) {
                c.type.kind = k.kind;
                break;
            }
        if (const qsizetype l = type.indexOf('('); l >= 0)
            c.type.length = type.mid(l + 1, type.indexOf(')') - l - 1).toUInt();
        out.push_back(c);
    }
    return out;
}

// A column as the file holds it, from the system tables.
struct HeldColumn {
    fb::ColumnType type;
    int charset = 0;
    bool required = false; // NOT NULL without a default: a row the program adds must fill it
    bool computed = false;
};

fb::ColumnType::Kind kindOfCode(int code) {
    using K = fb::ColumnType;
    switch (code) {
    case 7:
        return K::SmallInt;
    case 8:
        return K::Integer;
    case 10:
        return K::Float;
    case 12:
        return K::Date;
    case 13:
        return K::Time;
    case 14:
        return K::Char;
    case 16:
        return K::BigInt;
    case 23:
        return K::Boolean;
    case 27:
        return K::Double;
    case 35:
        return K::Timestamp;
    case 37:
        return K::Varchar;
    case 261:
        return K::Blob;
    default:
        return K::Other;
    }
}

// Whether the held column holds what the made one does, both ways: the same kind (a text at
// least as long), bytes where the program keeps bytes, and a value the program can write.
bool holds(const HeldColumn& held, const MadeColumn& made) {
    using K = fb::ColumnType;
    const fb::ColumnType& h = held.type;
    if (held.computed)
        return false;
    switch (made.type.kind) {
    case K::Char:
    case K::Varchar:
        return (h.kind == K::Char || h.kind == K::Varchar) && h.length >= made.type.length &&
               (!made.octets || held.charset == 1);
    case K::Blob:
        return h.kind == K::Blob && h.subType == made.type.subType;
    default:
        return h.kind == made.type.kind && h.scale == 0;
    }
}

// "ZOR_X" quoted for a message.
QString quoted(const QByteArray& name) {
    return QStringLiteral("«%1»").arg(QString::fromLatin1(name));
}

} // namespace

QString addedTableMisfit(fb::Transaction& tra, const QByteArray& table, const QByteArray& ddl) {
    fb::Statement kind(tra, "SELECT COALESCE(RDB$RELATION_TYPE, 0) FROM RDB$RELATIONS WHERE "
                            "RDB$RELATION_NAME = ?");
    kind.setText(0, table);
    kind.execute();
    if (kind.getInt(0) != 0)
        return QStringLiteral("это не обычная таблица");
    std::map<QByteArray, HeldColumn> held;
    fb::Statement s(tra, "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, "
                         "COALESCE(F.RDB$FIELD_SUB_TYPE, 0), F.RDB$FIELD_LENGTH, "
                         "COALESCE(F.RDB$FIELD_SCALE, 0), COALESCE(F.RDB$CHARACTER_SET_ID, 0), "
                         "IIF(COALESCE(RF.RDB$NULL_FLAG, F.RDB$NULL_FLAG, 0) = 1 AND "
                         "RF.RDB$DEFAULT_SOURCE IS NULL AND F.RDB$DEFAULT_SOURCE IS NULL, 1, 0), "
                         "IIF(F.RDB$COMPUTED_BLR IS NULL, 0, 1) "
                         "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = "
                         "RF.RDB$FIELD_SOURCE WHERE RF.RDB$RELATION_NAME = ?");
    s.setText(0, table);
    s.openCursor();
    while (s.fetch()) {
        HeldColumn c;
        c.type.code = static_cast<unsigned>(s.getInt(1));
        c.type.kind = kindOfCode(s.getInt(1));
        c.type.subType = s.getInt(2);
        c.type.length = static_cast<unsigned>(s.getInt(3));
        c.type.scale = s.getInt(4);
        c.charset = s.getInt(5);
        c.required = s.getInt(6) != 0;
        c.computed = s.getInt(7) != 0;
        held[s.getText(0)] = c;
    }
    const std::vector<MadeColumn> made = madeColumns(ddl);
    for (const MadeColumn& m : made) {
        const auto it = held.find(m.name);
        if (it == held.end())
            return QStringLiteral("в ней нет столбца %1").arg(QLatin1String(m.name));
        if (!holds(it->second, m))
            return QStringLiteral("столбец %1 имеет тип %2, а нужен %3")
                .arg(QLatin1String(m.name), typeName(it->second.type),
                     QString::fromLatin1(m.written));
        held.erase(it);
    }
    for (const auto& [name, c] : held)
        if (c.required)
            return QStringLiteral("в ней есть обязательный столбец %1, который программа не "
                                  "заполняет")
                .arg(QLatin1String(name));
    // Two rows of one key would show their result twice, in every listing.
    for (const MadeColumn& m : made) {
        if (!m.key)
            continue;
        fb::Statement unique(tra, "SELECT COUNT(*) FROM RDB$INDICES I WHERE I.RDB$RELATION_NAME "
                                  "= ? AND I.RDB$UNIQUE_FLAG = 1 AND "
                                  "COALESCE(I.RDB$INDEX_INACTIVE, 0) = 0 AND "
                                  "I.RDB$SEGMENT_COUNT = 1 AND EXISTS (SELECT 1 FROM "
                                  "RDB$INDEX_SEGMENTS G WHERE G.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                  "AND G.RDB$FIELD_NAME = ?)");
        unique.setText(0, table);
        unique.setText(1, m.name);
        unique.execute();
        if (unique.getInt(0) == 0)
            return QStringLiteral("значения столбца %1 в ней могут повторяться")
                .arg(QLatin1String(m.name));
    }
    return {};
}

QString addedTableWarning(const QByteArray& table, const QString& misfit) {
    return QStringLiteral("Таблица %1 в файле проекта устроена не так, как её делает программа: "
                          "%2. Программа не читает эту таблицу и не записывает в неё.")
        .arg(quoted(table), misfit);
}

QStringList addedTableWarnings(fb::Transaction& tra) {
    QStringList warnings;
    for (const auto& [table, ddl] : knownAddedTables())
        if (tableExists(tra, table))
            if (const QString misfit = addedTableMisfit(tra, table, ddl); !misfit.isEmpty())
                warnings << addedTableWarning(table, misfit);
    return warnings;
}

QString projectColumnProblem(fb::Transaction& tra) {
    QString problem = tableProblem(tra, DescriptionDataSet::tableSql());
    if (problem.isEmpty())
        problem = tableProblem(tra, ResultDataSet::tableSql());
    return problem;
}

} // namespace store
