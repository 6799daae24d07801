// The page offscreen: it follows the results and saves the chart as PNG and SVG.
#include "AnalysisFixture.h"

#include "analysis/AnalysisPage.h"
#include "ui/ScriptedMessages.h"

#include "common/CsvReader.h"
#include "common/TestFiles.h"
#include "platform/Cp1251.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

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
    // The object column of a view, top to bottom.
    static QStringList names(const QTableView* view) {
        QStringList out;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            out << view->model()->index(r, analysis::ColObject).data().toString();
        return out;
    }
    void clickHeader(int column) {
        QHeaderView* header = page.StatisticsGrid->horizontalHeader();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 4, header->height() / 2));
    }
    QString copied() {
        QTest::keyClick(page.StatisticsGrid, Qt::Key_C, Qt::ControlModifier);
        return QGuiApplication::clipboard()->text();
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

// The header names the unit; "Все" stays below the objects however they are sorted; the copy and
// the export hold what is chosen, header first.
TEST_F(AnalysisPageTest, TheTableIsSortedCopiedAndExported) {
    QAbstractItemModel* rows = page.StatisticsGrid->model();
    EXPECT_EQ(rows->headerData(analysis::ColMin, Qt::Horizontal).toString(), "Мин., кгс");
    EXPECT_EQ(rows->headerData(analysis::ColCount, Qt::Horizontal).toString(), "Кол-во");
    EXPECT_TRUE(rows->index(0, analysis::ColMean).data(Qt::TextAlignmentRole).toInt() &
                Qt::AlignRight);
    EXPECT_EQ(names(page.AllRowGrid), QStringList{"Все"});
    EXPECT_EQ(names(page.StatisticsGrid), (QStringList{"A", "B"}));

    const QString header = "Объект\tКол-во\tМин., кгс\tМакс., кгс\tСреднее, кгс\t"
                           "Ст. откл., кгс\tПервое\tПоследнее\n";
    const QString a = "A\t2\t12.000\t20.000\t16.000\t5.6569\t01.05.2024 10:00:00\t"
                      "01.05.2024 10:01:00\n",
                  b = "B\t1\t5.0000\t5.0000\t5.0000\t\t01.05.2024 10:02:00\t"
                      "01.05.2024 10:02:00\n",
                  all = "Все\t3\t5.0000\t20.000\t12.333\t7.5056\t01.05.2024 10:00:00\t"
                        "01.05.2024 10:02:00\n";
    clickHeader(analysis::ColMin); // ascending: B's 5 first
    EXPECT_EQ(names(page.StatisticsGrid), (QStringList{"B", "A"}));
    EXPECT_EQ(copied(), header + b + a + all); // nothing chosen: every row in the order shown
    clickHeader(analysis::ColMin);
    EXPECT_EQ(names(page.StatisticsGrid), (QStringList{"A", "B"}));
    EXPECT_EQ(names(page.AllRowGrid), QStringList{"Все"});

    page.StatisticsGrid->selectRow(1);
    EXPECT_EQ(copied(), header + b);
    EXPECT_EQ(page.chartedObjects(), QSet<QString>{QStringLiteral("B")});
    page.AllRowGrid->selectRow(0); // "Все" alone: every object charted, the rows above let go
    EXPECT_FALSE(page.StatisticsGrid->selectionModel()->hasSelection());
    EXPECT_TRUE(page.chartedObjects().isEmpty());
    EXPECT_EQ(copied(), header + all);

    // Names a CSV reader would split or unquote, and the unit in newtons.
    page.AllRowGrid->clearSelection();
    addPulls({{platform::toCp1251(QStringLiteral("Проба;1")), 1}, {"\"q\"", 2}});
    store.SetLoadUnit(1);
    settle();
    page.setProject(path(QStringLiteral("p.fdb")), QString());
    ui::ScriptedMessages messages;
    const QString csv = path(QStringLiteral("table.csv"));
    messages.chooseFile(csv);
    page.ExportTableButton->click();
    ASSERT_NE(messages.last(), nullptr);
    EXPECT_EQ(messages.last()->file.directory,
              QFileInfo(path(QStringLiteral("p.fdb"))).absolutePath());
    const QByteArray bytes = readFile(csv);
    std::vector<QStringList> expected;
    for (const QString& line : copied().split('\n', Qt::SkipEmptyParts))
        expected.push_back(line.split('\t'));
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_EQ(expected[0][analysis::ColStdDev], "Ст. откл., Н");
    EXPECT_EQ(readCsv(platform::fromCp1251(bytes)), expected);
    // Quoted where a reader would split or unquote, the quotes doubled.
    EXPECT_TRUE(bytes.contains("\r\n\"\"\"q\"\"\";1;")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains(";1\";1;")) << bytes.toStdString();
}

// "С" and "По" restrict the table and the chart to whole days; the chart's view and lines
// follow their controls.
TEST_F(AnalysisPageTest, ThePeriodAndTheChartControls) {
    ASSERT_TRUE(store.AddResult(result(at(2024, 5, 3, 23, 59, 59), 100, 7, "C")));
    ASSERT_TRUE(store.AddResult(result(at(2024, 5, 4, 0, 0, 0), 101, 9, "C")));
    settle();
    const struct {
        QDate from, to;
        QString counts;
    } cases[] = {
        {{}, {}, "A 2|B 1|C 2|Все 5"},
        {{2024, 5, 2}, {}, "C 2|Все 2"},
        {{}, {2024, 5, 3}, "A 2|B 1|C 1|Все 4"},
        {{2024, 5, 1}, {2024, 5, 1}, "A 2|B 1|Все 3"},
        {{2024, 5, 4}, {2024, 5, 4}, "C 1|Все 1"},
        {{2024, 6, 1}, {}, "Все 0"},
    };
    for (const auto& c : cases) {
        page.FromDateEdit->setDate(c.from.isValid() ? c.from : page.FromDateEdit->minimumDate());
        page.ToDateEdit->setDate(c.to.isValid() ? c.to : page.ToDateEdit->minimumDate());
        settle();
        QStringList counts;
        size_t points = 0;
        for (int r = 0; r < page.model().rowCount(); ++r)
            counts << cell(r, analysis::ColObject) + ' ' + cell(r, analysis::ColCount);
        for (const analysis::ChartSeries& s : page.LoadChartView->data().series)
            points += s.points.size();
        EXPECT_EQ(counts.join('|'), c.counts) << c.from.toString().toStdString();
        EXPECT_EQ(QString::number(points), counts.last().section(' ', 1));
    }
    // The buttons beside the boxes take the bounds away.
    for (QToolButton* clear : page.findChildren<QToolButton*>())
        if (clear->text() == QStringLiteral("×"))
            clear->click();
    settle();
    EXPECT_FALSE(page.period().isSet());
    EXPECT_EQ(cell(page.model().rowCount() - 1, analysis::ColCount), "5");

    EXPECT_FALSE(page.LinesCheckBox->isChecked());
    EXPECT_FALSE(page.LoadChartView->data().lines);
    page.LinesCheckBox->setChecked(true);
    EXPECT_TRUE(page.LoadChartView->data().lines);
    page.StatisticsGrid->selectRow(0);
    page.ChartKindCombo->setCurrentIndex(1);
    EXPECT_EQ(page.LoadChartView->data().kind, analysis::ChartKind::Histogram);
    page.ChartKindCombo->setCurrentIndex(2);
    EXPECT_EQ(page.LoadChartView->data().kind, analysis::ChartKind::Control);

    // What leaves the window says what it shows; the window itself has no title line.
    EXPECT_TRUE(page.LoadChartView->data().title.isEmpty());
    page.setProject(path(QStringLiteral("p.fdb")), QString());
    page.ChartKindCombo->setCurrentIndex(0);
    page.FromDateEdit->setDate({2024, 5, 1});
    settle();
    ui::ScriptedMessages messages;
    messages.chooseFile(path(QStringLiteral("titled.svg")));
    page.SaveChartButton->click();
    const QString svg = QString::fromUtf8(readFile(path(QStringLiteral("titled.svg"))));
    EXPECT_TRUE(svg.contains(QStringLiteral("p.fdb · A · с 01.05.2024 · кгс · дата построения")))
        << svg.toStdString();
}

// Before any project the table is the row "Все" with nothing counted, and the chart says so.
TEST(AnalysisPageAlone, NamesTheAllRowBeforeAProject) {
    AnalysisPage alone;
    for (bool shown : {false, true}) {
        if (shown) {
            alone.show();
            alone.refresh();
        }
        ASSERT_EQ(alone.AllRowGrid->model()->rowCount(), 1);
        EXPECT_EQ(alone.AllRowGrid->model()->index(0, analysis::ColObject).data(), "Все");
        EXPECT_EQ(alone.AllRowGrid->model()->index(0, analysis::ColCount).data(), "0");
        EXPECT_EQ(alone.StatisticsGrid->model()->rowCount(), 0);
    }
}

TEST_F(AnalysisPageTest, SavesPngAndSvg) {
    ui::ScriptedMessages messages;
    const QString png = path(QStringLiteral("chart.png")), svg = path(QStringLiteral("chart.svg"));
    messages.chooseFile(png);
    messages.chooseFile(svg);
    // Results joined by lines, as asked for explicitly (points are the default).
    page.LinesCheckBox->setChecked(true);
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

// The size box: as on screen, A4 landscape at 300 dpi, or a size typed; a wrong one is said
// before any dialog.
TEST_F(AnalysisPageTest, SavesTheChartAtTheSizeChosen) {
    ui::ScriptedMessages messages;
    const struct {
        QString choice;
        QSize pixels;
    } cases[] = {
        {QStringLiteral("как на экране"), page.LoadChartView->size()},
        {QStringLiteral("A4 альбомный, 300 dpi"), QSize(3507, 2481)},
        {QStringLiteral("640x480"), QSize(640, 480)},
    };
    for (const auto& c : cases) {
        const QString png = path(c.choice.left(3) + QStringLiteral(".png"));
        messages.chooseFile(png);
        page.ChartSizeCombo->setEditText(c.choice);
        page.SaveChartButton->click();
        EXPECT_EQ(QImage(png).size(), c.pixels) << c.choice.toStdString();
    }
    page.ChartSizeCombo->setEditText(QStringLiteral("10x10"));
    page.SaveChartButton->click();
    ASSERT_NE(messages.last(), nullptr);
    EXPECT_EQ(messages.last()->kind, ui::ShownMessage::Error);
    EXPECT_TRUE(messages.last()->text.startsWith(QStringLiteral("Неверный размер \"10x10\"")))
        << messages.last()->text.toStdString();
}

// The chart save writes through a link, but never onto the open project behind one.
TEST_F(AnalysisPageTest, TheChartSaveRefusesTheProjectBehindALink) {
    ui::ScriptedMessages messages;
    const QString link = path(QStringLiteral("chart.png"));
    ASSERT_TRUE(QFile::link(path(QStringLiteral("p.fdb")), link));
    const QByteArray before = readFile(path(QStringLiteral("p.fdb")));
    messages.chooseFile(link);
    page.SaveChartButton->click();
    ASSERT_NE(messages.last(), nullptr);
    EXPECT_EQ(messages.last()->kind, ui::ShownMessage::Error);
    EXPECT_TRUE(messages.last()->text.startsWith(
        QStringLiteral("Не удалось записать файл \"%1\": Это файл проекта, его нельзя перезаписать")
            .arg(link)))
        << messages.last()->text.toStdString();
    EXPECT_EQ(readFile(path(QStringLiteral("p.fdb"))), before);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

} // namespace
