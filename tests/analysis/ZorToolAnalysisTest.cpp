// zor-tool stats and chart as a script runs them.
#include "AnalysisFixture.h"
#include "common/ZorToolRun.h"
#include "platform/Cp1251.h"

#include <QFile>
#include <QImage>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Standard output on a device that is always full, as on a full disk.
void stdoutOnAFullDevice() {
    const int fd = ::open("/dev/full", O_WRONLY);
    if (fd >= 0)
        ::dup2(fd, STDOUT_FILENO);
}

class ZorToolAnalysisTest : public AnalysisFixture {
public:
    QString project;
    void SetUp() override {
        project = openNewProject();
        addPulls({{"A", 12}, {"A", 20}, {"B", 5}});
        store.SaveChanges();
        store.CloseProjectDatabase();
    }
};

TEST_F(ZorToolAnalysisTest, StatsPrintsTheTableAndFailsClearly) {
    ToolRun r = runZorTool({"stats", project, "--unit", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "A\t2\t117.68 \t196.13 \t156.91 \t55.475 \t01.05.2024 10:00:00\t"
                     "01.05.2024 10:01:00\n"
                     "B\t1\t49.033 \t49.033 \t49.033 \t\t01.05.2024 10:02:00\t01.05.2024 10:02:00\n"
                     "Все\t3\t49.033 \t196.13 \t120.95 \t73.604 \t01.05.2024 10:00:00\t"
                     "01.05.2024 10:02:00\n");
    EXPECT_EQ(runZorTool({"stats"}).exitCode, 64);
    EXPECT_EQ(runZorTool({"stats", project, "--unit"}).exitCode, 64);
    r = runZorTool({"stats", path("missing.fdb")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Не удалось открыть проект!")));
}

TEST_F(ZorToolAnalysisTest, ChartWritesPngAndSvgAndRefusesBadInput) {
    const QString png = path("c.png"), svg = path("c.svg");
    ToolRun r = runZorTool({"chart", project, png, "--size", "640x480"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(QImage(png).size(), QSize(640, 480));
    r = runZorTool({"chart", project, svg, "--object", "A", "--unit", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile f(svg);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Усилие, Н")));
    EXPECT_FALSE(text.contains(QStringLiteral(">B<"))); // B is not in the legend

    r = runZorTool({"chart", project, path("x.png"), "--object", "Nope"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("Nope")));
    r = runZorTool({"chart", project, path("x.png"), "--size", "10x10"});
    EXPECT_EQ(r.exitCode, 64);
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("Неверный размер \"10x10\"")));
    EXPECT_FALSE(QFile::exists(path("x.png")));
    // The project itself as the output is refused and stays a project, also behind a link,
    // and so is any other project.
    const QString other = path("other.fdb");
    ASSERT_EQ(runZorTool({"create", other}).exitCode, 0);
    ASSERT_TRUE(QFile::link(project, path("to-project.png")));
    ASSERT_TRUE(QFile::link(other, path("to-other.svg")));
    for (const QString& out : {project, path("to-project.png"), path("to-other.svg"), other}) {
        r = runZorTool({"chart", project, out});
        EXPECT_EQ(r.exitCode, 1) << out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Это файл проекта"))) << r.err.toStdString();
    }
    EXPECT_EQ(runZorTool({"check", project}).exitCode, 0);
    EXPECT_EQ(runZorTool({"check", other}).exitCode, 0);
}

// With limits every line gets eight more fields after today's eight, which stay as they were:
// the limits, the verdict counts and the indices (worked out apart with Python's statistics
// module). Both limits (one entered in newtons), one limit, one result, no spread, no limit.
TEST_F(ZorToolAnalysisTest, StatsWithLimitsAddsTheLimitFields) {
    reopen(project);
    const QByteArray sling = platform::toCp1251(QStringLiteral("Стропа СТ-1"));
    const QByteArray hook = platform::toCp1251(QStringLiteral("Крюк"));
    const QByteArray shackle = platform::toCp1251(QStringLiteral("Скоба"));
    for (const double load : {10.2, 10.5, 9.9, 10.1, 10.4, 10.0, 10.3, 11.5})
        addPulls({{sling, load}});
    addPulls({{hook, 20}, {hook, 22}, {hook, 21}, {hook, 25}, {shackle, 5}});
    addPulls({{"D", 7}, {"D", 7}, {"D", 7}});
    store.SaveChanges();
    store.CloseProjectDatabase();
    const ToolRun before = runZorTool({"stats", project});
    ASSERT_EQ(before.exitCode, 0) << before.err.toStdString();

    reopen(project);
    store.setObjectLimits(sling, {analysis::LimitValue{9, 0}, analysis::LimitValue{110, 1}});
    store.setObjectLimits(hook, {std::nullopt, analysis::LimitValue{24, 0}});
    store.setObjectLimits(shackle, {analysis::LimitValue{4, 0}, std::nullopt});
    store.setObjectLimits("D", {analysis::LimitValue{6, 0}, analysis::LimitValue{8, 0}});
    store.SaveChanges();
    store.CloseProjectDatabase();
    const ToolRun after = runZorTool({"stats", project});
    ASSERT_EQ(after.exitCode, 0) << after.err.toStdString();

    const QStringList today = before.out.split('\n', Qt::SkipEmptyParts);
    const QStringList lines = after.out.split('\n', Qt::SkipEmptyParts);
    // Objects by their Windows-1251 bytes: Latin first, "Все" last.
    const QStringList added = {
        "\t\t\t\t\t\t\t",                          // A: no limit
        "\t\t\t\t\t\t\t",                          // B
        "6\t8\t3\t0\t\t\t\t",                      // D: no spread
        "\t24\t3\t1\t\t0.31\t\t0.32",              // Крюк: upper only, one-sided
        "4\t\t1\t0\t\t\t\t",                       // Скоба: one result
        "9\t11.217\t7\t1\t0.74\t0.57\t0.88\t0.68", // Стропа СТ-1: 11.5 beyond 110 N
        "\t\t14\t2\t\t\t\t",                       // Все: the counts summed
    };
    ASSERT_EQ(today.size(), added.size());
    ASSERT_EQ(lines.size(), added.size());
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(today[i].count('\t'), 7) << i;
        EXPECT_EQ(lines[i].count('\t'), 15) << i;
        EXPECT_EQ(lines[i], today[i] + '\t' + added[i]) << i;
    }

    // The chart of one object with limits draws them, with their values.
    const ToolRun chart = runZorTool({"chart", project, "-", "--object", "Стропа СТ-1"});
    EXPECT_EQ(chart.exitCode, 0) << chart.err.toStdString();
    EXPECT_TRUE(chart.out.contains(QStringLiteral("Нижний предел 9")));
    EXPECT_TRUE(chart.out.contains(QStringLiteral("Верхний предел 11.217")));
}

// Results a script cannot receive are a failure, never a cut output with status 0; an import
// whose counts cannot be printed says that its results were saved.
TEST_F(ZorToolAnalysisTest, OutputThatCannotBeWrittenFailsTheCommand) {
    const QString failure =
        QStringLiteral("Не удалось записать в стандартный вывод: На устройстве не осталось "
                       "свободного места\n");
    for (const char* command : {"list", "stats"}) {
        SCOPED_TRACE(command);
        const ToolRun r = runZorTool({command, project}, stdoutOnAFullDevice);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err, failure);
    }

    QFile scenario(path("s.json"));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly));
    scenario.write(R"({"records": [
        {"date": "2026-06-01 12:00:00", "number": 7, "load": 10.5, "rated_load": 500}]})");
    scenario.close();
    ToolRun r =
        runZorTool({"import", project, "--simulate", scenario.fileName()}, stdoutOnAFullDevice);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, failure + QStringLiteral("Результаты сохранены в проекте.\n"));
    r = runZorTool({"list", project});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count('\n'), 4) << "the imported result is in the project";

    // A command that prints nothing does not fail for it.
    r = runZorTool({"chart", project, path("c.png")}, stdoutOnAFullDevice);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
}

} // namespace

