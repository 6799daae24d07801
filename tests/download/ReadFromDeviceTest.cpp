/*
 * Drives the read-from-device command end to end against a simulated instrument, on a real Qt
 * event loop. Each fixture builds a fresh project database in a temporary directory and opens the
 * USB link on a JSON scenario. It then runs the command while an Operator timer acts on each modal
 * dialog that comes up and records every summary's two counts. Tests check those summary pairs,
 * the merged result numbers, the messages captured by ScriptedMessages and the commands the
 * instrument received. Custom backends pull the cable mid-read or hold reads until a gate opens,
 * checking that failures, cancels and an orphaned worker each end with at most one message and an
 * unmodified project.
 */
#include "download/ReadFromDevice.h"
#include "device/SimulatedBackend.h"
#include "device/USB.h"
#include "download/DownloadThread.h"
#include "download/DownloadUnit.h"
#include "platform/Error.h"
#include "store/MainDataModuleUnit.h"
#include "store/ResultDataSet.h"
#include "ui/ScriptedMessages.h"

#include "common/ProcessFootprint.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

using namespace device;

namespace {

// Builds one QApplication on the first call and keeps it for the whole process, so every later
// test reuses it. argc and argv are static because QApplication needs them to stay valid for its
// whole lifetime.
QApplication& app() {
    static int argc = 1;
    static char arg0[] = "zor_download_ui_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Acts on modal dialogs as they come up, as the operator would.
class Operator {
public:
    // Called with each dialog the first time it is the active modal widget.
    std::function<void(QWidget*)> onDialog;
    // Polls every 5 ms rather than reacting to a signal. The command's dialogs run their own exec
    // loops, and this timer fires inside those loops, so dialogs are handled while the test body
    // is still blocked in run().
    Operator() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // onDialog fires once per dialog: a widget already seen on an earlier tick is skipped
            // until some other widget becomes the active modal one.
            if (w && w != m_last) {
                m_last = w;
                if (onDialog)
                    onDialog(w);
            }
            // Summaries are handled on every tick, apart from onDialog. Each one is recorded as
            // its (in device memory, added to project) label texts before Close is clicked, so the
            // command can return.
            if (auto* summary = qobject_cast<TDownloadSummaryForm*>(w)) {
                summaries.push_back({summary->ResultsInDeviceMemoryLabel->text(),
                                     summary->ResultsAddedToProjectLabel->text()});
                summary->CloseButton->click();
            }
        });
        m_timer.start(5);
    }
    std::vector<std::pair<QString, QString>> summaries;

private:
    QTimer m_timer;
    QPointer<QWidget>
        m_last; // cleared when that dialog is deleted: a new one may reuse its address
};

class ReadFromDeviceCommand : public ::testing::Test {
protected:
    // Every test starts from a newly created, opened and empty project, so counts of added results
    // start at zero and ProjectModified starts false.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("project.fdb");
        ASSERT_TRUE(store.CreateProjectDatabase(path)) << store.lastFailureReason().toStdString();
        ASSERT_TRUE(store.OpenProjectDatabase(path)) << store.lastFailureReason().toStdString();
    }
    void TearDown() override {
        link.close();
        store.CloseProjectDatabase();
    }
    // Replaces the shared instrument with one parsed from the scenario and opens the link on it; a
    // status of 0 means success. Looping tests close the link at the end of each case so the next
    // connect can open it again.
    void connect(const QByteArray& scenario) {
        instrument = std::make_shared<SimulatedInstrument>(parseScenario(scenario));
        ASSERT_EQ(link.open(std::make_unique<SimulatedBackend>(instrument)), 0u);
    }
    // Runs with a null parent window and a null last argument. It returns only after every dialog
    // the command opened has been closed by the Operator.
    void run() { download::readFromDevice(nullptr, link, store, nullptr); }
    // Result numbers in the data set's row order, which after a merge is the sorted order the
    // tests compare against.
    std::vector<int> numbers() const {
        std::vector<int> n;
        for (int row = 0; row < store.dsetZOR()->recordCount(); ++row)
            n.push_back(store.dsetZOR()->value(row, store::MSR_NUMBER).toInt());
        return n;
    }

    QApplication& application = app(); // first: the operator's timer needs the event loop
    QTemporaryDir dir;
    TMainDataModule store;
    std::shared_ptr<SimulatedInstrument> instrument;
    UsbLink link;
    // Holds each message box the command raised in shown, with its caption, icon and text, so
    // tests can check them without a dialog blocking.
    ui::ScriptedMessages messages;
    Operator op;
};

