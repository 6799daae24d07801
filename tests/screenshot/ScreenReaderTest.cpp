/*
 * Tests the screen reader against a simulated USB instrument described by a JSON scenario. Link
 * keeps the shared instrument and the opened UsbLink together, so a test can still ask the
 * instrument which commands it received. One test reads a full 1024-byte picture back unchanged
 * and checks that command 6 is the only command sent. The other checks that a detached instrument,
 * and a transfer failed by the scenario, return their status.
 */
#include "screenshot/ScreenReader.h"
#include "device/Scenario.h"
#include "device/SimulatedBackend.h"
#include "device/SimulatedInstrument.h"
#include "device/USB.h"

#include <array>
#include <gtest/gtest.h>

using namespace screenshot;

namespace {

// A link over a scenario's instrument, for as long as the object lives.
struct Link {
    explicit Link(const QByteArray& json)
        : instrument(std::make_shared<device::SimulatedInstrument>(device::parseScenario(json))) {
        // The backend shares ownership of the instrument, so the test keeps access to it after the
        // link is opened.
        usb.open(std::make_unique<device::SimulatedBackend>(instrument));
    }
    std::shared_ptr<device::SimulatedInstrument> instrument;
    device::UsbLink usb;
};

} // namespace

TEST(ScreenReader, ReadsThePictureWithCommandSixAlone) {
    QByteArray hex = QByteArray(1024, '\0');
    hex[0] = 0x01;
    // The first and last bytes are set so that a shifted or shortened copy cannot compare equal.
    hex[1023] = char(0x80);
    Link link("{\"screen_hex\": \"" + hex.toHex() + "\"}");
    std::array<uint8_t, 1024> reply{};
    ASSERT_EQ(screenReaderOver(link.usb)(reply.data()), 0u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(reply.data()), 1024), hex);
    EXPECT_EQ(link.instrument->commands(), std::vector<uint32_t>{6});
}

TEST(ScreenReader, FailsWithoutAnInstrumentOrOnAFailedTransfer) {
    const std::pair<const char*, device::Status> cases[] = {
        {R"({"attached": false})", device::kStatusNoDevice},
        {R"({"fail": [{"command": 6, "occurrence": 1, "status": 7}]})", 7},
    };
    for (const auto& [json, status] : cases) {
        // Each case gets a fresh link, so one scenario's attach state or fail rule does not carry
        // into the next case.
        Link link(json);
        std::array<uint8_t, 1024> reply{};
        EXPECT_EQ(readDeviceScreen(link.usb, reply.data()), status) << json;
    }
}