// Results either side of two midnights, for the period's bounds.
class ZorToolPeriodTest : public AnalysisFixture {
public:
    QString project;
    void SetUp() override {
        project = openNewProject();
        const std::pair<double, QByteArray> pulls[] = {{at(2024, 4, 30, 23, 59, 59), "A"},
                                                       {at(2024, 5, 1, 0, 0, 0), "A"},
                                                       {at(2024, 5, 1, 23, 59, 59), "B"},
                                                       {at(2024, 5, 2, 0, 0, 0), "B"}};
        uint32_t number = 1;
        for (const auto& [when, name] : pulls)
            ASSERT_TRUE(store.AddResult(result(when, number, 10.0 * number, name)));
        store.SaveChanges();
        store.CloseProjectDatabase();
    }
};

TEST_F(ZorToolPeriodTest, StatsAndChartTakeOnlyThePeriod) {
    // Each line's object and count: both bounds inclusive, a date its whole day.
    const struct {
        QStringList options;
        QString counts;
    } cases[] = {
        {{}, "A 2|B 2|Все 4"},
        {{"--from", "01.05.2024"}, "A 1|B 2|Все 3"},
        {{"--to", "2024-05-01"}, "A 2|B 1|Все 3"},
        {{"--from", "2024-05-01", "--to", "01.05.2024"}, "A 1|B 1|Все 2"},
        {{"--from=2.5.2024"}, "B 1|Все 1"},
        {{"--to", "29.04.2024"}, "Все 0"},
    };
    for (const auto& c : cases) {
        const ToolRun r = runZorTool(QStringList{"stats", project} + c.options);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        QStringList counts;
        for (const QString& line : r.out.split('\n', Qt::SkipEmptyParts))
            counts << line.section('\t', 0, 0) + ' ' + line.section('\t', 1, 1);
        EXPECT_EQ(counts.join('|'), c.counts) << c.options.join(' ').toStdString();
    }
    // The chart's title states the period asked for.
    const ToolRun svg = runZorTool({"chart", project, "-", "--from", "01.05.2024"});
    EXPECT_EQ(svg.exitCode, 0) << svg.err.toStdString();
    EXPECT_TRUE(svg.out.contains(QStringLiteral("с 01.05.2024"))) << svg.out.toStdString();

    for (const char* bad : {"31.02.2024", "2024/05/01", "01.05.24", "", "2024-5-1", "завтра"}) {
        for (const char* command : {"stats", "chart"}) {
            QStringList args{command, project};
            if (QByteArray(command) == "chart")
                args << path("x.svg");
            const ToolRun r = runZorTool(args + QStringList{"--to", QString::fromUtf8(bad)});
            EXPECT_EQ(r.exitCode, 64) << command << ' ' << bad;
            EXPECT_TRUE(r.err.startsWith(QStringLiteral("Неверная дата \"%1\"").arg(bad)))
                << r.err.toStdString();
        }
    }
    // A start after the end is said, not listed as nothing.
    for (const char* command : {"stats", "chart"}) {
        QStringList args{command, project};
        if (QByteArray(command) == "chart")
            args << path("x.svg");
        const ToolRun r =
            runZorTool(args + QStringList{"--from", "02.05.2024", "--to", "2024-05-01"});
        EXPECT_EQ(r.exitCode, 64) << command;
        EXPECT_TRUE(r.err.startsWith(QStringLiteral("Дата --from позже даты --to")))
            << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path("x.svg")));
}

