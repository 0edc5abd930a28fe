// Port numbers to device files.
#include "comm/SerialPortPath.h"

#include <QSerialPortInfo>
#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "common/CoerceTexts.h"
#include "platform/moduleRegistry.h"

namespace vexor {

namespace {
// Maps a serial port number to the device file that is opened for it, and checks, stores and lists
// such paths. The map kept here belongs to the process and comes first in ResolveSerialPort; the
// stored setting follows, then the default name. The path check runs both when a setting is stored
// and when it is read back, so a setting changed by other means is checked as well.
std::map<std::int32_t, std::string>& Overrides() {
  static std::map<std::int32_t, std::string> paths;
  return paths;
}

std::string ValueName(std::int32_t port) { return "SerialPort" + std::to_string(port); }

std::string StoredPath(std::int32_t port) {
  std::string stored;
  bool created = false;
  if (!RegReadString(RegRoot::CurrentUser, kProgramKey, ValueName(port), stored, created)) return {};
  return TrimBlanksAndTabs(stored);
}

bool WantedName(const std::string& name) {
  for (const char* prefix : {"ttyS", "ttyUSB", "ttyACM"}) {
    if (name.starts_with(prefix)) return true;
  }
  return false;
}
}  // namespace

std::string DefaultSerialPortPath(std::int32_t port) { return "/dev/ttyS" + std::to_string(port - 1); }

// An override is returned as it stands. A stored path comes back together with its refusal, so a
// caller must look at Refusal before opening Path; SerialPortPath drops that reason.
SerialPortTarget ResolveSerialPort(std::int32_t port) {
  const auto& paths = Overrides();
  if (auto it = paths.find(port); it != paths.end()) return {it->second, std::nullopt};
  const std::string stored = StoredPath(port);
  if (stored.empty()) return {DefaultSerialPortPath(port), std::nullopt};
  return {stored, SerialDevicePathRefusal(stored)};
}

std::string SerialPortPath(std::int32_t port) { return ResolveSerialPort(port).Path; }

void SetSerialPortPath(std::int32_t port, const std::string& path) {
  if (path.empty()) {
    Overrides().erase(port);
  } else {
    Overrides()[port] = path;
  }
}

std::optional<std::string> SerialDevicePathRefusal(std::string_view path) {
  const std::string refused = "O dispositivo \"" + std::string(path) + "\" não é aceito: ";
  if (!path.starts_with("/dev/") || path.size() == 5) return refused + "digite um caminho em /dev.";
  for (const char c : path) {
    // The cast keeps the bytes of accented letters, which are negative where char is signed, from
    // counting as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return refused + "o caminho tem caracteres de controle.";
  }
  // Starts after the leading slash and takes one element per turn. In "/dev/a//b" the empty
  // element at 7 ends before the path does and is refused; an empty last element is left to the
  // trailing slash test.
  std::size_t at = 1;
  while (at <= path.size()) {
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string_view element = path.substr(at, end - at);
    if (element == "." || element == "..") return refused + "o caminho não pode ter \".\" nem \"..\".";
    if (element.empty() && end < path.size()) return refused + "o caminho tem \"//\".";
    at = end + 1;
  }
  if (path.ends_with('/')) return refused + "o caminho termina em \"/\".";
  return std::nullopt;
}

std::optional<std::string> StoreSerialPortPath(std::int32_t port, std::string_view path) {
  const std::string p = TrimBlanksAndTabs(path);
  // The default is not stored, so the port goes on following DefaultSerialPortPath.
  if (p.empty() || p == DefaultSerialPortPath(port)) {
    RegDeleteStringValue(RegRoot::CurrentUser, kProgramKey, ValueName(port));
    return std::nullopt;
  }
  if (auto refusal = SerialDevicePathRefusal(p)) return refusal;
  if (!RegistrySetValue(RegRoot::CurrentUser, ValueName(port), p))
    return "Não foi possível gravar o dispositivo da porta COMM " + std::to_string(port) + ".";
  return std::nullopt;
}

std::vector<std::string> MachineSerialDevices() {
  std::vector<std::string> found;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    if (WantedName(info.portName().toStdString())) found.push_back(info.systemLocation().toStdString());
  }
  std::error_code ec;
  // A missing directory sets ec and the loop does not run, leaving just the ports found above.
  for (std::filesystem::directory_iterator it("/dev/serial/by-id", ec), end; !ec && it != end; it.increment(ec)) {
    found.push_back(it->path().string());
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace vexor
