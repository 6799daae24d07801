/*
 * Carries command frames between the program and one instrument over a USB backend that reports
 * attach and detach through callbacks into the link. open stores the backend under the mutex, then
 * opens it with an empty match table and this link's attach and detach handlers; close swaps the
 * backend out and closes it. Each command takes its own share of the backend and reads the
 * atomically held device handle, so it can run beside a close on another thread. The free
 * functions at the end route the program's established entry points to one process-wide link that
 * is never destroyed.
 */
#include "USB.h"

#include "LibusbBackend.h"
#include "Protocol.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

Q_LOGGING_CATEGORY(lcUsb, "zor.usb", QtWarningMsg)

namespace device {

namespace {
QString handleText(DeviceHandle device) {
    return QStringLiteral("0x%1").arg(reinterpret_cast<quintptr>(device), 0, 16);
}
} // namespace

UsbLink::~UsbLink() {
    close();
}

std::shared_ptr<UsbBackend> UsbLink::backend() const {
    std::lock_guard lock(m_mutex);
    return m_backend;
}

Status UsbLink::open(std::unique_ptr<UsbBackend> backend) {
    // Closing first drops any earlier backend and device, so a second open starts from a free slot
    // instead of refusing the new instrument as a second one.
    close();
    if (!backend) {
        qCDebug(lcUsb) << "open: no USB layer";
        return STATUS_DRIVER_NAME_FAILED;
    }
    std::shared_ptr<UsbBackend> opened = std::move(backend);
    {
        std::lock_guard lock(m_mutex);
        // Stored before the backend's own open runs, so that close() below finds and closes it
        // when that open fails.
        m_backend = opened;
    }
    EventTable events;
    // The callbacks capture this, so the link must outlive them; programLink() is never destroyed.
    events.attach = [this](DeviceHandle d) { return DeviceAttach(d); };
    events.detach = [this](DeviceHandle d) { DeviceDetach(d); };
    const Status status = opened->open(MatchTable{}, events);
    qCDebug(lcUsb).noquote() << "open: status" << statusText(status);
    if (status != 0)
        close();
    return status;
}

void UsbLink::close() {
    std::shared_ptr<UsbBackend> closing;
    {
        std::lock_guard lock(m_mutex);
        closing.swap(m_backend);
    }
    if (!closing)
        return;
    // Commands still in flight fail from here on; the last of them frees the backend.
    closing->close();
    // The backend's handles died with it; holding one would let a later command use it.
    m_device.store(nullptr);
    qCDebug(lcUsb) << "closed";
}

bool UsbLink::connected() const {
    return m_device.load() != nullptr;
}

Status UsbLink::command(uint32_t code, const void* data, uint32_t dataLen, void* reply,
                        uint32_t replyLen, uint32_t* replied) {
    if (replied)
        *replied = 0;
    // The local share keeps the backend alive through both transfers even if close() runs
    // meanwhile; those transfers then fail instead of reaching freed memory.
    const std::shared_ptr<UsbBackend> usb = backend();
    if (!usb)
        return kStatusNoDevice;
    const bool logging = lcUsb().isDebugEnabled();
    QElapsedTimer timer;
    if (logging)
        timer.start();

    uint8_t frame[4 + kMaxPayload];
    // The code goes out little-endian: 0x01020304 becomes the bytes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        frame[i] = static_cast<uint8_t>(code >> (8 * i));
    uint32_t n = 0;
    if (data && dataLen > 0) {
        // Payload beyond kMaxPayload is dropped: dataLen 100 sends 60 bytes, a 64-byte frame. With
        // null data nothing is copied, whatever dataLen says.
        n = std::min(dataLen, kMaxPayload);
        std::memcpy(frame + 4, data, n);
    }
    uint32_t moved = 0;
    Status status = usb->transferBulk(m_device.load(), kPipeOut, false, frame, 4 + n, &moved,
                                      kTransferTimeoutMs);
    uint32_t got = 0;
    // The reply is read only after a successful write; a failed write returns its own status with
    // 0 bytes replied.
    if (status == 0 && replyLen > 0) {
        preciseSleepMicroseconds(kReplyPauseUs);
        status = usb->transferBulk(m_device.load(), kPipeIn, true, static_cast<uint8_t*>(reply),
                                   replyLen, &got, kTransferTimeoutMs);
    }
    if (logging)
        qCDebug(lcUsb).noquote().nospace()
            << "command " << code << ": " << 4 + n << " bytes out, reply " << got << " of "
            << replyLen << " bytes, status " << statusText(status) << ", "
            << QString::number(timer.nsecsElapsed() / 1e6, 'f', 3) << " ms";
    if (replied)
        *replied = got;
    return status;
}

void UsbLink::cancelTransfers() {
    if (const std::shared_ptr<UsbBackend> usb = backend()) {
        qCDebug(lcUsb) << "cancel the transfer in flight";
        usb->cancelTransfers();
    }
}

bool UsbLink::DeviceAttach(DeviceHandle device) {
    DeviceHandle expected = nullptr;
    // Only a free slot takes the device: the held instrument stays in use.
    const bool taken = m_device.compare_exchange_strong(expected, device);
    qCDebug(lcUsb).noquote() << (taken ? "attach: instrument" : "attach: refused, one is held:")
                             << handleText(device);
    return taken;
}

void UsbLink::DeviceDetach(DeviceHandle device) {
    m_device.store(nullptr);
    qCDebug(lcUsb).noquote() << "detach:" << handleText(device);
}

UsbLink& programLink() {
    // Never destroyed: a download worker that outlived its command (its transfer ignored the
    // cancel) may still be inside command() while the process ends. CloseUSB closes it.
    static UsbLink* const link = new UsbLink;
    return *link;
}

void preciseSleepMicroseconds(uint32_t us) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Example: us 1500000 adds 500000000 ns; if tv_nsec was 700000000 it becomes 1200000000, so
    // tv_sec gains 1 plus a carry of 1, and tv_nsec ends as 200000000.
    deadline.tv_nsec += static_cast<long>(us % 1000000) * 1000;
    deadline.tv_sec += us / 1000000 + deadline.tv_nsec / 1000000000;
    deadline.tv_nsec %= 1000000000;
    // clock_nanosleep returns the error number instead of setting errno; with an absolute
    // deadline, a retry after a signal sleeps only the time still left.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

} // namespace device

device::Status OpenUSB() {
    // Each call gives the link a fresh libusb backend, closing any earlier one first.
    return device::programLink().open(device::createLibusbBackend());
}

void CloseUSB() {
    device::programLink().close();
}

bool DeviceConnected() {
    return device::programLink().connected();
}

device::Status DeviceCommand(uint32_t Code, const void* Data, uint32_t DataLen, void* Reply,
                             uint32_t ReplyLen) {
    return device::programLink().command(Code, Data, DataLen, Reply, ReplyLen);
}

void CancelDeviceTransfers() {
    device::programLink().cancelTransfers();
}
