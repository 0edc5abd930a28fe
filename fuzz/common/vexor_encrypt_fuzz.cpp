// The readers of stored scrambled and packed values on arbitrary input: no crash, sound round trips.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/VexorEncrypt.h"

// Checks size limits on unpacked data and that packing and scrambling reverse exactly. Empty input
// runs too, and then both size limits are zero.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vexor::VexorEncrypt;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto bytes = VexorEncrypt::CoerceNiblesToBytes(text);
  // Two characters make one byte, so 7 characters may give at most 3.
  if (bytes.size() > size / 2) std::abort();
  (void)VexorEncrypt::DecodeMessage(text, true);
  (void)VexorEncrypt::DecodeMessage(text, false);

  const auto unpacked = VexorEncrypt::MessageExtract(text, false);
  // Growth is capped at 128 bytes per input byte: 2 in, at most 256 out.
  if (unpacked.size() > size * 128) std::abort();
  (void)VexorEncrypt::MessageExtract(text, true);
  if (VexorEncrypt::MessageExtract(VexorEncrypt::MessageCompress(text, true), true) != text) std::abort();

  // The scrambling round trip starts from nibble text, not from the raw input.
  const auto hex = VexorEncrypt::CoerceBytesToNibles(text);
  if (VexorEncrypt::DecodeMessage(VexorEncrypt::EncodeMessage(hex, static_cast<std::int64_t>(size), true), true) != hex)
    std::abort();
  return 0;
}
