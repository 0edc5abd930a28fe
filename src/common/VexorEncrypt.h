// Scrambling of stored secrets and NUL-run packing of embedded texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteString.h"

namespace vexor {

// Stateless; the members are static so a caller needs no instance.
class VexorEncrypt {
 public:
  // Two upper-case hexadecimal digits per character, high digit first.
  static std::string CoerceBytesToNibles(std::string_view message);

  // Pairs of hexadecimal digits (either case) back to characters; a last odd
  // digit is ignored; any other character gives an empty result.
  static ByteString CoerceNiblesToBytes(std::string_view message);

  // One base-36 digit per character; meant for texts of hexadecimal digits.
  // With appendKey the key's units digit leads and its tens digit closes the
  // result; the key is `key` modulo 100, or the tick count when absent.
  static std::string EncodeMessage(std::string_view message, std::optional<std::int64_t> key, bool appendKey);

  // Inverse of EncodeMessage; empty when the key digits are missing or not digits.
  static std::string DecodeMessage(std::string_view message, bool appendKey);

  // Each run of 1 to 256 NULs becomes a NUL and a count byte (0 for 256).
  static std::string MessageCompress(std::string_view message, bool base64Encoded);

  // Inverse of MessageCompress; a NUL lacking its count byte is dropped.
  static ByteString MessageExtract(std::string_view message, bool base64Encoded);
};

}  // namespace vexor
