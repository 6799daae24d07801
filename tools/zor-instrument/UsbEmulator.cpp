/*
 * Emulates USB instruments with a umockdev testbed. Each device gets an EmulatedDevice whose ioctl
 * handler is attached to its node, plus a sysfs record built from text with hand-made descriptors.
 * Unplug removes the record and raises a remove uevent; replug adds the record again while the
 * handler stays attached. Timed returns that a frame asks for go into m_replugs, which a lazily
 * started thread works through. One recursive mutex guards everything, so the public methods can
 * call one another.
 */
#include "UsbEmulator.h"

#include "EmulatedDevice.h"

#include <umockdev.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <unistd.h>

namespace zorinstrument {

namespace {

std::string devnode(int devnum) {
    char text[32];
    std::snprintf(text, sizeof text, "/dev/bus/usb/001/%03d", devnum);
    return text;
}

// A sysfs folder named like a root hub, so that libusb looks for no parent hub.
std::string devpath(int devnum) {
    return "/devices/usb" + std::to_string(devnum);
}

// Only the low byte of each int is kept, so vendorId >> 8 passes as one byte; {0x12, 0x01} gives
// "1201".
std::string hexBytes(std::initializer_list<int> bytes) {
    std::string out;
    char two[3];
    for (int b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b & 0xFF);
        out += two;
    }
    return out;
}

// A umockdev record: P is the sysfs path, N the node, E the uevent properties, A the attributes
// (their newline written escaped) and H the descriptors in hex.
std::string deviceText(int devnum, const DeviceIdentity& identity) {
    char num[4];
    std::snprintf(num, sizeof num, "%03d", devnum);
    return "P: " + devpath(devnum) + "\nN: bus/usb/001/" + num +
           "\nE: SUBSYSTEM=usb\nE: DRIVER=usb\nE: BUSNUM=001\nE: DEVNUM=" + num +
           "\nE: DEVNAME=" + devnode(devnum) +
           "\nE: DEVTYPE=usb_device\nA: bConfigurationValue=1\\n\nA: busnum=1\\n\nA: devnum=" +
           std::to_string(devnum) +
           "\\n\nA: speed=12\\n\nH: descriptors=" + descriptorsHex(identity) + "\n";
}

// Frees the GError before throwing its message; with no GError, the text ends in "failed".
void check(bool ok, GError* error, const std::string& what) {
    if (ok)
        return;
    std::string text = what + ": " + (error ? error->message : "failed");
    if (error)
        g_error_free(error);
    throw std::runtime_error(text);
}

} // namespace

// The preload goes in front of any earlier LD_PRELOAD, so "libfoo.so" becomes
// "libumockdev-preload.so.0 libfoo.so". The re-run program then finds the name and returns at
// once. execv returns only when it fails.
void ensureUmockdevPreload(char** argv) {
    constexpr const char* preloadLibrary = "libumockdev-preload.so.0";
    const char* current = std::getenv("LD_PRELOAD");
    if (current && std::strstr(current, preloadLibrary))
        return;
    std::string preload = preloadLibrary;
    if (current && *current)
        preload += std::string(" ") + current;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    execv("/proc/self/exe", argv);
    std::perror("re-running under the umockdev preload");
    std::exit(127);
}

// The 16-bit ids are written low byte first, as USB descriptors store them.
std::string descriptorsHex(const DeviceIdentity& id) {
    const int mps = 64; // full-speed bulk packets
    return hexBytes({0x12, 0x01, 0x00, 0x02, id.deviceClass, id.deviceSubClass, 0x00, 0x40,
                     id.vendorId & 0xFF, id.vendorId >> 8, id.productId & 0xFF, id.productId >> 8,
                     0x00, 0x01, 0x00, 0x00, 0x00, 0x01}) +
           hexBytes({0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32}) +
           hexBytes({0x09, 0x04, 0x00, 0x00, 0x02, id.interfaceClass, id.interfaceSubClass,
                     id.interfaceProtocol, 0x00}) +
           hexBytes({0x07, 0x05, device::kPipeOut, 0x02, mps, 0x00, 0x00}) +
           hexBytes({0x07, 0x05, device::kPipeIn, 0x02, mps, 0x00, 0x00});
}

UsbEmulator::UsbEmulator() : m_testbed(umockdev_testbed_new()) {
    if (!m_testbed)
        throw std::runtime_error("cannot create the umockdev testbed");
}

