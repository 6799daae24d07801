#pragma once
#include "store/LimitValues.h"

#include <QString>
#include <cstdint>
#include <optional>

// Limits of an object and the verdict of a result against them. Widget-free and store-free:
// the grid, the "Анализ" page, the certificate and zor-tool feed it the values they hold.
namespace analysis {

using store::LimitValue;
using store::ObjectLimits;

// A typed limit: an optional sign, digits, a point or a comma. Surrounding blanks are ignored.
// Throws zor::Error with a Russian message for anything else (an empty text included).
double parseLimitValue(const QString& text);

// The limit's number as a person reads it: the shortest decimal text that reads back as the
// same value, in fixed notation, with the locale's point ("12,5"). The unit's text is the
// caller's (report::loadUnitText).
QString limitNumberText(double value);

// The limit in newtons: the one unit both limits and the loads are compared or combined in.
double limitInNewtons(const LimitValue& limit);
// The limit in kilogram-force, the unit loads are stored in.
double limitInKgf(const LimitValue& limit);
// The limit in the load unit `unit` (0 kilogram-force, 1 newtons).
double limitIn(const LimitValue& limit, int32_t unit);

// The limit's text in `unit` without the unit: as entered (limitNumberText) when that is the
// unit it was entered in, else converted and written as the grid writes a load.
QString limitTextIn(const LimitValue& limit, int32_t unit);

// Throws zor::Error when the lower limit lies above the upper one (compared in one unit).
void checkLimits(const ObjectLimits& limits);

// The limits after the operator's entry: a given bound replaces the old one, a bound not
// given stays as it was; checked as checkLimits does.
ObjectLimits withEntered(const ObjectLimits& current, const std::optional<LimitValue>& lower,
                         const std::optional<LimitValue>& upper);

enum class Verdict {
    None,     // the object has no limit
    Pass,     // "Годен"
    Fail,     // "Не годен"
    Excluded, // marked "Не учитывать": "Не учтён"
};

QString verdictText(Verdict verdict);

// One result as the verdict needs it: the stored load in kilogram-force (none when the load is
// null) and the rated load the dead band takes (ResultRow::deadBandRated()).
struct VerdictInput {
    std::optional<double> load;
    double deadBandRated = 0;
    bool excluded = false;
};

// The load as the grid shows it in `unit` (FormatLoad's text read back as a number), or none
// when that text is not a finite number.
std::optional<double> shownLoad(int32_t unit, double load, double deadBandRated);

// Decided on the load as the grid would show it in the unit each limit was entered in, so a
// load shown equal to a limit passes whatever floating-point noise lies under it. A result
// without a usable load fails when there is a limit.
Verdict verdictOf(const ObjectLimits& limits, const VerdictInput& result);

// Counts of verdicts over the results of an object ("Годен", "Не годен" columns).
struct VerdictCounts {
    int64_t passed = 0, failed = 0, excluded = 0;
    void add(Verdict v);
};

} // namespace analysis
