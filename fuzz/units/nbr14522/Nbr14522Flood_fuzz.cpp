// A line that floods a reading with bytes without end: the first byte picks
// the framing, the link state and the chunk size, the rest is repeated for
// ever (ENQ and EOT, a wait signal, a block cut short). Each answer ends by
// its longest form, as the transport bounds it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "support/EndlessAnswer.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"
#include "units/nbr14522/protocol/Nbr14522Link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor::nbr14522;
  if (size < 3) return 0;
  Nbr14522Link link;
  link.SetFraming(static_cast<Framing>(1 + data[0] % 3));
  link.SetAddress(7);
  link.ExpectedBlocks(data[1] % 8);
  const std::uint8_t command = (data[1] & 0x80) ? 0x26 : 0x14;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  double now = 0;
  // A few exchanges in a row: the link's state carries from one to the next.
  for (int exchange = 0; exchange < 4; ++exchange) {
    const LinkMessage m = link.Next([command] { return LinkCommand{command, 0, 0}; });
    if (m.ResponseLength <= 0) {
      (void)link.Process({}, false, now);
      continue;
    }
    (void)fuzz::EndlessAnswer(bytes, 1 + ((data[0] >> 2) + exchange * 13) % 97, m.ResponseLength, m.ResponseLimit,
                              [&](std::string_view held, bool timeout) {
                                const LinkResult r = link.Process(held, timeout, now);
                                now += 1000;
                                if (r.What == LinkResult::Kind::Complete) link.Accepted(false);
                                return fuzz::UnitAnswer{r.What == LinkResult::Kind::More ? r.ExtraBytes : 0,
                                                        r.What == LinkResult::Kind::Failed};
                              });
  }
  return 0;
}
