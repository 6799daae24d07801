/*
 * Drives the download worker through scripted conversations with a simulated instrument and checks
 * what it sends, posts and stores. Each table row holds a scenario JSON that parseScenario turns
 * into a SimulatedInstrument. A UsbLink opened on a backend wrapping that instrument is handed to
 * a TDownloadThread; its notifications go to a Recorder and its results to a local array. Once the
 * worker has ended and been destroyed, the link is closed and the posted events are flushed. Only
 * then are the instrument's command log, the progress list and the results compared with the row.
 * A second test uses a backend whose reads hang until cancelled, to check that joinWorker returns
 * within its limit.
 */
#include "download/DownloadThread.h"
#include "common/CaseName.h"
#include "device/Protocol.h"
#include "device/SimulatedBackend.h"
#include "device/USB.h"
#include "download/Download.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

// Under ThreadSanitizer with an uninstrumented Qt: QThread's last wake-up of wait() is handed
// over through QMutex, a futex the sanitizer cannot see, so destroying a worker that has ended
// looks like a race with that wake-up inside Qt.
extern "C" const char* __tsan_default_suppressions() {
    return "race:QWaitCondition::~QWaitCondition\n";
}

using namespace device;

namespace {

// Collects the wParams of the worker's messages, in the order they were posted.
class Recorder : public QObject {
public:
    // Appended to only when posted events are delivered to this object, which the test does with
    // sendPostedEvents after the worker is gone.
    std::vector<uintptr_t> messages;
    // Any other event type goes to QObject's own handling. A notification must carry kWmUser as
    // its message; its wParam is kept, and returning true marks the event handled.
    bool event(QEvent* e) override {
        if (e->type() != DownloadNotifyEvent::eventType())
            return QObject::event(e);
        EXPECT_EQ(static_cast<DownloadNotifyEvent*>(e)->message(), kWmUser);
        messages.push_back(static_cast<DownloadNotifyEvent*>(e)->wParam());
        return true;
    }
};

// Requests a stop while the n-th CMD_READ_RECORD is on its way to the instrument.
class StoppingBackend : public SimulatedBackend {
public:
    // Holds a reference to the test's worker pointer rather than its value, because the backend is
    // built before the worker exists. The test sets the pointer before Start, so it is valid by
    // the first read.
    StoppingBackend(std::shared_ptr<SimulatedInstrument> i, int n, TDownloadThread*& worker)
        : SimulatedBackend(std::move(i)), m_n(n), m_worker(worker) {}
    // Only outgoing transfers whose first byte is CMD_READ_RECORD are counted; short-circuit
    // evaluation means m_seen is incremented only for those. On the n-th one Stop is requested
    // first and the write still goes through, so the instrument logs that read. Stopping at the
    // fifth of ten therefore gives five read commands but four results.
    Status transferBulk(DeviceHandle d, uint8_t pipe, bool read, uint8_t* buffer, uint32_t length,
                        uint32_t* moved, uint32_t timeoutMs) override {
        if (!read && buffer[0] == CMD_READ_RECORD && ++m_seen == m_n)
            m_worker->Stop();
        return SimulatedBackend::transferBulk(d, pipe, read, buffer, length, moved, timeoutMs);
    }

private:
    // m_n is the 1-based read to stop on; m_seen counts the read commands written so far.
    int m_n, m_seen = 0;
    TDownloadThread*& m_worker;
};

// Builds a JSON array of n stored records numbered 1..n with load i*0.5. The day of the month
// cycles through 01..28, so every date is valid; for n = 2 the second record has day 02, number 2
// and load 0.5.
QByteArray records(int n) {
    QByteArray list;
    for (int i = 0; i < n; ++i)
        list += (i ? "," : "") +
                QByteArray(R"({"date": "2026-04-%1 10:00:00", "number": %2, "load": %3})")
                    .replace("%1", QByteArray::number(1 + i % 28).rightJustified(2, '0'))
                    .replace("%2", QByteArray::number(i + 1))
                    .replace("%3", QByteArray::number(i * 0.5));
    return "[" + list + "]";
}

// Expected command log: the given commands followed by `reads` copies of CMD_READ_RECORD. For
// example, sent({1, 2, 3}, 2) gives {1, 2, 3, CMD_READ_RECORD, CMD_READ_RECORD}.
std::vector<uint32_t> sent(std::initializer_list<uint32_t> head, int reads = 0) {
    std::vector<uint32_t> v(head);
    v.insert(v.end(), reads, CMD_READ_RECORD);
    return v;
}

// Turns a braced list into the vector type of Conversation::progress.
std::vector<uintptr_t> progress(std::initializer_list<uintptr_t> values) {
    return values;
}
// The 100 values 0..99 in order, each once; 100 itself is not among them, because the test appends
// kDownloadFinished after the progress values.
std::vector<uintptr_t> everyPercent() {
    std::vector<uintptr_t> v;
    for (uintptr_t p = 0; p < 100; ++p)
        v.push_back(p);
    return v;
}

// Three stored results, the second of which comes cut to `bytes`.
QByteArray shortRecord(int bytes) {
    // The reply to the second occurrence of command 4 is cut to `bytes` bytes. The table expects
    // the read to stop there with one result kept.
    return "{\"records\": " + records(3) + R"(, "short_reply": {"command": 4, "occurrence": 2,
        "bytes": )" +
           QByteArray::number(bytes) + "}}";
}

