/*
 * Emulates the usbdevfs ioctl side of a USB device for umockdev: the handler's handle-ioctl signal
 * routes each request to handle, which answers capability and control requests at once and keeps
 * bulk transfers (URBs) in queues. Each OUT transfer's bytes go to a FrameResponder, whose answer
 * marks it done, failed or hanging, queues a reply with a ready time, or asks for an unplug
 * through the hook. An IN transfer waits in flight until a reply is ready; reap hands back
 * cancelled transfers first, then the next finished one, then, once unplugged, the rest with
 * ENODEV. One mutex guards the queues and the unplugged and ignore-cancel flags, while the
 * responder and hook run outside it.
 */
#include "EmulatedDevice.h"

#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
// linux/ioctl.h must come first: usbdevice_fs.h uses its macros without including it.
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>

namespace zorinstrument {

namespace {

// Reads the resolved local copy as the client's URB, so it is valid only for data resolved with at
// least sizeof(usbdevfs_urb) bytes.
usbdevfs_urb* urbOf(UMockdevIoctlData* data) {
    return reinterpret_cast<usbdevfs_urb*>(data->data);
}

void complete(UMockdevIoctlClient* client, long result, int err) {
    umockdev_ioctl_client_complete(client, result, err);
}

} // namespace

EmulatedDevice::EmulatedDevice(std::shared_ptr<FrameResponder> responder, UnplugHook unplugHook)
    : m_responder(std::move(responder)), m_unplugHook(std::move(unplugHook)),
      m_handler(umockdev_ioctl_base_new()) {
    // This object is the signal's user data, which onIoctl casts back; the handler is released in
    // the destructor.
    g_signal_connect(m_handler, "handle-ioctl", G_CALLBACK(&EmulatedDevice::onIoctl), this);
}

EmulatedDevice::~EmulatedDevice() {
    {
        std::lock_guard lock(m_mutex);
        // Drops the references the queues hold on each URB's data before the handler itself is
        // released.
        forgetTransfers();
    }
    g_object_unref(m_handler);
}

// Unplugged, the transfers in flight are handed back failed as the host reaps them; plugged
// in again, the device starts afresh.
void EmulatedDevice::setUnplugged(bool unplugged) {
    {
        std::lock_guard lock(m_mutex);
        // Unplugging only sets the flag and keeps the transfers in flight, so later reaps can hand
        // them back with ENODEV.
        m_unplugged = unplugged;
        if (unplugged)
            return;
        // Replugging drops every queued transfer and pending reply and clears ignore-cancel, so
        // nothing from before the unplug reaches the new session.
        forgetTransfers();
        m_ignoreCancel = false;
    }
    m_responder->onReplugged();
}

bool EmulatedDevice::unplugged() {
    std::lock_guard lock(m_mutex);
    return m_unplugged;
}

void EmulatedDevice::forgetTransfers() {
    // Each queued Urb holds the one reference on its data taken by the resolve in submit.
    for (auto* list : {&m_flying, &m_discarded}) {
        for (Urb& urb : *list)
            g_object_unref(urb.data);
        list->clear();
    }
    m_replies.clear();
}

int EmulatedDevice::onIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* self) {
    // TRUE marks the request as answered here; FALSE is returned for every request handle does not
    // know.
    return static_cast<EmulatedDevice*>(self)->handle(client) ? TRUE : FALSE;
}

bool EmulatedDevice::handle(UMockdevIoctlClient* client) {
    switch (umockdev_ioctl_client_get_request(client)) {
    case USBDEVFS_GET_CAPABILITIES: {
        UMockdevIoctlData* caps =
            umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, 4, nullptr);
        // Reap-after-disconnect matches reap, which still hands transfers back with ENODEV after
        // an unplug.
        uint32_t value = USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                         USBDEVFS_CAP_REAP_AFTER_DISCONNECT | USBDEVFS_CAP_ZERO_PACKET;
        std::memcpy(caps->data, &value, sizeof value);
        complete(client, 0, 0);
        g_object_unref(caps);
        return true;
    }
    case USBDEVFS_CLAIMINTERFACE:
    case USBDEVFS_RELEASEINTERFACE:
    case USBDEVFS_CLEAR_HALT:
    case USBDEVFS_RESET:
    case USBDEVFS_RESETEP: {
        std::lock_guard lock(m_mutex);
        // These requests change nothing and succeed while plugged; once unplugged they fail with
        // ENODEV.
        complete(client, m_unplugged ? -1 : 0, m_unplugged ? ENODEV : 0);
        return true;
    }
    case USBDEVFS_SUBMITURB:
        submit(client);
        return true;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
        reap(client);
        return true;
    case USBDEVFS_DISCARDURB:
        discard(client);
        return true;
    default:
        return false;
    }
}

void EmulatedDevice::submit(UMockdevIoctlClient* client) {
    UMockdevIoctlData* data = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0,
                                                          sizeof(usbdevfs_urb), nullptr);
    usbdevfs_urb* urb = urbOf(data);
    // Brings the transfer buffer over; urb->buffer now points to our local copy.
    if (UMockdevIoctlData* buffer = umockdev_ioctl_data_resolve(
            data, offsetof(usbdevfs_urb, buffer), urb->buffer_length, nullptr))
        g_object_unref(buffer);
    // Bit 0x80 of the endpoint address marks an IN (device-to-host) transfer, as USB defines it.
    Urb entry{data, (urb->endpoint & 0x80) != 0};
    bool unplug = false;
    if (!entry.in) {
        const auto* bytes = static_cast<const uint8_t*>(urb->buffer);
        // A negative buffer length is taken as an empty frame.
        std::vector<uint8_t> frame(bytes, bytes + std::max(urb->buffer_length, 0));
        acceptOut(entry, frame, unplug);
    }
    std::lock_guard lock(m_mutex);
    // A transfer submitted while unplugged, or whose frame asked for an unplug, is refused with
    // ENODEV and its reference dropped instead of being queued.
    if (m_unplugged || unplug) {
        g_object_unref(data);
        complete(client, -1, ENODEV);
        return;
    }
    // Transfers are kept in submission order, which nextReapable relies on.
    m_flying.push_back(entry);
    complete(client, 0, 0);
}

