// DecodeBody on arbitrary bytes under every scheme; what EncodeBody makes
// decodes back to the body and its CRC.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comm/WebBodyCoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (int scheme = 0; scheme <= 3; ++scheme) {
    if (vexor::DecodeBody(text, scheme).size() > size) std::abort();
    if (scheme == 1 || scheme == 2) {
      const vexor::ByteString back = vexor::DecodeBody(vexor::EncodeBody(text, scheme), scheme);
      if (back.size() != size + 2 || back.compare(0, size, text) != 0) std::abort();
    }
  }
  return 0;
}
