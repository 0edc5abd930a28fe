// The Modbus meters' web readers on answers from outside: the first byte picks
// a day or billing key, the rest goes to every reader and record check, whole
// and behind a one-byte offset.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "units/meters/MeterWebRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor;
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::int32_t day = 8000 + data[0] * 4;
  const std::int64_t key = websync::DateTimeKey(36526.0 + day + 0.5);
  for (MeterWebTotals coding : {MeterWebTotals::Single, MeterWebTotals::Int32}) {
    (void)ParseMeterDayAnswer(bytes, coding);
    (void)ParseMeterServerRecord(bytes, data[0] % 8, coding);
  }
  (void)ParseMeterBillingAnswer(bytes, key);
  (void)ParseMeterSyncRecord(bytes, data[0] % 8);
  (void)websync::ParseSyncList(bytes, kMeterKindBillings);
  (void)websync::ParseSyncList(bytes, kMeterKindDays);
  (void)websync::ParseServerDate(bytes);
  if (auto settings = ParseMeterSettings(bytes)) {
    const ModbusSettingsCheck check = CheckReceivedMeterSettings(*settings);
    // What the check lets through must travel back out.
    if (check.Refused.empty()) (void)BuildMeterSettingsBody("", check.Values);
  }
  return 0;
}
