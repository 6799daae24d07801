#pragma once
#include "CachedRows.h"
#include "FieldTable.h"
#include "fb/Fb.h"

#include <QByteArray>
#include <vector>

class TMainDataModule;

namespace store {

class ProjectConnection;
struct TableSql;

enum DescriptionField {
    DEVICE_NAME,
    DEVICE_DATA_VERSION,
    PROJECT_DESC,
    DESC_TABLE_PK,
    DescriptionFieldCount
};

struct DescriptionRow {
    int32_t pk = 0, version = 0;
    NullMask nulls;
    QByteArray deviceName, desc;
    bool isNull(int field) const { return nulls.isNull(field); }
    void setNull(int field, bool null) { nulls.setNull(field, null); }
};

// The description dataset over DESC_TABLE: the identity row and the project description. Its
// columns are the rows of its field table (DescriptionDataSet.cpp).
class DescriptionDataSet : public CachedRows<DescriptionDataSet, DescriptionRow> {
    Q_OBJECT
public:
    explicit DescriptionDataSet(QObject* parent = nullptr);
    ~DescriptionDataSet() override;

    static const std::vector<FieldT>& fields();
    static const TableSql& tableSql();

private:
    friend class ::TMainDataModule;

    void open(ProjectConnection* db);
    QByteArray readMemo(fb::BlobId id) const;
};

} // namespace store
