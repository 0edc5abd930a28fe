// Which device file a serial port number opens.
#pragma once

#include <cstdint>
#include <string>

namespace vexor {

// "/dev/ttyS{N-1}" unless a path was set for that number.
[[nodiscard]] std::string SerialPortPath(std::int32_t port);

// Sets (or, with an empty path, clears) the device file of a port number, so
// that a port can name a USB adapter or, in tests, a pseudo-terminal.
void SetSerialPortPath(std::int32_t port, const std::string& path);

}  // namespace vexor
