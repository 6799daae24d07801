#pragma once
#include "analysis/CapabilityIndices.h"
#include "analysis/Limits.h"
#include "analysis/Statistics.h"

#include <QString>
#include <optional>
#include <vector>

// Process capability of an object's loads against its limits, as quality engineers read
// individual measurements. Widget-free and store-free.
namespace analysis {

// The mean of loads in date order and their σ estimated from the mean moving range, MR̄ / 1.128,
// as for individual measurements: the control chart's lines and the Cp/Cpk spread.
struct ControlLimits {
    double mean = 0;
    std::optional<double> sigma; // none below two values
};
ControlLimits controlLimits(const std::vector<double>& loadsInDateOrder);

// Below this many loads the indices are shown as tentative (greyed, with a tooltip).
constexpr int64_t kCapabilitySureCount = 25;
// The tooltip of tentative indices; empty from kCapabilitySureCount loads on.
QString capabilityCaution(int64_t count);

// `samples`: the counted results (the ones marked "Не учитывать" left out) with their loads in
// kilogram-force after the dead band, as Statistics gives them, in any order: they are put in
// date order here (equal dates keep their order). Loads that are not finite are left out.
CapabilityIndices capabilityOf(std::vector<LoadSample> samples, const ObjectLimits& limits);

// An index printed with two decimals and the locale's point; empty when there is none.
QString indexText(const std::optional<double>& index);

} // namespace analysis
