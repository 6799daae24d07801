// Limits typed by the operator and the verdict of a result, decided on the load as the grid
// shows it in the unit each limit was entered in.
#include "analysis/Limits.h"
#include "platform/Error.h"
#include "store/FieldTexts.h"

#include <QLocale>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace analysis;

namespace {

constexpr double kG = 9.80665; // newtons per kilogram-force, for building loads in the test
// Unit codes as the limit and grid functions take them: 0 is kilogram-force, 1 is newtons.
constexpr int32_t kKgf = 0, kNewton = 1;

// Sets the default QLocale for its lifetime. m_saved is built from the previous default before the
// constructor body runs, so the destructor can restore that default.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& l) { QLocale::setDefault(l); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// The C locale writes a decimal point and the Russian one a comma, so running under both shows
// that verdicts do not depend on the separator.
const QLocale kLocales[] = {QLocale::c(), QLocale(QLocale::Russian, QLocale::Russia)};

// A bound given as nullopt stays unset. A negative upperUnit (the default) gives the upper the
// lower's unit, so only limits(10, 196.133, kKgf, kNewton) mixes units.
ObjectLimits limits(std::optional<double> lower, std::optional<double> upper, int32_t unit,
                    int32_t upperUnit = -1) {
    ObjectLimits l;
    if (lower)
        l.lower = LimitValue{*lower, unit};
    if (upper)
        l.upper = LimitValue{*upper, upperUnit < 0 ? unit : upperUnit};
    return l;
}

// Returns the text of a zor::Error thrown by f, or an empty string when nothing is thrown; tests
// compare with "" to mean accepted. Other exception types propagate.
std::string errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const zor::Error& e) {
        return e.text().toStdString();
    }
    return {};
}

} // namespace

TEST(Limits, VerdictAtJustInsideAndJustBeyondEachBoundInBothUnits) {
    const ObjectLimits kgf = limits(10, 20, kKgf);                 // shown with 3 decimals
    const ObjectLimits newton = limits(98, 196, kNewton);          // shown with 3 decimals, then 2
    const ObjectLimits mixed = limits(10, 196.133, kKgf, kNewton); // 20 kgf = 196.133 N
    // Models arithmetic rounding error, which must never move a load across a bound it is shown
    // equal to.
    const double noise = 1e-12;
    struct Case {
        const char* what;
        // A reference is enough because the three ObjectLimits above outlive the cases.
        const ObjectLimits& limits;
        double loadKgf;
        Verdict expected;
    };
    // Loads are decided on their shown text, not their exact value: 9.99996 kgf is shown as 10 at
    // the grid's four decimals below 10 and passes, while 9.9999 shows as itself and fails. For
    // 196 N the step is 0.01, so 195.99 and 196.01 sit on either side.
    const Case cases[] = {
        {"kgf: at lower", kgf, 10, Verdict::Pass},
        {"kgf: lower, noise below", kgf, 10 - noise, Verdict::Pass},
        {"kgf: below lower but shown as it", kgf, 9.99996, Verdict::Pass},
        {"kgf: just inside lower", kgf, 10.001, Verdict::Pass},
        {"kgf: just beyond lower", kgf, 9.9999, Verdict::Fail},
        {"kgf: at upper", kgf, 20, Verdict::Pass},
        {"kgf: upper, noise above", kgf, 20 + noise, Verdict::Pass},
        {"kgf: above upper but shown as it", kgf, 20.0004, Verdict::Pass},
        {"kgf: just inside upper", kgf, 19.999, Verdict::Pass},
        {"kgf: just beyond upper", kgf, 20.001, Verdict::Fail},
        {"N: at lower (conversion noise)", newton, 98 / kG, Verdict::Pass},
        {"N: lower, noise below", newton, 98 / kG - noise, Verdict::Pass},
        {"N: just inside lower", newton, 98.001 / kG, Verdict::Pass},
        {"N: just beyond lower", newton, 97.999 / kG, Verdict::Fail},
        {"N: at upper (conversion noise)", newton, 196 / kG, Verdict::Pass},
        {"N: upper, noise above", newton, 196 / kG + noise, Verdict::Pass},
        {"N: just inside upper", newton, 195.99 / kG, Verdict::Pass},
        {"N: just beyond upper", newton, 196.01 / kG, Verdict::Fail},
        // A file's limits in two units are judged in the lower's: 196.133 N is 20.000 kgf.
        {"mixed: at upper in kgf", mixed, 20, Verdict::Pass},
        {"mixed: shown 20.002 kgf", mixed, 20.0015, Verdict::Fail},
        {"mixed: at lower in kgf", mixed, 10 - noise, Verdict::Pass},
        {"mixed: beyond lower in kgf", mixed, 9.9999, Verdict::Fail},
    };
    for (const QLocale& locale : kLocales) {
        // Declared inside the loop, so each iteration's locale is undone before the next one.
        const LocaleScope scope(locale);
        for (const Case& c : cases)
            EXPECT_EQ(verdictOf(c.limits, {c.loadKgf, 0, false}), c.expected)
                << c.what << " in locale " << locale.name().toStdString();
    }
}

