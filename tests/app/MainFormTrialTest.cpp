// A project whose trial ran out of time for a reason of the machine, not of the file: the
// window says so and does not forget the project.
#include "MainFormFixture.h"
#include "common/HeldBackProbe.h"

TEST_F(MainFormTest, AnUnfinishedTrialSaysSoAndKeepsTheLastProject) {
    const QString file = makeProject("held.fdb", 2);
    writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
    m_probeLimits.stallMilliseconds = 1000;
    TMainForm* form = nullptr;
    {
        const HeldBackProbe holder;
        form = &start(); // the start-up reopen
        EXPECT_TRUE(holder.stoppedOne());
    }
    ASSERT_EQ(m_messages.shown.size(), 1u);
    EXPECT_EQ(m_messages.shown[0].text, QStringLiteral("Не удалось открыть проект!"));
    EXPECT_EQ(m_messages.shown[0].reason, QStringLiteral("Проверка файла не закончилась вовремя."));
    EXPECT_FALSE(m_store->ProjectActive());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("ЗОР-1.0"));
    form->close();
    EXPECT_TRUE(settingsText().contains("LastProject=" + file.toUtf8() + "\n"))
        << settingsText().toStdString();
}
