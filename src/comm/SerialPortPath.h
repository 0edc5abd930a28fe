// Which device file a serial port number opens.
#pragma once

#include <cstdint>
#include <string>

namespace vexor {

// The path set for that number in this process, else the stored setting
// "SerialPort{N}" of the program's key, else "/dev/ttyS{N-1}".
[[nodiscard]] std::string SerialPortPath(std::int32_t port);

// Sets (or, with an empty path, clears) the device file of a port number, so
// that a port can name a USB adapter or, in tests, a pseudo-terminal.
void SetSerialPortPath(std::int32_t port, const std::string& path);

}  // namespace vexor
