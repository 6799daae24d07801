#pragma once
#include "FieldTable.h"
#include "fb/Values.h"

#include <QByteArray>
#include <cmath>
#include <cstdint>
#include <limits>

namespace store {

// Field order of the results dataset; it is also the grid's column order.
enum ResultField {
    MSR_DATE,
    MSR_TIME,
    MSR_NUMBER,
    OBJECT_NAME,
    LOAD,
    RATED_LOAD,
    MSR_COMMENT,
    MSR_RESULT_TABLE_PK,
    EXACT_NAME, // the instrument's bytes of the name; OBJECT_NAME holds a Latin copy
    EXCLUDED, // 1: marked "Не учитывать", left out of everything counted; null otherwise
    ResultFieldCount
};
static_assert(ResultFieldCount <= NullMask::kMaxFields);

// LOAD is a single-precision column in a project the program makes: a load read from the
// instrument is held as the value the file gives back after the save, so nothing shown, judged or
// certified changes by saving. Beyond the largest single value
// it rounds as the engine's conversion does (to infinity past half a step); NaN stays NaN.
inline double storedLoad(double load) {
    constexpr double largest = std::numeric_limits<float>::max();
    if (!std::isfinite(load) || std::fabs(load) <= largest)
        return std::isfinite(load) ? static_cast<double>(static_cast<float>(load)) : load;
    // 2^128 - 2^103: half a step above the largest single value.
    const double tie = largest + std::ldexp(1.0, 103);
    return std::fabs(load) < tie ? std::copysign(largest, load)
                                 : std::copysign(std::numeric_limits<double>::infinity(), load);
}

// A result as the dataset stores it; only the dataset, its save and its duplicate index read it.
struct ResultRow {
    double date = 0, time = 0, load = 0;
    int32_t pk = 0, number = 0, rated = 0;
    // No exact name and no mark until one is read.
    NullMask nulls{static_cast<uint16_t>(1u << EXACT_NAME | 1u << EXCLUDED)};
    // The comment is read from the file on first use: a cache, filled through a const row.
    mutable bool commentLoaded = true;
    bool excluded = false;      // EXCLUDED's value: 1 read as true; valid unless null
    QByteArray name;            // 8-bit text without trailing blanks
    QByteArray exact;           // the name's bytes as the instrument sent them; valid unless null
    mutable QByteArray comment; // valid when commentLoaded
    fb::BlobId commentId;
    bool isNull(int field) const { return nulls.isNull(field); }
    // The name every output shows: the exact one where the file holds it.
    const QByteArray& shownName() const {
        return isNull(EXACT_NAME) || exact.isEmpty() ? name : exact;
    }
    void setNull(int field, bool null) { nulls.setNull(field, null); }
    bool isExcluded() const { return !isNull(EXCLUDED) && excluded; }
    // The rated load as the dead band takes it: unsigned (a negative one is a very large band),
    // a null one 0.
    double deadBandRated() const {
        return isNull(RATED_LOAD) ? 0.0 : static_cast<double>(static_cast<uint32_t>(rated));
    }
};

} // namespace store
