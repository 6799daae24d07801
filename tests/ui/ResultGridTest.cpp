/*
 * Checks ui::ResultGrid over the fixture's results dataset through its ResultTableModel. It covers
 * headers, cell texts, alignment and column widths, and a redraw after the load unit changes. The
 * grid's current row and the dataset's row are kept in step, and dimmed rows are marked by
 * strike-out, tooltip and accessible description besides their colour.
 */
#include "ui/ResultGrid.h"
#include "ProjectFixture.h"
#include "ui/ResultTableModel.h"

#include <QAccessible>
#include <QFont>
#include <QHeaderView>

TEST_F(ProjectFixture, GridShowsTheVisibleFieldsWithTheirTitlesTextsAndAlignment) {
    ui::ResultGrid grid;
    grid.setDataset(&results());
    auto* model = grid.resultModel();
    // Five visible fields and three rows come from the fixture.
    ASSERT_EQ(model->columnCount(), 5);
    ASSERT_EQ(model->rowCount(), 3);
    const char* titles[] = {"Дата", "Время", "№", "Объект", "Усилие"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(model->headerData(c, Qt::Horizontal).toString(), QString::fromUtf8(titles[c]));
        const auto& def = results().fieldDef(model->fieldOf(c));
        // fieldOf maps a column to its dataset field, whose display width and title set the column
        // width.
        EXPECT_EQ(grid.columnWidth(c), grid.columnWidthFor(def.displayWidth, def.title));
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(model->index(r, c).data().toString(), results().text(r, model->fieldOf(c)));
    }
    const auto numberAlign = model->index(0, 2).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    EXPECT_TRUE(numberAlign & Qt::AlignRight);
    const auto nameAlign = model->index(0, 3).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    EXPECT_TRUE(nameAlign & Qt::AlignLeft);
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
}

TEST_F(ProjectFixture, ColumnWidthIsDigitsPlusFourAndNeverNarrowerThanTheTitle) {
    ui::ResultGrid grid;
    const int digit = grid.fontMetrics().horizontalAdvance(QLatin1Char('0'));
    const int title = grid.horizontalHeader()->fontMetrics().horizontalAdvance("Очень длинный");
    // With d the advance of '0', 12 digits give 12·d + 4; one digit under a wider header title
    // gives the title's advance + 4.
    EXPECT_EQ(grid.columnWidthFor(12, "Дата"), 12 * digit + 4);
    EXPECT_EQ(grid.columnWidthFor(1, "Очень длинный"), title + 4);
}

TEST_F(ProjectFixture, GridRedrawsWhenTheLoadUnitChanges) {
    ui::ResultGrid grid;
    grid.setDataset(&results());
    const QModelIndex load = grid.resultModel()->index(0, 4);
    EXPECT_EQ(load.data().toString(), QStringLiteral("12.345 "));
    m_store.SetLoadUnit(1);
    // The same cell re-read after SetLoadUnit(1) shows the other unit's text, so no text is kept
    // from before the change; both texts keep a trailing space.
    EXPECT_EQ(grid.resultModel()->index(0, 4).data().toString(), QStringLiteral("121.06 "));
}

TEST_F(ProjectFixture, SelectionAndCurrentRowFollowEachOther) {
    ui::ResultGrid grid;
    grid.setDataset(&results());
    grid.show();
    // Setting the grid's current index moves the dataset's current row; first() below checks the
    // other direction.
    grid.setCurrentIndex(grid.resultModel()->index(2, 1));
    EXPECT_EQ(results().currentRow(), 2);
    results().first();
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_TRUE(grid.selectionModel()->isRowSelected(0, {}));
    // After a delete the grid's current row must still match the dataset's.
    results().deleteCurrent();
    EXPECT_EQ(grid.resultModel()->rowCount(), 2);
    EXPECT_EQ(grid.currentIndex().row(), results().currentRow());
    // Closing the project database leaves the model with no rows.
    m_store.CloseProjectDatabase();
    EXPECT_EQ(grid.resultModel()->rowCount(), 0);
}

// A dimmed row is told apart by more than its grey: struck through, and a tooltip and an
// accessible description that say why; its texts, which the reports and zor-tool share, stay.
TEST_F(ProjectFixture, ADimmedRowSaysSoBesidesItsColour) {
    ui::ResultGrid grid;
    grid.setDataset(&results());
    const QString note = QStringLiteral("Не учитывается в статистике, графиках и оценке");
    // Only row 1 is dimmed; every other row must have no strike-out, tooltip or description.
    grid.resultModel()->setRowDimmed([](int row) { return row == 1; }, note);
    grid.show();
    QAccessibleTableInterface* table =
        QAccessible::queryAccessibleInterface(&grid)->tableInterface();
    ASSERT_NE(table, nullptr);
    const ui::ResultTableModel& model = *grid.resultModel();
    for (int r = 0; r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c) {
            // The trace reads as row then column, e.g. 13 for row 1, column 3.
            SCOPED_TRACE(r * 10 + c);
            const QModelIndex cell = model.index(r, c);
            const bool dimmed = r == 1;
            EXPECT_EQ(cell.data().toString(), results().text(r, model.fieldOf(c)));
            EXPECT_EQ(cell.data(Qt::FontRole).value<QFont>().strikeOut(), dimmed);
            EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), dimmed ? note : QString());
            EXPECT_EQ(table->cellAt(r, c)->text(QAccessible::Description),
                      dimmed ? note : QString());
        }
}
