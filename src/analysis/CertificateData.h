#pragma once
#include "analysis/Limits.h"
#include "analysis/Period.h"
#include "report/Certificate.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class TMainDataModule;
namespace store {
class ResultDataSet;
class ResultView;
} // namespace store

// What the certificate of one object prints, worked out from its results as the grid holds
// them: the load texts in the chosen unit, the verdicts, the period, the rated loads and the
// summary. The window and zor-tool hand over the values of the object's rows.
namespace analysis {

struct ObjectResult {
    std::optional<double> date, time; // MSR_DATE and MSR_TIME (days since 1899-12-30)
    std::optional<int32_t> number;    // MSR_NUMBER, the instrument's measurement number
    std::optional<double> load;       // kilogram-force as stored; none when null
    double deadBandRated = 0;         // ResultRow::deadBandRated()
    std::optional<int32_t> ratedLoad; // RATED_LOAD as stored, kilogram-force
    QString comment;
    bool excluded = false; // marked "Не учитывать"
};

// Fills `certificate`'s rows, period, rated loads, limits, unit and summary from the object's
// results (put in date order here); its particulars, file name, date of issue, description,
// object name and instrument model are the caller's and stay as given. An object with limits
// is stated in its limits' unit, whatever `unit` asks (the certificate notes the difference),
// so a load text never reads alike on two rows with different verdicts.
void fillCertificate(report::CertificateInput& certificate, std::vector<ObjectResult> results,
                     const ObjectLimits& limits, int32_t unit);

// A result as the certificate takes it.
ObjectResult objectResult(const store::ResultView& view, QString comment);
// The results the grid shows (pending changes included) of the object whose name bytes are
// `nameBytes`, within `period`.
std::vector<ObjectResult> objectResults(const store::ResultDataSet& results,
                                        const QByteArray& nameBytes, const Period& period);

// Issues the certificate of one object of the store's open project: takes the next protocol
// number (committed at once) and fills in the particulars as they stand (pending edits
// included), the project's file name and description, the object's limits and its `results`.
// Throws zor::Error, issuing nothing, when there are no results or the number cannot be taken.
report::CertificateInput issueCertificate(TMainDataModule& store, const QString& projectName,
                                          const QByteArray& nameBytes, const QString& objectName,
                                          std::vector<ObjectResult> results, int32_t unit);

} // namespace analysis
