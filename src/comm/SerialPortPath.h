// Which device file a serial port number opens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vexor {

// "/dev/ttyS{N-1}": what a port number opens when nothing else is chosen.
[[nodiscard]] std::string DefaultSerialPortPath(std::int32_t port);

// The path set for that number in this process, else the stored setting
// "SerialPort{N}" of the program's key, else the default. Read anew at each
// open, so a changed setting needs no restart.
[[nodiscard]] std::string SerialPortPath(std::int32_t port);

// The path to open and, when the stored setting may not be opened, why.
struct SerialPortTarget {
  std::string Path;
  std::optional<std::string> Refusal;
};
[[nodiscard]] SerialPortTarget ResolveSerialPort(std::int32_t port);

// Sets (or, with an empty path, clears) the device file of a port number for
// this process only: tests point a port at a pseudo-terminal with it.
void SetSerialPortPath(std::int32_t port, const std::string& path);

// A device path that a user typed or the store holds becomes a file the
// program opens: only an absolute path under /dev, without "." or ".."
// elements or control characters, is taken. The refusal text, or nothing.
[[nodiscard]] std::optional<std::string> SerialDevicePathRefusal(std::string_view path);

// Stores the device of a port number as "SerialPort{N}"; an empty path or
// the default clears the setting. The refusal text, or nothing when stored.
[[nodiscard]] std::optional<std::string> StoreSerialPortPath(std::int32_t port, std::string_view path);

// The machine's serial devices that a port may name: ttyS*, ttyUSB* and
// ttyACM* under /dev and the stable names of /dev/serial/by-id, sorted.
[[nodiscard]] std::vector<std::string> MachineSerialDevices();

}  // namespace vexor
