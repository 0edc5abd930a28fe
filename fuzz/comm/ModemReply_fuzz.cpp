// Fuzzes the modem reply recognition and the dial-number check with arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "comm/modModem.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (auto what : {vexor::ModemLookFor::Ok, vexor::ModemLookFor::DialResult, vexor::ModemLookFor::CarrierLoss}) {
    const auto kind = vexor::ModemReply(text, what);
    // A reply is never recognised without a line end in the bytes.
    if (kind != vexor::ModemReplyKind::None && text.find("\r\n") == std::string_view::npos) std::abort();
  }
  if (const auto dial = vexor::ModemDialString(text)) {
    if (dial->size() > vexor::kMaxDialDigits) std::abort();
    if (dial->find_first_of("\r\n;") != std::string::npos) std::abort();
  }
  return 0;
}
