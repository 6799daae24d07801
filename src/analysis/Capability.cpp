#include "analysis/Capability.h"

#include "store/FieldTexts.h"

#include <algorithm>
#include <cmath>

namespace analysis {

namespace {

constexpr double kD2 = 1.128; // d2 for moving ranges of two consecutive values

struct Spread {
    double mean = 0;
    double sigma = 0;
};

// Pp/Cp and Ppk/Cpk for one estimate of the spread; loads and limits in newtons.
void indices(const Spread& s, const ObjectLimits& limits, std::optional<double>& p,
             std::optional<double>& pk) {
    if (!(s.sigma > 0))
        return;
    const std::optional<double> lower =
        limits.lower ? std::optional(limitInNewtons(*limits.lower)) : std::nullopt;
    const std::optional<double> upper =
        limits.upper ? std::optional(limitInNewtons(*limits.upper)) : std::nullopt;
    if (lower && upper) {
        p = (*upper - *lower) / (6 * s.sigma);
        pk = std::min(*upper - s.mean, s.mean - *lower) / (3 * s.sigma);
    } else if (upper) {
        pk = (*upper - s.mean) / (3 * s.sigma);
    } else if (lower) {
        pk = (s.mean - *lower) / (3 * s.sigma);
    }
}

} // namespace

ControlLimits controlLimits(const std::vector<double>& loadsInDateOrder) {
    ControlLimits out;
    LoadAccumulator values, ranges;
    for (size_t i = 0; i < loadsInDateOrder.size(); ++i) {
        values.add(loadsInDateOrder[i]);
        if (i > 0)
            ranges.add(std::fabs(loadsInDateOrder[i] - loadsInDateOrder[i - 1]));
    }
    out.mean = values.mean();
    if (ranges.count() > 0)
        out.sigma = ranges.mean() / kD2;
    return out;
}

CapabilityIndices capabilityOf(std::vector<LoadSample> samples, const ObjectLimits& limits) {
    std::erase_if(samples, [](const LoadSample& s) { return !std::isfinite(s.load); });
    std::stable_sort(samples.begin(), samples.end(),
                     [](const LoadSample& a, const LoadSample& b) { return a.date < b.date; });
    CapabilityIndices result;
    result.count = static_cast<int64_t>(samples.size());
    if (!limits.any() || samples.size() < 2)
        return result;
    LoadAccumulator overall;
    std::vector<double> newtons;
    for (const LoadSample& s : samples) {
        newtons.push_back(store::loadInUnit(1, s.load));
        overall.add(newtons.back());
    }
    const double mean = overall.mean();
    indices({mean, overall.standardDeviation().value_or(0)}, limits, result.pp, result.ppk);
    indices({mean, controlLimits(newtons).sigma.value_or(0)}, limits, result.cp, result.cpk);
    return result;
}

QString capabilityCaution(int64_t count) {
    if (count >= kCapabilitySureCount)
        return {};
    return QStringLiteral("Результатов: %1. Для надёжной оценки воспроизводимости нужно не "
                          "менее %2.")
        .arg(count)
        .arg(kCapabilitySureCount);
}

QString indexText(const std::optional<double>& index) {
    return index ? store::withLocalePoint(QString::number(*index, 'f', 2)) : QString();
}

} // namespace analysis