TEST(Limits, VerdictOfOneLimitDeadBandMissingLoadAndExclusion) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        ObjectLimits limits;
        VerdictInput result;
        Verdict expected;
    };
    // One-sided limits test only their own bound. With any limit, a missing, NaN or infinite load
    // fails, while no limit gives None even without a load. Exclusion wins over both a failing
    // load and absent limits. At rated 1000, 0.05 kgf is shown as 0: it passes a lower of 0 and
    // fails 0.01, yet passes 0.01 with no dead band.
    const Case cases[] = {
        {"no limit", {}, {5.0, 0, false}, Verdict::None},
        {"no limit, no load", {}, {std::nullopt, 0, false}, Verdict::None},
        {"lower only, above", limits(1, std::nullopt, kKgf), {1e6, 0, false}, Verdict::Pass},
        {"upper only, below", limits(std::nullopt, 10, kNewton), {-50, 0, false}, Verdict::Pass},
        {"upper only, above", limits(std::nullopt, 10, kNewton), {1.1, 0, false}, Verdict::Fail},
        {"no load with a limit", limits(1, 2, kKgf), {std::nullopt, 0, false}, Verdict::Fail},
        {"garbled load", limits(1, 2, kKgf), {nan, 0, false}, Verdict::Fail},
        {"infinite load", limits(std::nullopt, 2, kKgf), {-inf, 0, false}, Verdict::Fail},
        // Rated 1000 kgf: loads below 0.1 kgf show as 0.
        {"dead band shows 0, lower 0", limits(0, 1, kKgf), {0.05, 1000, false}, Verdict::Pass},
        {"dead band shows 0, lower 0.01",
         limits(0.01, 1, kKgf),
         {0.05, 1000, false},
         Verdict::Fail},
        {"no dead band", limits(0.01, 1, kKgf), {0.05, 0, false}, Verdict::Pass},
        {"negative bound", limits(-5, 5, kKgf), {-5.00001, 0, false}, Verdict::Pass},
        {"excluded, failing load", limits(1, 2, kKgf), {9.0, 0, true}, Verdict::Excluded},
        {"excluded, no limit", {}, {9.0, 0, true}, Verdict::Excluded},
    };
    for (const Case& c : cases)
        EXPECT_EQ(verdictOf(c.limits, c.result), c.expected) << c.what;

    // None has no text, so an unjudged row shows an empty cell.
    EXPECT_EQ(verdictText(Verdict::None), QString());
    EXPECT_EQ(verdictText(Verdict::Pass), QStringLiteral("Годен"));
    EXPECT_EQ(verdictText(Verdict::Fail), QStringLiteral("Не годен"));
    EXPECT_EQ(verdictText(Verdict::Excluded), QStringLiteral("Не учтён"));

    VerdictCounts counts;
    // None adds to no counter, so these five verdicts give 2 passed, 1 failed and 1 excluded.
    for (Verdict v :
         {Verdict::Pass, Verdict::Fail, Verdict::Pass, Verdict::Excluded, Verdict::None})
        counts.add(v);
    EXPECT_EQ(counts.passed, 2);
    EXPECT_EQ(counts.failed, 1);
    EXPECT_EQ(counts.excluded, 1);
}

