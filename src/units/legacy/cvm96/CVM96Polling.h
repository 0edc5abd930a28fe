// The analyser's request table on the shared legacy polling.
#pragma once

#include <array>
#include <cstdint>

#include "units/legacy/LegacyPolling.h"

namespace vexor {

using CVM96Request = LegacyRequest;
using CVM96AnswerFault = LegacyAnswerFault;

inline constexpr std::size_t kCVM96Steps = 11;
// Steps 0 to 8 read register blocks; 9 and 10 switch coils 0x0836 and 0x0834
// on, writes of unknown effect that the automatic cycle never sends.
[[nodiscard]] const std::array<CVM96Request, kCVM96Steps>& CVM96RequestTable();

class CVM96Polling : public LegacyPolling {
 public:
  CVM96Polling() : LegacyPolling(CVM96RequestTable()) {}
};

}  // namespace vexor
