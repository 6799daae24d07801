/*
 * Each frame written on the OUT pipe is handed to the SimulatedInstrument. Its answer is kept as a
 * single pending reply, which the next IN read collects after the reply delay. Event callbacks are
 * copied under m_mutex and called outside it, so a callback may re-enter the backend.
 */
#include "SimulatedBackend.h"

#include "USB.h"

#include <chrono>
#include <cstring>

namespace device {

SimulatedBackend::SimulatedBackend(std::shared_ptr<SimulatedInstrument> instrument)
    : m_instrument(std::move(instrument)) {}

SimulatedBackend::~SimulatedBackend() {
    close();
}

// The device number starts at 1 and only grows, so a handle taken before an unplug and replug
// stops matching, and its transfers get kStatusNoDevice.
DeviceHandle SimulatedBackend::handle() const {
    std::lock_guard lock(m_mutex);
    return reinterpret_cast<DeviceHandle>(m_deviceNumber); // opaque to the link, never null
}

EventTable SimulatedBackend::events() const {
    std::lock_guard lock(m_mutex);
    return m_events;
}

// Events are stored before attach is reported, so the callback already sees them through events().
Status SimulatedBackend::open(const MatchTable&, const EventTable& events) {
    {
        std::lock_guard lock(m_mutex);
        m_events = events;
    }
    if (m_instrument->attached() && events.attach)
        events.attach(handle());
    return 0;
}

// Stopping the replug thread first keeps it from plugging in after close. Cancelling wakes any
// waiting read, and only then are the events cleared.
void SimulatedBackend::close() {
    stopReplug();
    cancelTransfers();
    std::lock_guard lock(m_mutex);
    m_events = {};
}

// The number grows only when the instrument was unplugged, so plugging in an attached instrument
// keeps its handle.
bool SimulatedBackend::plug() {
    if (!m_instrument->attached()) {
        std::lock_guard lock(m_mutex);
        ++m_deviceNumber;
    }
    m_instrument->setAttached(true);
    const EventTable e = events();
    return e.attach && e.attach(handle());
}

void SimulatedBackend::unplug() {
    m_instrument->setAttached(false);
    if (const EventTable e = events(); e.detach)
        e.detach(handle());
}

Status SimulatedBackend::transferBulk(DeviceHandle device, uint8_t pipe, bool read, uint8_t* buffer,
                                      uint32_t length, uint32_t* moved, uint32_t timeoutMs) {
    if (moved)
        *moved = 0;
    if (device != handle() || !m_instrument->attached())
        return kStatusNoDevice;
    if (!read) {
        if (pipe != kPipeOut)
            return kStatusIo;
        const SimulatedInstrument::Answer answer = m_instrument->receive(buffer, length);
        if (const EventTable e = events(); answer.unplugged && e.detach)
            e.detach(handle());
        if (answer.replugAfterMs)
            replugLater(*answer.replugAfterMs);
        if (answer.status != 0)
            return answer.status;
        std::lock_guard lock(m_mutex);
        m_replyPending = answer.hasReply;
        m_reply = answer.reply;
        m_replyDelayMs = answer.delayMs;
        if (moved)
            *moved = length;
        return 0;
    }
    if (pipe != kPipeIn)
        return kStatusIo;
    Status status = 0;
    if (!waitReply(timeoutMs, status))
        return status;
    // Copies at most length bytes. A longer reply is cut short, and the rest is lost because the
    // reply stops being pending.
    std::lock_guard lock(m_mutex);
    const uint32_t n = std::min<uint32_t>(length, static_cast<uint32_t>(m_reply.size()));
    if (n > 0)
        std::memcpy(buffer, m_reply.constData(), n);
    m_replyPending = false;
    if (moved)
        *moved = n;
    return 0;
}

// Waits out the reply delay (or the timeout when nothing will come); false with the status
// when the wait was cancelled or timed out.
bool SimulatedBackend::waitReply(uint32_t timeoutMs, Status& status) {
    // With a timeout of 1000: delay 0 returns at once, delay 50 waits 50 and succeeds, delay 2000
    // or no reply waits 1000 and then gives kStatusTimeout. Only a cancel arriving after the
    // generation is read here interrupts the wait.
    std::unique_lock lock(m_mutex);
    const bool pending = m_replyPending;
    const uint32_t delayMs = m_replyDelayMs;
    const uint32_t waitMs = pending ? std::min(delayMs, timeoutMs) : timeoutMs;
    const bool timesOut = !pending || delayMs > timeoutMs;
    if (waitMs == 0 && !timesOut)
        return true;
    const uint64_t generation = m_cancelGeneration;
    const bool cancelled = m_cancelled.wait_for(lock, std::chrono::milliseconds(waitMs),
                                                [&] { return m_cancelGeneration != generation; });
    if (cancelled) {
        status = kStatusInterrupted;
        return false;
    }
    if (timesOut) {
        status = kStatusTimeout;
        return false;
    }
    return true;
}

void SimulatedBackend::cancelTransfers() {
    {
        std::lock_guard lock(m_mutex);
        ++m_cancelGeneration;
    }
    m_cancelled.notify_all();
}

void SimulatedBackend::replugLater(uint32_t delayMs) {
    stopReplug(); // the earlier replug, if any, is over or no longer wanted
    std::lock_guard lock(m_mutex);
    m_replugStopped = false;
    m_replugger = std::thread([this, delayMs] {
        {
            std::unique_lock wait(m_mutex);
            if (m_replugWake.wait_for(wait, std::chrono::milliseconds(delayMs),
                                      [this] { return m_replugStopped; }))
                return;
        }
        plug();
    });
}

// The thread is taken out under the lock but joined outside it, because the thread needs m_mutex
// to run plug().
void SimulatedBackend::stopReplug() {
    std::thread replugger;
    {
        std::lock_guard lock(m_mutex);
        m_replugStopped = true;
        replugger.swap(m_replugger);
    }
    m_replugWake.notify_all();
    if (replugger.joinable())
        replugger.join();
}

Status openSimulatedLink(std::shared_ptr<SimulatedInstrument> instrument) {
    return programLink().open(std::make_unique<SimulatedBackend>(std::move(instrument)));
}

} // namespace device
