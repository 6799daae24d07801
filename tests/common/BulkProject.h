#pragma once
// A project of many results made by the engine itself in one EXECUTE BLOCK loop: a million rows
// take seconds, where adding them through the program's datasets takes minutes. The results
// follow bench's sample(): one every 7 minutes from 2025 on, 50 objects, numbers wrapping.
#include "platform/Transliteration.h"
#include "store/AddedTables.h"
#include "store/MainDataModuleUnit.h"
#include "store/ProjectConnection.h"
#include "store/ResultDataSet.h"

#include <QString>

// The objects' names: `prefix` (Windows-1251) followed by the object's number.
struct BulkNames {
    QByteArray prefix = "Object ";
    int objects = 50;
    // A prefix with Cyrillic letters is stored as the program stores it: its Latin copy in
    // OBJECT_NAME and, unless this is false, the exact bytes in the added table, one row per
    // result (false: a file of the same results as the other program leaves it).
    bool exactNames = true;
};

inline bool makeBulkProject(const QString& path, int results, const BulkNames& names = {}) {
    if (!TMainDataModule().CreateProjectDatabase(path))
        return false;
    const QByteArray latin = platform::latinSpelling(names.prefix);
    try {
        store::ProjectConnection db;
        db.connect(path);
        db.execSql(
            QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE t TIMESTAMP; BEGIN "
                           "WHILE (i < %1) DO BEGIN "
                           "t = DATEADD(i * 7 MINUTE TO TIMESTAMP '2025-01-01 00:00:00'); "
                           "INSERT INTO MSR_RESULT_TABLE (MSR_DATE, MSR_TIME, MSR_NUMBER, "
                           "OBJECT_NAME, LOAD, RATED_LOAD) VALUES (:t, :t, MOD(:i, 65536), "
                           "'%2' || MOD(:i, %3), 10 + MOD(:i, 1000) * 0.37, 500); "
                           "i = i + 1; END END")
                .arg(results)
                .arg(QString::fromLatin1(latin))
                .arg(names.objects));
        if (names.exactNames && latin != names.prefix) {
            // The number after the Latin prefix follows the exact prefix's bytes.
            store::createAddedTable(db, store::ResultDataSet::kExactNameTable,
                                    store::ResultDataSet::addedTableDdl(0), "MSR_RESULT_TABLE");
            db.execSql(QStringLiteral("INSERT INTO %1 SELECT MSR_RESULT_TABLE_PK, MSR_DATE, "
                                      "MSR_NUMBER, OBJECT_NAME, x'%2' || TRIM(SUBSTRING("
                                      "OBJECT_NAME FROM %3)) FROM MSR_RESULT_TABLE")
                           .arg(QLatin1String(store::ResultDataSet::kExactNameTable))
                           .arg(QString::fromLatin1(names.prefix.toHex()))
                           .arg(latin.size() + 1));
        }
        db.disconnect();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
