#pragma once
// "The same result": two rows hold the same result when their date and number are the same. The
// date is compared at two precisions, each right where it is used:
// - in memory (the duplicate test of a download, ResultDataSet/DuplicateIndex): the date's exact
//   bits. A downloaded date and one read back from the file are built by one function and round
//   trip bit for bit, so bits are exact and cheap to hash; only -0.0 is taken as 0.0.
// - against the file in a server save (ServerProject): the date in the file's TIMESTAMP units
//   (1/10000 s). A pending row is compared with what another workstation stored meanwhile, and a
//   date the file would round must meet the stored one as the file will hold it.
#include "platform/DateTime.h"

#include <cstdint>
#include <cstring>
#include <functional>

namespace store {

struct ExactResultKey {
    uint64_t dateBits;
    int32_t number;
    bool operator==(const ExactResultKey&) const = default;
};

struct ExactResultKeyHash {
    size_t operator()(const ExactResultKey& k) const noexcept {
        uint64_t x = k.dateBits ^ (static_cast<uint64_t>(static_cast<uint32_t>(k.number)) << 17);
        x ^= x >> 33; // mix the bits: dates differ mostly in the low mantissa
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        return static_cast<size_t>(x);
    }
};

// A null date or number counts as 0.
inline ExactResultKey exactResultKey(bool nullDate, double date, bool nullNumber, int32_t number) {
    double d = nullDate ? 0.0 : date;
    if (d == 0)
        d = 0; // -0.0 and 0.0 are the same date
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return {bits, nullNumber ? 0 : number};
}

struct StoredResultKey {
    int32_t date;
    uint32_t time;
    int32_t number;
    bool operator==(const StoredResultKey&) const = default;
};

struct StoredResultKeyHash {
    size_t operator()(const StoredResultKey& p) const noexcept {
        const uint64_t x = (uint64_t(uint32_t(p.date)) << 32 | p.time) * 0x9E3779B97F4A7C15ULL;
        return size_t(x ^ (uint64_t(uint32_t(p.number)) * 0xC2B2AE3D27D4EB4FULL));
    }
};

// A null date or number counts as 0.
inline StoredResultKey storedResultKey(bool nullDate, double date, bool nullNumber,
                                       int32_t number) {
    const platform::FbTimestamp ts = platform::toFbTimestamp(nullDate ? 0.0 : date);
    return {ts.date, ts.time, nullNumber ? 0 : number};
}

} // namespace store
