// Fuzzes the tagged-text readers with arbitrary records and field names.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/TaggedTexts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first two bytes pick where the field and section names end.
  if (size < 2) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data + 2), size - 2);
  const std::size_t nameLen = data[0] % 16 <= all.size() ? data[0] % 16 : all.size();
  const std::string_view name = all.substr(0, nameLen);
  const std::string_view rest = all.substr(nameLen);
  const std::size_t sectionLen = data[1] % 8 <= rest.size() ? data[1] % 8 : rest.size();
  const std::string_view section = rest.substr(0, sectionLen);
  const std::string_view text = rest.substr(sectionLen);

  (void)vexor::GetTagValue(text, name);
  (void)vexor::GetTagValues(text, section, name);
  (void)vexor::GetTagBoolean(text, name, false);
  (void)vexor::GetTagDateTime(text, name, 0);
  (void)vexor::GetTagTime(text, name, 45000.5);
  (void)vexor::GetTagDouble(text, name, data[1] & 0x80, 0);
  (void)vexor::GetTagLong(text, name, data[0] & 0x80, 0);
  (void)vexor::MakeTag(name, text);
  return 0;
}
