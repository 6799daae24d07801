/*
 * Parses typed limits, converts them between kilogram-force and newtons, and decides verdicts. A
 * LimitValue keeps the unit it was typed in. withEntered and inOneUnit bring an object's two
 * bounds into one unit, converting a bound from the other unit by reading back the grid's own text
 * of it (shownLoad). verdictOf then compares a load, as the grid would show it, against those
 * bounds. Decimals and load texts come from the store helpers.
 */
#include "record/Limits.h"

#include "platform/Error.h"
#include "record/LoadUnit.h"
#include "store/FieldTexts.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <limits>

namespace record {

namespace {
const QString kHowToType = QStringLiteral("Введите число с точкой или запятой, например 12,5");

// LOAD holds single precision: a limit beyond its largest value could never be met or shown.
constexpr double kLargestLoad = std::numeric_limits<float>::max();

bool withinLoads(double value, int32_t unit) {
    return std::isfinite(value) && std::fabs(toKgf(unit, value)) <= kLargestLoad;
}
} // namespace

double parseLimitValue(const QString& text) {
    // Accepts "12", "12,", "12,5", ",5" and "-3.0"; exponents, inner blanks and group separators
    // fail, so "1e3" is refused.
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
    // Newtons are the larger number: a value that fits there fits as kilogram-force too.
    if (!ok || !withinLoads(v, kNewtons) || !withinLoads(v, kKgf))
        throw zor::Error(QStringLiteral("Предел \"%1\" слишком велик").arg(t));
    return v;
}

LimitValue typedLimit(const QString& text, int32_t unit) {
    const double value = parseLimitValue(text);
    unit = loadUnit(unit);
    if (!withinLoads(value, unit))
        throw zor::Error(QStringLiteral("Предел \"%1\" слишком велик").arg(text.trimmed()));
    // Decimals beyond the grid's would make a limit no shown load can equal.
    QString digits = text.trimmed();
    digits.replace(QLatin1Char(','), QLatin1Char('.'));
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    // Counts decimals with trailing zeros dropped: "12,50" first gives 2, then 1 after chopping
    // the "0"; "12," and "12" both give 0.
    qsizetype decimals = point < 0 ? 0 : digits.size() - point - 1;
    while (decimals > 0 && digits.endsWith(QLatin1Char('0'))) {
        digits.chop(1);
        --decimals;
    }
    // The allowed decimals depend on the size of the parsed value, so the same number of decimals
    // can pass for one value and fail for another.
    const int allowed = store::loadDecimals(value);
    if (decimals > allowed) {
        // The step is one unit of the last allowed decimal: 2 allowed gives "0.01", then written
        // with the locale's point.
        const QString step =
            allowed == 0
                ? QStringLiteral("1")
                : store::withLocalePoint(QString::number(std::pow(10.0, -allowed), 'f', allowed));
        throw zor::Error(QStringLiteral("Предел \"%1\" указан точнее, чем показывается усилие "
                                        "такой величины: вводите его с точностью до %2 %3")
                             .arg(text.trimmed(), step, loadUnitText(unit)));
    }
    return LimitValue{value, unit};
}

bool usableLimit(const LimitValue& limit) {
    return store::usableLimitValue(limit);
}

QString unusableLimitsText(const std::vector<QByteArray>& names) {
    if (names.empty())
        return {};
    QStringList shown;
    for (const QByteArray& name : names)
        shown << QStringLiteral("\"%1\"").arg(store::objectNameText(name));
    // The noun turns plural for more than one name; each name goes through objectNameText and is
    // put in quotes.
    return QStringLiteral("Пределы %1 %2 в файле проекта не являются допустимыми числами и не "
                          "учитываются; задайте их заново")
        .arg(names.size() == 1 ? QStringLiteral("объекта") : QStringLiteral("объектов"),
             shown.join(QStringLiteral(", ")));
}

QString limitNumberText(double value) {
    // Shortest round-trip digits in fixed notation, never an exponent: 12.5 gives "12.5", shown
    // with the locale's point.
    return store::withLocalePoint(QString::number(value, 'f', QLocale::FloatingPointShortest));
}

double limitInNewtons(const LimitValue& limit) {
    // Goes through kilogram-force, the one unit that toKgf and fromKgf share.
    return fromKgf(kNewtons, limitInKgf(limit));
}

double limitInKgf(const LimitValue& limit) {
    return toKgf(limit.unit, limit.value);
}

double limitIn(const LimitValue& limit, int32_t unit) {
    return loadUnit(unit) == kNewtons ? limitInNewtons(limit) : limitInKgf(limit);
}

QString limitTextIn(const LimitValue& limit, int32_t unit) {
    if (sameUnit(limit.unit, unit))
        return limitNumberText(limit.value);
    // In another unit the limit is converted through kilogram-force and formatted with no dead
    // band, as the grid writes a load.
    return store::FormatLoad(loadUnit(unit), limitInKgf(limit), 0).trimmed();
}

int32_t limitsUnit(const ObjectLimits& limits) {
    if (limits.lower)
        return loadUnit(limits.lower->unit);
    return limits.upper ? loadUnit(limits.upper->unit) : kKgf;
}

LimitValue limitInUnit(const LimitValue& limit, int32_t unit) {
    unit = loadUnit(unit);
    if (sameUnit(limit.unit, unit))
        return {limit.value, unit};
    // Rounded as the grid shows it; when that text is no finite number, the exact conversion is
    // kept.
    const std::optional<double> shown = shownLoad(unit, limitInKgf(limit), 0);
    return {shown ? *shown : limitIn(limit, unit), unit};
}

ObjectLimits inOneUnit(const ObjectLimits& limits) {
    const int32_t unit = limitsUnit(limits);
    ObjectLimits one;
    if (limits.lower)
        one.lower = limitInUnit(*limits.lower, unit);
    if (limits.upper)
        one.upper = limitInUnit(*limits.upper, unit);
    return one;
}

void checkLimits(const ObjectLimits& limits) {
    // With only one bound, or none, there is no order to break.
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
    ObjectLimits next = current;
    if (lower)
        next.lower = lower;
    if (upper)
        next.upper = upper;
    if (lower || upper) {
        // The unit is the entered lower bound's, else the entered upper's. Every present bound,
        // entered ones included, is then put in that unit: a kept 10 kgf lower bound beside an
        // upper bound entered in newtons becomes newtons.
        const int32_t unit = loadUnit(lower ? lower->unit : upper->unit);
        for (std::optional<LimitValue>* kept : {&next.lower, &next.upper})
            if (*kept)
                **kept = limitInUnit(**kept, unit);
    }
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
    return {};
}

std::optional<double> shownLoad(int32_t unit, double load, double deadBandRated) {
    if (!std::isfinite(load))
        return std::nullopt;
    // The grid's own text, read back: its rounding and dead band are never written twice.
    QString text = store::FormatLoad(loadUnit(unit), load, deadBandRated).trimmed();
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
    // The load after the dead band, expressed in the bound's unit.
    const double value = fromKgf(bound.unit, store::deadBandLoad(load, deadBandRated));
    if (!std::isfinite(value))
        return std::nullopt;
    // Example: bound 100 and value 102.3 give 1 at once, while a value of 100.7 is left to the
    // shown text.
    if (std::fabs(value - bound.value) > 1)
        return value < bound.value ? -1 : 1;
    const std::optional<double> shown = shownLoad(bound.unit, load, deadBandRated);
    if (!shown)
        return std::nullopt;
    return *shown < bound.value ? -1 : (*shown > bound.value ? 1 : 0);
}

} // namespace

Verdict verdictOf(const ObjectLimits& given, const VerdictInput& result) {
    // Excluded is decided before limits are looked at, and None comes before the load test, so a
    // result with no load and no limits reads as None.
    if (result.excluded)
        return Verdict::Excluded;
    ObjectLimits limits = given;
    // A limit no load can be compared with counts as none (the file's reader warns of it).
    for (std::optional<LimitValue>* bound : {&limits.lower, &limits.upper})
        if (*bound && !usableLimit(**bound))
            bound->reset();
    if (!limits.any())
        return Verdict::None;
    limits = inOneUnit(limits);
    if (!result.load)
        return Verdict::Fail;
    if (limits.lower) {
        const std::optional<int> side = sideOf(*limits.lower, *result.load, result.deadBandRated);
        // A load with no comparable number fails, as a missing load does.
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

void VerdictCounts::add(Verdict v) {
    // None is counted nowhere.
    if (v == Verdict::Pass)
        ++passed;
    else if (v == Verdict::Fail)
        ++failed;
    else if (v == Verdict::Excluded)
        ++excluded;
}

} // namespace record
