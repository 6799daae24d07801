#pragma once
#include "store/LimitValues.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// Limits of an object and the verdict of a result against them: the one decision rule the grid,
// the "Анализ" page, the certificate and zor-tool use. Widget-free: they feed it the values they
// hold.
namespace record {

using store::LimitValue;
using store::ObjectLimits;

// A typed limit: an optional sign, digits, a point or a comma. Surrounding blanks are ignored.
// Throws zor::Error with a Russian message for anything else (an empty text included) and for
// a number no load can reach.
double parseLimitValue(const QString& text);

// A limit typed in `unit`: parsed as above, and refused with a sentence naming the resolution
// when it has more decimals than the grid shows for a load of its size in that unit.
LimitValue typedLimit(const QString& text, int32_t unit);

// Whether a limit is a number the grid can show: finite and within what a load can hold. A file
// may hold others (another version, a hand edit); they count as no limit.
bool usableLimit(const LimitValue& limit);

// What the window and zor-tool say of objects whose limits in the file are no numbers a load
// can reach (TMainDataModule::unusableObjectLimits): they are read as absent. Empty for none.
QString unusableLimitsText(const std::vector<QByteArray>& names);

// The limit's number as a person reads it: the shortest decimal text that reads back as the
// same value, in fixed notation, with the locale's point ("12,5"). The unit's text is the
// caller's (record::loadUnitText).
QString limitNumberText(double value);

// The limit in newtons: the one unit both limits and the loads are compared or combined in.
double limitInNewtons(const LimitValue& limit);
// The limit in kilogram-force, the unit loads are stored in.
double limitInKgf(const LimitValue& limit);
// The limit in the load unit `unit` (record::loadUnit).
double limitIn(const LimitValue& limit, int32_t unit);

// The limit's text in `unit` without the unit: as entered (limitNumberText) when that is the
// unit it was entered in, else converted and written as the grid writes a load.
QString limitTextIn(const LimitValue& limit, int32_t unit);

// The unit of an object's limits: the lower limit's, else the upper's; kilogram-force without
// a limit.
int32_t limitsUnit(const ObjectLimits& limits);
// The limit in `unit`: itself when it is in that unit, else converted and rounded to the grid's
// resolution (the grid's text of that load read back).
LimitValue limitInUnit(const LimitValue& limit, int32_t unit);
// Both limits in the object's one unit (limitsUnit): what every verdict and the certificate use.
ObjectLimits inOneUnit(const ObjectLimits& limits);

// Throws zor::Error when the lower limit lies above the upper one (compared in one unit).
void checkLimits(const ObjectLimits& limits);

// The limits after the operator's entry (both entered bounds in one unit): a given bound
// replaces the old one, a bound not given stays, converted into the entered unit when it was
// kept in the other (limitInUnit); checked as checkLimits does.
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

// Decided on the load as recorded, as the grid shows it in the limits' one unit (inOneUnit),
// against the limits: a load shown equal to a limit passes whatever floating-point noise lies
// under it. A result without a usable load fails when there is a limit.
Verdict verdictOf(const ObjectLimits& limits, const VerdictInput& result);

// Counts of verdicts over the results of an object ("Годен", "Не годен" columns).
struct VerdictCounts {
    int64_t passed = 0, failed = 0, excluded = 0;
    void add(Verdict v);
};

} // namespace record
