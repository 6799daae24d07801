/*
 * Checks the text the general error handler shows, and that an error thrown out of an event
 * handler reaches that handler. The first test passes a table of messages through errorMessageText
 * and compares the results. The second sends a user event to an object whose handler throws, and
 * reads what the scripted message sink recorded.
 */
#include "ui/GeneralErrorHandler.h"
#include "platform/Error.h"
#include "ui/ScriptedMessages.h"

#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

// The table shows which endings get a full stop: "Why?" becomes "Why?." while "Stop!" and "List-"
// stay as they are, and an empty text stays empty.
TEST(GeneralErrorHandler, AppendsAFullStopOnlyAfterCharactersBeyondTheFullStop) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Unable to write to /x/zor.ini", "Unable to write to /x/zor.ini."},
        {"Ошибка", "Ошибка."},
        {"Code 42", "Code 42."},
        {"Why?", "Why?."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"Path /x/", "Path /x/."},
        {"List-", "List-"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::errorMessageText(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown))
            << c.text;
}

namespace {
class Thrower : public QObject {
public:
    QString text;
    bool std = false;
    bool event(QEvent* e) override {
        // Every other event takes the base path, so the object behaves normally until a User event
        // arrives.
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (std)
            throw std::runtime_error(text.toStdString());
        throw zor::Error(text);
    }
};
} // namespace

TEST(GeneralErrorHandler, ErrorsEscapingAnEventHandlerAreShownAndTheProgramGoesOn) {
    ui::ScriptedMessages messages;
    Thrower thrower;
    for (bool std : {false, true}) {
        // The empty text checks that an error with no message still produces exactly one box,
        // whose expected text comes from errorMessageText.
        for (const QString& text : {QStringLiteral("Нет связи"), QString()}) {
            messages.clear();
            thrower.std = std;
            thrower.text = text;
            QEvent event(QEvent::User);
            // sendEvent delivers the event synchronously, so the throw happens inside this call
            // and the loop must carry on after it.
            QCoreApplication::sendEvent(&thrower, &event);
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].kind, ui::ShownMessage::Error);
            EXPECT_EQ(messages.shown[0].caption, QStringLiteral("ЗОР-1.0"));
            EXPECT_EQ(messages.shown[0].text, ui::errorMessageText(text));
        }
    }
}
