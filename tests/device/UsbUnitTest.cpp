/*
 * Tests UsbLink over a SimulatedBackend subclass that logs every bulk transfer the link makes. The
 * UsbUnit fixture builds a SimulatedInstrument from scenario JSON, wraps it in that backend and
 * hands the backend to the link. The tests check how frames are built, which pipes are used, the
 * pause before a read, short replies, failed writes, attach and detach, a scripted replug, and
 * cancelling or closing while a command is in flight. The last test drives the program-wide entry
 * points against a link opened on a simulated instrument.
 */
#include "device/Protocol.h"
#include "device/SimulatedBackend.h"
#include "device/USB.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <thread>

using namespace device;

namespace {

// One logged transfer; bytes holds what a write sent and stays empty for a read.
struct Transfer {
    uint8_t pipe;
    bool read;
    uint32_t length;
    QByteArray bytes;
};

// Logs every transfer the unit makes on its way to the simulated instrument, and can offer a
// second matching device, which the unit should refuse.
class LoggingBackend : public SimulatedBackend {
public:
    // The log is the fixture's vector, held by reference, so the fixture must keep it alive while
    // the link holds this backend.
    LoggingBackend(std::shared_ptr<SimulatedInstrument> instrument, std::vector<Transfer>& log)
        : SimulatedBackend(std::move(instrument)), m_log(log) {}
    // Keeps the event table the link supplies, so the test can later raise an attach the link will
    // see.
    Status open(const MatchTable& match, const EventTable& events) override {
        m_events = events;
        return SimulatedBackend::open(match, events);
    }
    // Offers a second device, using m_secondDevice's address as its handle; the result is whatever
    // the link's attach handler answers.
    bool plugSecondDevice() { return m_events.attach(&m_secondDevice); }
    Status transferBulk(DeviceHandle device, uint8_t pipe, bool read, uint8_t* buffer,
                        uint32_t length, uint32_t* moved, uint32_t timeoutMs) override {
        // Logs before forwarding, so a transfer that then fails is still in the log.
        m_log.push_back(
            {pipe, read, length,
             read ? QByteArray() : QByteArray(reinterpret_cast<char*>(buffer), length)});
        // Every transfer the link makes must use a 2000 ms timeout.
        EXPECT_EQ(timeoutMs, 2000u);
        return SimulatedBackend::transferBulk(device, pipe, read, buffer, length, moved, timeoutMs);
    }

private:
    std::vector<Transfer>& m_log;
    EventTable m_events;
    int m_secondDevice = 0; // its address is the second device's handle
};

class UsbUnit : public ::testing::Test {
protected:
    // Can be called again within a test to replace the instrument and the backend; the log keeps
    // growing across calls. The ASSERT returns only from this helper.
    void open(const char* json) {
        instrument = std::make_shared<SimulatedInstrument>(parseScenario(json));
        auto b = std::make_unique<LoggingBackend>(instrument, log);
        // A raw pointer kept after ownership passes to the link; it is valid only while the link
        // holds this backend.
        backend = b.get();
        ASSERT_EQ(link.open(std::move(b)), 0u);
    }

    std::shared_ptr<SimulatedInstrument> instrument;
    std::vector<Transfer> log;
    LoggingBackend* backend = nullptr;
    UsbLink link; // last: closed before the log it writes to goes
};

} // namespace

// A frame is the code, low byte first, followed by the payload. A null pointer or a zero length
// sends no payload, and a payload longer than 60 bytes is cut to 60, as the 80-byte case giving a
// 64-byte frame shows.
TEST_F(UsbUnit, FramesAreTheCodeThenAtMostSixtyPayloadBytes) {
    open("{}");
    ASSERT_TRUE(link.connected());
    uint8_t payload[80];
    for (int i = 0; i < 80; ++i)
        payload[i] = static_cast<uint8_t>(i + 1);
    struct Case {
        const void* data;
        uint32_t length;
        int frameLength;
    };
    for (const Case& c : {Case{nullptr, 0, 4}, Case{payload, 0, 4}, Case{nullptr, 10, 4},
                          Case{payload, 10, 14}, Case{payload, 60, 64}, Case{payload, 80, 64}}) {
        log.clear();
        // With no reply buffer and ReplyLen 0, the link only writes.
        EXPECT_EQ(link.command(0x0A0B0C0D, c.data, c.length, nullptr, 0), 0u);
        ASSERT_EQ(log.size(), 1u) << "ReplyLen 0: the write alone";
        // Writes go out on pipe 0x02; reads (below) come in on pipe 0x81.
        EXPECT_EQ(log[0].pipe, 0x02);
        EXPECT_FALSE(log[0].read);
        ASSERT_EQ(log[0].bytes.size(), c.frameLength);
        EXPECT_EQ(log[0].bytes.left(4), QByteArray("\x0D\x0C\x0B\x0A"));
        EXPECT_EQ(log[0].bytes.mid(4),
                  QByteArray(reinterpret_cast<const char*>(payload), c.frameLength - 4));
    }
}

