/*
 * Turns one object's results into what its certificate prints. objectResults picks the grid's rows
 * with the object's name bytes inside the period, and objectResult copies one row's values.
 * issueCertificate refuses an empty result list, takes the protocol number and fills in the
 * project-wide particulars, then hands over to fillCertificate. fillCertificate drops unusable
 * limits and brings the rest to one unit before any row is judged or formatted. It then fills the
 * rows, the period, the rated loads and the min/max/mean summary in date order.
 */
#include "analysis/CertificateData.h"

#include "analysis/Statistics.h"
#include "platform/DateTime.h"
#include "platform/Error.h"
#include "platform/Product.h"
#include "record/LoadUnit.h"
#include "store/DescriptionDataSet.h"
#include "store/FieldTexts.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultDataSet.h"
#include "store/ServerAddress.h"

#include <QDate>

#include <algorithm>
#include <set>

namespace analysis {

namespace {

// The bound's number followed by its unit's text; empty when the bound is absent, so the
// certificate prints nothing for it.
QString limitText(const std::optional<LimitValue>& limit) {
    return limit ? limitNumberText(limit->value) + QLatin1Char(' ') +
                       record::loadUnitText(limit->unit)
                 : QString();
}

// The limits the verdicts use: usable ones only, in their one unit.
ObjectLimits judgedLimits(ObjectLimits limits) {
    // One loop body checks both bounds through pointers. A bound that fails usableLimit is reset,
    // so it neither decides a verdict nor is printed.
    for (std::optional<LimitValue>* bound : {&limits.lower, &limits.upper})
        if (*bound && !usableLimit(**bound))
            bound->reset();
    return inOneUnit(limits);
}

QString ratedLoadsText(const std::vector<ObjectResult>& results) {
    // A std::set removes duplicates and sorts ascending. Rated loads 500, 200 and 500 give "200,
    // 500 кгс", and results without a rated load add nothing.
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
                     const ObjectLimits& given, int32_t asked) {
    const ObjectLimits limits = judgedLimits(given);
    asked = record::loadUnit(asked);
    // The limits' unit wins only when a usable limit remains. If every limit was dropped above,
    // the asked unit is used and unitNote stays empty.
    const int32_t unit = limits.any() ? limitsUnit(limits) : asked;
    std::stable_sort(results.begin(), results.end(),
                     [](const ObjectResult& a, const ObjectResult& b) {
                         // Results without a date sort before every dated one. The stable sort
                         // keeps the given order among equal dates, undated results included.
                         return a.date.value_or(-1e300) < b.date.value_or(-1e300);
                     });
    certificate.unit = record::loadUnitText(unit);
    certificate.unitNote =
        unit == asked
            ? QString()
            : QStringLiteral("усилие указано в %1, в единицах пределов усилия объекта (выбраны %2)")
                  .arg(record::loadUnitText(unit), record::loadUnitText(asked));
    certificate.lowerLimit = limitText(limits.lower);
    certificate.upperLimit = limitText(limits.upper);
    certificate.ratedLoads = ratedLoadsText(results);
    // The certificate is filled in place, so rows and period are cleared first; otherwise values
    // from an earlier fill would remain.
    certificate.rows.clear();
    certificate.periodFrom.clear();
    certificate.periodTo.clear();
    LoadAccumulator loads;
    for (const ObjectResult& r : results) {
        report::CertificateRow row;
        if (r.date) {
            row.date = store::formatDateText(*r.date);
            // Since the rows are in date order, the first dated row gives the start of the period
            // and the last one its end. Both stay empty when no result has a date.
            if (certificate.periodFrom.isEmpty())
                certificate.periodFrom = row.date;
            certificate.periodTo = row.date;
        }
        if (r.time)
            row.time = store::formatTimeText(*r.time);
        if (r.number)
            row.number = QString::number(*r.number);
        if (r.load)
            row.load = store::FormatLoad(unit, *r.load, r.deadBandRated);
        // Every result gets a row and a verdict text, excluded ones included; only counted loads
        // enter the summary below.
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
    // With no counted load (all excluded or all null), lowest, highest and mean stay empty rather
    // than showing zero.
    const bool any = loads.count() > 0;
    // A dead band of 0 is passed because deadBandLoad has already been applied to the accumulated
    // loads.
    certificate.lowest = any ? store::FormatLoad(unit, loads.min(), 0) : QString();
    certificate.highest = any ? store::FormatLoad(unit, loads.max(), 0) : QString();
    certificate.mean = any ? store::FormatLoad(unit, loads.mean(), 0) : QString();
}

ObjectResult objectResult(const store::ResultView& view, QString comment) {
    ObjectResult r;
    r.date = view.date();
    r.time = view.time();
    r.number = view.number();
    r.load = view.load();
    r.deadBandRated = view.deadBandRated();
    r.ratedLoad = view.ratedLoad();
    r.excluded = view.excluded();
    r.comment = std::move(comment);
    return r;
}

std::vector<ObjectResult> objectResults(const store::ResultDataSet& results,
                                        const QByteArray& nameBytes, const Period& period) {
    std::vector<ObjectResult> object;
    const store::ResultReader rows(results);
    // Every row of the dataset is scanned. Matching uses the raw name bytes, not the displayed
    // name, so two names that display alike are kept apart.
    for (int row = 0; row < rows.count(); ++row) {
        const store::ResultView view = rows.view(row);
        if (view.nameBytes() == nameBytes && period.contains(view.date()))
            object.push_back(objectResult(view, results.text(row, store::MSR_COMMENT)));
    }
    return object;
}

report::CertificateInput issueCertificate(TMainDataModule& store, const QString& projectName,
                                          const QByteArray& nameBytes, const QString& objectName,
                                          std::vector<ObjectResult> results, int32_t unit) {
    // A certificate of nothing would only use up a number.
    if (results.empty())
        throw zor::Error(
            QStringLiteral("У объекта \"%1\" нет результатов за выбранный период: протокол не "
                           "выдан")
                .arg(objectName));
    report::CertificateInput in;
    // The number's transaction reads the particulars and limits the file holds: those are stated.
    in.particulars.protocolNumber = QString::number(store.takeProtocolNumber(nameBytes));
    // Assigns through the store::ParticularTexts base, so only that part of particulars is
    // replaced by the store's texts.
    static_cast<store::ParticularTexts&>(in.particulars) = store.protocolParticulars();
    in.projectFileName = store::projectFileName(projectName);
    // Today's date in the local calendar, converted to the day count that store::formatDateText
    // takes.
    const QDate today = QDate::currentDate();
    in.issueDate =
        store::formatDateText(platform::daysFromCivil(today.year(), today.month(), today.day()));
    const store::DescriptionDataSet& description = *store.DescriptionDataSet();
    // Only the first description record is read. With no record the description stays as
    // CertificateInput defaults it.
    if (description.recordCount() > 0)
        in.description = description.text(0, store::PROJECT_DESC);
    in.objectName = objectName;
    in.instrumentModel = QLatin1String(platform::kModelName);
    // The limits are read after the number is taken, so the certificate states the file's current
    // limits.
    fillCertificate(in, std::move(results), store.objectLimits(nameBytes), unit);
    return in;
}

} // namespace analysis
