/*
 * Builds one object's control chart. Its finite loads, in date order, become points numbered 1, 2,
 * 3 and on. A mean line follows and, when controlLimits gives a sigma, lines at mean ± 3σ, with
 * the points beyond them kept for ringing.
 */
#include "analysis/ControlChart.h"

#include <cmath>

namespace analysis {

ChartData buildControlChart(const ObjectStatistics& object, int32_t unit,
                            const ChartOptions& options) {
    const std::vector<QPointF> byDate = loadsByDate(object, unit);
    ChartData data = oneObjectChart(ChartKind::Control, object, unit, options, byDate);
    data.lines = true; // a control chart reads as a sequence
    std::vector<QPointF>& points = data.series[0].points;
    std::vector<double> loads;
    for (const QPointF& p : byDate)
        if (std::isfinite(p.y())) {
            loads.push_back(p.y());
            // x is the load's place among the finite loads, so a non-finite load leaves no gap:
            // loads 5, NaN, 7 become (1, 5) and (2, 7).
            points.emplace_back(static_cast<double>(loads.size()), p.y());
        }
    const ControlLimits limits = controlLimits(loads);
    if (!loads.empty())
        data.references.push_back(meanLine(limits.mean));
    // Without a sigma only the mean line is drawn and no point is marked.
    if (limits.sigma) {
        const double upper = limits.mean + 3 * *limits.sigma;
        const double lower = limits.mean - 3 * *limits.sigma;
        data.references.push_back(
            {ReferenceLine::ControlLimit, upper, QStringLiteral("+3σ ") + valueText(upper)});
        data.references.push_back(
            {ReferenceLine::ControlLimit, lower, QStringLiteral("−3σ ") + valueText(lower)});
        for (const QPointF& p : points)
            if (p.y() > upper || p.y() < lower)
                data.marked.push_back(p);
    }
    return data;
}

} // namespace analysis
