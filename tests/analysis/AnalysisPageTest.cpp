// The page offscreen: it follows the results and saves the chart as PNG and SVG.
#include "AnalysisFixture.h"

#include "analysis/AnalysisPage.h"
#include "ui/ScriptedMessages.h"

#include "common/TestFiles.h"
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

using analysis::AnalysisPage;

class AnalysisPageTest : public AnalysisFixture {
public:
    AnalysisPage page;
    void SetUp() override {
        openNewProject();
        addPulls({{"A", 12}, {"A", 20}, {"B", 5}});
        page.bind(&results());
        page.resize(900, 600);
        page.show();
        settle();
    }
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.refreshPending(); }));
    }
    QString cell(int row, int column) const {
        return page.model().data(page.model().index(row, column)).toString();
    }
};

TEST_F(AnalysisPageTest, FollowsDeletionAndUnitSwitch) {
    ASSERT_EQ(page.model().rowCount(), 3);
    EXPECT_EQ(cell(0, analysis::ColCount), "2");
    results().moveTo(0);
    results().deleteCurrent();
    EXPECT_TRUE(page.refreshPending()); // recomputed on the next turn of the event loop
    settle();
    EXPECT_EQ(cell(0, analysis::ColCount), "1");
    EXPECT_EQ(cell(0, analysis::ColMin), "20.000 ");
    store.SetLoadUnit(1);
    settle();
    EXPECT_EQ(cell(0, analysis::ColMin), "196.13 ");
    EXPECT_EQ(page.LoadChartView->data().unit, 1);

    // Choosing B in the table charts B alone.
    page.StatisticsGrid->selectRow(1);
    ASSERT_EQ(page.LoadChartView->data().series.size(), 1u);
    EXPECT_EQ(page.LoadChartView->data().series[0].name, "B");
    addPulls({{"C", 1}}); // the choice survives the recomputation
    settle();
    EXPECT_EQ(page.chartedObjects(), QSet<QString>{QStringLiteral("B")});
}

TEST_F(AnalysisPageTest, SavesPngAndSvg) {
    ui::ScriptedMessages messages;
    const QString png = path(QStringLiteral("chart.png")), svg = path(QStringLiteral("chart.svg"));
    messages.chooseFile(png);
    messages.chooseFile(svg);
    // Results joined by lines, as asked for explicitly (points are the default).
    analysis::ChartData joined = page.LoadChartView->data();
    joined.lines = true;
    page.LoadChartView->setData(joined);
    page.SaveChartButton->click();
    page.SaveChartButton->click();
    const QImage image(png);
    EXPECT_EQ(image.size(), page.LoadChartView->size());
    QFile file(svg);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml")));
    EXPECT_TRUE(text.contains(QStringLiteral("Усилие, кгс")));
    EXPECT_EQ(text.count(QStringLiteral("<polyline")), 1); // A; B has a single point

    // A file that cannot be written is shown by the page itself, with the full stop every other
    // message gets, and the page goes on.
    messages.chooseFile(path(QStringLiteral("no/such/folder/chart.png")));
    page.SaveChartButton->click();
    ASSERT_NE(messages.last(), nullptr);
    EXPECT_EQ(messages.last()->kind, ui::ShownMessage::Error);
    EXPECT_TRUE(messages.last()->text.startsWith(QStringLiteral("Не удалось записать файл")));
    EXPECT_TRUE(messages.last()->text.endsWith(QLatin1Char('.')));
}

// The chart save writes through a link, but never onto the open project behind one.
TEST_F(AnalysisPageTest, TheChartSaveRefusesTheProjectBehindALink) {
    ui::ScriptedMessages messages;
    const QString link = path(QStringLiteral("chart.png"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("p.fdb")), link));
    const QByteArray before = readFile(path(QStringLiteral("p.fdb")));
    messages.chooseFile(link);
    try {
        page.SaveChartButton->click();
        ADD_FAILURE() << "the project was overwritten";
    } catch (const zor::Error& e) {
        EXPECT_EQ(e.text(), QStringLiteral("Не удалось записать файл \"%1\": Это файл проекта, его "
                                           "нельзя перезаписать.")
                                .arg(link));
    }
    EXPECT_EQ(readFile(path(QStringLiteral("p.fdb"))), before);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

} // namespace