// Expected MsrDateTime for a civil date and time, encoded by the same platform functions, with
// zero milliseconds.
double at(int y, int mo, int d, int h, int mi, int s) {
    return platform::encodeDateTime(platform::daysFromCivil(y, mo, d), h, mi, s, 0);
}

// One table row: the scenario JSON, then what must come of it. That is the commands the instrument
// saw, the progress wParams before the final kDownloadFinished, the worker's Status and Completed,
// the number of results and an optional check of their fields.
struct Conversation {
    const char* name;
    QByteArray scenario;
    std::vector<uint32_t> commands;
    std::vector<uintptr_t> progress;
    Status status;
    bool completed;
    size_t results;
    std::function<void(const TArrayOfMsrResult&)> check = nullptr;
    int stopDuringRead = 0; // request a stop while this CMD_READ_RECORD is sent (1-based)
};

// Lets gtest print a parameter by its name instead of its raw bytes.
void PrintTo(const Conversation& c, std::ostream* os) {
    *os << c.name;
}

// Built once, on the first call. Rows are written positionally in Conversation's field order, so
// check and stopDuringRead can be left out.
const std::vector<Conversation>& conversations() {
    // Across the rows, with no records stored only commands 1 and 2 are sent, and a failure or
    // refusal ends the conversation at that point with Completed false. Progress is posted before
    // each record read as the percentage already read, and a repeated value is not posted again.
    // For example, six records give 0, 16, 33 before an unplug at the third read, and 65536
    // records give only 0 for their first three reads.
    static const std::vector<Conversation> table = {
        {"no results stored", "{}", sent({1, 2}), {}, 0, true, 0},
        {"one result", R"({"records": [{"date": "2026-05-17 08:09:10", "number": 65535,
            "load": -3.75, "rated_load": 500, "name_hex": "CE EF EE F0 E0"}]})",
         sent({1, 2, 3}, 1), progress({0}), 0, true, 1,
         [](const TArrayOfMsrResult& r) {
             // The stored date and time come back as the serial value at() encodes; the number
             // 65535 and the negative load survive unchanged.
             EXPECT_EQ(r[0].MsrDateTime, at(2026, 5, 17, 8, 9, 10));
             EXPECT_EQ(r[0].MsrNumber, 65535u);
             EXPECT_EQ(r[0].Load, -3.75);
             EXPECT_EQ(r[0].RatedLoad, 500);
             // The name bytes are kept exactly as stored.
             EXPECT_EQ(r[0].ObjectName, QByteArray("\xCE\xEF\xEE\xF0\xE0"));
         }},
        {"three results", "{\"records\": " + records(3) + "}", sent({1, 2, 3}, 3),
         progress({0, 33, 66}), 0, true, 3,
         [](const TArrayOfMsrResult& r) {
             // Results keep the order in which they were read.
             for (int i = 0; i < 3; ++i)
                 EXPECT_EQ(r[i].MsrNumber, uint32_t(i + 1)) << "read-out order kept";
         }},
        {"250 results post each percentage once", "{\"records\": " + records(250) + "}",
         sent({1, 2, 3}, 250), everyPercent(), 0, true, 250},
        {"8-byte model reply, any byte 0",
         R"({"model_reply_hex": "A5 5A 4F 52 2D 31 2E 30"})",
         sent({1, 2}),
         {},
         0,
         true,
         0},
        {"9-byte model reply with a trailing zero",
         R"({"model_reply_hex": "00 5A 4F 52 2D 31 2E 30 00", "record_count": 1})",
         sent({1, 2}),
         {},
         STATUS_WRONG_DEVICE,
         false,
         0},
        {"ModelSize 0 asks for no model",
         R"({"model_size": 0, "record_count": 1})",
         sent({1}),
         {},
         STATUS_WRONG_DEVICE,
         false,
         0},
        {"ModelSize 1", R"({"model_size": 1})", sent({1, 2}), {}, STATUS_WRONG_DEVICE, false, 0},
        {"ModelSize too large to be the model",
         R"({"model_size": 4294967295})",
         sent({1}),
         {},
         STATUS_WRONG_DEVICE,
         false,
         0},
        {"data version 65536",
         R"({"data_version": 65536})",
         sent({1, 2}),
         {},
         STATUS_WRONG_DEVICE,
         false,
         0},
        {"data version 65538",
         R"({"data_version": 65538})",
         sent({1, 2}),
         {},
         STATUS_WRONG_DEVICE,
         false,
         0},
        {"negative RecordCount",
         R"({"record_count": -1})",
         sent({1, 2}),
         {},
         kStatusBadRecordCount,
         false,
         0},
        {"invalid stored dates", R"({"records": [
            {"day": 30, "month": 2, "year": 26, "number": 1, "load": 2.5},
            {"date": "2026-01-01 00:00:00", "hour": 24, "number": 2},
            {"date": "2026-01-01 00:00:00", "year": 255, "number": 3}]})",
         sent({1, 2, 3}, 3), progress({0, 33, 66}), 0, true, 3,
         [](const TArrayOfMsrResult& r) {
             // A date that cannot exist (day 30 of month 2) is replaced by kSubstituteDateTime,
             // and so is an hour of 24.
             EXPECT_EQ(r[0].MsrDateTime, kSubstituteDateTime);
             EXPECT_EQ(r[0].Load, 2.5) << "the other fields as read";
             EXPECT_EQ(r[1].MsrDateTime, kSubstituteDateTime);
             // A stored year of 255 is not refused: the year is taken as an offset from 2000,
             // giving 2255.
             EXPECT_EQ(r[2].MsrDateTime, at(2255, 1, 1, 0, 0, 0));
         }},
        {"name lengths 0 and above 15", R"({"records": [
            {"name": "abc", "name_length": 0},
            {"name_hex": "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F", "name_length": 255}]})",
         sent({1, 2, 3}, 2), progress({0, 50}), 0, true, 2,
         [](const TArrayOfMsrResult& r) {
             // A name length of 0 gives an empty name even when name bytes are stored.
             EXPECT_TRUE(r[0].ObjectName.isEmpty());
             // A name length of 255 is clipped to the 15 name bytes stored.
             EXPECT_EQ(r[1].ObjectName, QByteArray("ABCDEFGHIJKLMNO"));
         }},
        // A cut record would be stitched from the one before it, or be that one again.
        {"record reply of 0 bytes", shortRecord(0), sent({1, 2, 3}, 2), progress({0, 33}),
         kStatusShortRecord, false, 1},
        {"record reply of 1 byte", shortRecord(1), sent({1, 2, 3}, 2), progress({0, 33}),
         kStatusShortRecord, false, 1},
        {"record reply of 35 bytes", shortRecord(35), sent({1, 2, 3}, 2), progress({0, 33}),
         kStatusShortRecord, false, 1},
        {"a model reply shorter than ModelSize is taken as it comes, zero-filled",
         R"({"model_reply_hex": "00 5A 4F 52 2D 31 2E 30", "model_size": 9})",
         sent({1, 2}),
         {},
         STATUS_WRONG_DEVICE,
         false,
         0},
        {"stop during the fifth record", "{\"records\": " + records(10) + "}", sent({1, 2, 3}, 5),
         progress({0, 10, 20, 30, 40}), 0, false, 4, nullptr, 5},
        {"stop during a read-out of 65536 records, the most the instrument numbers",
         "{\"record_count\": 65536, \"records\": " + records(3) + "}", sent({1, 2, 3}, 3),
         progress({0}), 0, false, 2, nullptr, 3},
        {"RecordCount 65537",
         R"({"record_count": 65537})",
         sent({1, 2}),
         {},
         kStatusBadRecordCount,
         false,
         0},
        {"RecordCount 2^31-1",
         R"({"record_count": 2147483647})",
         sent({1, 2}),
         {},
         kStatusBadRecordCount,
         false,
         0},
        {"unplugged mid-download", R"({"record_count": 6,
            "unplug_before": {"command": 4, "occurrence": 3}})",
         sent({1, 2, 3}, 2), progress({0, 16, 33}), kStatusNoDevice, false, 2},
        {"info fails",
         R"({"fail": [{"command": 1, "status": "0x40000007"}]})",
         sent({1}),
         {},
         kStatusTimeout,
         false,
         0},
        {"model fails",
         R"({"fail": [{"command": 2, "status": 1073741825}]})",
         sent({1, 2}),
         {},
         kStatusIo,
         false,
         0},
        {"begin-read fails",
         R"({"record_count": 4, "fail": [{"command": 3, "status": 7}]})",
         sent({1, 2, 3}),
         {},
         7,
         false,
         0},
        {"second record fails", R"({"record_count": 4,
            "fail": [{"command": 4, "occurrence": 2, "status": "0x40000001"}]})",
         sent({1, 2, 3}, 2), progress({0, 25}), kStatusIo, false, 1},
        {"reply later than the transfer timeout",
         R"({"reply_delay_ms": 2100})",
         sent({1}),
         {},
         kStatusTimeout,
         false,
         0},
        {"no instrument", R"({"attached": false})", {}, {}, kStatusNoDevice, false, 0},
    };
    return table;
}

