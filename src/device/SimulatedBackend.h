#pragma once
#include "SimulatedInstrument.h"
#include "UsbBackend.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

// A UsbBackend served in-process by a SimulatedInstrument: attach is reported from open() when
// the scenario's instrument is attached; an unplug reports detach and fails that command and
// every later one with kStatusNoDevice, until the scenario's replug plugs the instrument in
// again as a new device (from a thread of the backend's own); injected failures return their
// status; reply delays are waited on a condition that cancelTransfers() interrupts
// (kStatusInterrupted), and a delay longer than the transfer timeout ends in kStatusTimeout
// after the timeout.
namespace device {

class SimulatedBackend : public UsbBackend {
public:
    explicit SimulatedBackend(std::shared_ptr<SimulatedInstrument> instrument);
    ~SimulatedBackend() override;

    Status open(const MatchTable& match, const EventTable& events) override;
    void close() override;
    Status transferBulk(DeviceHandle device, uint8_t pipe, bool read, uint8_t* buffer,
                        uint32_t length, uint32_t* moved, uint32_t timeoutMs) override;
    void cancelTransfers() override;

    // Tests: plug the instrument in or pull it out (reported through the event table);
    // plug() returns attach's answer. Plugged in after an unplug, it is a new device with a
    // handle of its own.
    bool plug();
    void unplug();

    DeviceHandle handle() const;

private:
    bool waitReply(uint32_t timeoutMs, Status& status);
    void replugLater(uint32_t delayMs);
    void stopReplug();

    // The events as open() got them; empty while closed. Copied under the lock before each call.
    EventTable events() const;

    std::shared_ptr<SimulatedInstrument> m_instrument;
    mutable std::mutex m_mutex; // guards everything below
    EventTable m_events;
    std::condition_variable m_cancelled;
    uint64_t m_cancelGeneration = 0;
    bool m_replyPending = false;
    QByteArray m_reply;
    uint32_t m_replyDelayMs = 0;
    uintptr_t m_deviceNumber = 1; // the handle of the device now plugged in
    std::thread m_replugger;      // waits out the scenario's replug delay
    std::condition_variable m_replugWake;
    bool m_replugStopped = false;
};

// Opens the program's link over `instrument` (attach is reported at once when the instrument
// is attached); returns the link's status. CloseUSB ends it. For the tests of the program's
// entry points and of the window's command, which use that link.
Status openSimulatedLink(std::shared_ptr<SimulatedInstrument> instrument);

} // namespace device
