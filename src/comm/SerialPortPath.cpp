// Port numbers to device files.
#include "comm/SerialPortPath.h"

#include <map>

#include "platform/moduleRegistry.h"

namespace vexor {

namespace {
std::map<std::int32_t, std::string>& Overrides() {
  static std::map<std::int32_t, std::string> paths;
  return paths;
}
}  // namespace

std::string SerialPortPath(std::int32_t port) {
  const auto& paths = Overrides();
  if (auto it = paths.find(port); it != paths.end()) return it->second;
  std::string stored;
  bool created = false;
  if (RegReadString(RegRoot::CurrentUser, kProgramKey, "SerialPort" + std::to_string(port), stored, created) &&
      !stored.empty()) {
    return stored;
  }
  return "/dev/ttyS" + std::to_string(port - 1);
}

void SetSerialPortPath(std::int32_t port, const std::string& path) {
  if (path.empty()) {
    Overrides().erase(port);
  } else {
    Overrides()[port] = path;
  }
}

}  // namespace vexor
