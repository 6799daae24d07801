// The certificate's content worked out from an object's results: order, texts in the chosen
// unit, verdicts, the excluded ones, period, rated loads, limits and summary.
#include "analysis/CertificateData.h"

#include <gtest/gtest.h>
#include <map>

using namespace analysis;

namespace {

ObjectResult result(double date, std::optional<double> load, int32_t rated,
                    const char* comment = "", bool excluded = false) {
    ObjectResult r;
    r.number = static_cast<int32_t>(date * 10) % 1000;
    r.date = r.time = date;
    r.load = load;
    r.ratedLoad = rated;
    r.deadBandRated = rated;
    r.comment = QString::fromUtf8(comment);
    r.excluded = excluded;
    return r;
}

} // namespace

TEST(CertificateData, RowsVerdictsPeriodAndSummaryInNewtons) {
    report::CertificateInput c;
    c.objectName = QStringLiteral("Стропа СТ-1");
    ObjectLimits limits;
    limits.lower = LimitValue{98.066, 1};
    limits.upper = LimitValue{196.133, 1};
    // Given out of date order; dates are days since 1899-12-30 (46082 is 01.03.2026).
    fillCertificate(c,
                    {result(46083.5, 15, 500, "b"), result(46082.25, 12, 1000),
                     result(46085.75, 3, 500, "сорвался", true), result(46084.0, std::nullopt, 500),
                     result(46085.0, 20.0005, 500), result(46084.5, 18, 500)},
                    limits, 1);
    EXPECT_EQ(c.objectName, QStringLiteral("Стропа СТ-1"));
    EXPECT_EQ(c.unit, QStringLiteral("Н"));
    EXPECT_EQ(c.lowerLimit, QStringLiteral("98.066 Н"));
    EXPECT_EQ(c.unitNote, QString());
    EXPECT_EQ(c.upperLimit, QStringLiteral("196.133 Н"));
    EXPECT_EQ(c.ratedLoads, QStringLiteral("500, 1000 кгс"));
    EXPECT_EQ(c.periodFrom, QStringLiteral("01.03.2026"));
    EXPECT_EQ(c.periodTo, QStringLiteral("04.03.2026"));
    struct Expected {
        const char *date, *time, *load, *verdict, *comment;
        bool passed, excluded;
    };
    // Loads by hand: kgf x 9.80665, with the grid's decimals (3 below 100 N, 2 below 1000 N).
    const Expected rows[] = {
        {"01.03.2026", "06:00:00", "117.68 ", "Годен", "", true, false},
        {"02.03.2026", "12:00:00", "147.10 ", "Годен", "b", true, false},
        {"03.03.2026", "00:00:00", "", "Не годен", "", false, false},
        {"03.03.2026", "12:00:00", "176.52 ", "Годен", "", true, false},
        {"04.03.2026", "00:00:00", "196.14 ", "Не годен", "", false, false},
        {"04.03.2026", "18:00:00", "29.420 ", "Не учтён", "сорвался", false, true},
    };
    ASSERT_EQ(c.rows.size(), std::size(rows));
    for (size_t i = 0; i < c.rows.size(); ++i) {
        const report::CertificateRow& r = c.rows[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(r.date, QString::fromUtf8(rows[i].date));
        EXPECT_EQ(r.time, QString::fromUtf8(rows[i].time));
        EXPECT_EQ(r.load, QString::fromUtf8(rows[i].load));
        EXPECT_EQ(r.verdict, QString::fromUtf8(rows[i].verdict));
        EXPECT_EQ(r.comment, QString::fromUtf8(rows[i].comment));
        EXPECT_EQ(r.passed, rows[i].passed);
        EXPECT_EQ(r.excluded, rows[i].excluded);
    }
    // Over the counted loads 12, 15, 18 and 20.0005 kgf; the excluded 3 kgf is left out.
    EXPECT_EQ(c.lowest, QStringLiteral("117.68 "));
    EXPECT_EQ(c.highest, QStringLiteral("196.14 "));
    EXPECT_EQ(c.mean, QStringLiteral("159.36 "));
    EXPECT_EQ(report::certificateConclusion(c), QStringLiteral("Заключение: не годен"));
}

TEST(CertificateData, NoLimitsNoLoadsNoVerdicts) {
    report::CertificateInput c;
    fillCertificate(c, {result(46082, std::nullopt, 50), result(46082.5, std::nullopt, 50)}, {}, 0);
    EXPECT_EQ(c.unit, QStringLiteral("кгс"));
    EXPECT_TRUE(c.lowerLimit.isEmpty() && c.upperLimit.isEmpty());
    EXPECT_EQ(c.periodFrom, c.periodTo);
    for (const report::CertificateRow& r : c.rows)
        EXPECT_TRUE(r.verdict.isEmpty() && r.load.isEmpty());
    EXPECT_TRUE(c.lowest.isEmpty() && c.highest.isEmpty() && c.mean.isEmpty());
    EXPECT_EQ(report::certificateConclusion(c), QString());
}

// Limits in kgf, the page in newtons: 600 kgf is 5883.99 N, so loads a few grams apart would all
// read "5884.0" in newtons while the verdicts differ. The table is stated in the limits' unit,
// with a note, and no two rows that read alike carry different verdicts.
TEST(CertificateData, ObjectWithLimitsIsStatedInTheLimitsUnit) {
    const double loads[] = {599.994, 599.996, 600.0, 600.004, 600.006, 600.01, 599.99};
    for (const auto& [lower, upper] : {std::pair{599.99, 600.0}, std::pair{599.5, 600.01}}) {
        for (int32_t asked : {0, 1, 2}) {
            report::CertificateInput c;
            std::vector<ObjectResult> rows;
            for (size_t i = 0; i < std::size(loads); ++i)
                rows.push_back(result(46082 + i, loads[i], 0));
            fillCertificate(c, rows, {LimitValue{lower, 0}, LimitValue{upper, 0}}, asked);
            SCOPED_TRACE(asked);
            EXPECT_EQ(c.unit, QStringLiteral("кгс"));
            EXPECT_EQ(c.unitNote.isEmpty(), asked != 1) << c.unitNote.toStdString();
            std::map<QString, QString> verdictOfText;
            for (const report::CertificateRow& r : c.rows) {
                const auto [it, fresh] = verdictOfText.emplace(r.load, r.verdict);
                EXPECT_EQ(it->second, r.verdict) << "two verdicts for " << r.load.toStdString();
            }
        }
    }
    report::CertificateInput c;
    fillCertificate(c, {result(46082, 600.004, 0)}, {std::nullopt, LimitValue{600, 0}}, 1);
    EXPECT_EQ(c.rows.at(0).load, QStringLiteral("600.00 "));
    EXPECT_EQ(c.rows.at(0).verdict, QStringLiteral("Годен"));
    EXPECT_EQ(
        c.unitNote,
        QStringLiteral("усилие указано в кгс, в единицах пределов усилия объекта (выбраны Н)"));
}

// The instrument's measurement number goes with each row; unit 2 is kilogram-force everywhere;
// nothing counted gives no conclusion, not "не годен".
TEST(CertificateData, MeasurementNumberUnitTwoAndNothingCounted) {
    report::CertificateInput c;
    ObjectResult r = result(46082, 12.5, 0);
    r.number = 4711;
    fillCertificate(c, {r}, {}, 2);
    EXPECT_EQ(c.unit, QStringLiteral("кгс"));
    EXPECT_EQ(c.rows.at(0).load, QStringLiteral("12.500 "));
    EXPECT_EQ(c.rows.at(0).number, QStringLiteral("4711"));
    EXPECT_EQ(c.lowest, QStringLiteral("12.500 "));

    fillCertificate(c, {result(46082, 12.5, 0, "", true), result(46083, 13, 0, "", true)},
                    {LimitValue{10, 0}, std::nullopt}, 0);
    EXPECT_EQ(report::certificateConclusion(c),
              QStringLiteral("Заключение не выносится: нет учтённых результатов"));
}
