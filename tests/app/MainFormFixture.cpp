/*
 * Supports the main-window tests. Each test gets a temporary folder that serves as the program's
 * folder and holds zor.ini and the project files. Tests write settings and make projects first,
 * then call start, which creates and shows the window over the test's store. Project files are
 * built and read back through separate TMainDataModule instances, so the window's store is not
 * involved.
 */
#include "MainFormFixture.h"
#include "common/TypedText.h"

#include "store/DescriptionDataSet.h"
#include "store/ResultDataSet.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTabWidget>
#include <QTest>

// The window, which holds the store's pointer, goes first. Both are released while the scripted
// messages and the temporary folder still exist.
MainFormTest::~MainFormTest() {
    m_form.reset();
    m_store.reset();
}

TMainFormOptions MainFormTest::options() const {
    return {path("zor"), m_dir.path() + "/", path("zor.ini"), false, m_probeLimits, {}};
}

TMainForm& MainFormTest::start() {
    m_form = std::make_unique<TMainForm>(options(), m_store.get());
    m_form->show();
    m_form->activateWindow();
    // EXPECT rather than ASSERT, because ASSERT can only return from a void function. Keys sent
    // before the window is active would miss it.
    EXPECT_TRUE(QTest::qWaitForWindowActive(m_form.get()));
    idle();
    return *m_form;
}

void MainFormTest::idle() {
    // Several passes let events posted while handling earlier ones be processed too.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

void MainFormTest::writeSettings(const QByteArray& text) {
    QFile f(path("zor.ini"));
    // An ASSERT failure here returns early and leaves the file unwritten. The QFile destructor
    // closes and flushes the file before the window reads it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray MainFormTest::settingsText() const {
    QFile f(path("zor.ini"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString MainFormTest::makeProject(const QString& name, int results) {
    const QString file = path(name);
    TMainDataModule store;
    EXPECT_TRUE(store.CreateProjectDatabase(file)) << store.lastFailureReason().toStdString();
    EXPECT_TRUE(store.OpenProjectDatabase(file)) << store.lastFailureReason().toStdString();
    for (int i = 1; i <= results; ++i) {
        TMsrResult r;
        // Results are spaced 1/24 apart in time, with loads 10.5, 21, 31.5 and so on.
        r.MsrDateTime = 45000 + i / 24.0;
        r.MsrNumber = i;
        r.Load = 10.5 * i;
        r.RatedLoad = 500;
        r.ObjectName = "Obj";
        store.AddResult(r);
    }
    // The changes are saved and the file closed, so the window later opens a complete file.
    store.SaveChanges();
    store.CloseProjectDatabase();
    return file;
}

std::vector<QByteArray> MainFormTest::commentsIn(const QString& file) {
    TMainDataModule store;
    std::vector<QByteArray> comments;
    if (!store.OpenProjectDatabase(file))
        return comments;
    auto* ds = store.dsetZOR();
    for (int row = 0; row < ds->recordCount(); ++row)
        comments.push_back(ds->comment(row));
    store.CloseProjectDatabase();
    return comments;
}

QByteArray MainFormTest::descriptionIn(const QString& file) {
    TMainDataModule store;
    // A marker text makes a comparison fail visibly instead of matching an empty description.
    if (!store.OpenProjectDatabase(file))
        return "<not a project>";
    QByteArray text = store.DescriptionDataSet()->value(0, store::PROJECT_DESC).toByteArray();
    store.CloseProjectDatabase();
    return text;
}

void MainFormTest::type(QWidget* memo, const QString& text) {
    // The comment memo is not a page itself, so the data page holding it is shown. The description
    // memo is a page and is shown directly.
    if (m_form->PageControl->indexOf(memo) < 0)
        m_form->PageControl->setCurrentWidget(m_form->DataTabSheet);
    else
        m_form->PageControl->setCurrentWidget(memo);
    memo->setFocus();
    typeText(memo, text);
}

QString MainFormTest::questionText() const {
    // last() is null when nothing has been shown yet, giving an empty text.
    const auto* shown = m_messages.last();
    return shown ? shown->text : QString();
}
