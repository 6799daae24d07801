/*
 * Turns the driver's screen read over a link into a ScreenReader callable.
 */
#include "screenshot/ScreenReader.h"

#include "device/Protocol.h"

namespace screenshot {

device::Status readDeviceScreen(device::UsbLink& link, uint8_t* reply1024) {
    return device::readScreen(link, reply1024);
}

ScreenReader screenReaderOver(device::UsbLink& link) {
    // The link is captured by reference, not copied.
    return [&link](uint8_t* reply1024) { return readDeviceScreen(link, reply1024); };
}

} // namespace screenshot
