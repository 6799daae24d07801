// The window by keyboard and screen reader: leaving the grid, turning pages, deleting a result,
// mnemonics, F10, the Russian layout, and the names the accessibility tree gives.
#include "MainFormFixture.h"

#include "analysis/AnalysisPage.h"
#include "store/ResultDataSet.h"
#include "ui/DataMemo.h"
#include "ui/RecordNavigator.h"
#include "ui/ResultGrid.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace {

// Every name the accessibility tree below `root` gives, with its value where it has one.
void collectNames(QAccessibleInterface* node, QMap<QString, QString>& names, int depth = 0) {
    if (!node || depth > 40)
        return;
    const QString name = node->text(QAccessible::Name);
    if (!name.isEmpty())
        names.insert(name, node->text(QAccessible::Value));
    for (int i = 0; i < node->childCount(); ++i)
        collectNames(node->child(i), names, depth + 1);
}

// A key as a desktop with the Russian layout may report it: the Cyrillic letter's code.
void russianKey(QWidget* to, char16_t letter, Qt::KeyboardModifiers mods) {
    QKeyEvent press(QEvent::KeyPress, int(QChar(letter).toUpper().unicode()), mods,
                    QString(QChar(letter)));
    QKeyEvent release(QEvent::KeyRelease, int(QChar(letter).toUpper().unicode()), mods,
                      QString(QChar(letter)));
    QApplication::sendEvent(to, &press);
    QApplication::sendEvent(to, &release);
}

} // namespace

TEST_F(MainFormTest, TheKeyboardLeavesTheGridTurnsPagesAndDeletesAsTheNavigator) {
    const QString file = makeProject("k.fdb", 3);
    writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
    TMainForm& form = start();
    ASSERT_EQ(form.PageControl->currentWidget(), form.DataTabSheet);
    ui::ResultGrid* grid = form.MainDBGrid;

    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Tab); // the grid keeps Tab for its cells
    EXPECT_TRUE(grid->hasFocus());
    for (auto mods : {Qt::KeyboardModifiers(Qt::ControlModifier),
                      Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Tab, mods);
        EXPECT_FALSE(grid->hasFocus()) << int(mods);
    }

    // The current row is selected and shown; Delete removes it as the button does, unasked.
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Down);
    ASSERT_EQ(m_store->dsetZOR()->currentRow(), 1);
    EXPECT_TRUE(grid->selectionModel()->isRowSelected(1, {}));
    EXPECT_TRUE(grid->viewport()->rect().intersects(grid->visualRect(grid->currentIndex())));
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(m_store->dsetZOR()->recordCount(), 2);
    EXPECT_TRUE(m_store->ProjectModified());
    EXPECT_TRUE(m_messages.shown.empty());

    // Ctrl+PgDown and Ctrl+PgUp turn the pages from the grid and from a memo.
    QTest::keyClick(grid, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(form.PageControl->currentWidget(), static_cast<QWidget*>(form.AnalysisTabSheet));
    QTest::keyClick(form.PageControl, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(form.PageControl->currentWidget(), form.DescriptionTabSheet);
    form.DescriptionDBMemo->setFocus();
    QTest::keyClick(form.DescriptionDBMemo, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(form.PageControl->currentWidget(), static_cast<QWidget*>(form.AnalysisTabSheet));
}

TEST_F(MainFormTest, TheAccessibilityTreeNamesWhatTheOperatorMeets) {
    const QString file = makeProject("a.fdb", 2);
    writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
    TMainForm& form = start();
    QMap<QString, QString> names;
    collectNames(QAccessible::queryAccessibleInterface(&form), names);
    for (const char* name : {"Результаты", "Комментарий", "Описание проекта", "Первая запись",
                             "Предыдущая запись", "Следующая запись", "Последняя запись",
                             "Удалить запись", "Статистика", "График нагрузки"})
        EXPECT_TRUE(names.contains(QString::fromUtf8(name))) << name;
    // The load-unit box speaks its value and is named by its label.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(form.cboxLoadUnit);
    EXPECT_EQ(box->text(QAccessible::Value), QStringLiteral("кгс"));
    QStringList labels;
    for (const auto& [other, relation] : box->relations(QAccessible::Label))
        labels << other->text(QAccessible::Name);
    EXPECT_EQ(labels, QStringList{QStringLiteral("Единицы измерения")});
}

// Mnemonics: the visible texts are the program's, each letter unique within its menu bar or
// menu; Alt with the Russian letter and F10 open the menus.
TEST_F(MainFormTest, MenusHaveUniqueMnemonicsAndOpenFromTheKeyboard) {
    TMainForm& form = start();
    auto mnemonicsUnique = [](const QList<QAction*>& actions, const char* where) {
        QSet<QChar> seen;
        for (QAction* a : actions) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            const QString text = a->text();
            const qsizetype at = text.indexOf(QLatin1Char('&'));
            ASSERT_GE(at, 0) << where << ": " << text.toStdString();
            const QChar letter = text.at(at + 1).toLower();
            EXPECT_FALSE(seen.contains(letter)) << where << ": " << text.toStdString();
            seen.insert(letter);
        }
    };
    mnemonicsUnique(form.menuBar()->actions(), "menu bar");
    for (QAction* m : form.menuBar()->actions())
        mnemonicsUnique(m->menu()->actions(), qPrintable(m->text()));
    EXPECT_EQ(QString(form.ExitApplicationAction->text()).remove('&'), QStringLiteral("Выход"));

    auto openedBy = [&](const std::function<void()>& press) {
        press();
        idle();
        QWidget* popup = QApplication::activePopupWidget();
        QString title = popup ? qobject_cast<QMenu*>(popup)->title() : QString();
        if (popup)
            popup->close();
        idle();
        return title.remove('&');
    };
    EXPECT_EQ(openedBy([&] { QTest::keyClick(&form, Qt::Key_F10); }), QStringLiteral("Файл"));
    EXPECT_EQ(openedBy([&] { russianKey(&form, u'с', Qt::AltModifier); }), QStringLiteral("Связь"));
}

// Ctrl+N, Ctrl+O and Ctrl+E as a desktop with the Russian layout may report them (Ctrl+Т,
// Ctrl+Щ, Ctrl+У), and Ctrl+Q beside Ctrl+E.
TEST_F(MainFormTest, ShortcutsWorkWithTheRussianLayoutAndCtrlQExits) {
    TMainForm& form = start();
    form.cboxLoadUnit->setFocus();
    russianKey(form.cboxLoadUnit, u'т', Qt::ControlModifier);
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].kind, ui::ShownMessage::SaveFile);
    russianKey(form.cboxLoadUnit, u'щ', Qt::ControlModifier);
    ASSERT_EQ(m_messages.shown.size(), 2u);
    EXPECT_EQ(m_messages.shown[1].kind, ui::ShownMessage::OpenFile);
    russianKey(form.cboxLoadUnit, u'ы', Qt::ControlModifier); // Save: nothing to save
    EXPECT_EQ(m_messages.shown.size(), 2u);
    EXPECT_TRUE(form.isVisible());
    for (char16_t exitKey : {u'у', u'й'}) {
        form.show();
        idle();
        russianKey(form.cboxLoadUnit, exitKey, Qt::ControlModifier);
        EXPECT_FALSE(form.isVisible());
    }
    form.show();
    idle();
    QTest::keyClick(form.cboxLoadUnit, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(form.isVisible());
}