TEST(Limits, TypedWithPointOrCommaAndRefusedWithAMessage) {
    // Under the Russian locale the comma is the native separator, yet a point must be accepted as
    // well.
    const LocaleScope scope(QLocale(QLocale::Russian, QLocale::Russia));
    // Surrounding blanks are trimmed, a sign is allowed, either the integer or the fraction part
    // may be missing, and 17 significant digits read back exactly.
    const struct {
        const char* text;
        double value;
    } good[] = {{"12,5", 12.5}, {"12.5", 12.5},
                {" 7 ", 7},     {"-3,25", -3.25},
                {",5", 0.5},    {"5,", 5},
                {"+0.1", 0.1},  {"0,30000000000000004", 0.30000000000000004}};
    for (const auto& c : good)
        EXPECT_EQ(parseLimitValue(QString::fromUtf8(c.text)), c.value) << c.text;

    // Empty or blank text gets the "not given" message. Anything else that is not a plain number
    // is refused with the text quoted as typed: extra separators, a blank as thousands group, a
    // unit suffix, an exponent or "nan".
    const struct {
        const char* text;
        const char* message;
    } bad[] = {
        {"", "Предел не указан. Введите число с точкой или запятой, например 12,5"},
        {"  ", "Предел не указан. Введите число с точкой или запятой, например 12,5"},
        {"abc",
         "Предел \"abc\" не является числом. Введите число с точкой или запятой, например 12,5"},
        {"1,2,3",
         "Предел \"1,2,3\" не является числом. Введите число с точкой или запятой, например 12,5"},
        {"1 000",
         "Предел \"1 000\" не является числом. Введите число с точкой или запятой, например 12,5"},
        {"12,5 кгс", "Предел \"12,5 кгс\" не является числом. Введите число с точкой или запятой, "
                     "например 12,5"},
        {"1e3",
         "Предел \"1e3\" не является числом. Введите число с точкой или запятой, например 12,5"},
        {"nan",
         "Предел \"nan\" не является числом. Введите число с точкой или запятой, например 12,5"},
    };
    for (const auto& c : bad)
        EXPECT_EQ(errorOf([&] { parseLimitValue(QString::fromUtf8(c.text)); }), c.message)
            << c.text;
    // 400 nines exceed the range of a double, which the message names as too large rather than not
    // a number.
    const QString huge(400, QLatin1Char('9'));
    EXPECT_EQ(errorOf([&] { parseLimitValue(huge); }),
              ("Предел \"" + huge + "\" слишком велик").toStdString());

    // Written in the default locale (comma here), at the shortest length, with no exponent and no
    // trailing zeros.
    EXPECT_EQ(limitNumberText(12.5), QStringLiteral("12,5"));
    EXPECT_EQ(limitNumberText(98.0665), QStringLiteral("98,0665"));
    EXPECT_EQ(limitNumberText(1e6), QStringLiteral("1000000"));
    EXPECT_EQ(limitNumberText(-0.1), QStringLiteral("-0,1"));
    // In the other unit a limit is converted and written as the grid writes a load.
    EXPECT_EQ(limitTextIn({12.5, kKgf}, kKgf), QStringLiteral("12,5"));
    // 10 x 9.80665 is 98.06649999999999 as a double: the grid shows a 10 kgf load so too.
    EXPECT_EQ(limitTextIn({10, kKgf}, kNewton), QStringLiteral("98,066"));
    // 98.0665 N is 10 kgf, written at the grid's three decimals for that size, so the zeros are
    // kept, unlike in limitNumberText.
    EXPECT_EQ(limitTextIn({98.0665, kNewton}, kKgf), QStringLiteral("10,000"));
    // In its own unit a limit is written as typed, so 196,133 keeps a decimal the grid would not
    // show at that size.
    EXPECT_EQ(limitTextIn({196.133, kNewton}, kNewton), QStringLiteral("196,133"));
    // EXPECT_DOUBLE_EQ allows a few units in the last place, enough for rounding in the division
    // by 9.80665.
    EXPECT_DOUBLE_EQ(limitInKgf({196.133, kNewton}), 20);
    EXPECT_DOUBLE_EQ(limitInNewtons({20, kKgf}), 196.133);
    // What is shown reads back as the same limit.
    for (double v : {0.1, 12.345, 98.0665, 196.133, 1e-5})
        EXPECT_EQ(parseLimitValue(limitNumberText(v)), v);
}

