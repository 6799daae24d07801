/*
 * Turns stored result values into the texts shown for loads, dates, times and object names. A load
 * passes the dead band in kilogram-force, is converted to its unit, and gets its decimals from the
 * converted size. Only then is '.' swapped for the locale's point.
 */
#include "FieldTexts.h"

#include "platform/Cp1251.h"
#include "platform/DateTime.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace store {

namespace {
QString twoDigits(int v) {
    return QString::number(v).rightJustified(2, QLatin1Char('0'));
}

// Takes the first non-letter after the first 'h' of the locale's short time format, so "HH.mm"
// gives "."; a blank, or no 'h' at all, gives ":".
QString timeSeparator() {
    const QString fmt = QLocale().timeFormat(QLocale::ShortFormat);
    const qsizetype h = fmt.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    for (qsizetype i = h + 1; h >= 0 && i < fmt.size(); ++i)
        if (!fmt[i].isLetter())
            return fmt[i] == QLatin1Char(' ') ? QStringLiteral(":") : QString(fmt[i]);
    return QStringLiteral(":");
}
} // namespace

// Example: a rated load of 500 gives a band of 0.05, so 0.04 shows as 0 while 0.05 is kept, since
// the test is strictly greater.
double deadBandLoad(double load, double ratedLoad) {
    // Decided in kilogram-force, with the product in extended precision.
    if (static_cast<long double>(ratedLoad) * 0.0001L > std::fabs(static_cast<long double>(load)))
        return 0;
    return load;
}

double loadInUnit(int32_t unit, double kgf) {
    return unit == 1 ? kgf * 9.80665 : kgf;
}

QString loadUnitText(int32_t unit) {
    return unit == 1 ? QStringLiteral("Н") : QStringLiteral("кгс");
}

QString withLocalePoint(QString text) {
    const QString point = QLocale().decimalPoint();
    if (point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

// Example: 123.4 passes 10 (3) and 100 (2) but not 1000, giving 2. At 100000 the count reaches -1
// and turns into 2.
int loadDecimals(double loadInItsUnit) {
    int decimals = 4;
    double threshold = 10;
    // An infinite load (a garbled record) would pass every threshold forever.
    while (std::isfinite(loadInItsUnit) && std::fabs(loadInItsUnit) >= threshold) {
        --decimals;
        threshold *= 10;
    }
    // A negative count means "not given", which prints the default of 2 decimals.
    return decimals < 0 ? 2 : decimals;
}

// Decimals follow the converted value: 50 kgf shown in newtons is 490.3325, so it gets 2 decimals,
// not 3.
QString FormatLoad(int32_t unit, double load, double ratedLoad) {
    load = loadInUnit(unit, deadBandLoad(load, ratedLoad));
    // "%-7.*f": fixed point, left-aligned, blanks to 7 characters; C-locale digits first.
    return withLocalePoint(
        QString::number(load, 'f', loadDecimals(load)).leftJustified(7, QLatin1Char(' ')));
}

QString formatDateText(double dateTime) {
    const platform::CivilDateTime c = platform::decodeDateTime(dateTime);
    return twoDigits(c.day) + QLatin1Char('.') + twoDigits(c.month) + QLatin1Char('.') +
           QString::number(c.year).rightJustified(4, QLatin1Char('0'));
}

QString formatTimeText(double dateTime) {
    const platform::CivilDateTime c = platform::decodeDateTime(dateTime);
    const QString sep = timeSeparator();
    return twoDigits(c.hour) + sep + twoDigits(c.minute) + sep + twoDigits(c.second);
}

// Names with no control byte are converted directly; only the others are copied to be masked.
QString objectNameText(const QByteArray& name) {
    const auto control = platform::isControlByte;
    if (std::none_of(name.begin(), name.end(), control))
        return platform::fromCp1251(name);
    QByteArray shown = name;
    std::replace_if(shown.begin(), shown.end(), control, '?');
    return platform::fromCp1251(shown);
}

} // namespace store