// Parameterised fixture, with one instance per row of conversations().
class DownloadConversation : public ::testing::TestWithParam<Conversation> {
protected:
    // Creates one QCoreApplication for the whole process if none exists, so the worker's events
    // can be posted at all. argc and argv are static because QCoreApplication keeps referring to
    // them while it lives, and the object is never deleted.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char arg0[] = "zor_download_test";
        static char* argv[] = {arg0, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
    }
};

} // namespace

// Runs one row. The worker is started on the link, awaited and destroyed; then the link is closed
// and the notifications are flushed before anything is compared.
TEST_P(DownloadConversation, CommandsProgressStatusAndResults) {
    const Conversation& c = GetParam();
    // Shared with the backend, so the command log can still be read after the link is closed.
    auto instrument = std::make_shared<SimulatedInstrument>(parseScenario(c.scenario));
    // StoppingBackend reads this pointer through a reference; it stays null until the worker below
    // exists.
    TDownloadThread* current = nullptr;
    UsbLink link;
    // Only rows that ask for a stop use StoppingBackend; every other row talks to the plain
    // simulator.
    if (c.stopDuringRead)
        ASSERT_EQ(
            link.open(std::make_unique<StoppingBackend>(instrument, c.stopDuringRead, current)),
            0u);
    else
        ASSERT_EQ(link.open(std::make_unique<SimulatedBackend>(instrument)), 0u);

    Recorder recorder;
    TArrayOfMsrResult results;
    {
        TDownloadThread worker(link);
        current = &worker;
        worker.NotifyWindow = &recorder;
        worker.Results = &results;
        // Before Start the worker reports status 0 and not completed, so the values checked after
        // the wait come from the run.
        EXPECT_EQ(worker.Status.load(), 0u);
        EXPECT_FALSE(worker.Completed.load());
        worker.Start();
        // The 30-second deadline keeps a hung worker from blocking the suite.
        ASSERT_TRUE(worker.wait(QDeadlineTimer(30000)));
        EXPECT_EQ(worker.Status.load(), c.status) << std::hex << worker.Status.load();
        EXPECT_EQ(worker.Completed.load(), c.completed);
    }
    link.close();
    // No event loop runs here, so the worker's DownloadNotifyEvents stay queued until this call
    // delivers them to the Recorder in posting order.
    QCoreApplication::sendPostedEvents(&recorder);

    EXPECT_EQ(instrument->commands(), c.commands);
    std::vector<uintptr_t> expected = c.progress;
    expected.push_back(kDownloadFinished); // once, last, on every path
    EXPECT_EQ(recorder.messages, expected);
    // ASSERT rather than EXPECT, so a row's check never indexes past the end of a short array.
    ASSERT_EQ(results.size(), c.results);
    if (c.check)
        c.check(results);
}

