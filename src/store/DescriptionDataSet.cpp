/*
 * Describes the four columns of DESC_TABLE as one static field table, in the order of
 * DescriptionField. Each entry pairs column metadata with functions that load a DescriptionRow
 * member from a fetched statement, expose it as a QVariant and as display text, set it from a
 * QVariant, bind it as a parameter and compare two rows. The device name is converted as Latin-1
 * in both directions. The memo column holds raw bytes, is shown through a CP1251 decoding and is
 * loaded with readMemo(). open() fills the cached rows with the table's SELECT.
 */
#include "DescriptionDataSet.h"

#include "ProjectConnection.h"
#include "TableSql.h"
#include "platform/Cp1251.h"

namespace store {

namespace {
using R = DescriptionRow;
using S = DescriptionDataSet;
} // namespace

const std::vector<DescriptionDataSet::FieldT>& DescriptionDataSet::fields() {
    // Being a function-local static, the table is built once on first use and shared by every
    // instance.
    static const std::vector<FieldT> table = {
        {{"DEVICE_NAME", QStringLiteral("DEVICE_NAME"), 32, Qt::AlignLeft, false, false,
          FieldType::Text},
         [](const S&, R& r, const fb::Statement& s, unsigned c) { r.deviceName = s.getText(c); },
         [](const S&, const R& r) { return QVariant(QString::fromLatin1(r.deviceName)); },
         [](const S&, const R& r) { return QString::fromLatin1(r.deviceName); },
         [](R& r, const QVariant& v) { r.deviceName = v.toString().toLatin1(); },
         [](fb::Statement& s, unsigned i, const R& r) { s.setText(i, r.deviceName); },
         [](const S&, const R& a, const R& b) { return a.deviceName == b.deviceName; }},
        integerField<S, R, &R::version>({"DEVICE_DATA_VERSION",
                                         QStringLiteral("DEVICE_DATA_VERSION"), 10, Qt::AlignRight,
                                         false, false, FieldType::Integer}),
        {{"PROJECT_DESC", QStringLiteral("PROJECT_DESC"), 10, Qt::AlignLeft, true, false,
          FieldType::Memo},
         [](const S& set, R& r, const fb::Statement& s, unsigned c) {
             // The blob is read through the connection's transaction, so rows can only be loaded
             // while a connection is set.
             r.desc = set.readMemo(s.getBlobId(c));
         },
         [](const S&, const R& r) { return QVariant(r.desc); },
         [](const S&, const R& r) { return platform::fromCp1251(r.desc); },
         [](R& r, const QVariant& v) { r.desc = v.toByteArray(); },
         [](fb::Statement& s, unsigned i, const R& r) { s.setBlob(i, &r.desc); },
         [](const S&, const R& a, const R& b) { return a.desc == b.desc; }},
        integerField<S, R, &R::pk>({"DESC_TABLE_PK", QStringLiteral("DESC_TABLE_PK"), 10,
                                    Qt::AlignRight, false, false, FieldType::Integer}),
    };
    return table;
}

const TableSql& DescriptionDataSet::tableSql() {
    static const TableSql s = tableOf("DESC_TABLE", DESC_TABLE_PK);
    return s;
}

DescriptionDataSet::DescriptionDataSet(QObject* parent) : CachedRows(parent) {}
DescriptionDataSet::~DescriptionDataSet() = default;

QByteArray DescriptionDataSet::readMemo(fb::BlobId id) const {
    return connection()->transaction().readBlob(id);
}

// The row callback is empty, because rows need no adjustment after loading.
void DescriptionDataSet::open(ProjectConnection* db) {
    openRows(db, tableSql().select, [](DescriptionRow&) {});
}

} // namespace store
