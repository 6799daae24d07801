#pragma once
#include "device/USB.h"

#include <cstdint>
#include <functional>

namespace screenshot {

// Reads the display picture into a 1024-byte buffer; returns the device status (0 = success).
using ScreenReader = std::function<device::Status(uint8_t* reply1024)>;

// The driver's screen conversation over `link`.
device::Status readDeviceScreen(device::UsbLink& link, uint8_t* reply1024);
// A reader over `link`, which must outlive it.
ScreenReader screenReaderOver(device::UsbLink& link);

} // namespace screenshot