// Each table row becomes a separate test case.
INSTANTIATE_TEST_SUITE_P(Table, DownloadConversation, ::testing::ValuesIn(conversations()),
                         CaseNameOfParam());

namespace {
// A link whose reads never end by themselves (a transport stuck past its timeouts): only
// cancelTransfers() releases them. Writes take writeMs and cannot be cancelled, so a read may
// begin after a cancel has already been issued.
class StuckBackend : public UsbBackend {
public:
    // writeMs is how long every outgoing transfer sleeps before it succeeds.
    explicit StuckBackend(int writeMs) : m_writeMs(writeMs) {}
    // Announces the device through the event table at once, so the link has an instrument to talk
    // to.
    Status open(const MatchTable&, const EventTable& events) override {
        events.attach(this);
        return 0;
    }
    // Closing releases any read still waiting, in the same way a cancel does.
    void close() override { cancelTransfers(); }
    Status transferBulk(DeviceHandle, uint8_t, bool read, uint8_t*, uint32_t, uint32_t*,
                        uint32_t) override {
        // A write just sleeps and reports success, whatever cancels arrive meanwhile.
        if (!read) {
            QThread::msleep(m_writeMs);
            return 0;
        }
        std::unique_lock lock(m_mutex);
        // The generation is sampled when the read begins, so only a cancel issued after that
        // moment releases it. A cancel issued during the preceding write is not seen.
        const uint64_t generation = m_generation;
        // The predicate also keeps a spurious wake-up from ending the wait.
        m_cancel.wait(lock, [&] { return m_generation != generation; });
        // A released read always fails with kStatusInterrupted.
        return kStatusInterrupted;
    }
    // Each cancel bumps the generation under the lock and wakes every waiting read.
    void cancelTransfers() override {
        std::lock_guard lock(m_mutex);
        ++m_generation;
        m_cancel.notify_all();
    }

private:
    int m_writeMs;
    std::mutex m_mutex;
    std::condition_variable m_cancel;
    // Counts cancels; reads only compare it with the value they saw on entry.
    uint64_t m_generation = 0;
};
} // namespace

