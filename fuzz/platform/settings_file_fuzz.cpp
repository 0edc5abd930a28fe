// Settings files and autostart Exec lines are read back from disk, where
// anyone may have edited them: parsing must hold and round-trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Autostart.h"
#include "platform/ValueFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const vexor::ValueFile::Values values = vexor::ValueFile::Parse(text);
  if (vexor::ValueFile::Parse(vexor::ValueFile::Serialize(values)) != values) std::abort();

  if (const auto args = vexor::ParseDesktopExecLine(text)) {
    const auto again = vexor::ParseDesktopExecLine(vexor::DesktopExecLine(*args));
    if (!again || *again != *args) std::abort();
  }
  return 0;
}
