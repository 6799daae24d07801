#include "analysis/Capability.h"

#include "store/FieldTexts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace analysis {

namespace {

constexpr double kD2 = 1.128; // d2 for moving ranges of two consecutive values

struct Spread {
    double mean = 0;
    double sigma = 0;
    double resolution = 0; // a sigma below it is no spread the loads show
};

// The step of the last digit the grid shows for a load of this size, in newtons: the finer of
// the two units', so that an index does not depend on the unit shown.
double shownStepInNewtons(double kgf) {
    double step = std::numeric_limits<double>::infinity();
    for (const int32_t unit : {0, 1}) {
        const QString text = store::FormatLoad(unit, kgf, 0).trimmed();
        const qsizetype point =
            std::max(text.lastIndexOf(QLatin1Char('.')), text.lastIndexOf(QLatin1Char(',')));
        const int decimals = point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
        const double inUnit = std::pow(10.0, -decimals);
        step = std::min(step, unit == 1 ? inUnit : store::loadInUnit(1, inUnit));
    }
    return step;
}

// Pp/Cp and Ppk/Cpk for one estimate of the spread; loads and limits in newtons.
void indices(const Spread& s, const ObjectLimits& limits, std::optional<double>& p,
             std::optional<double>& pk) {
    // Loads that differ below what the grid shows would give an index of any size.
    if (!(s.sigma > 0) || s.sigma < s.resolution)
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
    double largest = 0;
    for (const LoadSample& s : samples) {
        newtons.push_back(store::loadInUnit(1, s.load));
        overall.add(newtons.back());
        largest = std::max(largest, std::fabs(s.load));
    }
    const double mean = overall.mean();
    const double resolution = shownStepInNewtons(largest);
    indices({mean, overall.standardDeviation().value_or(0), resolution}, limits, result.pp,
            result.ppk);
    indices({mean, controlLimits(newtons).sigma.value_or(0), resolution}, limits, result.cp,
            result.cpk);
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
    if (!index)
        return {};
    // An index that rounds to zero is zero, never "-0.00".
    const double shown = std::round(*index * 100) / 100;
    return store::withLocalePoint(QString::number(shown == 0 ? 0.0 : *index, 'f', 2));
}

} // namespace analysis