// Runs the join against a worker stuck in its first read: once with the read already under way,
// and once with the read still to come.
TEST(DownloadJoin, AStuckTransferIsCancelledWithinTheLimitAndItsFailureNotReported) {
    // The join starts 50 ms into the first write; with a 2150 ms write the read begins only
    // after the wait has run out and the first cancel has gone.
    for (const int writeMs : {0, 2150}) {
        // Failures are tagged with the write delay of the pass.
        SCOPED_TRACE(writeMs);
        UsbLink link;
        ASSERT_EQ(link.open(std::make_unique<StuckBackend>(writeMs)), 0u);
        TArrayOfMsrResult results;
        TDownloadThread worker(link);
        worker.Results = &results;
        worker.Start();
        // Gives the worker time to enter its first write, so the join below begins 50 ms into it.
        QThread::msleep(50);
        QElapsedTimer timer;
        timer.start();
        // Timed from here. In both passes the outcome must say ended, status 0 and not completed.
        const download::DownloadOutcome outcome = download::joinWorker(worker, true);
        // The join may take up to kJoinLimitMs and no longer.
        EXPECT_LE(timer.elapsed(), download::kJoinLimitMs);
        EXPECT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.status, 0u) << "what the worker held when the wait ran out";
        EXPECT_FALSE(outcome.completed);
        link.cancelTransfers(); // a worker the join failed to end must not hang the test
        // Waits with no deadline now that the read is released.
        worker.wait();
        // The worker did end on the interrupted read, even though the join's outcome reported
        // status 0.
        EXPECT_EQ(worker.Status.load(), kStatusInterrupted);
    }
}