// Four records: two with day and month pairs that no calendar has (30 February, 31 April), and two
// distinct dates that share number 9.
constexpr const char* kThreeResults = R"({"records": [
    {"date": "2026-03-02 10:00:00", "number": 9},
    {"day": 30, "month": 2, "year": 26, "number": 5},
    {"day": 31, "month": 4, "year": 26, "number": 5},
    {"date": "2026-03-01 10:00:00", "number": 9}]})";

} // namespace

// The first read adds three of the four records. A second read of the same device adds none,
// because every record now matches one already in the project.
TEST_F(ReadFromDeviceCommand, AddsWhatTheProjectLacksSortedAndReportsTheCounts) {
    connect(kThreeResults);
    run();
    // Both invalid dates become 2000-01-01 01:00, number 5: the second is a duplicate.
    EXPECT_EQ(op.summaries, (std::vector<std::pair<QString, QString>>{{"4", "3"}}));
    // Sorted order: the 5, with its substituted 2000 date, comes first, then the 9 of 1 March and
    // the 9 of 2 March.
    EXPECT_EQ(numbers(), (std::vector<int>{5, 9, 9}));
    EXPECT_TRUE(store.ProjectModified());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(store.dsetZOR()->controlsDisabled()) << "update bracket closed";

    run(); // everything is held now
    EXPECT_EQ(op.summaries.back(), (std::pair<QString, QString>{"4", "0"}));
    EXPECT_EQ(numbers().size(), 3u);
}

// Uses the program-wide link opened by openSimulatedLink rather than the fixture's link. After
// CloseUSB the same action shows the not-connected message and opens no summary, so the summary
// count stays at one.
TEST_F(ReadFromDeviceCommand, TheWindowsCommandReadsOverTheProgramsLink) {
    instrument = std::make_shared<SimulatedInstrument>(parseScenario(kThreeResults));
    ASSERT_EQ(openSimulatedLink(instrument), 0u);
    download::ReadFromDeviceActionExecute(nullptr, store, nullptr);
    EXPECT_EQ(op.summaries, (std::vector<std::pair<QString, QString>>{{"4", "3"}}));
    CloseUSB();
    download::ReadFromDeviceActionExecute(nullptr, store, nullptr);
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Прибор не подключен!"));
    EXPECT_EQ(op.summaries.size(), 1u);
}

// An empty scenario is a device with no records: the summary still appears with both counts at
// zero, and nothing is written to the project.
TEST_F(ReadFromDeviceCommand, NoResultsStoredShowsZeroAndZero) {
    connect("{}");
    run();
    EXPECT_EQ(op.summaries, (std::vector<std::pair<QString, QString>>{{"0", "0"}}));
    EXPECT_FALSE(store.ProjectModified());
}

