#include "analysis/Histogram.h"

#include <algorithm>
#include <cmath>

namespace analysis {

namespace {

// The q-quantile with linear interpolation between the two nearest ranks; reorders `v`.
double quantile(std::vector<double>& v, double q) {
    const double at = q * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<size_t>(std::floor(at));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(lo), v.end());
    const double a = v[lo];
    if (lo + 1 >= v.size())
        return a;
    const double b = *std::min_element(v.begin() + static_cast<std::ptrdiff_t>(lo) + 1, v.end());
    return a + (b - a) * (at - static_cast<double>(lo));
}

} // namespace

std::vector<HistogramBin> histogramBins(std::vector<double> values) {
    values.erase(
        std::remove_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }),
        values.end());
    if (values.empty())
        return {};
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    const double min = *lo, max = *hi;
    const auto n = static_cast<int64_t>(values.size());
    if (max == min) {
        const double half = min == 0 ? 0.5 : std::fabs(min) * 0.01;
        return {{min - half, min + half, n}};
    }
    const int sturges = static_cast<int>(std::ceil(std::log2(static_cast<double>(n)))) + 1;
    int bins = sturges;
    const double iqr = quantile(values, 0.75) - quantile(values, 0.25);
    if (iqr > 0) {
        const double width = 2 * iqr / std::cbrt(static_cast<double>(n));
        bins = static_cast<int>(std::max<double>(bins, std::ceil((max - min) / width)));
    }
    bins = std::clamp(bins, 1, kMaxHistogramBins);
    const double width = (max - min) / bins;
    std::vector<HistogramBin> out(static_cast<size_t>(bins));
    for (int i = 0; i < bins; ++i)
        out[static_cast<size_t>(i)] = {min + i * width, i + 1 == bins ? max : min + (i + 1) * width,
                                       0};
    for (double v : values) {
        // The greatest value falls in the last bar, not past it.
        const int i = std::min(bins - 1, static_cast<int>((v - min) / width));
        ++out[static_cast<size_t>(i)].count;
    }
    return out;
}

ChartData buildHistogram(const ObjectStatistics& object, int32_t unit,
                         const ChartOptions& options) {
    const std::vector<QPointF> points = loadsByDate(object, unit);
    ChartData data = oneObjectChart(ChartKind::Histogram, object, unit, options, points);
    std::vector<double> loads;
    loads.reserve(points.size());
    LoadAccumulator mean;
    for (const QPointF& p : points) {
        loads.push_back(p.y());
        mean.add(p.y());
    }
    data.bins = histogramBins(std::move(loads));
    if (mean.count() > 0)
        data.references.push_back(meanLine(mean.mean()));
    addLimitLines(data, options);
    return data;
}

} // namespace analysis
