#pragma once
#include <QString>
#include <optional>

// The period the statistics and the charts are restricted to: whole days, both ends inclusive,
// either end open. Days count from 1899-12-30, as the results' dates do.
namespace analysis {

struct Period {
    std::optional<int32_t> fromDay, toDay;
    bool isSet() const { return fromDay || toDay; }
    // A start after the end: no day is in it, and it is refused rather than shown as nothing.
    bool isReversed() const { return fromDay && toDay && *fromDay > *toDay; }
    // A result without a date is outside any period that is set.
    bool contains(std::optional<double> dateTime) const;
    // The bounds as date-times (the start of each day), as a chart's title states them.
    std::optional<double> fromDateTime() const;
    std::optional<double> toDateTime() const;
};

// "dd.mm.yyyy" or "YYYY-MM-DD" as the day it names; none for any other text or no such date.
std::optional<int32_t> parseDay(const QString& text);

} // namespace analysis
