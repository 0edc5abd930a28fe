/*
 * Checks the characters of a port text, and separately reads it as a number within range.
 */
#include "common/PortNumberText.h"

namespace vexor {

bool IsPlainNumberText(std::string_view text) {
  return text.find_first_not_of(" \t0123456789") == std::string_view::npos;
}

std::optional<std::int32_t> ReadSerialPortNumber(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view t = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  // Five characters at most keep the sum to 99999, far from overflow; leading zeros count, so
  // "000080" is refused.
  if (t.empty() || t.size() > 5) return std::nullopt;
  std::int32_t value = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return value;
}

}  // namespace vexor
