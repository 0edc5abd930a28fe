// The ION meter's web readers on answers from outside: the first byte picks
// an offset, the rest goes to every reader and record check.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "units/ion/IonWebRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor;
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  (void)ParseIonDayAnswer(bytes);
  (void)ParseIonServerRecord(bytes, data[0] % 8);
  (void)ParseIonSyncRecord(bytes, data[0] % 8);
  (void)websync::ParseSyncList(bytes, kIonKindDays);
  (void)websync::ParseServerDate(bytes);
  if (auto settings = ParseIonSettings(bytes)) {
    const IonSettingsCheck check = CheckReceivedIonSettings(*settings, {"/nonexistent/Exportados", ""});
    // What the check lets through must travel back out.
    if (check.Refused.empty()) (void)BuildIonSettingsBody("", check.Values);
  }
  return 0;
}
