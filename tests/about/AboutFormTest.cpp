/*
 * Tests the about dialog filled from a program's version resource. Absent keys leave each label's
 * object name as its text, and link labels open nothing unless filled. The dialog has a fixed size
 * and layout and accepts on Esc. A ScriptedMessages member records opened links instead of
 * following them.
 */
#include "about/AboutUnit.h"
#include "about/LinkLabel.h"
#include "ui/ScriptedMessages.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

using namespace about;

namespace {

class AboutForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "about_tests";
        static char* argv[] = {name, nullptr};
        // Only one QApplication may exist per process. argc and argv are static because
        // QApplication keeps references to them.
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }

    static QString text(const TAboutForm& form, const char* label) {
        // Assumes a label with that object name exists.
        return form.findChild<QLabel*>(label)->text();
    }
    void clickBothLinks(TAboutForm& form) {
        // Emitting clicked directly runs each link's handler without needing mouse coordinates.
        emit form.findChild<LinkLabel*>("CompanyEMailLabel")->clicked();
        emit form.findChild<LinkLabel*>("CompanyWebLabel")->clicked();
    }

    ui::ScriptedMessages messages; // links the box opens are recorded, not followed
};

} // namespace

TEST_F(AboutForm, ShowsTheProgramsOwnResource) {
    TAboutForm form(nullptr);
    form.LoadVersionInfo(QCoreApplication::applicationFilePath());
    EXPECT_EQ(text(form, "ProductNameLabel"), QStringLiteral("ЗОР-1.0"));
    EXPECT_EQ(text(form, "FileVersionLabel"), QStringLiteral("Версия " ZOR_VERSION ","));
    EXPECT_TRUE(text(form, "CompanyPhoneLabel").startsWith(QStringLiteral("тел. ")));
    const QString email = text(form, "CompanyEMailLabel");
    ASSERT_TRUE(email.startsWith("e-mail: "));
    const QString web = text(form, "CompanyWebLabel");
    ASSERT_TRUE(web.startsWith("http://"));
    clickBothLinks(form);
    // The mail link holds only the address; the web link is the label's own text.
    EXPECT_EQ(messages.links(), QStringList({"mailto:" + email.mid(8), web}));
}

TEST_F(AboutForm, MissingKeysLeaveTheirLabelsAndLinksAlone) {
    TAboutForm form(nullptr);
    // PROBE_PARTIAL names a program whose resource holds only some keys.
    form.LoadVersionInfo(PROBE_PARTIAL);
    EXPECT_EQ(text(form, "ProductNameLabel"), QStringLiteral("Проба"));
    EXPECT_EQ(text(form, "FileVersionLabel"),
              QStringLiteral("Версия 10.20.30.40-очень-длинная-сборка,"));
    EXPECT_EQ(text(form, "CompanyNameLabel"), QStringLiteral("Проба и компания"));
    EXPECT_EQ(text(form, "CompanyEMailLabel"), "e-mail: probe@example.org");
    // A label whose key is missing keeps its object name as its text.
    EXPECT_EQ(text(form, "YearLabel"), "YearLabel"); // only in the foreign table
    EXPECT_EQ(text(form, "CompanyPhoneLabel"), "CompanyPhoneLabel");
    EXPECT_EQ(text(form, "CompanyWebLabel"), "CompanyWebLabel");
    clickBothLinks(form);
    // Only the filled mail link opens; the click on the unfilled web label adds nothing.
    EXPECT_EQ(messages.links(), QStringList{"mailto:probe@example.org"});

    // Fixed places: the year stays at 104 over a long version; long texts wrap in 249 x 25.
    const QLabel* year = form.findChild<QLabel*>("YearLabel");
    EXPECT_EQ(year->pos(), QPoint(104, 64));
    const QLabel* comments = form.findChild<QLabel*>("CommentsLabel");
    EXPECT_EQ(comments->geometry(), QRect(16, 32, 249, 25));
    EXPECT_TRUE(comments->wordWrap());
}

TEST_F(AboutForm, NoResourceKeepsEveryLabelNameAndInertLinks) {
    // A file without a resource and a path that does not exist must both leave the form as built.
    for (const QString& path : {QString(PROBE_PLAIN), QString("/no/such/zor")}) {
        TAboutForm form(nullptr);
        form.LoadVersionInfo(path);
        for (const char* label :
             {"ProductNameLabel", "CommentsLabel", "FileVersionLabel", "YearLabel",
              "CompanyNameLabel", "CompanyPhoneLabel", "CompanyEMailLabel", "CompanyWebLabel"})
            EXPECT_EQ(text(form, label), label) << path.toStdString();
        clickBothLinks(form);
        // messages persists across both iterations, so a link opened in either one would show
        // here.
        EXPECT_TRUE(messages.links().isEmpty());
    }
}

TEST_F(AboutForm, EscClosesWithOk) {
    TAboutForm form(nullptr);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("О программе"));
    EXPECT_EQ(form.size(), QSize(274, 197));
    // Posting the key with a zero timer delivers it inside exec's event loop, after the dialog is
    // running.
    QTimer::singleShot(0, &form, [&form] {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&form, &esc);
    });
    // Esc reports Accepted rather than the usual Rejected, so it acts like the OK button.
    EXPECT_EQ(form.exec(), QDialog::Accepted);
}

// A version long enough to reach the year runs under it: the year's place looks the same
// whatever the version says.
TEST_F(AboutForm, TheYearCoversALongVersionRunningUnderIt) {
    const auto yearArea = [](const char* version) {
        TAboutForm form(nullptr);
        form.findChild<QLabel*>("FileVersionLabel")->setText(QString::fromUtf8(version));
        form.findChild<QLabel*>("FileVersionLabel")->adjustSize();
        QLabel* year = form.findChild<QLabel*>("YearLabel");
        year->setText("2024");
        year->adjustSize();
        // Only the year label's rectangle is grabbed, so any part of the version showing through
        // would make the images differ.
        return form.grab(year->geometry()).toImage();
    };
    const QImage shortVersion = yearArea("Версия 1.0,");
    const QImage longVersion = yearArea("Версия 10.20.30.40-очень-длинная-сборка,");
    EXPECT_EQ(shortVersion, longVersion);
}
