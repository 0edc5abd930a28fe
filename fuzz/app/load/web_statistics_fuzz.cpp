// The stored web statistics text: refused or read whole, and a record read
// is written back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/load/AppSettingsLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<vexor::WebStatisticsRecord> record = vexor::ReadWebStatistics(text);
  if (record && vexor::ReadWebStatistics(vexor::WriteWebStatistics(*record)) != record) std::abort();
  return 0;
}
