#pragma once
#include "analysis/LoadChart.h"

// The "Гистограмма" of one object: bars of its loads in the shown unit, with the object's
// limits and the mean as vertical lines.
namespace analysis {

// Bins of equal width from the least to the greatest value (values that are not finite are
// left out). Their number is the larger of the Freedman–Diaconis count, range / (2·IQR·n^(-1/3)),
// and Sturges' log2(n) + 1, so a small sample still has a few bars and a wide one bars as
// narrow as its spread allows; never more than kMaxHistogramBins. Equal values are one bar.
std::vector<HistogramBin> histogramBins(std::vector<double> values);
constexpr int kMaxHistogramBins = 100;

ChartData buildHistogram(const ObjectStatistics& object, int32_t unit,
                         const ChartOptions& options = {});

} // namespace analysis
