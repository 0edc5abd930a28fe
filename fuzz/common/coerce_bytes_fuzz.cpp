// Fuzzes the readers of numbers and dates in device answers and web records
// at any index, including ones outside the bytes present.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/CoerceBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first two bytes pick the index (signed, so negative ones come too)
  // and the count of the BCD readers.
  if (size < 2) return 0;
  const int index = static_cast<std::int8_t>(data[0]);
  const int count = static_cast<std::int8_t>(data[1]);
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  (void)vexor::CoerceArrayToInteger(bytes, index);
  (void)vexor::CoerceArrayToLong(bytes, index);
  (void)vexor::CoerceArrayToInt64(bytes, index);
  for (int order = 0; order < 4; ++order) (void)vexor::CoerceArrayToSingle(bytes, index, order & 1, order & 2);
  (void)vexor::CoerceArrayToUnixTime(bytes, index);
  for (int unitType = -1; unitType <= 6; ++unitType) (void)vexor::CoerceArrayToDateTime(unitType, bytes, index);
  (void)vexor::CoerceArrayToString(bytes, index);
  (void)vexor::CoerceBcdToDate(bytes, index);
  (void)vexor::CoerceBcdToTime(bytes, index);
  (void)vexor::CoerceBcdToDouble(bytes, index, count);
  (void)vexor::CoerceBcdToString(bytes, index, count);

  (void)vexor::CoerceBytesToInteger(bytes, index);
  (void)vexor::CoerceBytesToWord(bytes, index);
  (void)vexor::CoerceBytesToLong(bytes, index);
  (void)vexor::CoerceBytesToSingle(bytes, index);
  (void)vexor::CoerceBytesToDouble(bytes, index);
  if (const auto moment = vexor::CoerceBytesToDateTime(bytes, index)) (void)vexor::CoerceDateTimeToBytes(*moment);
  (void)vexor::CoerceBytesToDate(bytes, index);
  (void)vexor::CoerceBytesToTime(bytes, index);

  (void)vexor::CoerceHexToArray(bytes);
  (void)vexor::CoerceHexToLong(bytes);
  std::string digits(bytes);
  (void)vexor::CoerceDigitsToBcd(digits);
  return 0;
}
