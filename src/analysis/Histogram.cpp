#include "analysis/Histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analysis {

namespace {

// The q-quantile with linear interpolation between the two nearest ranks; reorders `v`.
// Weighted, not a + (b - a) * f: the difference of two far values may not fit a double.
double quantile(std::vector<double>& v, double q) {
    const double at = q * static_cast<double>(v.size() - 1);
    const auto lo = static_cast<size_t>(std::floor(at));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(lo), v.end());
    const double a = v[lo];
    if (lo + 1 >= v.size())
        return a;
    const double b = *std::min_element(v.begin() + static_cast<std::ptrdiff_t>(lo) + 1, v.end());
    const double f = at - static_cast<double>(lo);
    return a * (1 - f) + b * f;
}

// The edges of `bins` bars of equal width from min to max, each above the one before; none when
// the range is too narrow for that many distinct doubles.
std::vector<double> binEdges(double min, double max, int bins) {
    std::vector<double> edges(static_cast<size_t>(bins) + 1);
    for (int i = 0; i <= bins; ++i) {
        const double t = static_cast<double>(i) / bins;
        // Each term is finite, and so is their sum, which lies between min and max.
        edges[static_cast<size_t>(i)] = i == bins ? max : min * (1 - t) + max * t;
        if (i > 0 && !(edges[static_cast<size_t>(i)] > edges[static_cast<size_t>(i) - 1]))
            return {};
    }
    return edges;
}

// One bar around a value all the loads share, its edges finite and wider than the value.
HistogramBin oneValueBin(double value, int64_t count) {
    const double half = value == 0 ? 0.5 : std::fabs(value) * 0.01;
    constexpr double most = std::numeric_limits<double>::max();
    double from = std::max(value - half, -most), to = std::min(value + half, most);
    if (!(from < value))
        from = std::nextafter(value, -most);
    if (!(to > value))
        to = std::nextafter(value, most);
    return {from, to, count};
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
    if (max == min)
        return {oneValueBin(min, n)};
    // Counted in doubles and clamped before any conversion: a far outlier asks for more bars
    // than an int holds. Half the range, since the whole of it may not fit a double.
    double wanted = std::ceil(std::log2(static_cast<double>(n))) + 1;
    const double iqr = quantile(values, 0.75) - quantile(values, 0.25);
    if (iqr > 0 && std::isfinite(iqr)) {
        const double fd =
            std::ceil((max / 2 - min / 2) / (iqr / std::cbrt(static_cast<double>(n))));
        if (fd > wanted)
            wanted = fd;
    }
    int bins = static_cast<int>(std::clamp(wanted, 1.0, double(kMaxHistogramBins)));
    std::vector<double> edges;
    // A range of a few representable doubles holds fewer bars.
    while ((edges = binEdges(min, max, bins)).empty())
        bins = std::max(1, bins / 2);
    std::vector<HistogramBin> out(static_cast<size_t>(bins));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = {edges[i], edges[i + 1], 0};
    for (double v : values) {
        // The bar whose left edge is the last at or below v; the greatest value falls in the
        // last bar, not past it.
        const auto at = std::upper_bound(edges.begin(), edges.end(), v) - edges.begin() - 1;
        ++out[static_cast<size_t>(std::clamp<std::ptrdiff_t>(at, 0, bins - 1))].count;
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
