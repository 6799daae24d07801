// zor-tool limits, verdicts and certificate as a script runs them: one decision rule, limits
// that belong to their object (with results or without), and objects that only show alike kept
// apart.
#include "AnalysisFixture.h"
#include "common/PdfText.h"
#include "common/ZorToolRun.h"

#include "platform/Cp1251.h"
#include "store/fb/Fb.h"

#include <map>

namespace {

const QString kSling = QStringLiteral("Стропа");
// Two names that differ in a control byte and show alike: "Б?Б".
const QByteArray kAlikeA("\xC1\x01\xC1"), kAlikeB("\xC1\x02\xC1");

class ZorToolLimits : public AnalysisFixture {
public:
    QString project;
    void SetUp() override {
        project = openNewProject();
        const QByteArray sling = platform::toCp1251(kSling);
        // Around 600 kgf (5884 N): as recorded, 599.999 shows 600.00 kgf and 600.005 shows
        // 600.01 kgf, while both show 5884.0 N.
        addPulls({{sling, 599.999, 0},
                  {sling, 600.005, 0},
                  {sling, 599.994, 0},
                  {kAlikeA, 5, 0},
                  {kAlikeB, 50, 0}});
        store.setObjectLimits(kAlikeA, {store::LimitValue{1, 0}, store::LimitValue{10, 0}});
        store.setObjectLimits("Orphan", {store::LimitValue{1, 0}, store::LimitValue{2, 0}});
        store.SaveChanges();
        store.CloseProjectDatabase();
    }
    ToolRun run(QStringList args) {
        args.insert(1, project);
        return runZorTool(args);
    }
};

} // namespace

TEST_F(ZorToolLimits, RefusalsAndLimitsOfObjectsWithoutResults) {
    const struct {
        QStringList args;
        int exitCode;
        const char* err; // a part of standard error; "" for none
    } cases[] = {
        {{"limits", "--object", "Nope"}, 1, "Объекта \"Nope\" нет в проекте"},
        {{"limits", "--object", "Nope", "--low", "1"}, 1, "Объекта \"Nope\" нет в проекте"},
        {{"limits", "--object", kSling, "--high", "600,005"}, 1, "с точностью до 0.01 кгс"},
        {{"limits", "--object", kSling, "--high", "5884.05", "--unit", "1"},
         1,
         "с точностью до 0.1 Н"},
        {{"limits", "--object", "Б?Б", "--low", "1"}, 1, "показывают 2 разных объекта"},
        {{"certificate", path("c.pdf"), "--object", "Б?Б"}, 1, "показывают разные объекты"},
        {{"limits"}, 0, "Объект \"Orphan\": нет результатов"},
    };
    for (const auto& c : cases) {
        const ToolRun r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.err)))
            << c.args.join(' ').toStdString() << ": " << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("c.pdf")));
    // Listed like any other (the note is beside the listing), and cleared.
    EXPECT_EQ(run({"limits"}).out, QStringLiteral("Orphan\t1\t2\nБ?Б\t1\t10\n"));
    ASSERT_EQ(run({"limits", "--object", "Orphan", "--clear"}).exitCode, 0);
    const ToolRun after = run({"limits"});
    EXPECT_EQ(after.out, QStringLiteral("Б?Б\t1\t10\n"));
    EXPECT_FALSE(after.err.contains(QStringLiteral("нет результатов")));
}

// Limits typed in kgf, results asked in either unit: in `verdicts` and in the certificate no
// load text carries two verdicts.
TEST_F(ZorToolLimits, OneVerdictForOneShownTextInEveryDocument) {
    ASSERT_EQ(run({"limits", "--object", kSling, "--high", "600"}).exitCode, 0);
    for (const char* unit : {"0", "1"}) {
        SCOPED_TRACE(unit);
        const ToolRun verdicts = run({"verdicts", "--unit", unit});
        ASSERT_EQ(verdicts.exitCode, 0) << verdicts.err.toStdString();
        std::map<QString, QString> seen;
        for (const QString& line : verdicts.out.split('\n', Qt::SkipEmptyParts)) {
            const QStringList f = line.split('\t');
            ASSERT_EQ(f.size(), 6) << line.toStdString();
            if (f[3] != kSling)
                continue;
            const auto [it, fresh] = seen.emplace(f[4], f[5]);
            EXPECT_EQ(it->second, f[5]) << "two verdicts for " << f[4].toStdString();
        }
        EXPECT_EQ(seen, (std::map<QString, QString>{
                            {"600.00 ", "Годен"}, {"600.01 ", "Не годен"}, {"599.99 ", "Годен"}}));
        const QString pdf = path(QStringLiteral("c%1.pdf").arg(unit));
        ASSERT_EQ(run({"certificate", pdf, "--object", kSling, "--unit", unit}).exitCode, 0);
        const QString text = pdfText(pdf);
        for (const char* line :
             {"1 0 01.05.2024 10:00:00 600.00 Годен", "2 1 01.05.2024 10:01:00 600.01 Не годен",
              "3 2 01.05.2024 10:02:00 599.99 Годен", "Заключение: не годен"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n"
                                                                << text.toStdString();
    }
}

// A limit the file holds that is no number a load can reach (another version, a hand edit) is
// read as absent and said in Russian: never printed as "nan", never judged against.
TEST_F(ZorToolLimits, LimitsThatAreNoNumbersAreReadAsAbsentWithAWarning) {
    {
        store::ProjectConnection c;
        c.connect(project);
        fb::Statement s(c.transaction(),
                        "UPDATE ZOR_OBJECT_LIMITS SET LOW_VALUE = ?, HIGH_VALUE = ?");
        s.setDouble(0, kNaN);
        s.setDouble(1, kInf);
        s.execute();
        c.transaction().commitRetaining();
        c.disconnect();
    }
    const ToolRun listed = run({"limits", "--format", "json"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out, QStringLiteral("[]\n"));
    EXPECT_TRUE(listed.err.contains(QStringLiteral(
        "Пределы объектов \"Orphan\", \"Б?Б\" в файле проекта не являются допустимыми числами")))
        << listed.err.toStdString();
    const ToolRun verdicts = run({"verdicts"});
    EXPECT_FALSE(verdicts.out.contains(QStringLiteral("Годен"), Qt::CaseInsensitive))
        << verdicts.out.toStdString();
    ASSERT_TRUE(store.OpenProjectDatabase(project));
    EXPECT_TRUE(store.allObjectLimits().empty());
    EXPECT_EQ(store.unusableObjectLimits().size(), 2u);
    EXPECT_FALSE(store.ProjectModified()) << "reading them changes nothing";
}
