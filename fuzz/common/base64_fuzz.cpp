// Base64Decode on arbitrary text: no crash, and whatever decodes re-encodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/moduleCRC16.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const vexor::ByteString bytes = vexor::Base64Decode(text);
  if (bytes.size() > size) std::abort();
  if (vexor::Base64Decode(vexor::Base64Encode(bytes, true)) != bytes) std::abort();
  (void)vexor::Crc16Modbus(text, 0, -1, 255);
  (void)vexor::Crc16Poly8005(text, 0, static_cast<std::int32_t>(size), 0xFFFF);
  return 0;
}
