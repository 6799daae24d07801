#include "DescriptionDataSet.h"

#include "ProjectConnection.h"
#include "TableSql.h"
#include "platform/Cp1251.h"

namespace store {

namespace {
const FieldDef kFields[DescriptionFieldCount] = {
    {"DEVICE_NAME", QStringLiteral("DEVICE_NAME"), 32, Qt::AlignLeft, false, false,
     FieldType::Text},
    {"DEVICE_DATA_VERSION", QStringLiteral("DEVICE_DATA_VERSION"), 10, Qt::AlignRight, false, false,
     FieldType::Integer},
    {"PROJECT_DESC", QStringLiteral("PROJECT_DESC"), 10, Qt::AlignLeft, true, false,
     FieldType::Memo},
    {"DESC_TABLE_PK", QStringLiteral("DESC_TABLE_PK"), 10, Qt::AlignRight, false, false,
     FieldType::Integer},
};

const TableSql& sql() {
    static const TableSql s("DESC_TABLE", kFields, DescriptionFieldCount, DESC_TABLE_PK);
    return s;
}

DescriptionRow readRow(fb::Statement& s, fb::Transaction& tra) {
    DescriptionRow r;
    int pos[DescriptionFieldCount];
    for (int f = 0; f < DescriptionFieldCount; ++f) {
        pos[f] = s.outputIndex(kFields[f].name);
        r.setNull(f, pos[f] < 0 || s.isNull(static_cast<unsigned>(pos[f])));
    }
    auto at = [&](int f) { return static_cast<unsigned>(pos[f]); };
    if (!r.isNull(DESC_TABLE_PK))
        r.pk = s.getInt(at(DESC_TABLE_PK));
    if (!r.isNull(DEVICE_NAME))
        r.deviceName = s.getText(at(DEVICE_NAME));
    if (!r.isNull(DEVICE_DATA_VERSION))
        r.version = s.getInt(at(DEVICE_DATA_VERSION));
    if (!r.isNull(PROJECT_DESC))
        r.desc = tra.readBlob(s.getBlobId(at(PROJECT_DESC)));
    return r;
}

// The fields whose values differ from those last read (bit f for field f): only those are
// written back, so the others keep the file's own bytes (trailing control bytes of the name).
unsigned changedFields(const DescriptionRow& row, const DescriptionRow& lastRead) {
    unsigned changed = 0;
    for (int f = 0; f < DescriptionFieldCount; ++f) {
        bool differs = row.isNull(f) != lastRead.isNull(f);
        if (!differs && !row.isNull(f))
            differs = f == DEVICE_NAME           ? row.deviceName != lastRead.deviceName
                      : f == DEVICE_DATA_VERSION ? row.version != lastRead.version
                      : f == PROJECT_DESC        ? row.desc != lastRead.desc
                                                 : row.pk != lastRead.pk;
        if (differs)
            changed |= 1u << f;
    }
    return changed;
}

// Binds the fields in `fields` in parameter order; answers the next index.
unsigned bindFields(fb::Statement& s, const DescriptionRow& r, unsigned fields) {
    unsigned i = 0;
    for (int f : sql().order) {
        if (!(fields & (1u << f)))
            continue;
        if (r.isNull(f) && f != DESC_TABLE_PK)
            s.setNull(i);
        else if (f == DEVICE_NAME)
            s.setText(i, r.deviceName);
        else if (f == DEVICE_DATA_VERSION)
            s.setInt(i, r.version);
        else if (f == PROJECT_DESC)
            s.setBlob(i, &r.desc);
        else
            s.setInt(i, r.pk);
        ++i;
    }
    return i;
}
} // namespace

DescriptionDataSet::DescriptionDataSet(QObject* parent) : CachedRows(parent) {}
DescriptionDataSet::~DescriptionDataSet() = default;

QString DescriptionDataSet::columnProblem(fb::Transaction& tra) {
    return sql().columnProblem(tra);
}

const FieldDef& DescriptionDataSet::fieldDef(int field) const {
    return kFields[field];
}

bool DescriptionDataSet::isNull(int row, int field) const {
    return rowAt(row).isNull(field);
}

QVariant DescriptionDataSet::value(int row, int field) const {
    const DescriptionRow& r = rowAt(row);
    if (r.isNull(field))
        return {};
    switch (field) {
    case DEVICE_NAME:
        return QString::fromLatin1(r.deviceName);
    case DEVICE_DATA_VERSION:
        return r.version;
    case PROJECT_DESC:
        return r.desc;
    case DESC_TABLE_PK:
        return r.pk;
    }
    return {};
}

QString DescriptionDataSet::text(int row, int field) const {
    const QVariant v = value(row, field);
    if (field == PROJECT_DESC)
        return platform::fromCp1251(v.toByteArray());
    return v.toString();
}

void DescriptionDataSet::open(ProjectConnection* db) {
    fb::Transaction& tra = db->transaction();
    fb::Statement s(tra, sql().select);
    s.openCursor();
    loadRows(db, [&](DescriptionRow& row) {
        if (!s.fetch())
            return false;
        row = readRow(s, tra);
        return true;
    });
}

void DescriptionDataSet::setBufferValue(int field, const QVariant& value) {
    DescriptionRow& r = editBuffer();
    r.setNull(field, value.isNull());
    switch (field) {
    case DEVICE_NAME:
        r.deviceName = value.toString().toLatin1();
        break;
    case DEVICE_DATA_VERSION:
        r.version = value.toInt();
        break;
    case PROJECT_DESC:
        r.desc = value.toByteArray();
        break;
    case DESC_TABLE_PK:
        r.pk = value.toInt();
        break;
    }
}

// The description rows are the file's own: they are edited or deleted, never added here.
void DescriptionDataSet::sendChanges() {
    post();
    fb::Transaction& tra = connection()->transaction();
    forEachChange(
        [&](size_t, RowStatus status, const DescriptionRow& row, const DescriptionRow& lastRead) {
            if (status == RowStatus::Deleted) {
                fb::Statement del(tra, sql().remove);
                del.setInt(0, lastRead.pk);
                del.execute();
            } else if (const unsigned changed = changedFields(row, lastRead)) {
                fb::Statement s(tra, sql().updateOf(changed));
                s.setInt(bindFields(s, row, changed), lastRead.pk);
                s.execute();
            }
        });
}

void DescriptionDataSet::refreshCurrent() {
    post();
    if (currentRow() >= 0) {
        fb::Transaction& tra = connection()->transaction();
        fb::Statement s(tra, sql().refresh);
        s.setInt(0, storedRow(currentRow()).pk);
        s.openCursor();
        if (s.fetch())
            replaceStored(currentRow(), readRow(s, tra));
        s.closeCursor();
    }
    notifyReset();
}

void DescriptionDataSet::reloadRow(int row) {
    post();
    fb::Transaction& tra = connection()->transaction();
    fb::Statement s(tra, sql().refresh);
    s.setInt(0, storedRow(row).pk);
    s.openCursor();
    if (s.fetch())
        resetRow(row, readRow(s, tra));
    s.closeCursor();
    notifyReset();
}

} // namespace store