TEST_F(UsbUnit, CommandWithReplyWritesPausesThenReadsAndLeavesAShortReplysTailAlone) {
    open(R"({"short_reply": {"command": 1, "occurrence": 2, "bytes": 4}, "model_size": 77})");
    uint8_t reply[24];
    std::memset(reply, 0xEE, sizeof reply);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(link.command(CMD_GET_INFO, nullptr, 0, reply, 20), 0u);
    // 1000000 ns is the 1 ms the link waits between the write and the read.
    EXPECT_GE(timer.nsecsElapsed(), 1000000); // the 1 ms pause between write and read
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].pipe, 0x81);
    EXPECT_TRUE(log[1].read);
    EXPECT_EQ(log[1].length, 20u);
    EXPECT_EQ(decodeDeviceInfo(reply).ModelSize, 77u);
    // The read asks for exactly 20 bytes, so the marker byte just past them stays untouched.
    EXPECT_EQ(reply[20], 0xEE);

    std::memset(reply, 0xEE, sizeof reply);
    EXPECT_EQ(link.command(CMD_GET_INFO, nullptr, 0, reply, 20), 0u);
    EXPECT_EQ(decodeDeviceInfo(reply).ModelSize, 77u);
    // The second reply is cut to 4 bytes, yet the status is still 0 and ModelSize still decodes as
    // 77, so ModelSize lies within those four bytes; everything after them keeps 0xEE.
    EXPECT_EQ(reply[4], 0xEE); // not delivered, not touched
}

