// The hotel system's export from outside: the header check, then every
// record the header admits read as a day in both locales.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "units/hotel/FidelioExport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string why;
  const auto header = ParseFidelioHeader(bytes, bytes.size(), why);
  if (!header) return 0;
  static const LocaleInfo comma = PtBrLocale();
  static const LocaleInfo point = [] {
    LocaleInfo l = PtBrLocale();
    l.decimalSeparator = ".";
    l.thousandsSeparator = ",";
    return l;
  }();
  for (std::uint32_t k = 0; k < header->RecordCount; ++k) {
    const std::string_view record = bytes.substr(header->HeaderLength + k * header->RecordLength, header->RecordLength);
    if (FidelioRecordDeleted(record)) continue;
    std::uint8_t set = 0;
    (void)ReadFidelioRecord(*header, record, 32767, comma, &set);
    (void)ReadFidelioRecord(*header, record, 101, point);
  }
  (void)header->LastUpdate();
  return 0;
}
