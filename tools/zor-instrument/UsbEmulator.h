#pragma once
#include "device/UsbBackend.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

typedef struct _UMockdevTestbed UMockdevTestbed;

// A USB instrument emulated at the kernel interface: libusb in this process (run under the
// umockdev preload) or in a child that inherits UMOCKDEV_DIR sees a real usbfs device.
namespace zorinstrument {

// How the emulated device ends one OUT transfer, and what the host may read after it.
struct FrameAnswer {
    enum class Out { Done, Fail, Hang, Unplug };
    Out out = Out::Done;
    int failErrno = 0;                         // Fail: the URB completes with status -failErrno
    std::optional<std::vector<uint8_t>> reply; // handed to the next IN transfer
    std::chrono::milliseconds delay{0};        // the reply is ready only this much later
    bool ignoreCancel = false; // from now on the device acknowledges discards but keeps the URBs
    std::optional<std::chrono::milliseconds> replugAfter; // Unplug: back, as a new device, then
};

// The instrument behind the device; called on umockdev's own thread, one frame at a time.
class FrameResponder {
public:
    virtual ~FrameResponder() = default;
    virtual FrameAnswer onFrame(const std::vector<uint8_t>& frame) = 0;
    // The device is plugged in again after an unplug.
    virtual void onReplugged() {}
};

// What the device says about itself in its descriptors; by default what the program matches.
struct DeviceIdentity {
    uint16_t vendorId = device::MatchTable{}.VendorId;
    uint16_t productId = device::MatchTable{}.ProductId;
    uint8_t deviceClass = device::MatchTable{}.DeviceClass;
    uint8_t deviceSubClass = device::MatchTable{}.DeviceSubClass;
    uint8_t interfaceClass = device::MatchTable{}.InterfaceClass;
    uint8_t interfaceSubClass = device::MatchTable{}.InterfaceSubClass;
    uint8_t interfaceProtocol = device::MatchTable{}.InterfaceProtocol;
};

class EmulatedDevice;

class UsbEmulator {
public:
    UsbEmulator(); // creates the testbed and sets UMOCKDEV_DIR for this process
    ~UsbEmulator();
    UsbEmulator(const UsbEmulator&) = delete;
    UsbEmulator& operator=(const UsbEmulator&) = delete;

    // Plugs a device in as /dev/bus/usb/001/<devnum> (devnum 2..127).
    void plug(int devnum, std::shared_ptr<FrameResponder> responder,
              const DeviceIdentity& identity = {});
    // The device leaves: a "remove" uevent; its transfers fail from now on. Nothing happens
    // when it is not plugged in.
    void unplug(int devnum);
    // A device unplugged before comes back as a new device, with a fresh state. Nothing
    // happens when it is plugged in.
    void replug(int devnum);
    // Unplugs a plugged-in device, replugs an unplugged one; returns whether it is plugged in.
    bool toggle(int devnum);

private:
    // What a device's own frame asked for: out now, and back after `after` if given.
    void unplugByDevice(int devnum, std::optional<std::chrono::milliseconds> after);
    void runReplugs();

    UMockdevTestbed* m_testbed = nullptr;
    std::recursive_mutex m_mutex; // guards the members below; a uevent may call back in
    std::map<int, std::unique_ptr<EmulatedDevice>> m_devices;
    std::map<int, DeviceIdentity> m_identities; // for the descriptors of a replug
    std::map<int, std::chrono::steady_clock::time_point> m_replugs; // devnum -> when
    std::condition_variable_any m_replugWake;
    bool m_stopping = false;
    std::thread m_replugger; // started with the first timed replug
};

// The umockdev preload must be in the process that raises uevents as well as in the one that
// uses libusb: re-executes this program under it (argv as main got it) unless it already is.
// Returns only when the preload is in place; exits with 127 when the re-execution fails.
void ensureUmockdevPreload(char** argv);

// The hex text of the device and configuration descriptors (one interface, bulk OUT
// device::kPipeOut and bulk IN device::kPipeIn) as sysfs shows them.
std::string descriptorsHex(const DeviceIdentity& identity);

} // namespace zorinstrument
