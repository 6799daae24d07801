// One value from the instrument to the file: what the grid, the "Анализ" page, a verdict and a
// certificate show of a result is the same before its save and after the project is reopened.
#include "AnalysisFixture.h"
#include "analysis/CertificateData.h"
#include "analysis/Limits.h"

#include <QLocale>

namespace {

class RecordValues : public AnalysisFixture {
public:
    // Each result's grid text, verdict and certificate row, and the object's statistics line.
    std::vector<std::string> shown() {
        std::vector<std::string> out;
        const store::ResultReader rows(results());
        for (int row = 0; row < rows.count(); ++row) {
            const record::ObjectLimits& limits = store.objectLimits(rows.nameBytes(row));
            const record::Verdict v =
                record::verdictOf(limits, {rows.load(row), rows.deadBandRated(row), false});
            report::CertificateInput c;
            analysis::fillCertificate(c, {analysis::objectResult(rows.view(row), QString())},
                                      limits, store.LoadUnit());
            out.push_back((results().text(row, store::LOAD) + '|' + record::verdictText(v) + '|' +
                           c.rows.at(0).load + '|' + c.rows.at(0).verdict + '|' +
                           report::certificateConclusion(c))
                              .toStdString());
        }
        for (const std::string& line : table(4))
            out.push_back(line);
        return out;
    }
};

} // namespace

TEST_F(RecordValues, ShownJudgedAndCertifiedAlikeBeforeAndAfterTheSave) {
    const QLocale saved;
    QLocale::setDefault(QLocale::c());
    // Each load rounds one way as a double and the other as the file's single precision at the
    // decimals the grid shows for it (600.005 is 600.00499... as a double, 600.00500... as a
    // float); each object's upper limit is the double's shown text.
    const struct {
        const char* name;
        double load;
        double upper;
        int32_t unit;
    } cases[] = {
        {"A", 600.005, 600.00, 0},  {"B", 99.995, 99.995, 0},  {"C", 0.005, 0.005, 0},
        {"D", 1.00005, 1.0001, 0},  {"E", 2.00015, 2.0002, 0}, {"F", 7000.05, 7000.1, 0},
        {"G", 61.18595, 600.02, 1}, {"H", 103.98, 1019.7, 1},
    };
    for (int32_t unit : {0, 1}) {
        SCOPED_TRACE(unit);
        const QString p = openNewProject(QStringLiteral("p%1.fdb").arg(unit));
        store.SetLoadUnit(unit);
        for (const auto& c : cases) {
            addPulls({{c.name, c.load, 0}});
            store.setObjectLimits(c.name, {std::nullopt, record::LimitValue{c.upper, c.unit}});
        }
        const std::vector<std::string> before = shown();
        store.SaveChanges();
        EXPECT_EQ(shown(), before) << "after the save";
        reopen(p);
        store.SetLoadUnit(unit);
        EXPECT_EQ(shown(), before) << "after reopening";
        store.CloseProjectDatabase();
    }
    QLocale::setDefault(saved);
}
