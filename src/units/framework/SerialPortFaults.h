// Why a serial port last failed to open, kept by port number for the pages
// that show a unit's connection: the transport writes, the windows read.
#pragma once

#include <cstdint>
#include <string>

namespace vexor {

// The device and the system's reason ("COMM 3 (\"/dev/ttyS2\"): Permission
// denied"); empty clears it once the port opened.
void SetSerialPortFault(std::int32_t port, const std::string& text);
[[nodiscard]] std::string SerialPortFault(std::int32_t port);

}  // namespace vexor
