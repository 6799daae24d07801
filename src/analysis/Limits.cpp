/*
 * Reads, converts, formats and checks an object's lower and upper load limits, and gives a
 * result's verdict against them. Unit 1 is handled as newtons and any other unit as kgf, and two
 * limits are compared in newtons. A verdict compares the load as the grid shows it, after its
 * rounding and dead band, with the limit in the limit's own unit. The verdict therefore agrees
 * with the number the user sees.
 */
#include "analysis/Limits.h"

#include "platform/Error.h"
#include "store/FieldTexts.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace analysis {

namespace {
const QString kHowToType = QStringLiteral("Введите число с точкой или запятой, например 12,5");
}

double parseLimitValue(const QString& text) {
    // An optional sign, then digits with an optional point or comma and fraction, or a point or
    // comma followed by digits. "12,5", "-3." and ",5" pass; "1e3" and "1 000" do not.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
    const QString t = text.trimmed();
    if (t.isEmpty())
        throw zor::Error(QStringLiteral("Предел не указан. ") + kHowToType);
    if (!number.match(t).hasMatch())
        throw zor::Error(QStringLiteral("Предел \"%1\" не является числом. ").arg(t) + kHowToType);
    QString c = t;
    c.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = c.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw zor::Error(QStringLiteral("Предел \"%1\" слишком велик").arg(t));
    return v;
}

QString limitNumberText(double value) {
    // The shortest text that reads back as the same double, with the locale's decimal point in
    // place of '.'.
    return store::withLocalePoint(QString::number(value, 'f', QLocale::FloatingPointShortest));
}

double limitInNewtons(const LimitValue& limit) {
    // A limit kept in unit 1 is already in newtons; any other is passed through loadInUnit(1, …)
    // the way a load is.
    return limit.unit == 1 ? limit.value : store::loadInUnit(1, limit.value);
}

double limitInKgf(const LimitValue& limit) {
    // The reverse of limitInNewtons: a unit-1 value is divided by loadInUnit(1, 1), and any other
    // is taken as it stands.
    return limit.unit == 1 ? limit.value / store::loadInUnit(1, 1) : limit.value;
}

double limitIn(const LimitValue& limit, int32_t unit) {
    return unit == 1 ? limitInNewtons(limit) : limitInKgf(limit);
}

QString limitTextIn(const LimitValue& limit, int32_t unit) {
    // Kept and asked for in the same unit class, the number is shown as kept, with no rounding.
    // Otherwise it is formatted the way the grid formats a load, with no dead band.
    if ((limit.unit == 1) == (unit == 1))
        return limitNumberText(limit.value);
    return store::FormatLoad(unit, limitInKgf(limit), 0).trimmed();
}

void checkLimits(const ObjectLimits& limits) {
    if (!limits.lower || !limits.upper)
        return;
    const double lower = limitInNewtons(*limits.lower);
    const double upper = limitInNewtons(*limits.upper);
    // Limits equal in different units may differ in the last bits once converted.
    if (lower - upper > 1e-12 * std::max(std::fabs(lower), std::fabs(upper)))
        throw zor::Error(QStringLiteral("Нижний предел больше верхнего"));
}

ObjectLimits withEntered(const ObjectLimits& current, const std::optional<LimitValue>& lower,
                         const std::optional<LimitValue>& upper) {
    // Works on a copy, so a throw leaves `current` as it was. An entered bound replaces the old
    // one; an absent one keeps it.
    ObjectLimits next = current;
    if (lower)
        next.lower = lower;
    if (upper)
        next.upper = upper;
    checkLimits(next);
    return next;
}

QString verdictText(Verdict verdict) {
    switch (verdict) {
    case Verdict::None:
        return {};
    case Verdict::Pass:
        return QStringLiteral("Годен");
    case Verdict::Fail:
        return QStringLiteral("Не годен");
    case Verdict::Excluded:
        return QStringLiteral("Не учтён");
    }
    // Reached only for a value outside the enumerators.
    return {};
}

std::optional<double> shownLoad(int32_t unit, double load, double deadBandRated) {
    if (!std::isfinite(load))
        return std::nullopt;
    // The grid's own text, read back: its rounding and dead band are never written twice.
    QString text = store::FormatLoad(unit, load, deadBandRated).trimmed();
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(point, QLatin1String("."));
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {

// Which side of the bound the shown load lies on: below (-1), on it (0) or above (1); none when
// the load has no number to show. The grid's text rounds to whole decimals, so it moves a load
// by half a unit at most: a load further than that from the bound needs no text.
std::optional<int> sideOf(const LimitValue& bound, double load, double deadBandRated) {
    const double value = store::loadInUnit(bound.unit, store::deadBandLoad(load, deadBandRated));
    if (!std::isfinite(value))
        return std::nullopt;
    // Example: with a bound of 100, a value of 102.3 is more than 1 away, so the side is 1 with no
    // formatting. A value of 100.3 goes through the shown text instead, which may round it onto
    // the bound and give 0.
    if (std::fabs(value - bound.value) > 1)
        return value < bound.value ? -1 : 1;
    const std::optional<double> shown = shownLoad(bound.unit, load, deadBandRated);
    if (!shown)
        return std::nullopt;
    return *shown < bound.value ? -1 : (*shown > bound.value ? 1 : 0);
}

} // namespace

// The order of the checks matters. Exclusion wins even when no limits are set. A result with no
// load fails whenever any limit is set. A load shown exactly on a bound passes, since only a side
// below the lower bound or above the upper one fails.
Verdict verdictOf(const ObjectLimits& limits, const VerdictInput& result) {
    if (result.excluded)
        return Verdict::Excluded;
    if (!limits.any())
        return Verdict::None;
    if (!result.load)
        return Verdict::Fail;
    if (limits.lower) {
        const std::optional<int> side = sideOf(*limits.lower, *result.load, result.deadBandRated);
        if (!side || *side < 0)
            return Verdict::Fail;
    }
    if (limits.upper) {
        const std::optional<int> side = sideOf(*limits.upper, *result.load, result.deadBandRated);
        if (!side || *side > 0)
            return Verdict::Fail;
    }
    return Verdict::Pass;
}

// Verdict::None is counted nowhere.
void VerdictCounts::add(Verdict v) {
    if (v == Verdict::Pass)
        ++passed;
    else if (v == Verdict::Fail)
        ++failed;
    else if (v == Verdict::Excluded)
        ++excluded;
}

} // namespace analysis
