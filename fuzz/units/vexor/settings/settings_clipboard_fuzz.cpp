// Clipboard blocks from other programs: the reader never fails hard, and a
// block it accepts is copied again into a block that is accepted and then
// copies to itself (numbers settle at 15 significant digits on the first copy).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "units/vexor/settings/MeterSettingsClipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // Most inputs would fail at the header; give half of them a right one.
  static const ByteString header = [] { return ByteString(SettingsTextHeader()); }();
  for (int withHeader = 0; withHeader < 2; ++withHeader) {
    const ByteString block = withHeader ? header + ByteString(bytes) : ByteString(bytes);
    const auto record = ReadSettingsClipboardBlock(block);
    if (!record) continue;
    const auto again = SettingsClipboardBlock(*record);
    if (!again) std::abort();
    const auto back = ReadSettingsClipboardBlock(*again);
    if (!back || SettingsClipboardBlock(*back) != again) std::abort();
  }
  return 0;
}
