#pragma once
#include <cstdint>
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

struct ObjectLimits {
    std::optional<LimitValue> lower, upper;
    bool any() const { return lower || upper; }
    bool operator==(const ObjectLimits&) const = default;
};

} // namespace store
