// The hotel unit's web payloads from outside: a choice byte picks the reader
// (settings record, month answer, batch record,
// sync block, list of month marks); the rest is the payload.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "units/hotel/FidelioWeb.h"
#include "units/websync/WebSyncKeys.h"
#include "units/websync/WebSyncSession.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor;
  if (size < 2) return 0;
  const std::string_view payload(reinterpret_cast<const char*>(data) + 2, size - 2);
  switch (data[0] % 5) {
    case 0:
      if (const auto r = ParseFidelioSettings(payload)) {
        (void)RefusedFidelioSettings(*r, data[1] & 1);
        (void)BuildFidelioSettings(*r);
      }
      break;
    case 1: (void)ParseFidelioMonthAnswer(payload); break;
    case 2: (void)ParseFidelioServerRecord(payload, data[1] % 8); break;
    case 3: {
      constexpr int kinds[] = {websync::kKindGeneral, websync::kKindInterruptions};
      (void)websync::ParseServerSyncRecord(payload, data[1] % 8, 8, kinds);
      break;
    }
    default: (void)websync::ParseSyncList(payload, websync::kKindInterruptions); break;
  }
  return 0;
}
