#pragma once
#include <cstdint>
#include <optional>

namespace analysis {

// An object's process capability against its limits (Capability.h computes it; the statistics
// table carries it per object).
struct CapabilityIndices {
    int64_t count = 0; // loads taken into account
    // Pp = (upper - lower) / 6s, Ppk = min(upper - mean, mean - lower) / 3s with s the sample
    // deviation (n - 1); Cp and Cpk alike with sigma = mean moving range / 1.128 of the loads in
    // date order. With one limit only, Pp and Cp stay empty and Ppk and Cpk are the one-sided
    // index. All empty without a limit, with fewer than two loads or with no spread.
    std::optional<double> pp, ppk, cp, cpk;
};

} // namespace analysis
