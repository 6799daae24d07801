/*
 * Holds the whole-day period filter and the parsing of a typed date into a day number. contains()
 * compares the day a date-time falls on with the optional ends, and parseDay() accepts two text
 * forms before checking the date exists.
 */
#include "analysis/Period.h"

#include "platform/DateTime.h"

#include <QRegularExpression>
#include <cmath>

namespace analysis {

bool Period::contains(std::optional<double> dateTime) const {
    if (!isSet())
        return true;
    // Once either end is set, a missing or non-finite date is never inside the period.
    if (!dateTime || !std::isfinite(*dateTime))
        return false;
    // The day a date-time falls on; a time of day never moves it to the next day.
    const double day = std::floor(*dateTime);
    // For example, 45000.75 falls on day 45000 and is inside a period ending on day 45000. An
    // absent end does not limit that side.
    return (!fromDay || day >= *fromDay) && (!toDay || day <= *toDay);
}

std::optional<double> Period::fromDateTime() const {
    // A day number is the date-time of that day's midnight, so it is returned unchanged.
    return fromDay ? std::optional<double>(*fromDay) : std::nullopt;
}

std::optional<double> Period::toDateTime() const {
    return toDay ? std::optional<double>(*toDay) : std::nullopt;
}

std::optional<int32_t> parseDay(const QString& text) {
    // Day and month may have one or two digits here, but ISO form needs exactly two.
    static const QRegularExpression russian(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})$"));
    const QString t = text.trimmed();
    int year = 0, month = 0, day = 0;
    if (const QRegularExpressionMatch m = russian.match(t); m.hasMatch()) {
        day = m.captured(1).toInt();
        month = m.captured(2).toInt();
        year = m.captured(3).toInt();
    } else if (const QRegularExpressionMatch m = iso.match(t); m.hasMatch()) {
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    } else {
        return std::nullopt;
    }
    // Years below 1 are refused, and so is any date that platform::isValidDate rejects, such as a
    // day that does not exist in its month.
    if (year < 1 || !platform::isValidDate(year, month, day))
        return std::nullopt;
    return platform::daysFromCivil(year, month, day);
}

} // namespace analysis
