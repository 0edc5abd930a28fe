// Meter bytes from outside through each framing: the first byte picks the
// framing and the expected blocks, the rest arrives in chunks, with and
// without the time-out, the messages between them built as the unit would.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "units/nbr14522/protocol/Nbr14522Frame.h"
#include "units/nbr14522/protocol/Nbr14522Link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor::nbr14522;
  if (size < 2) return 0;
  Nbr14522Link link;
  link.SetFraming(static_cast<Framing>(1 + data[0] % 3));
  link.SetAddress(static_cast<std::uint8_t>(1 + data[1] % 99));
  link.ExpectedBlocks(data[0] >> 2);
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  const std::uint8_t command = (data[1] & 0x80) ? 0x26 : 0x14;
  std::size_t pos = 0;
  double now = 0;
  while (pos < bytes.size()) {
    (void)link.Next([command] { return LinkCommand{command, 0, 0}; });
    // The chunk's length comes from its first byte.
    const std::size_t len = 1 + static_cast<std::uint8_t>(bytes[pos]) * 3;
    const std::string_view chunk = bytes.substr(pos + 1, len);
    pos += 1 + len;
    const LinkResult r = link.Process(chunk, (len & 1) != 0, now);
    now += 7000;
    if (r.What == LinkResult::Kind::Complete) {
      const auto& a = link.AnswerBuffer();
      if (a.empty() || a.size() % kBlockLength != 0) __builtin_trap();
      link.Accepted((len & 2) != 0);
    }
  }
  (void)AnswerFromHex(bytes);
  return 0;
}
