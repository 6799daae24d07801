// Capability indices against values worked out apart from this code (Python's statistics
// module: stdev with n - 1, the mean moving range of the loads in date order / 1.128).
#include "analysis/Capability.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace analysis;

namespace {

// Loads in kilogram-force, given out of date order: the moving range must sort them.
std::vector<LoadSample> samples() {
    return {{3, 9.9}, {1, 10.2}, {2, 10.5}, {4, 10.1}, {7, 10.3}, {5, 10.4}, {6, 10.0}};
}

ObjectLimits limits(std::optional<LimitValue> lower, std::optional<LimitValue> upper) {
    return {lower, upper};
}

} // namespace

TEST(Capability, IndicesMatchAnIndependentTable) {
    struct Case {
        const char* what;
        ObjectLimits limits;
        std::optional<double> pp, ppk, cp, cpk;
    };
    const Case cases[] = {
        {"both in kgf", limits(LimitValue{9, 0}, LimitValue{11.5, 0}), 1.9287918745261476,
         1.8516401995451015, 1.3428571428571405, 1.289142857142855},
        {"both in N", limits(LimitValue{95, 1}, LimitValue{105, 1}), 0.7867281383657614,
         0.7823492095476184, 0.5477332801138579, 0.5446845966767447},
        {"upper only, N", limits(std::nullopt, LimitValue{104, 1}), std::nullopt,
         0.6250035818744661, std::nullopt, 0.43513794065397315},
        {"lower only, kgf", limits(LimitValue{9.5, 0}, std::nullopt), std::nullopt,
         1.080123449734643, std::nullopt, 0.7519999999999989},
        {"lower kgf, upper N", limits(LimitValue{9, 0}, LimitValue{110, 1}), 1.7103587737292407,
         1.5690773479133797, 1.1907803669667287, 1.0924178767906025},
    };
    const auto near = [](std::optional<double> got, std::optional<double> want) {
        return got.has_value() == want.has_value() &&
               (!want || std::fabs(*got - *want) < 1e-9 * std::fabs(*want));
    };
    for (const Case& c : cases) {
        const CapabilityIndices got = capabilityOf(samples(), c.limits);
        EXPECT_EQ(got.count, 7) << c.what;
        EXPECT_TRUE(near(got.pp, c.pp)) << c.what << " Pp " << got.pp.value_or(-1);
        EXPECT_TRUE(near(got.ppk, c.ppk)) << c.what << " Ppk " << got.ppk.value_or(-1);
        EXPECT_TRUE(near(got.cp, c.cp)) << c.what << " Cp " << got.cp.value_or(-1);
        EXPECT_TRUE(near(got.cpk, c.cpk)) << c.what << " Cpk " << got.cpk.value_or(-1);
    }
}

TEST(Capability, EmptyWithoutLimitsFewLoadsOrSpread) {
    const ObjectLimits both = limits(LimitValue{9, 0}, LimitValue{11, 0});
    const auto empty = [](const CapabilityIndices& c) {
        return !c.pp && !c.ppk && !c.cp && !c.cpk;
    };
    EXPECT_TRUE(empty(capabilityOf(samples(), {})));
    EXPECT_TRUE(empty(capabilityOf({{1, 10}}, both)));
    EXPECT_TRUE(empty(capabilityOf({}, both)));
    const CapabilityIndices flat = capabilityOf({{1, 10.1}, {2, 10.1}, {3, 10.1}}, both);
    EXPECT_TRUE(empty(flat));
    EXPECT_EQ(flat.count, 3);
    // A garbled load is left out: two finite loads remain.
    const CapabilityIndices two =
        capabilityOf({{1, 10}, {2, std::numeric_limits<double>::quiet_NaN()}, {3, 10.2}}, both);
    EXPECT_EQ(two.count, 2);
    EXPECT_TRUE(two.pp && two.cpk);
    // A spread below the grid's last digit (1.0000 kgf, 9.8067 N) is none: no index of
    // hundreds of millions, whichever side of the limits the mean is.
    for (const ObjectLimits& l :
         {limits(LimitValue{0.5, 0}, LimitValue{1.5, 0}), limits(LimitValue{2, 0}, std::nullopt)}) {
        const CapabilityIndices fine = capabilityOf({{1, 1.0}, {2, 1.0000001}, {3, 1.0000002}}, l);
        EXPECT_TRUE(empty(fine)) << fine.pp.value_or(0) << " " << fine.cpk.value_or(0);
    }
    // One step of the newtons' last digit is a spread the grid shows.
    EXPECT_TRUE(capabilityOf({{1, 1.0}, {2, 1.0 + 2e-4 / 9.80665}, {3, 1.0}}, both).pp);
}

TEST(Capability, PrintedWithTwoDecimalsAndTheLocalePoint) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(indexText(1.9287918745261476), QStringLiteral("1,93"));
    EXPECT_EQ(indexText(-0.456), QStringLiteral("-0,46"));
    for (const double nearZero : {-0.0, -0.004, 0.004})
        EXPECT_EQ(indexText(nearZero), QStringLiteral("0,00")) << nearZero;
    EXPECT_EQ(indexText(std::nullopt), QString());
    EXPECT_EQ(capabilityCaution(24), QStringLiteral("Результатов: 24. Для надёжной оценки "
                                                    "воспроизводимости нужно не менее 25."));
    EXPECT_EQ(capabilityCaution(25), QString());
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(indexText(1.0), QStringLiteral("1.00"));
    QLocale::setDefault(saved);
}