// The stop flag is set under the mutex, so the thread cannot miss it between its check and its
// wait. It is joined before the testbed is released.
UsbEmulator::~UsbEmulator() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_replugWake.notify_all();
    if (m_replugger.joinable())
        m_replugger.join();
    g_object_unref(m_testbed); // stops the handlers before the devices go
    m_devices.clear();
}

void UsbEmulator::plug(int devnum, std::shared_ptr<FrameResponder> responder,
                       const DeviceIdentity& identity) {
    std::lock_guard lock(m_mutex);
    // Bad or used numbers are refused before anything changes.
    if (devnum < 2 || devnum > 127 || m_devices.count(devnum))
        throw std::invalid_argument("bad or used device number " + std::to_string(devnum));
    auto device = std::make_unique<EmulatedDevice>(
        std::move(responder), [this, devnum](std::optional<std::chrono::milliseconds> after) {
            unplugByDevice(devnum, after);
        });
    GError* error = nullptr;
    // The handler must be in place before the device appears, or an early open finds no one.
    check(umockdev_testbed_attach_ioctl(m_testbed, devnode(devnum).c_str(), device->handler(),
                                        &error),
          error, "attach ioctl handler");
    m_devices.emplace(devnum, std::move(device));
    m_identities[devnum] = identity;
    check(umockdev_testbed_add_from_string(m_testbed, deviceText(devnum, identity).c_str(), &error),
          error, "add device");
}

void UsbEmulator::unplug(int devnum) {
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(devnum);
    // The device is marked unplugged before the uevent, so its transfers already fail when a
    // listener reacts.
    if (it == m_devices.end() || it->second->unplugged())
        return;
    m_replugs.erase(devnum); // pulled out by hand: no timed return
    it->second->setUnplugged(true);
    umockdev_testbed_uevent(m_testbed, ("/sys" + devpath(devnum)).c_str(), "remove");
    // Gone from sysfs too, so a program started meanwhile finds no instrument.
    umockdev_testbed_remove_device(m_testbed, ("/sys" + devpath(devnum)).c_str());
}

void UsbEmulator::replug(int devnum) {
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(devnum);
    // The identity saved at plug gives the returning device the same descriptors.
    if (it == m_devices.end() || !it->second->unplugged())
        return;
    m_replugs.erase(devnum);
    it->second->setUnplugged(false);
    GError* error = nullptr; // the ioctl handler stayed attached to the device node
    check(umockdev_testbed_add_from_string(
              m_testbed, deviceText(devnum, m_identities.at(devnum)).c_str(), &error),
          error, "add device");
}

bool UsbEmulator::toggle(int devnum) {
    std::lock_guard lock(m_mutex);
    auto it = m_devices.find(devnum);
    if (it == m_devices.end())
        return false;
    if (it->second->unplugged())
        replug(devnum);
    else
        unplug(devnum);
    // The state after the call, so false after an unplug.
    return !it->second->unplugged();
}

void UsbEmulator::unplugByDevice(int devnum, std::optional<std::chrono::milliseconds> after) {
    std::lock_guard lock(m_mutex);
    // unplug drops any earlier timed return, so a new time set for the same devnum replaces the
    // old one.
    unplug(devnum);
    if (!after)
        return;
    m_replugs[devnum] = std::chrono::steady_clock::now() + *after;
    if (!m_replugger.joinable())
        m_replugger = std::thread([this] { runReplugs(); });
    m_replugWake.notify_all();
}

// Every wake starts the loop over, since the map or the stop flag may have changed and wait_until
// may return early.
void UsbEmulator::runReplugs() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_replugs.empty()) {
            m_replugWake.wait(lock);
            continue;
        }
        auto next = std::min_element(m_replugs.begin(), m_replugs.end(),
                                     [](auto& a, auto& b) { return a.second < b.second; });
        if (next->second > std::chrono::steady_clock::now()) {
            m_replugWake.wait_until(lock, next->second);
            continue;
        }
        const int devnum = next->first;
        m_replugs.erase(next);
        // A failing replug is only reported, so the returns of other devices go on.
        try {
            replug(devnum); // nothing when a hand plugged it in meanwhile
        } catch (const std::exception& e) {
            std::fprintf(stderr, "zor-instrument: %s\n", e.what());
        }
    }
}

} // namespace zorinstrument
