#include "analysis/CertificateData.h"

#include "analysis/Statistics.h"
#include "report/MeasurementReport.h"
#include "store/FieldTexts.h"

#include <algorithm>
#include <set>

namespace analysis {

namespace {

QString limitText(const std::optional<LimitValue>& limit) {
    return limit ? limitNumberText(limit->value) + QLatin1Char(' ') +
                       report::loadUnitText(limit->unit)
                 : QString();
}

QString ratedLoadsText(const std::vector<ObjectResult>& results) {
    std::set<int32_t> rated;
    for (const ObjectResult& r : results)
        if (r.ratedLoad)
            rated.insert(*r.ratedLoad);
    QStringList texts;
    for (int32_t v : rated)
        texts << QString::number(v);
    // The instrument states its rated load in kilogram-force, whatever unit the table shows.
    return texts.isEmpty() ? QString() : texts.join(QStringLiteral(", ")) + QStringLiteral(" кгс");
}

} // namespace

void fillCertificate(report::CertificateInput& certificate, std::vector<ObjectResult> results,
                     const ObjectLimits& limits, int32_t unit) {
    std::stable_sort(results.begin(), results.end(),
                     [](const ObjectResult& a, const ObjectResult& b) {
                         return a.date.value_or(-1e300) < b.date.value_or(-1e300);
                     });
    certificate.unit = report::loadUnitText(unit);
    certificate.lowerLimit = limitText(limits.lower);
    certificate.upperLimit = limitText(limits.upper);
    certificate.ratedLoads = ratedLoadsText(results);
    certificate.rows.clear();
    certificate.periodFrom.clear();
    certificate.periodTo.clear();
    LoadAccumulator loads;
    for (const ObjectResult& r : results) {
        report::CertificateRow row;
        if (r.date) {
            row.date = store::formatDateText(*r.date);
            if (certificate.periodFrom.isEmpty())
                certificate.periodFrom = row.date;
            certificate.periodTo = row.date;
        }
        if (r.time)
            row.time = store::formatTimeText(*r.time);
        if (r.load)
            row.load = store::FormatLoad(unit, *r.load, r.deadBandRated);
        const Verdict v = verdictOf(limits, {r.load, r.deadBandRated, r.excluded});
        row.verdict = verdictText(v);
        row.passed = v == Verdict::Pass;
        row.excluded = r.excluded;
        row.comment = r.comment;
        certificate.rows.push_back(std::move(row));
        // The summary is over the counted loads after the dead band, as the statistics are.
        if (r.load && !r.excluded)
            loads.add(store::deadBandLoad(*r.load, r.deadBandRated));
    }
    const bool any = loads.count() > 0;
    certificate.lowest = any ? store::FormatLoad(unit, loads.min(), 0) : QString();
    certificate.highest = any ? store::FormatLoad(unit, loads.max(), 0) : QString();
    certificate.mean = any ? store::FormatLoad(unit, loads.mean(), 0) : QString();
}

} // namespace analysis
