/*
 * Checks ui::DataMemo bound to one field of a store dataset. Keys typed into it change the field's
 * Windows-1251 bytes and put the dataset into Edit, and its text follows the current row, a cancel
 * and a post. Its exited signal fires only for some focus-out reasons, and wrapping differs
 * between a 1 MB single-word comment and ordinary text.
 */
#include "ui/DataMemo.h"
#include "ProjectFixture.h"
#include "platform/Cp1251.h"
#include "store/DescriptionDataSet.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>

namespace {
// Sends only key presses whose text is the character and whose key is Key_unknown, so the memo
// must act on the event's text; no release events follow.
void typeInto(QWidget* w, const QString& text) {
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
    }
}
} // namespace

TEST_F(ProjectFixture, TypingEditsTheFieldInWindows1251AndTheMemoFollowsTheRow) {
    results().first();
    ui::DataMemo memo;
    memo.bind(&results(), store::MSR_COMMENT);
    EXPECT_TRUE(memo.toPlainText().isEmpty());
    // Typing into a bound memo starts the edit on the current row with no explicit edit() call.
    typeInto(&memo, "Ёлка №1");
    EXPECT_EQ(results().state(), store::DataSetState::Edit);
    // The literal is split before "1" because "\xB9" followed by 1 would be read as one longer hex
    // escape.
    EXPECT_EQ(results().value(0, store::MSR_COMMENT).toByteArray(),
              QByteArray("\xA8\xEB\xEA\xE0 \xB9"
                         "1"));
    EXPECT_TRUE(m_store.ProjectModified());
    results().next(); // moving posts the edit
    // The memo now shows the next row's comment, which is empty here.
    EXPECT_TRUE(memo.toPlainText().isEmpty());
    results().first();
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("Ёлка №1"));
    m_store.SaveChanges();
    // After saving, the stored comment equals the typed text converted to Windows-1251, the same
    // bytes checked while editing.
    EXPECT_EQ(results().comment(0), platform::toCp1251("Ёлка №1"));
}

TEST_F(ProjectFixture, CancelledEditShowsTheStoredTextAgain) {
    ui::DataMemo memo;
    memo.bind(m_store.DescriptionDataSet(), store::PROJECT_DESC);
    typeInto(&memo, "abc");
    EXPECT_EQ(memo.toPlainText(), "abc");
    m_store.DescriptionDataSet()->cancel();
    EXPECT_TRUE(memo.toPlainText().isEmpty());
    // Cancelling the only edit leaves the project unmodified as well as the text.
    EXPECT_FALSE(m_store.ProjectModified());
}

TEST_F(ProjectFixture, ExitedFiresWhenTheFocusMovesWithinTheWindowOnly) {
    QWidget window;
    auto* memo = new ui::DataMemo(&window);
    auto* other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    QSignalSpy exited(memo, &ui::DataMemo::exited);
    const struct {
        Qt::FocusReason reason;
        bool fires;
    } cases[] = {{Qt::TabFocusReason, true},      {Qt::MouseFocusReason, true},
                 {Qt::OtherFocusReason, true},    {Qt::PopupFocusReason, false},
                 {Qt::MenuBarFocusReason, false}, {Qt::ActiveWindowFocusReason, false}};
    for (const auto& c : cases) {
        exited.clear();
        // The focus-out event is sent straight to the memo with each reason; no real focus change
        // takes place.
        QFocusEvent out(QEvent::FocusOut, c.reason);
        QApplication::sendEvent(memo, &out);
        EXPECT_EQ(exited.count(), c.fires ? 1 : 0) << c.reason;
    }
}

// A comment that is one long word (1 MB, as another tool may store it) is shown whole and laid
// out breaking anywhere, which costs time in proportion to its length (bench_ui gives the
// figures); words of ordinary text still wrap at their boundaries.
TEST_F(ProjectFixture, AVeryLongWordIsShownWholeAndBrokenAnywhere) {
    // 1 << 20 is 1,048,576 bytes of 'x' with no space: a single word.
    const QByteArray longWord(1 << 20, 'x');
    // Each 22-byte CRLF line repeated 20,000 times gives 440,000 bytes; the memo shows CRLF as LF,
    // hence the replace below.
    const QByteArray manyLines = QByteArray("a few words per line\r\n").repeated(20000);
    const QByteArray ordinary("an ordinary comment");
    results().first();
    results().edit();
    results().setFieldValue(store::MSR_COMMENT, longWord);
    results().next();
    results().edit();
    results().setFieldValue(store::MSR_COMMENT, manyLines);
    results().next();
    results().edit();
    results().setFieldValue(store::MSR_COMMENT, ordinary);
    results().first();
    m_store.SaveChanges();

    ui::DataMemo memo;
    memo.resize(300, 200);
    memo.show();
    memo.bind(&results(), store::MSR_COMMENT);
    const struct {
        int row;
        const QByteArray& text;
        QTextOption::WrapMode mode;
    } cases[] = {{0, longWord, QTextOption::WrapAnywhere},
                 {1, manyLines, QTextOption::WrapAtWordBoundaryOrAnywhere},
                 {2, ordinary, QTextOption::WrapAtWordBoundaryOrAnywhere},
                 {0, longWord, QTextOption::WrapAnywhere}};
    for (const auto& c : cases) {
        results().first();
        for (int i = 0; i < c.row; ++i)
            results().next();
        QApplication::processEvents(); // a layout and paint pass
        EXPECT_EQ(platform::toCp1251(memo.toPlainText()), QByteArray(c.text).replace("\r\n", "\n"));
        EXPECT_EQ(memo.wordWrapMode(), c.mode) << "row " << c.row;
    }
}
