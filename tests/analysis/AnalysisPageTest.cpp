// The page offscreen: it follows the results and saves the chart as PNG and SVG.
#include "AnalysisFixture.h"

#include "analysis/AnalysisPage.h"
#include "analysis/Capability.h"
#include "analysis/LimitsDialog.h"
#include "ui/ScriptedMessages.h"

#include "common/CsvReader.h"
#include "common/TestFiles.h"
#include "platform/Cp1251.h"
#include "platform/DateTime.h"

#include <QAccessible>
#include <QApplication>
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
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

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
    // Exactly this row chosen, whatever keys a test pressed before.
    void chooseRow(int row) {
        page.StatisticsGrid->selectionModel()->select(page.StatisticsGrid->model()->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    }
    // Clicks "Пределы..." and runs `fill` on the dialog while it is shown; a dialog `fill`
    // leaves open is cancelled.
    void withLimitsDialog(const std::function<void(analysis::LimitsDialog&)>& fill) {
        ASSERT_TRUE(page.LimitsButton->isEnabled());
        bool shown = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<analysis::LimitsDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            shown = true;
            fill(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        page.LimitsButton->click();
        EXPECT_TRUE(shown);
        settle();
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

    // A table that cannot be written says so in Russian, as the chart's save beside it.
    const QString folder = path(QStringLiteral("no/such/folder/table.csv"));
    messages.chooseFile(folder);
    page.ExportTableButton->click();
    ASSERT_NE(messages.last(), nullptr);
    EXPECT_EQ(messages.last()->kind, ui::ShownMessage::Error);
    EXPECT_TRUE(messages.last()->text.startsWith(
        QStringLiteral("Не удалось записать файл \"%1\": Нет такого файла или каталога")
            .arg(folder)))
        << messages.last()->text.toStdString();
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
    // A date is typed into a blank box as into any other (each full part moves on to the next).
    page.FromDateEdit->setFocus();
    QTest::keyClicks(page.FromDateEdit, QStringLiteral("02052024"));
    settle();
    EXPECT_EQ(page.FromDateEdit->date(), QDate(2024, 5, 2));
    EXPECT_EQ(cell(page.model().rowCount() - 1, analysis::ColCount), "2");
    page.FromDateEdit->setDate(page.FromDateEdit->minimumDate());
    settle();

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

// A date is taken as typed, with the dots or without them; a day its month lacks and a start
// after the end are said beside the boxes, and the period shown stays the last sound one.
TEST_F(AnalysisPageTest, TypedDatesAreTakenAsTypedOrRefused) {
    QLabel* problem = page.PeriodProblemLabel;
    const struct {
        const char* typed;
        QDate taken;         // invalid: refused
        const char* refused; // the day said to be missing
    } cases[] = {
        {"15.11.2026", {2026, 11, 15}, nullptr}, {"3.4.2024", {2024, 4, 3}, nullptr},
        {"01.1.2024", {2024, 1, 1}, nullptr},    {"29.02.2024", {2024, 2, 29}, nullptr},
        {"30042024", {2024, 4, 30}, nullptr},    {"31.02.2026", {}, "31.02.2026"},
        {"31042025", {}, "31.04.2025"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        page.FromDateEdit->setDate(page.FromDateEdit->minimumDate());
        settle();
        page.FromDateEdit->setFocus();
        QTest::keyClicks(page.FromDateEdit, QString::fromLatin1(c.typed));
        settle();
        if (c.taken.isValid()) {
            EXPECT_EQ(page.FromDateEdit->date(), c.taken);
            EXPECT_EQ(page.period().fromDay,
                      platform::daysFromCivil(c.taken.year(), c.taken.month(), c.taken.day()));
            EXPECT_TRUE(problem->isHidden()) << problem->text().toStdString();
            continue;
        }
        EXPECT_FALSE(problem->isHidden());
        EXPECT_EQ(problem->text(),
                  QStringLiteral("Даты %1 нет в календаре: показан прежний период.")
                      .arg(QLatin1String(c.refused)));
        EXPECT_FALSE(page.period().isSet());
        EXPECT_EQ(cell(page.model().rowCount() - 1, analysis::ColCount), "3");
    }
    // A start after the end: the table keeps the last sound period, not an empty one.
    page.FromDateEdit->setDate({2024, 5, 1});
    page.ToDateEdit->setDate({2024, 5, 1});
    settle();
    ASSERT_TRUE(problem->isHidden());
    page.FromDateEdit->setDate({2024, 5, 2});
    settle();
    EXPECT_EQ(problem->text(), QStringLiteral("Дата «С» позже даты «По»: показан прежний период."));
    EXPECT_EQ(page.FromDateEdit->accessibleDescription(), problem->text());
    EXPECT_EQ(page.period().fromDay, platform::daysFromCivil(2024, 5, 1));
    EXPECT_EQ(cell(page.model().rowCount() - 1, analysis::ColCount), "3");
    page.ToDateEdit->setDate(page.ToDateEdit->minimumDate());
    settle();
    EXPECT_TRUE(problem->isHidden());
    EXPECT_EQ(page.period().fromDay, platform::daysFromCivil(2024, 5, 2));
}

// "Пределы..." sets the limits of the objects chosen: a lower limit above the upper one is said
// and the dialog stays open; a comma is a decimal point. The limit columns come with the first
// limit and go with the last; the chart draws the one object's limits.
TEST_F(AnalysisPageTest, LimitsAddTheirColumnsUntilTheLastIsCleared) {
    store.SaveChanges(); // the results saved: the limits are all that is pending
    page.bind(&results(), &store);
    settle();
    ASSERT_EQ(page.model().columnCount(), analysis::StatisticsColumnCount);
    EXPECT_FALSE(page.LimitsButton->isEnabled()); // nothing chosen
    page.AllRowGrid->selectRow(0);
    EXPECT_FALSE(page.LimitsButton->isEnabled()); // "Все" has no limits of its own
    chooseRow(0);                                 // A: 12 and 20

    ui::ScriptedMessages messages;
    withLimitsDialog([&](analysis::LimitsDialog& d) {
        EXPECT_EQ(d.UnitCombo->currentText(), "кгс"); // the page's unit
        d.LowerEdit->setText("20");
        d.UpperEdit->setText("12,5");
        d.OkButton->click();
        ASSERT_NE(messages.last(), nullptr);
        EXPECT_EQ(messages.last()->kind, ui::ShownMessage::Error);
        EXPECT_EQ(messages.last()->text, "Нижний предел больше верхнего.");
        EXPECT_TRUE(d.isVisible());
        d.UpperEdit->setText(" 25,5 ");
        d.OkButton->click();
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(store.ProjectModified()); // pending until saved
    ASSERT_EQ(page.model().columnCount(), analysis::WithLimitsColumnCount);
    QAbstractItemModel* rows = page.StatisticsGrid->model();
    EXPECT_EQ(rows->headerData(analysis::ColLower, Qt::Horizontal, Qt::ToolTipRole).toString(),
              "Нижний предел, кгс");
    EXPECT_EQ(rows->headerData(analysis::ColCpk, Qt::Horizontal).toString(), "Cpk");
    // 12 fails, 20 on the lower limit passes. Indices worked out apart: mean 16, s = 5.6569,
    // MR̄ / 1.128 = 7.0922.
    const QString a = "A\t2\t12.000\t20.000\t16.000\t5.6569\t01.05.2024 10:00:00\t"
                      "01.05.2024 10:01:00\t20\t25.5\t1\t1\t0.16\t-0.24\t0.13\t-0.19\n";
    const QString b = "B\t1\t5.0000\t5.0000\t5.0000\t\t01.05.2024 10:02:00\t"
                      "01.05.2024 10:02:00\t\t\t\t\t\t\t\t\n";
    const QString all = "Все\t3\t5.0000\t20.000\t12.333\t7.5056\t01.05.2024 10:00:00\t"
                        "01.05.2024 10:02:00\t\t\t1\t1\t\t\t\t\n";
    page.StatisticsGrid->clearSelection();
    const QString copy = copied();
    EXPECT_TRUE(
        copy.section('\n', 0, 0)
            .endsWith(
                "\tНижний предел, кгс\tВерхний предел, кгс\tГоден\tНе годен\tPp\tPpk\tCp\tCpk"))
        << copy.toStdString();
    EXPECT_EQ(copy.section('\n', 1), a + b + all);
    // Below 25 results the indices are greyed, and the tooltip says why.
    const QModelIndex ppk = page.model().index(0, analysis::ColPpk);
    EXPECT_EQ(ppk.data(Qt::ToolTipRole).toString(), analysis::capabilityCaution(2));
    EXPECT_TRUE(ppk.data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(page.model().index(0, analysis::ColPassed).data(Qt::ToolTipRole).isValid());
    // Shown in newtons, a limit entered in kilogram-force is converted.
    store.SetLoadUnit(1);
    settle();
    EXPECT_EQ(cell(0, analysis::ColLower), "196.13");
    store.SetLoadUnit(0);
    settle();

    // The chart and the histogram of A draw its limits.
    chooseRow(0);
    for (int kind : {0, 1}) {
        page.ChartKindCombo->setCurrentIndex(kind);
        QStringList labels;
        for (const analysis::ReferenceLine& line : page.LoadChartView->data().references)
            if (line.role == analysis::ReferenceLine::Limit)
                labels << line.label;
        EXPECT_EQ(labels, (QStringList{"Нижний предел 20", "Верхний предел 25.5"})) << kind;
    }
    page.ChartKindCombo->setCurrentIndex(0);

    // Several objects at once: one whose other limit is in the way is named, and nothing is set.
    page.StatisticsGrid->selectAll();
    withLimitsDialog([&](analysis::LimitsDialog& d) {
        EXPECT_EQ(d.LowerEdit->placeholderText(), "не менять");
        d.UpperEdit->setText("15");
        d.OkButton->click();
        EXPECT_EQ(messages.last()->text, "Объект \"A\": нижний предел больше верхнего.");
    });
    EXPECT_EQ(cell(1, analysis::ColUpper), "");
    withLimitsDialog([&](analysis::LimitsDialog& d) {
        d.UnitCombo->setCurrentIndex(1);
        d.UpperEdit->setText("300");
        d.OkButton->click();
    });
    EXPECT_EQ(cell(0, analysis::ColUpper), "30.591");
    EXPECT_EQ(cell(1, analysis::ColUpper), "30.591");
    EXPECT_EQ(cell(1, analysis::ColPassed), "1");
    clickHeader(analysis::ColFailed); // the counts sort as numbers: B's 0 before A's 1
    EXPECT_EQ(names(page.StatisticsGrid), (QStringList{"B", "A"}));
    clickHeader(analysis::ColObject);

    // "Отменить изменения" takes them back; "Убрать пределы" clears the last.
    store.CancelChanges();
    settle();
    EXPECT_EQ(page.model().columnCount(), analysis::StatisticsColumnCount);
    chooseRow(1);
    withLimitsDialog([&](analysis::LimitsDialog& d) {
        d.LowerEdit->setText("1");
        d.OkButton->click();
    });
    EXPECT_EQ(page.model().columnCount(), analysis::WithLimitsColumnCount);
    chooseRow(1);
    withLimitsDialog([&](analysis::LimitsDialog& d) {
        EXPECT_EQ(d.LowerEdit->placeholderText(), "сейчас 1");
        d.ClearButton->click();
    });
    EXPECT_EQ(page.model().columnCount(), analysis::StatisticsColumnCount);
    EXPECT_EQ(copied().section('\n', 0, 0).count('\t'), analysis::StatisticsColumnCount - 1);
}

// One unit per object: a bound kept in the other unit is converted, and the dialog says so
// before; a bound typed finer than the grid shows is refused naming the resolution; a limit of an
// object without results is listed and can be cleared.
TEST_F(AnalysisPageTest, LimitsDialogConvertsRefusesAndListsObjectsWithoutResults) {
    page.bind(&results(), &store);
    store.setObjectLimits("A", {store::LimitValue{10, 0}, std::nullopt});
    store.setObjectLimits("Gone", {store::LimitValue{1, 0}, store::LimitValue{2, 0}});
    settle();
    ui::ScriptedMessages messages;
    chooseRow(0);
    withLimitsDialog([&](analysis::LimitsDialog& d) {
        EXPECT_TRUE(d.ConversionNote->isHidden());
        d.UnitCombo->setCurrentIndex(1);
        EXPECT_FALSE(d.ConversionNote->isHidden());
        EXPECT_TRUE(d.ConversionNote->text().contains(QStringLiteral("10 кгс → 98.066 Н")))
            << d.ConversionNote->text().toStdString();
        d.UpperEdit->setText("1019,72");
        d.OkButton->click();
        ASSERT_FALSE(messages.shown.empty());
        EXPECT_TRUE(messages.last()->text.contains(QStringLiteral("с точностью до 0.1 Н")))
            << messages.last()->text.toStdString();
        EXPECT_TRUE(d.isVisible());
        ASSERT_NE(d.OrphanList, nullptr);
        ASSERT_EQ(d.OrphanList->count(), 1);
        EXPECT_EQ(d.OrphanList->item(0)->text(),
                  QStringLiteral("Gone: от 1 кгс до 2 кгс (нет результатов)"));
        d.OrphanList->item(0)->setCheckState(Qt::Checked);
        d.UpperEdit->setText("1019,7");
        d.OkButton->click();
    });
    EXPECT_EQ(store.objectLimits("A"),
              (store::ObjectLimits{store::LimitValue{98.066, 1}, store::LimitValue{1019.7, 1}}));
    EXPECT_FALSE(store.objectLimits("Gone").any());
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

// Tab walks the page as it reads: the period, the table and its pinned row, the buttons, the
// chart's options and the chart, then round again; Shift+Tab walks it back. A blank date box
// and the one-row "Все" let the focus go on, and Ctrl+Tab and Ctrl+Shift+Tab leave each table.
TEST_F(AnalysisPageTest, TabWalksThePageInTheOrderItReads) {
    QApplication::setActiveWindow(&page);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    QList<QWidget*> clears; // "×" beside each date box
    for (QToolButton* b : page.findChildren<QToolButton*>())
        if (b->text() == QStringLiteral("×"))
            clears << b;
    ASSERT_EQ(clears.size(), 2);
    // Without a project bound, "Пределы...", "Протокол..." and "Реквизиты..." are disabled.
    const QList<QWidget*> order = {page.FromDateEdit,      clears[0],
                                   page.ToDateEdit,        clears[1],
                                   page.StatisticsGrid,    page.AllRowGrid,
                                   page.ExportTableButton, page.ChartSizeCombo,
                                   page.SaveChartButton,   page.CopyChartButton,
                                   page.ChartKindCombo,    page.LinesCheckBox,
                                   page.LoadChartView};
    // The control of `order` that holds the focus (an editable box's line edit counts as it).
    const auto focused = [&]() -> QWidget* {
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (order.contains(w))
                return w;
        return nullptr;
    };
    const auto walk = [&](QWidget* from, Qt::Key key, Qt::KeyboardModifiers mods) {
        from->setFocus();
        QList<QWidget*> seen{focused()};
        for (int i = 0; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), key, mods);
            seen << focused();
        }
        return seen;
    };
    EXPECT_EQ(walk(order.first(), Qt::Key_Tab, {}), order + QList<QWidget*>{order.first()});
    QList<QWidget*> back(order.rbegin(), order.rend());
    EXPECT_EQ(walk(order.last(), Qt::Key_Backtab, Qt::ShiftModifier),
              back + QList<QWidget*>{order.last()});

    for (QTableView* grid : {page.StatisticsGrid, page.AllRowGrid}) {
        SCOPED_TRACE(grid->objectName().toStdString());
        const qsizetype at = order.indexOf(grid);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(focused(), order[at + 1]);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(focused(), order[at - 1]);
    }
    // The chart-kind box is named by its label (this desktop names a box by its value).
    QStringList labels;
    for (const auto& [other, relation] :
         QAccessible::queryAccessibleInterface(page.ChartKindCombo)->relations(QAccessible::Label))
        labels << other->text(QAccessible::Name);
    EXPECT_EQ(labels, QStringList{QStringLiteral("Вид графика")});
    // QTest leaves Shift held in the application's state after Shift+Tab; the next test's
    // clicks would extend a selection.
    QTest::keyRelease(page.LoadChartView, Qt::Key_Shift, Qt::NoModifier);
}

// At the window's default size and at the size the page gets at twice the scale on a 1280 x 900
// screen, every caption has the room it asks for (the page scrolls rather than cut one off).
TEST_F(AnalysisPageTest, EveryCaptionHasItsRoomOnASmallScreen) {
    for (const QSize size : {QSize(714, 440), QSize(620, 300)}) {
        SCOPED_TRACE(size.width());
        // The window is never made larger for the page: the page fits, or it is cut.
        EXPECT_LE(page.minimumSizeHint().width(), size.width());
        EXPECT_LE(page.minimumSizeHint().height(), size.height());
        page.setMinimumSize(size);
        page.resize(size);
        QApplication::processEvents();
        for (QWidget* w : page.findChildren<QWidget*>()) {
            if (!w->isVisible() ||
                !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                  qobject_cast<QLabel*>(w) || qobject_cast<QDateEdit*>(w)))
                continue;
            const QSize wanted =
                qobject_cast<QAbstractButton*>(w) ? w->sizeHint() : w->minimumSizeHint();
            EXPECT_GE(w->width(), wanted.width())
                << w->metaObject()->className() << " " << w->accessibleName().toStdString()
                << qPrintable(w->property("text").toString());
            EXPECT_GE(w->height(), wanted.height()) << w->metaObject()->className();
        }
    }
}