TEST(Limits, LowerAboveUpperIsRefusedInAnyUnits) {
    const std::string refused = "Нижний предел больше верхнего";
    struct Case {
        const char* what;
        ObjectLimits limits;
        bool accepted;
    };
    // Order is checked after conversion: 10 kgf equals 98.0665 N, 10.001 kgf exceeds it, and 2 kgf
    // (about 19.6 N) exceeds 15 N although 2 < 15.
    const Case cases[] = {
        {"ordered", limits(1, 2, kKgf), true},
        {"equal", limits(2, 2, kNewton), true},
        {"equal across units", limits(10, 98.0665, kKgf, kNewton), true},
        {"equal across units, reversed", limits(98.0665, 10, kNewton, kKgf), true},
        {"lower only", limits(5, std::nullopt, kKgf), true},
        {"reversed", limits(3, 2, kKgf), false},
        {"reversed across units", limits(10.001, 98.0665, kKgf, kNewton), false},
        {"kgf lower above N upper of a smaller number", limits(2, 15, kKgf, kNewton), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { checkLimits(c.limits); }), c.accepted ? "" : refused) << c.what;

    // Setting one limit leaves the other as it is, in the entered unit at the grid's resolution
    // (10 kgf is shown as 98.066 N); the result is checked as a whole.
    const ObjectLimits current = limits(5, 10, kKgf);
    // A nullopt side keeps its current bound. Entering the lower in newtons moves the kept upper
    // into newtons too, as the grid text 98.066.
    const ObjectLimits lowered = withEntered(current, LimitValue{2, kNewton}, std::nullopt);
    EXPECT_EQ(lowered, limits(2, 98.066, kNewton));
    EXPECT_EQ(withEntered(current, LimitValue{6, kKgf}, std::nullopt), limits(6, 10, kKgf));
    EXPECT_EQ(withEntered(current, std::nullopt, std::nullopt), current);
    // 20 N is about 2.04 kgf, below the kept lower of 5 kgf, so the combination is refused with
    // checkLimits' message.
    EXPECT_EQ(errorOf([&] {
                  withEntered(current, std::nullopt, LimitValue{20, kNewton});
              }),
              refused);
}

// Loads swept across bounds of every size the grid shows with 4 to 0 decimals, each decided
// against the grid's own text read back.
TEST(Limits, VerdictAgreesWithTheShownTextAcrossEveryNumberOfDecimals) {
    const LocaleScope scope(QLocale::c());
    // The load as the grid shows it in unit, read back as a number; this is the value the verdict
    // must agree with.
    const auto shownInUnit = [](int32_t unit, double kgf) {
        return store::FormatLoad(unit, kgf, 0).trimmed().toDouble();
    };
    int checked = 0;
    for (int32_t unit : {kKgf, kNewton})
        for (double bound :
             {0.0, 0.5, 9.99995, 98.0, 196.133, 999.99, 10000.5, 54321.0, 123456.78}) {
            // Sweep values are in the bound's unit; dividing by perUnit gives kgf, since loads are
            // held in kgf.
            const double perUnit = unit == kNewton ? kG : 1;
            // The step 0.00371 is not a multiple of any shown decimal step, so the loads land at
            // varied offsets from each rounding edge.
            for (double v = bound - 3; v <= bound + 3; v += 0.00371) {
                const double kgf = v / perUnit;
                const double shown = shownInUnit(unit, kgf);
                const VerdictInput in{kgf, 0, false};
                // ASSERT stops at the first disagreement instead of reporting thousands.
                ASSERT_EQ(verdictOf(limits(bound, std::nullopt, unit), in),
                          shown >= bound ? Verdict::Pass : Verdict::Fail)
                    << "lower " << bound << " unit " << unit << " load " << kgf;
                ASSERT_EQ(verdictOf(limits(std::nullopt, bound, unit), in),
                          shown <= bound ? Verdict::Pass : Verdict::Fail)
                    << "upper " << bound << " unit " << unit << " load " << kgf;
                ++checked;
            }
        }
    // About 6 / 0.00371 ≈ 1618 loads for each of 18 unit and bound pairs, roughly 29,000, so this
    // guards against a sweep that silently ran short.
    EXPECT_GT(checked, 10000);
}