// Where the keys go is where the screen reader is told they go: the results grid once a
// project shows, at start, after reopening and after "Пределы..."; an arrow key pressed there
// never switches the load unit.
TEST_F(MainFormTest, TheFocusIsWhereTheReaderIsToldAndArrowsLeaveTheUnit) {
    const QString file = makeProject("f.fdb", 3);
    writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
    TMainForm& form = start();
    // The control the keys go to, and whether the tree says that control has the focus.
    const auto check = [&](QWidget* expected, const char* when) {
        SCOPED_TRACE(when);
        QWidget* focus = QApplication::focusWidget();
        EXPECT_EQ(focus, expected);
        // Offscreen no reader listens, so the views do not refresh the tree's cache of cells:
        // the grid's part of the tree is read afresh, as a reader connecting now would.
        QAccessible::deleteAccessibleInterface(
            QAccessible::uniqueId(QAccessible::queryAccessibleInterface(form.MainDBGrid)));
        QAccessibleInterface* grid = QAccessible::queryAccessibleInterface(form.MainDBGrid);
        const QModelIndex current = form.MainDBGrid->currentIndex();
        if (QAccessibleTableInterface* table = grid->tableInterface(); table && current.isValid()) {
            EXPECT_EQ(table->cellAt(current.row(), current.column())->state().focused,
                      form.MainDBGrid->hasFocus());
        }
        QTest::keyClick(focus ? focus : &form, Qt::Key_Down);
        EXPECT_EQ(form.cboxLoadUnit->currentIndex(), 0);
    };
    check(form.MainDBGrid, "at start");
    EXPECT_EQ(m_store->dsetZOR()->currentRow(), 1) << "the arrow moved in the grid";

    form.CloseProjectAction->trigger();
    idle();
    EXPECT_NE(QApplication::focusWidget(), form.cboxLoadUnit) << "no project: not the unit box";
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &form,
                    Qt::Key_Down);
    EXPECT_EQ(form.cboxLoadUnit->currentIndex(), 0);
    m_messages.chooseFile(file);
    form.OpenProjectAction->trigger();
    idle();
    check(form.MainDBGrid, "reopened");

    // "Пределы..." on the "Анализ" page: the button keeps the focus after the dialog.
    form.PageControl->setCurrentWidget(form.AnalysisTabSheet);
    analysis::AnalysisPage* page = form.AnalysisTabSheet;
    page->refresh();
    page->StatisticsGrid->selectRow(0);
    page->LimitsButton->setFocus();
    QTimer::singleShot(0, [] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        auto edits = dialog->findChildren<QLineEdit*>();
        ASSERT_FALSE(edits.isEmpty());
        edits.first()->setText("1");
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    QTest::keyClick(page->LimitsButton, Qt::Key_Space);
    QApplication::setActiveWindow(&form); // as the desktop does when a dialog closes
    idle();
    page->refresh();
    idle();
    EXPECT_FALSE(m_store->allObjectLimits().empty());
    EXPECT_EQ(QApplication::focusWidget(), page->LimitsButton);
    QTest::keyClick(page->LimitsButton, Qt::Key_Down);
    EXPECT_EQ(form.cboxLoadUnit->currentIndex(), 0);
}