TEST_F(UsbUnit, FailedWriteReturnsItsStatusWithoutReading) {
    open(R"({"fail": [{"command": 1, "status": 1073741831}]})");
    uint8_t reply[20];
    EXPECT_EQ(link.command(CMD_GET_INFO, nullptr, 0, reply, 20), kStatusTimeout);
    // Only the write is logged: a failed write is not followed by a read.
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(UsbUnit, AttachDetachAndASecondDeviceRefused) {
    // Starting detached, the link stays unconnected until the backend plugs the instrument in.
    open(R"({"attached": false})");
    uint8_t reply[20];
    EXPECT_FALSE(link.connected());
    EXPECT_EQ(link.command(CMD_GET_INFO, nullptr, 0, reply, 20), kStatusNoDevice);

    EXPECT_TRUE(backend->plug());
    EXPECT_TRUE(link.connected());
    // While one device is in use, a second matching device is refused.
    EXPECT_FALSE(backend->plugSecondDevice());
    EXPECT_EQ(link.command(CMD_GET_INFO, nullptr, 0, reply, 20), 0u) << "the first stays in use";

    backend->unplug();
    EXPECT_FALSE(link.connected());
    EXPECT_EQ(link.command(CMD_GET_INFO, nullptr, 0, reply, 20), kStatusNoDevice);
    EXPECT_TRUE(backend->plug());
    EXPECT_TRUE(link.connected());
}

// The unplug happens before the command reaches the instrument, so the instrument records nothing
// and later commands fail as well.
TEST_F(UsbUnit, UnplugBeforeACommandDetachesAndFailsTheRest) {
    open(R"({"unplug_before": {"command": 6, "occurrence": 1}})");
    uint8_t screen[1024];
    EXPECT_EQ(link.command(CMD_GET_SCREEN, nullptr, 0, screen, 1024), kStatusNoDevice);
    EXPECT_FALSE(link.connected());
    EXPECT_EQ(link.command(CMD_GET_INFO, nullptr, 0, screen, 20), kStatusNoDevice);
    EXPECT_TRUE(instrument->commands().empty());
}

TEST_F(UsbUnit, AScenarioReplugBringsTheInstrumentBackAsANewDeviceAfterItsDelay) {
    open(R"({"unplug_before": {"command": 1, "occurrence": 1}, "replug_after_ms": 100})");
    const DeviceHandle first = backend->handle();
    uint8_t reply[20];
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(link.command(CMD_GET_INFO, nullptr, 0, reply, 20), kStatusNoDevice);
    EXPECT_FALSE(link.connected());
    // Polls for up to 5 s for the scripted replug, which should come after 100 ms under a new
    // handle.
    while (!link.connected() && timer.elapsed() < 5000)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(link.connected());
    EXPECT_GE(timer.elapsed(), 100);
    EXPECT_NE(backend->handle(), first);
    EXPECT_EQ(link.command(CMD_GET_INFO, nullptr, 0, reply, 20), 0u);

    // A link closed while the instrument is out does not wait for its return.
    open(R"({"unplug_before": {"command": 1, "occurrence": 1}, "replug_after_ms": 60000})");
    EXPECT_EQ(link.command(CMD_GET_INFO, nullptr, 0, reply, 20), kStatusNoDevice);
    timer.restart();
    link.close();
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_FALSE(link.connected());
}

// The 1900 ms delay is inside the 2000 ms timeout, so without the cancel the command would succeed
// after about 1.9 s; cancelling at 50 ms must end it early with kStatusInterrupted.
TEST_F(UsbUnit, CancelInterruptsAReplyThatIsLate) {
    open(R"({"reply_delay_ms": 1900})");
    uint8_t reply[20];
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        link.cancelTransfers();
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(link.command(CMD_GET_INFO, nullptr, 0, reply, 20), kStatusInterrupted);
    EXPECT_LT(timer.elapsed(), 1500);
    canceller.join();
}

// close runs on this thread while the command waits on another; the command ends interrupted, and
// join waits until it has left the link.
TEST_F(UsbUnit, ClosingUnderACommandInFlightFailsItWithoutFreeingTheBackendUnderIt) {
    open(R"({"reply_delay_ms": 1900})");
    Status status = 0;
    QElapsedTimer timer;
    timer.start();
    std::thread commander([&] {
        uint8_t reply[20];
        status = link.command(CMD_GET_INFO, nullptr, 0, reply, 20);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    link.close();
    commander.join();
    EXPECT_EQ(status, kStatusInterrupted);
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_FALSE(link.connected());
}

TEST(UsbUnitLifecycle, ClosingTwiceOrAfterAFailedOpenDoesNothing) {
    UsbLink link;
    link.close();
    // A null backend fails the open, leaving a link that is not connected and that close leaves
    // alone.
    EXPECT_EQ(link.open(nullptr), STATUS_DRIVER_NAME_FAILED);
    EXPECT_FALSE(link.connected());
    uint8_t reply[20];
    // Only a failure is required here; which status comes back is not pinned down.
    EXPECT_NE(link.command(CMD_GET_INFO, nullptr, 0, reply, 20), 0u);
    link.close();
    link.close();

    auto instrument = std::make_shared<SimulatedInstrument>(defaultScenario());
    ASSERT_EQ(link.open(std::make_unique<SimulatedBackend>(instrument)), 0u);
    EXPECT_TRUE(link.connected());
    link.close();
    EXPECT_FALSE(link.connected()) << "no handle outlives its backend";
    EXPECT_EQ(link.command(CMD_GET_INFO, nullptr, 0, reply, 20), kStatusNoDevice);
    link.close();
}

// The free functions act on a program-wide link, which openSimulatedLink opens on the given
// instrument.
TEST(UsbUnitLifecycle, TheProgramsEntryPointsActOnTheProgramsLink) {
    auto instrument = std::make_shared<SimulatedInstrument>(defaultScenario());
    ASSERT_EQ(openSimulatedLink(instrument), 0u);
    EXPECT_TRUE(DeviceConnected());
    uint8_t reply[kDeviceInfoSize];
    EXPECT_EQ(DeviceCommand(CMD_GET_INFO, nullptr, 0, reply, sizeof reply), 0u);
    EXPECT_EQ(decodeDeviceInfo(reply).DataVersion, kExpectedDataVersion);
    CancelDeviceTransfers(); // nothing in flight: no effect on what follows
    EXPECT_EQ(DeviceCommand(CMD_BEGIN_READ, nullptr, 0, nullptr, 0), 0u);
    CloseUSB();
    EXPECT_FALSE(DeviceConnected());
    EXPECT_EQ(DeviceCommand(CMD_GET_INFO, nullptr, 0, reply, sizeof reply), kStatusNoDevice);
    // After CloseUSB nothing reaches the instrument, so it has seen only the two commands sent
    // while the link was open.
    EXPECT_EQ(instrument->commands(), (std::vector<uint32_t>{CMD_GET_INFO, CMD_BEGIN_READ}));
}
