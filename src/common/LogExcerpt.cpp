#include "common/LogExcerpt.h"

namespace vexor {

std::string LogExcerpt(std::string_view bytes, std::size_t maxBytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const std::string_view shown = bytes.substr(0, maxBytes);
  std::string out;
  out.reserve(shown.size() + 32);
  for (const char c : shown) {
    const auto b = static_cast<unsigned char>(c);
    switch (b) {
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    // Bytes above 0x7E too: the answer's code page is unknown, and the log
    // must stay valid UTF-8.
    if (b < 0x20 || b > 0x7E) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += c;
    }
  }
  if (shown.size() < bytes.size()) out += " ... (" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

}  // namespace vexor