// Each case pairs a scenario with the single critical message expected and the exact command
// sequence the instrument received before the failure. An unattached device receives no command at
// all.
TEST_F(ReadFromDeviceCommand, FailuresAreReportedAndLeaveTheProjectAlone) {
    struct Case {
        const char* scenario;
        const char* message;
        std::vector<uint32_t> commands;
    };
    // Occurrence counts repeats of the same command. Unplugging before the second command 4 leaves
    // 1, 2, 3, 4. Failing the third command 4 leaves 1, 2, 3, 4, 4, 4, because the failed command
    // is still recorded.
    const Case cases[] = {
        {R"({"attached": false})", "Прибор не подключен!", {}},
        {R"({"model": "ZOR-2.0", "record_count": 3})", "Ошибка связи 70000001", {1, 2}},
        {R"({"record_count": 3, "unplug_before": {"command": 4, "occurrence": 2}})",
         "Ошибка связи 40000004",
         {1, 2, 3, 4}},
        {R"({"record_count": 3, "fail": [{"command": 4, "occurrence": 3, "status": "0x40000007"}]})",
         "Ошибка связи 40000007",
         {1, 2, 3, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        // Clears the previous case's message so the size check counts only this case's one.
        messages.clear();
        connect(c.scenario);
        run();
        ASSERT_EQ(messages.shown.size(), 1u) << c.scenario;
        EXPECT_EQ(messages.shown[0].caption, QStringLiteral("ЗОР-1.0"));
        EXPECT_EQ(messages.shown[0].icon, QMessageBox::Critical);
        EXPECT_EQ(messages.shown[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(instrument->commands(), c.commands) << c.scenario;
        EXPECT_TRUE(op.summaries.empty());
        EXPECT_FALSE(store.ProjectModified());
        // Closed per case so the next connect can open the link on a new instrument.
        link.close();
    }
}

// Reading 200 records at 20 ms a reply takes at least 4 s. A cancel at 150 ms must therefore end
// the command well within 1.5 s, with fewer than 100 commands sent.
TEST_F(ReadFromDeviceCommand, CancelDuringTheReadOutShowsAndAddsNothing) {
    // The Cancel button, and a close request from the window system, which must stop the
    // worker the same way.
    const std::pair<const char*, std::function<void(TDownloadForm*)>> ways[] = {
        {"Cancel button", [](TDownloadForm* form) { form->CancelButton->click(); }},
        {"window closed", [](TDownloadForm* form) { form->close(); }},
    };
    for (const auto& [way, cancel] : ways) {
        SCOPED_TRACE(way);
        connect(R"({"record_count": 200, "reply_delay_ms": 20})");
        int gaugeWhenCancelled = -1;
        // The cancel is scheduled when the download form is first seen, on a single-shot timer
        // whose context is the form, so the timer is dropped if the form is destroyed first.
        op.onDialog = [&](QWidget* w) {
            if (auto* form = qobject_cast<TDownloadForm*>(w))
                QTimer::singleShot(150, form, [form, &gaugeWhenCancelled, &cancel] {
                    // Sampled just before cancelling, to prove the read was under way and the
                    // gauge had moved past 0.
                    gaugeWhenCancelled = form->DownloadGauge->value();
                    cancel(form);
                });
        };
        QElapsedTimer timer;
        timer.start();
        run();
        EXPECT_LT(timer.elapsed(), 1500) << "the worker stopped after its current command";
        EXPECT_GT(gaugeWhenCancelled, 0);
        EXPECT_TRUE(messages.shown.empty());
        EXPECT_TRUE(op.summaries.empty());
        EXPECT_FALSE(store.ProjectModified());
        EXPECT_LT(instrument->commands().size(), 100u);
        link.close();
    }
}

namespace {
// Pulls the instrument out as the host sends its n-th frame from now on: mid-read, whatever
// the machine's load.
class PullingBackend : public SimulatedBackend {
public:
    using SimulatedBackend::SimulatedBackend;
    // Arms the countdown: pullAtFrame(1) unplugs on the next host write, and 0 disarms it.
    void pullAtFrame(int n) { m_framesLeft = n; }
    Status transferBulk(DeviceHandle d, uint8_t pipe, bool read, uint8_t* buffer, uint32_t length,
                        uint32_t* moved, uint32_t timeoutMs) override {
        // Only host writes are counted. The unplug comes before the frame is passed on, so that
        // frame itself meets a missing device. The counter is atomic because the test arms it
        // between runs while transfers run in the command's worker.
        if (!read && m_framesLeft > 0 && --m_framesLeft == 0)
            unplug();
        return SimulatedBackend::transferBulk(d, pipe, read, buffer, length, moved, timeoutMs);
    }

private:
    std::atomic<int> m_framesLeft{0};
};
} // namespace

TEST_F(ReadFromDeviceCommand, FiftyUnplugsIdleAndDuringAReadEachEndWithAMessage) {
    // Twenty records numbered 1 to 20, all on one date, joined by commas into a JSON array.
    QByteArray records;
    for (int i = 1; i <= 20; ++i)
        records += (i > 1 ? "," : "") +
                   QByteArray(R"({"date": "2026-07-01 10:00:00", "number": )") +
                   QByteArray::number(i) + "}";
    instrument = std::make_shared<SimulatedInstrument>(
        parseScenario(R"({"reply_delay_ms": 2, "records": [)" + records + "]}"));
    // Keeps a raw pointer before the link takes ownership, so the test can unplug, plug and arm
    // the backend between runs.
    auto owned = std::make_unique<PullingBackend>(instrument);
    PullingBackend* usb = owned.get();
    ASSERT_EQ(link.open(std::move(owned)), 0u);
    auto lastMessage = [&] {
        return messages.shown.empty() ? QString() : messages.shown.back().text;
    };

    // The baseline is taken at cycle 4, after the first cycles have made whatever lasting
    // allocations the command needs. Growth over the remaining 45 cycles therefore points to leaks
    // rather than warm-up.
    ProcessFootprint settled;
    // Each cycle makes three runs: one with the device unplugged, one cut mid-read, and a full
    // read that must succeed. Only cycle 0's full read adds the 20 records.
    for (int cycle = 0; cycle < 50; ++cycle) {
        SCOPED_TRACE(cycle);
        usb->unplug();
        run();
        EXPECT_EQ(lastMessage(), QStringLiteral("Прибор не подключен!"));
        ASSERT_TRUE(usb->plug());
        usb->pullAtFrame(2 + cycle % 20); // one of the 23 commands of the read, after the first
        run();
        EXPECT_EQ(lastMessage(), QStringLiteral("Ошибка связи 40000004"));
        ASSERT_TRUE(usb->plug());
        const size_t summaries = op.summaries.size();
        run();
        ASSERT_EQ(op.summaries.size(), summaries + 1) << "the read after re-plugging works";
        EXPECT_EQ(op.summaries.back(),
                  (std::pair<QString, QString>{"20", cycle == 0 ? "20" : "0"}));
        if (cycle == 4)
            settled = ProcessFootprint::now();
    }
    // Two messages per cycle over 50 cycles; the successful reads add none.
    EXPECT_EQ(messages.shown.size(), 100u);
    EXPECT_EQ(numbers().size(), 20u);
    EXPECT_TRUE(ProcessFootprint::threadsFallTo(settled.threads)) << "threads were left behind";
    // Resident memory may grow by less than 4096 KiB between the baseline and the end.
    EXPECT_LT(ProcessFootprint::now().residentKiB - settled.residentKiB, 4096)
        << "resident memory grew";
}

namespace {
// A USB layer whose reads ignore every cancel: each one returns only when the test opens the
// gate, long after the command gave up on its worker.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    int readsLeft = 0; // reads that have returned
    // Sets open under the mutex, so a reader cannot check open and begin waiting between the store
    // and the notify.
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        opened.notify_all();
    }
};

// Attaches to the event table and reports success without touching any device. Writes succeed at
// once; reads block on the gate and then report a timeout. cancelTransfers does nothing, so a
// blocked read ends only through release.
class DeafBackend : public UsbBackend {
public:
    explicit DeafBackend(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    Status open(const MatchTable&, const EventTable& events) override {
        events.attach(this);
        return 0;
    }
    void close() override {}
    Status transferBulk(DeviceHandle, uint8_t, bool read, uint8_t*, uint32_t, uint32_t*,
                        uint32_t) override {
        if (!read)
            return 0;
        std::unique_lock lock(m_gate->mutex);
        // The predicate form re-checks open after each wakeup, so a spurious wakeup leaves the
        // read blocked.
        m_gate->opened.wait(lock, [&] { return m_gate->open; });
        // Counted under the same mutex the test takes before reading it.
        ++m_gate->readsLeft;
        return kStatusTimeout;
    }
    void cancelTransfers() override {}

private:
    std::shared_ptr<Gate> m_gate;
};
} // namespace

// Cancels at 50 ms while the worker is stuck in a read. readFromDevice must stop waiting for the
// worker after about kJoinLimitMs, and the window and the link then go away while the read is
// still blocked.
TEST_F(ReadFromDeviceCommand, AWorkerThatIgnoresCancelOutlivesItsWindowHarmlessly) {
    auto gate = std::make_shared<Gate>();
    ASSERT_EQ(link.open(std::make_unique<DeafBackend>(gate)), 0u);
    auto* window = new QWidget; // the main window, owner of the command's dialogs
    op.onDialog = [](QWidget* w) {
        if (auto* form = qobject_cast<TDownloadForm*>(w))
            QTimer::singleShot(50, form, [form] { form->CancelButton->click(); });
    };
    QElapsedTimer timer;
    timer.start();
    download::readFromDevice(window, link, store, nullptr);
    EXPECT_LT(timer.elapsed(), download::kJoinLimitMs + 1000) << "the join gave up in time";
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(store.ProjectModified());

    // The operator closes the program: the window goes, then the link.
    delete window;
    timer.restart();
    // Closing the link must not wait on the read that is still blocked, hence the 500 ms limit.
    link.close();
    EXPECT_LT(timer.elapsed(), 500);

    // The transfer returns at last; the worker ends and posts its final message.
    gate->release();
    QElapsedTimer settle;
    settle.start();
    // Pumps events for 300 ms so whatever the ending worker posts is delivered now that its window
    // is gone.
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::lock_guard lock(gate->mutex);
    // Exactly one read was ever issued and it returned, so the worker started no further read
    // after the gate opened.
    EXPECT_EQ(gate->readsLeft, 1);
}

namespace {
// A store whose AddResult fails: the update bracket must still be closed.
struct FailingStore {
    // Records the bracket calls in order; AddResult throws before recording anything.
    std::vector<std::string> calls;
    void BeginUpdate() { calls.push_back("begin"); }
    void EndUpdate() { calls.push_back("end"); }
    bool AddResult(const TMsrResult&) {
        throw zor::Error("disk full");
        return false;
    }
    void SortResults() { calls.push_back("sort"); }
};
} // namespace

// readFromDevice also accepts this store type. Its exception must escape after EndUpdate, with no
// sort and no summary.
TEST_F(ReadFromDeviceCommand, AStoreErrorDuringTheMergeClosesTheBracketAndPropagates) {
    connect(kThreeResults);
    FailingStore failing;
    EXPECT_THROW(download::readFromDevice(nullptr, link, failing, nullptr), zor::Error);
    // No sort appears between begin and end, because the merge stopped at the first AddResult.
    EXPECT_EQ(failing.calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_TRUE(op.summaries.empty());
}

// Posts notifications while the form's exec loop runs. The gauge takes 42 and then 100, and the
// event with another type code leaves it alone. Escape is swallowed, and only the finished
// notification ends exec, with the cancel result.
TEST(DownloadDialogs, ProgressFollowsTheWorkersMessagesAndOnlyItsEndOrCancelCloseIt) {
    app();
    TDownloadForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Чтение из прибора"));
    EXPECT_EQ(form.CancelButton->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(form.DownloadGauge->value(), 0);
    QTimer::singleShot(0, &form, [&] {
        QCoreApplication::postEvent(&form, new DownloadNotifyEvent(42));
        QCoreApplication::postEvent(&form, new DownloadNotifyEvent(100));
        QCoreApplication::postEvent(&form, new DownloadNotifyEvent(7, kWmUser + 1)); // not ours
        QTimer::singleShot(20, &form, [&] {
            EXPECT_EQ(form.DownloadGauge->value(), 100);
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&form, &esc);
            EXPECT_TRUE(form.isVisible()) << "Esc does not cancel";
            QCoreApplication::postEvent(&form, new DownloadNotifyEvent(kDownloadFinished));
        });
    });
    EXPECT_EQ(form.exec(), kModalResultCancel);

    TDownloadSummaryForm summary;
    EXPECT_EQ(summary.windowTitle(), QStringLiteral("Результаты чтения"));
    EXPECT_EQ(summary.ResultsInDeviceMemoryLabel->text(), "0");
    // The setters update both the stored count and its label text.
    summary.setResultsInDeviceMemory(250);
    summary.setResultsAddedToProject(17);
    EXPECT_EQ(summary.ResultsInDeviceMemory(), 250);
    EXPECT_EQ(summary.ResultsInDeviceMemoryLabel->text(), "250");
    EXPECT_EQ(summary.ResultsAddedToProjectLabel->text(), "17");
    EXPECT_EQ(summary.CloseButton->text(), QStringLiteral("Закрыть"));
    QTimer::singleShot(0, &summary, [&] {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&summary, &esc);
    });
    // Escape on the summary closes it with the OK result, unlike the download form.
    EXPECT_EQ(summary.exec(), kModalResultOk);
}

// Grabs the gauge at 50% and counts pixels in strips 18 columns wide on each side of the centre,
// skipping 2 rows at the top and bottom. The left strip must hold navy fill and light text, the
// right strip dark text and no navy.
TEST(DownloadDialogs, ThePercentageReadsOnTheFillAndOnTheWhite) {
    app();
    TDownloadForm form;
    form.DownloadGauge->setValue(50);
    const QImage shot = form.DownloadGauge->grab().toImage();
    // "50%" is centred: the navy fill lies under its left part, the white under its right.
    const int middle = shot.width() / 2;
    auto count = [&](int from, int to, auto&& wanted) {
        int n = 0;
        for (int y = 2; y < shot.height() - 2; ++y)
            for (int x = from; x < to; ++x)
                n += wanted(shot.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    auto navy = [](QColor c) { return c == QColor(0, 0, 128); };
    // qGray weighs red, green and blue into a grey level from 0 to 255.
    auto light = [](QColor c) { return qGray(c.rgb()) > 170; };
    // The low blue channel also keeps the navy fill, whose blue is 128, from ever counting as dark
    // text.
    auto dark = [](QColor c) { return qGray(c.rgb()) < 60 && c.blue() < 60; };
    EXPECT_GT(count(middle - 20, middle - 2, navy), 0) << "the fill";
    EXPECT_GT(count(middle - 20, middle - 2, light), 3) << "light text on the fill";
    EXPECT_GT(count(middle + 2, middle + 20, dark), 3) << "dark text on the white";
    EXPECT_EQ(count(middle + 2, middle + 20, navy), 0) << "no fill past the value";
}
