// The tag upgrade of stored settings texts: any text, and a second pass
// changes nothing (it runs on every load).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/load/UnitDatabaseUpgrades.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 20000) return 0;
  const std::string once = vexor::UpgradeSettingsTagsText(std::string(reinterpret_cast<const char*>(data), size));
  if (vexor::UpgradeSettingsTagsText(once) != once) std::abort();
  return 0;
}
