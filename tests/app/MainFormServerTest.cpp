/*
 * Tests how the main window handles projects on a database server: the order of the "Файл" menu
 * entries, a failed open against a server that does not answer, a last server project at start-up,
 * and the caption built from a server name. Each test starts the window through the fixture's
 * start(), reads shown messages from m_messages, and inspects the settings written at close
 * through settingsText().
 */
#include "MainFormFixture.h"
#include "app/ServerProjectDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QSpinBox>
#include <QTimer>

namespace {

// Finds the top-level menu whose text, ampersands removed, is "Файл" and lists its visible
// non-separator entries the same way; the list is empty if no such menu exists.
QStringList fileMenu(TMainForm& form) {
    QStringList texts;
    for (QAction* menu : form.menuBar()->actions())
        if (QString(menu->text()).remove('&') == QStringLiteral("Файл")) // visible text
            for (QAction* a : menu->menu()->actions())
                if (!a->isSeparator() && a->isVisible())
                    texts << QString(a->text()).remove('&');
    return texts;
}

// Fills the server dialog as soon as it shows and presses OK.
void fillServerDialog(const QString& host, int port, const QString& path, const QString& user,
                      const QString& password) {
    // A zero-delay timer fires only once the event loop runs, which happens inside the modal
    // dialog that trigger() opens, so this must be queued before the trigger; an ASSERT failing
    // here leaves only the lambda.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<ServerProjectDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->HostEdit->setText(host);
        dialog->PortEdit->setValue(port);
        dialog->PathEdit->setText(path);
        dialog->UserEdit->setText(user);
        dialog->PasswordEdit->setText(password);
        dialog->accept();
    });
}

TEST_F(MainFormTest, ServerEntriesFollowNewAndOpen) {
    TMainForm& form = start();
    const QStringList menu = fileMenu(form);
    ASSERT_GE(menu.size(), 4);
    // The server entries must sit directly after their local counterparts, as the first four
    // entries.
    EXPECT_EQ(menu.mid(0, 4),
              (QStringList{QStringLiteral("Создать"), QStringLiteral("Создать на сервере..."),
                           QStringLiteral("Открыть"), QStringLiteral("Открыть на сервере...")}));
}

// A server that does not answer: the open fails with a Russian reason, the server, port and
// user are remembered, and the password is written nowhere.
TEST_F(MainFormTest, OpenOnServerRemembersTheServerButNeverThePassword) {
    TMainForm& form = start();
    fillServerDialog(QStringLiteral("127.0.0.1"), 1, QStringLiteral("/srv/zor/lab.fdb"),
                     QStringLiteral("LAB"), QStringLiteral("secret-word-7"));
    form.OpenOnServerMenuItem->trigger();
    ASSERT_NE(m_messages.last(), nullptr);
    EXPECT_EQ(m_messages.last()->text, QStringLiteral("Не удалось открыть проект!"));
    EXPECT_EQ(m_messages.last()->reason,
              QStringLiteral("Сервер не отвечает: проверьте имя сервера, порт и сеть."));
    // The details may be shown to the operator, so the password must not appear in them either.
    EXPECT_FALSE(m_messages.last()->details.contains(QStringLiteral("secret-word-7")));
    EXPECT_FALSE(form.store().ProjectActive());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ЗОР-1.0"));
    form.close();
    const QByteArray settings = settingsText();
    EXPECT_TRUE(settings.contains("[Server]")) << settings.toStdString();
    EXPECT_TRUE(settings.contains("Host=127.0.0.1"));
    EXPECT_TRUE(settings.contains("Port=1"));
    EXPECT_TRUE(settings.contains("User=LAB"));
    EXPECT_FALSE(settings.contains("secret-word-7"));
    // Only host, port and user are remembered; the database path is not kept with them.
    EXPECT_FALSE(settings.contains("/srv/zor/lab.fdb"));
}

// The last project was on a server that does not answer now: passed over without a word, as a
// missing file is, and forgotten at exit.
TEST_F(MainFormTest, ALastServerProjectThatCannotBeReachedIsPassedOverSilently) {
    writeSettings("[General]\nLastProject=127.0.0.1/1:/srv/zor/lab.fdb\n");
    TMainForm& form = start();
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_FALSE(form.store().ProjectActive());
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ЗОР-1.0"));
    form.close();
    // The key is still written at exit, but the unreachable project is dropped from it.
    EXPECT_TRUE(settingsText().contains("LastProject=")) << settingsText().toStdString();
    EXPECT_FALSE(settingsText().contains("lab.fdb"));
}

TEST_F(MainFormTest, AServerNameAsCaptionShowsItsFileName) {
    TMainForm& form = start();
    // Only the part after the last slash becomes the caption: "db.lab/3051:/srv/zor/lab.fdb" gives
    // "lab.fdb".
    form.SetProjectName(QStringLiteral("db.lab/3051:/srv/zor/lab.fdb"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("ЗОР-1.0 - [lab.fdb]"));
}

} // namespace
