// An error is shown where it happens (a command, the report preview's save, the chart save),
// over a window that goes on working; none is left for the application's last resort.
#include "MainFormFixture.h"

#include "analysis/AnalysisPage.h"
#include "report/ReportPreviewForm.h"
#include "ui/DataMemo.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

namespace {

// Counts the errors the application's last resort logs (category zor.app).
class LastResortWatch {
public:
    LastResortWatch() : m_previous(qInstallMessageHandler(&LastResortWatch::handle)) {
        s_escaped = 0;
    }
    ~LastResortWatch() { qInstallMessageHandler(m_previous); }
    int escaped() const { return s_escaped; }

private:
    static void handle(QtMsgType, const QMessageLogContext& context, const QString&) {
        if (context.category && qstrcmp(context.category, "zor.app") == 0)
            ++s_escaped;
    }
    static inline int s_escaped = 0;
    QtMessageHandler m_previous;
};

} // namespace

TEST_F(MainFormTest, ErrorsAreShownWhereTheyHappenAndTheWindowGoesOn) {
    const QString file = makeProject("e.fdb", 3);
    writeSettings("[General]\nLastProject=" + file.toUtf8() + "\n");
    TMainForm& form = start();
    const LastResortWatch watch;
    auto expectOneError = [&](const char* where) {
        SCOPED_TRACE(where);
        ASSERT_EQ(m_messages.shown.size(), 1u);
        EXPECT_EQ(m_messages.shown[0].kind, ui::ShownMessage::Error);
        EXPECT_EQ(m_messages.shown[0].caption, QStringLiteral("ЗОР-1.0"));
        EXPECT_TRUE(m_messages.shown[0].text.endsWith(QLatin1Char('.')));
        m_messages.clear();
    };

    // A command: the project file was moved away under an unsaved comment. The change stays
    // pending and is saved once the file is back.
    type(form.CommentDBMemo, "x");
    idle();
    ASSERT_TRUE(QFile::rename(file, path("moved.fdb")));
    form.SaveProjectAction->trigger();
    expectOneError("save");
    EXPECT_TRUE(m_store->ProjectModified());
    ASSERT_TRUE(QFile::rename(path("moved.fdb"), file));
    form.SaveProjectAction->trigger();
    EXPECT_TRUE(m_messages.shown.empty());
    EXPECT_FALSE(m_store->ProjectModified());
    EXPECT_EQ(commentsIn(file)[0], QByteArray("x"));

    // The preview's save into a missing folder, then into one that exists.
    const QString csv = QStringLiteral("Файл CSV (*.csv)");
    m_messages.chooseFile(path("missing/out.csv"), csv);
    m_messages.chooseFile(path("out.csv"), csv);
    bool previewStayed = false;
    QTimer::singleShot(0, [&] {
        auto* preview = qobject_cast<report::ReportPreviewForm*>(QApplication::activeModalWidget());
        ASSERT_NE(preview, nullptr);
        auto* save = preview->findChild<QAction*>("SaveAction");
        save->trigger();
        previewStayed = preview->isVisible();
        save->trigger();
        preview->findChild<QAction*>("ExitAction")->trigger();
    });
    form.ExportAction->trigger();
    EXPECT_TRUE(previewStayed);
    ASSERT_EQ(m_messages.shown.size(), 3u); // two file dialogs and the error between them
    EXPECT_EQ(m_messages.shown[1].kind, ui::ShownMessage::Error);
    EXPECT_TRUE(m_messages.shown[1].text.contains(path("missing/out.csv")));
    EXPECT_TRUE(QFile::exists(path("out.csv")));
    m_messages.clear();

    // The chart save into a missing folder; the page saves again afterwards.
    form.PageControl->setCurrentWidget(form.AnalysisTabSheet);
    m_messages.chooseFile(path("no/such/folder/chart.png"));
    form.AnalysisTabSheet->SaveChartButton->click();
    ASSERT_EQ(m_messages.shown.size(), 2u);
    m_messages.shown.erase(m_messages.shown.begin()); // the file dialog
    expectOneError("chart");
    m_messages.chooseFile(path("chart.png"));
    form.AnalysisTabSheet->SaveChartButton->click();
    EXPECT_TRUE(QFile::exists(path("chart.png")));

    EXPECT_EQ(watch.escaped(), 0);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.CloseProjectAction->isEnabled());
}
