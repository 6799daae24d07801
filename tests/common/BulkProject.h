#pragma once
// A project of many results made by the engine itself in one EXECUTE BLOCK loop: a million rows
// take seconds, where adding them through the program's datasets takes minutes. The results
// follow bench's sample(): one every 7 minutes from 2025 on, 50 objects, numbers wrapping.
#include "store/MainDataModuleUnit.h"
#include "store/ProjectConnection.h"

#include <QString>

inline bool makeBulkProject(const QString& path, int results) {
    if (!TMainDataModule().CreateProjectDatabase(path))
        return false;
    try {
        store::ProjectConnection db;
        db.connect(path);
        db.execSql(
            QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE t TIMESTAMP; BEGIN "
                           "WHILE (i < %1) DO BEGIN "
                           "t = DATEADD(i * 7 MINUTE TO TIMESTAMP '2025-01-01 00:00:00'); "
                           "INSERT INTO MSR_RESULT_TABLE (MSR_DATE, MSR_TIME, MSR_NUMBER, "
                           "OBJECT_NAME, LOAD, RATED_LOAD) VALUES (:t, :t, MOD(:i, 65536), "
                           "'Object ' || MOD(:i, 50), 10 + MOD(:i, 1000) * 0.37, 500); "
                           "i = i + 1; END END")
                .arg(results));
        db.disconnect();
    } catch (const std::exception&) {
        return false;
    }
    return true;
}
