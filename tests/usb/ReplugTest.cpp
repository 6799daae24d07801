// Pulling the instrument out and plugging it in again, over and over, with the real libusb
// backend and the real download worker: idle and in the middle of a read.
#include "ScenarioResponder.h"
#include "TestInstrument.h"

#include "device/LibusbBackend.h"
#include "device/Protocol.h"
#include "device/Scenario.h"
#include "device/USB.h"
#include "download/Download.h"

#include "common/ProcessFootprint.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;

namespace {

constexpr int kCycles = 50;
constexpr size_t kRecords = 20;

QByteArray recordsScenario(int replyDelayMs) {
    QByteArray records;
    for (size_t i = 0; i < kRecords; ++i)
        records += (i ? "," : "") + QByteArray(R"({"date": "2026-07-01 10:00:00", "number": )") +
                   QByteArray::number(qulonglong(i + 1)) + "}";
    return R"({"reply_delay_ms": )" + QByteArray::number(replyDelayMs) + R"(, "records": [)" +
           records + "]}";
}

struct Read {
    download::DownloadOutcome outcome;
    size_t results = 0;
};

Read readAll(device::UsbLink& link) {
    TArrayOfMsrResult results;
    Read r;
    r.outcome = download::downloadAll(link, results);
    r.results = results.size();
    return r;
}

} // namespace

TEST(UsbReplug, FiftyUnplugsIdleAndDuringAReadEndEveryReadAndTheNextOneWorks) {
    zorinstrument::UsbEmulator emulator;
    auto instrument =
        std::make_shared<device::SimulatedInstrument>(device::parseScenario(recordsScenario(3)));
    emulator.plug(2, std::make_shared<zorinstrument::ScenarioResponder>(instrument));
    device::UsbLink link;
    ASSERT_EQ(link.open(device::createLibusbBackend()), 0u);
    ASSERT_TRUE(eventually([&] { return link.connected(); }));

    ProcessFootprint settled;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        // Idle.
        emulator.unplug(2);
        ASSERT_TRUE(eventually([&] { return !link.connected(); }));
        EXPECT_EQ(readAll(link).outcome.status, device::kStatusNoDevice);
        emulator.replug(2);
        ASSERT_TRUE(eventually([&] { return link.connected(); }));
        Read after = readAll(link);
        EXPECT_EQ(after.outcome.status, 0u);
        EXPECT_TRUE(after.outcome.completed);
        EXPECT_EQ(after.results, kRecords);

        // During a read, at a different record each time.
        const size_t sentBefore = instrument->commands().size();
        std::thread puller([&] {
            // Pulled once the read has sent its first 1..15 commands of 23.
            const size_t sent = sentBefore + 1 + cycle % 15;
            eventually([&] { return instrument->commands().size() >= sent; });
            emulator.unplug(2);
        });
        const Read cut = readAll(link);
        puller.join();
        EXPECT_TRUE(cut.outcome.ended) << "every read ends";
        EXPECT_EQ(cut.outcome.status, device::kStatusNoDevice);
        EXPECT_FALSE(cut.outcome.completed);
        EXPECT_EQ(cut.results, 0u) << "nothing of a cut read is given";
        // The system reports the leave on its own time; the instrument is plugged in again
        // after that, as a hand would.
        ASSERT_TRUE(eventually([&] { return !link.connected(); }));
        emulator.replug(2);
        ASSERT_TRUE(eventually([&] { return link.connected(); }));
        after = readAll(link);
        EXPECT_TRUE(after.outcome.completed);
        EXPECT_EQ(after.results, kRecords);

        if (cycle == 4) // after the first cycles, which fill caches once
            settled = ProcessFootprint::now();
    }
    EXPECT_TRUE(ProcessFootprint::threadsFallTo(settled.threads)) << "threads were left behind";
    EXPECT_LT(ProcessFootprint::now().residentKiB - settled.residentKiB, 4096)
        << "resident memory grew";
}

// The scenario's own unplug and replug, as zor-instrument serves it to the real libusb
// backend: the read in flight fails, and the instrument comes back as a new device.
TEST(UsbReplug, AScenarioReplugBringsTheInstrumentBackAsANewDevice) {
    zorinstrument::UsbEmulator emulator;
    auto instrument = std::make_shared<device::SimulatedInstrument>(device::parseScenario(R"({
        "record_count": 3, "unplug_before": {"command": 4, "occurrence": 2},
        "replug_after_ms": 300})"));
    emulator.plug(2, std::make_shared<zorinstrument::ScenarioResponder>(instrument));
    device::UsbLink link;
    ASSERT_EQ(link.open(device::createLibusbBackend()), 0u);
    ASSERT_TRUE(eventually([&] { return link.connected(); }));
    EXPECT_EQ(readAll(link).outcome.status, device::kStatusNoDevice);
    ASSERT_TRUE(eventually([&] { return !link.connected(); }));
    ASSERT_TRUE(eventually([&] { return link.connected(); }));
    const Read again = readAll(link);
    EXPECT_EQ(again.outcome.status, 0u) << std::hex << again.outcome.status;
    EXPECT_TRUE(again.outcome.completed);
    EXPECT_EQ(again.results, 3u);
}
