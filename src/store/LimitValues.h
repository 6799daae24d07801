#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

// An object's limits as the project keeps them; the verdicts on them are the analysis's.
namespace store {

// A limit as the operator entered it: the number and the load unit it was typed in
// (the unit box's value: 0 kilogram-force, 1 newtons).
struct LimitValue {
    double value = 0;
    int32_t unit = 0;
    bool operator==(const LimitValue&) const = default;
};

// A limit a load can be compared with: a finite number within what the single-precision LOAD
// can hold, in kilogram-force (unit 1 is newtons, anything else kilogram-force).
inline bool usableLimitValue(const LimitValue& limit) {
    const double kgf = limit.unit == 1 ? limit.value / 9.80665 : limit.value;
    return std::isfinite(kgf) && std::fabs(kgf) <= std::numeric_limits<float>::max();
}

struct ObjectLimits {
    std::optional<LimitValue> lower, upper;
    bool any() const { return lower || upper; }
    bool operator==(const ObjectLimits&) const = default;
};

} // namespace store