// Runs the responder without the lock: its unplug hook raises a uevent that comes back here.
void EmulatedDevice::acceptOut(Urb& urb, const std::vector<uint8_t>& frame, bool& unplug) {
    {
        std::lock_guard lock(m_mutex);
        // Returning here leaves unplug false; submit then refuses the transfer through
        // m_unplugged.
        if (m_unplugged)
            return;
    }
    FrameAnswer answer = m_responder->onFrame(frame);
    if (answer.out == FrameAnswer::Out::Unplug) {
        unplug = true;
        // The transfer is not queued, because submit sees unplug set and fails it with ENODEV.
        m_unplugHook(answer.replugAfter);
        return;
    }
    std::lock_guard lock(m_mutex);
    // The flag only grows: once any answer sets it, every later cancel is ignored until a replug
    // clears it.
    m_ignoreCancel |= answer.ignoreCancel;
    if (answer.out == FrameAnswer::Out::Done) {
        urb.done = true;
        // A finished OUT transfer reports the whole frame as sent.
        urb.actual = static_cast<int>(frame.size());
    } else if (answer.out == FrameAnswer::Out::Fail) {
        urb.done = true;
        // Stored negated, as URB status carries a negative errno.
        urb.status = -answer.failErrno;
    } // Hang: stays in flight until the host gives up and discards it
    // A new command ends the previous one: a reply the host gave up waiting for (timed out or
    // cancelled) must not answer this command in its place.
    m_replies.clear();
    if (answer.reply)
        m_replies.push_back({std::move(*answer.reply), Clock::now() + answer.delay});
}

void EmulatedDevice::reap(UMockdevIoctlClient* client) {
    std::lock_guard lock(m_mutex);
    // Cancelled transfers come back first with ENOENT, then finished ones, then after an unplug
    // the rest with ENODEV; with nothing to give, the reap fails with EAGAIN, or ENODEV when
    // unplugged.
    if (!m_discarded.empty()) {
        Urb urb = m_discarded.front();
        m_discarded.pop_front();
        handBack(client, urb, -ENOENT);
    } else if (Urb* ready = nextReapable()) {
        Urb urb = *ready;
        std::erase_if(m_flying, [&](const Urb& u) { return u.data == urb.data; });
        if (urb.in)
            fillIn(urb);
        handBack(client, urb, urb.status);
    } else if (m_unplugged && !m_flying.empty()) {
        Urb urb = m_flying.front();
        m_flying.pop_front();
        handBack(client, urb, -ENODEV);
    } else {
        complete(client, -1, m_unplugged ? ENODEV : EAGAIN);
    }
}

EmulatedDevice::Urb* EmulatedDevice::nextReapable() {
    // Example: with flying [IN a, OUT b done] and a reply ready, a is returned because the loop
    // meets it first; with no reply ready, b is returned; an IN behind another IN never takes the
    // reply.
    bool replyReady = !m_replies.empty() && m_replies.front().readyAt <= Clock::now();
    bool inSeen = false;
    for (Urb& urb : m_flying) {
        if (!urb.in && urb.done)
            return &urb;
        if (urb.in && !inSeen && replyReady)
            return &urb;
        inSeen = inSeen || urb.in;
    }
    return nullptr;
}

void EmulatedDevice::fillIn(Urb& urb) {
    Reply reply = std::move(m_replies.front());
    m_replies.pop_front();
    usbdevfs_urb* u = urbOf(urb.data);
    // A reply longer than the read is cut to it, as one packet would be.
    size_t n = std::min(reply.bytes.size(), static_cast<size_t>(std::max(u->buffer_length, 0)));
    if (n > 0)
        std::memcpy(u->buffer, reply.bytes.data(), n);
    urb.actual = static_cast<int>(n);
}

void EmulatedDevice::handBack(UMockdevIoctlClient* client, Urb urb, int status) {
    usbdevfs_urb* u = urbOf(urb.data);
    u->status = status;
    // A failed transfer reports no bytes, whatever was recorded for it.
    u->actual_length = status == 0 ? urb.actual : 0;
    // The reap ioctl returns the reaped URB through the caller's pointer argument, so the URB's
    // client address is written back there.
    UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client),
                                                             0, sizeof(void*), nullptr);
    umockdev_ioctl_data_set_ptr(pointer, 0, urb.data);
    complete(client, 0, 0);
    g_object_unref(pointer);
    // Drops the reference the queue held since submit; the Urb is never used after this.
    g_object_unref(urb.data);
}

void EmulatedDevice::discard(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // The cancel argument is the client-side URB address, matched against the client address of
    // each data still in flight.
    unsigned long address = *reinterpret_cast<unsigned long*>(arg->data);
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_flying.begin(), m_flying.end(),
                           [&](const Urb& u) { return u.data->client_addr == address; });
    // An address not in flight, including one already reaped or cancelled, gives EINVAL.
    if (it == m_flying.end()) {
        complete(client, -1, EINVAL);
        return;
    }
    if (!m_ignoreCancel) { // else a device (or driver) that never gives the URB back
        m_discarded.push_back(*it);
        m_flying.erase(it);
    }
    // The cancel reports success even when ignored, so the host keeps waiting for a transfer that
    // stays in flight until a replug drops it.
    complete(client, 0, 0);
}

} // namespace zorinstrument