// A limit is typed to at most the decimals the grid shows for a load of its size in its unit,
// so a load shown equal to it can pass; the message names the resolution.
TEST(Limits, TypedToTheGridsResolutionInItsUnit) {
    const LocaleScope scope(QLocale(QLocale::Russian, QLocale::Russia));
    const struct {
        const char* text;
        int32_t unit;
        const char* refusal; // null: accepted
    } cases[] = {
        {"1019,7", kNewton, nullptr},
        {"1019,70", kNewton, nullptr},
        {"1019,72", kNewton, "с точностью до 0,1 Н"},
        {"600,01", kKgf, nullptr},
        {"600,005", kKgf, "с точностью до 0,01 кгс"},
        {"9,9999", kKgf, nullptr},
        {"9,99995", kKgf, "с точностью до 0,0001 кгс"},
        {"54321", kNewton, nullptr},
        {"54321,5", kNewton, "с точностью до 1 Н"},
        {"0,5", 2, nullptr}, // unit 2 is kilogram-force, as the grid converts it
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        // typedLimit reports a refusal by throwing zor::Error, which errorOf turns into its
        // message.
        const std::string error = errorOf([&] { typedLimit(text, c.unit); });
        if (!c.refusal) {
            EXPECT_EQ(error, "") << c.text;
            // An accepted limit keeps newtons as 1 and stores every other unit as kgf (0), so unit
            // 2 comes back as 0.
            EXPECT_EQ(typedLimit(text, c.unit).unit, c.unit == kNewton ? kNewton : kKgf);
        } else {
            // Only the resolution phrase is required in the message, not its whole wording.
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.text << ": " << error;
        }
    }
}

// A limit the grid cannot show counts as none: never a verdict against NaN or infinity.
TEST(Limits, LimitsNoLoadCanReachAreRefusedOrIgnored) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // NaN, both infinities and 1e39 are unusable, while 3e38 below is usable.
    for (const LimitValue& bad : {LimitValue{nan, kKgf}, LimitValue{inf, kNewton},
                                  LimitValue{-inf, kKgf}, LimitValue{1e39, kKgf}}) {
        EXPECT_FALSE(usableLimit(bad)) << bad.value;
        // An unusable lower counts as no limit, so with no upper there is no verdict; with an
        // upper of 4 kgf, the load of 5 fails on that upper alone.
        EXPECT_EQ(verdictOf({bad, std::nullopt}, {5.0, 0, false}), Verdict::None) << bad.value;
        EXPECT_EQ(verdictOf({bad, LimitValue{4, kKgf}}, {5.0, 0, false}), Verdict::Fail);
    }
    EXPECT_TRUE(usableLimit({3e38, kKgf}));
    // 40 nines fit in a double, yet lie above the largest usable limit, so parsing refuses them as
    // too large.
    EXPECT_EQ(errorOf([] { parseLimitValue(QString(40, QLatin1Char('9'))); }),
              "Предел \"" + std::string(40, '9') + "\" слишком велик");
}
