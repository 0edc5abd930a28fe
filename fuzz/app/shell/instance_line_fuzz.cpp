// The local server's line reader on arbitrary bytes fed in arbitrary pieces:
// no crash, a command only for an exact short line, nothing after a refusal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/shell/SingleInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the piece length.
  const std::size_t piece = 1 + data[0] % 8;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  vexor::InstanceLineReader reader;
  bool ended = false;
  std::size_t consumed = 0;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::string_view part = bytes.substr(at, piece);
    const vexor::InstanceCommand c = reader.Feed(part);
    consumed = at + part.size();
    if (ended && c != vexor::InstanceCommand::Reject) std::abort();
    if (c == vexor::InstanceCommand::Show || c == vexor::InstanceCommand::Quit) {
      const std::size_t nl = bytes.find('\n');
      if (nl != 4 || nl >= consumed) std::abort();
      if (bytes.substr(0, 4) != (c == vexor::InstanceCommand::Show ? "show" : "quit")) std::abort();
    }
    if (c != vexor::InstanceCommand::Pending) ended = true;
    if (!ended && consumed > vexor::kMaxInstanceLine) std::abort();
  }
  return 0;
}
