#pragma once
#include <QByteArray>
#include <QString>
#include <cstdint>

// Small values the engine layer hands out and takes.
namespace fb {

struct BlobId {
    uint32_t high = 0, low = 0;
};

// A server's user; kept in memory only.
struct ServerLogin {
    QByteArray user, password;
    // Refuse a server that does not encrypt the connection; a lab may allow one in the settings.
    bool wireCryptRequired = true;
};

// A column of a statement's output as the engine describes it; ProjectChecks words it.
struct ColumnType {
    enum Kind {
        Char,
        Varchar,
        SmallInt,
        Integer,
        BigInt,
        Float,
        Double,
        Timestamp,
        Blob,
        Date,
        Time,
        Boolean,
        Other
    };
    Kind kind = Other;
    unsigned length = 0; // bytes of a text
    int scale = 0;       // of an exact number: negative for digits after the point
    int subType = 0;     // of a blob
    unsigned code = 0;   // the engine's own type code, for a kind not listed
};

} // namespace fb