TEST_F(ZorToolAnalysisTest, ChartOptionsChooseTheView) {
    // Points by default, joined with --lines (A has two results, B one).
    ToolRun r = runZorTool({"chart", project, "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QStringLiteral("<polyline")), 0);
    // The title names the project's file and the objects.
    EXPECT_TRUE(r.out.contains(QStringLiteral("p.fdb · все объекты"))) << r.out.toStdString();
    r = runZorTool({"chart", project, "-", "--lines"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count(QStringLiteral("<polyline")), 1);
    for (const char* view : {"--histogram", "--control"}) {
        r = runZorTool({"chart", project, "-", view, "--object", "A"});
        EXPECT_EQ(r.exitCode, 0) << view << r.err.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("<svg"))) << view;
        // Exactly one object, and one view.
        for (const QStringList& wrong :
             {QStringList{view}, QStringList{view, "--object", "A", "--object", "B"},
              QStringList{"--histogram", "--control", "--object", "A"}}) {
            r = runZorTool(QStringList{"chart", project, path("v.svg")} + wrong);
            EXPECT_EQ(r.exitCode, 64) << wrong.join(' ').toStdString();
            EXPECT_FALSE(r.err.isEmpty());
        }
    }
    EXPECT_TRUE(runZorTool({"chart", project, "-", "--histogram", "--object", "A"})
                    .out.contains(QStringLiteral("Гистограмма")));
    EXPECT_FALSE(QFile::exists(path("v.svg")));
    // Only chart draws: stats refuses the chart's switches.
    EXPECT_EQ(runZorTool({"stats", project, "--lines"}).exitCode, 64);
}
