#pragma once
#include "analysis/Capability.h"
#include "analysis/LoadChart.h"

#include <optional>
#include <vector>

// The "Контрольная карта" of one object: its loads one by one in date order, the mean and the
// mean ± 3σ as lines, the points beyond them ringed. σ is estimated from the mean moving
// range, MR̄ / 1.128, as for individual measurements.
namespace analysis {

ChartData buildControlChart(const ObjectStatistics& object, int32_t unit,
                            const ChartOptions& options = {});

} // namespace analysis
