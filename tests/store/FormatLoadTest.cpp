/*
 * Checks the texts the store shows in its grids: loads by unit, rated load and locale, the date
 * and time halves of a stored date-time value, and object names built from raw bytes. The load
 * cases run as one parameterised table whose test names are built from every input digit.
 * Formatting follows the default QLocale, so each test sets it first, and the Russian test puts
 * the C locale back when it ends.
 */
#include "store/FieldTexts.h"

#include "common/CaseName.h"
#include "platform/DateTime.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

using store::FormatLoad;

// The unit code, the measured and rated loads, and the exact text expected, trailing spaces
// included.
struct LoadCase {
    int unit;
    double load, rated;
    const char* text;
};
// Lets gtest print a failing case's inputs instead of raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << "unit " << c.unit << ", load " << c.load << ", rated " << c.rated;
}
// "unit_0_load_12_345_rated_500": every digit of the inputs, so the names stay apart.
std::string nameOf(const ::testing::TestParamInfo<LoadCase>& info) {
    std::ostringstream s;
    // Ten digits keep inputs apart: at the default six, 99999.99 would print as 100000.
    s.precision(10);
    s << "unit " << info.param.unit << " load " << info.param.load << " rated " << info.param.rated;
    return caseName(s.str());
}

class FormatLoadCases : public ::testing::TestWithParam<LoadCase> {};

TEST_P(FormatLoadCases, GivesTheGridText) {
    QLocale::setDefault(QLocale::c());
    const LoadCase& c = GetParam();
    EXPECT_EQ(FormatLoad(c.unit, c.load, c.rated).toStdString(), c.text)
        << "unit " << c.unit << " load " << c.load << " rated " << c.rated;
}

// A rated load of 0 turns the dead band off (0.5 shows). Decimals come from the unrounded value,
// so 9.99995, which is under 10, keeps four and becomes 10.0000, and 99999.99 keeps none and
// becomes 100000. Unit 1 rescales, so 12.345 shows as 121.06.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatLoadCases,
    ::testing::Values(LoadCase{0, 12.345, 500, "12.345 "}, LoadCase{1, 12.345, 500, "121.06 "},
                      LoadCase{0, 0.03, 500, "0.0000 "}, LoadCase{0, -0.04, 500, "0.0000 "},
                      LoadCase{0, 0.5, 0, "0.5000 "}, LoadCase{0, -12.345, 500, "-12.345"},
                      LoadCase{0, 1234.5, 5000, "1234.5 "}, LoadCase{0, 10, 5000, "10.000 "},
                      LoadCase{0, 99999.99, 200000, "100000 "},
                      LoadCase{0, 9.99995, 100, "10.0000"}, LoadCase{1, 20000, 50000, "196133.00"},
                      LoadCase{0, 150000, 200000, "150000.00"},
                      // dead band edge: exactly a ten-thousandth of the rated load stays
                      LoadCase{0, 0.05, 500, "0.0500 "}, LoadCase{0, 0.0499, 500, "0.0000 "},
                      // rated load -1 taken as 4294967295 zeroes everything below 429496.7295
                      LoadCase{0, 400000, 4294967295.0, "0.0000 "},
                      // unit 2 is not newtons
                      LoadCase{2, 12.345, 500, "12.345 "},
                      // thresholds of the decimals table
                      LoadCase{0, 9.9999, 0, "9.9999 "}, LoadCase{0, 99.9994, 0, "99.999 "},
                      LoadCase{0, 999.994, 0, "999.99 "}, LoadCase{0, 9999.94, 0, "9999.9 "},
                      LoadCase{0, 99999.4, 0, "99999  "}, LoadCase{0, 100000, 0, "100000.00"},
                      LoadCase{1, 0.0, 0, "0.0000 "},
                      // a garbled load from the instrument is shown, not hung on
                      LoadCase{0, HUGE_VAL, 0, "inf    "}, LoadCase{0, -HUGE_VAL, 0, "-inf   "},
                      LoadCase{1, 1e308, 0, "inf    "}),
    nameOf);

TEST(FieldTexts, UseTheLocaleSeparators) {
    // The separator follows the default locale: a comma here in both units.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(FormatLoad(0, 12.345, 500).toStdString(), "12,345 ");
    EXPECT_EQ(FormatLoad(1, 12.345, 500).toStdString(), "121,06 ");
    // Restored so later tests see the C locale.
    QLocale::setDefault(QLocale::c());
}

TEST(FieldTexts, DateAndTimeHalves) {
    QLocale::setDefault(QLocale::c());
    double v = 0;
    ASSERT_TRUE(platform::tryEncodeDateTime({2024, 3, 5, 14, 7, 9, 0}, v));
    EXPECT_EQ(store::formatDateText(v).toStdString(), "05.03.2024");
    EXPECT_EQ(store::formatTimeText(v).toStdString(), "14:07:09");
    // The fraction of a day is the time: 0.041666… is one twenty-fourth, so 01:00:00.
    EXPECT_EQ(store::formatDateText(36526.041666666664).toStdString(), "01.01.2000");
    EXPECT_EQ(store::formatTimeText(36526.041666666664).toStdString(), "01:00:00");
}

// A name byte that shows as no character, 0x98 (undefined in Windows-1251) too, is a '?'; the
// letters and signs of the code page stay.
TEST(FieldTexts, ObjectNamesShowControlBytesAsQuestionMarks) {
    const struct {
        QByteArray bytes;
        QString shown;
    } cases[] = {
        {"Beam", QStringLiteral("Beam")},
        {QByteArray("A\x98"
                    "B"),
         QStringLiteral("A?B")},
        {QByteArray("\x01\x1F\x7F", 3), QStringLiteral("???")},
        {QByteArray("\xC1\xE0\xEB\xEA\xE0 \xB9\x97\x99"), QStringLiteral("Балка №—™")},
    };
    // Failures print the bytes in hex, since unshowable ones cannot be read from the text.
    for (const auto& c : cases)
        EXPECT_EQ(store::objectNameText(c.bytes), c.shown) << c.bytes.toHex().toStdString();
}
