// Cuts and defaults of the connection parameters.
#include "units/framework/cConnPars.h"

#include <array>

namespace vexor {

namespace {
// The line speeds a unit may be set to.
constexpr std::array<std::int32_t, 12> kBaudRates = {300,   600,   1200,  2400,  4800,  9600,
                                                     14400, 19200, 28800, 38400, 57600, 115200};
}  // namespace

std::int32_t cConnPars::DelayFromStored(std::int32_t stored) {
  const std::int32_t v = stored & 0x7FFFFFFF;
  return v > kMaxDelayMs ? kMaxDelayMs : v;
}

std::int32_t cConnPars::TimeoutFromStored(std::int32_t stored) {
  const std::int32_t v = stored & 0x7FFFFFFF;
  return v > kMaxTimeoutMs ? kMaxTimeoutMs : v;
}

std::int32_t cConnPars::PortFromStored(std::int64_t stored) {
  return (stored >= 1 && stored <= 65535) ? static_cast<std::int32_t>(stored) : 0;
}

std::int32_t cConnPars::BaudrateFromStored(std::int32_t stored) {
  for (std::int32_t rate : kBaudRates) {
    if (rate == stored) return stored;
  }
  return kDefaultBaudrate;
}

std::int32_t cConnPars::EffectiveTimeoutMs() const {
  if (Timeout > 0) return Timeout;
  switch (ConnType) {
    case ConnTypeTcpClient:
    case ConnTypeTcpServer:
      return 30000;
    case ConnTypeModem:
      if (Timeout < 0) return 3000;
      [[fallthrough]];
    default:
      // A zero rate would divide by zero; it never survives loading.
      return (Baudrate > 0 ? 1152000 / Baudrate : 0) + 500;
  }
}

}  // namespace vexor
