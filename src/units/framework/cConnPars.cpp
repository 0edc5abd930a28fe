// Cuts and defaults of the connection parameters.
#include "units/framework/cConnPars.h"

#include "common/Intervals.h"

namespace vexor {

// Brings stored connection settings into their allowed ranges and works out the reply time-out
// that suits a unit's kind of line.
std::int32_t cConnPars::DelayFromStored(std::int32_t stored) {
  const std::int32_t v = stored & 0x7FFFFFFF;
  return v > kMaxDelayMs ? kMaxDelayMs : v;
}

std::int32_t cConnPars::TimeoutFromStored(std::int32_t stored) {
  // Clearing the sign bit is not negating: -1 becomes 2147483647 and is then cut to 60000.
  const std::int32_t v = stored & 0x7FFFFFFF;
  return v > kMaxTimeoutMs ? kMaxTimeoutMs : v;
}

std::int32_t cConnPars::PortFromStored(std::int64_t stored) {
  return (stored >= 1 && stored <= 65535) ? static_cast<std::int32_t>(stored) : 0;
}

std::int32_t cConnPars::BaudrateFromStored(std::int32_t stored) { return ValidateBaudRate(stored, kDefaultBaudrate); }

std::int32_t cConnPars::EffectiveTimeoutMs() const {
  if (Timeout > 0) return Timeout;
  switch (ConnType) {
    case ConnTypeTcpClient:
    case ConnTypeTcpServer: return 30000;
    case ConnTypeModem:
      if (Timeout < 0) return 3000;
      [[fallthrough]];
    // At 9600 baud this gives 1152000 / 9600 + 500 = 620 ms; slower lines wait longer.
    default:
      // A zero rate would divide by zero; it never survives loading.
      return (Baudrate > 0 ? 1152000 / Baudrate : 0) + 500;
  }
}

}  // namespace vexor
