/*
 * Holds one text per port number in a process-wide map. An empty text removes the entry, and a
 * port with no entry reads as an empty string.
 */
#include "units/framework/SerialPortFaults.h"

#include <map>

namespace vexor {

namespace {
std::map<std::int32_t, std::string>& Faults() {
  static std::map<std::int32_t, std::string> faults;
  return faults;
}
}  // namespace

void SetSerialPortFault(std::int32_t port, const std::string& text) {
  if (text.empty()) {
    Faults().erase(port);
  } else {
    Faults()[port] = text;
  }
}

std::string SerialPortFault(std::int32_t port) {
  const auto it = Faults().find(port);
  return it == Faults().end() ? std::string() : it->second;
}

}  // namespace vexor
