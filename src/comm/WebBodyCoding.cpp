// Web body coding: schemes 0 (plain), 1 (shifted bytes) and 2 (hexadecimal).
#include "comm/WebBodyCoding.h"

#include "common/moduleCRC16.h"

namespace vexor {

namespace {

// Codes and decodes web bodies. Both coded schemes append the CRC to the plain body first and then
// code the whole text, so decoding gives back the body with its CRC still at the end. Scheme 0
// passes the bytes through and adds no CRC.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

ByteString EncodeBody(std::string_view body, std::int32_t scheme) {
  if (scheme == 0) return ByteString(body);
  if (scheme != 1 && scheme != 2) return {};
  ByteString text(body);
  text += Crc16ModbusString(body);
  ByteString out;
  if (scheme == 1) {
    out.reserve(text.size() + text.size() / 8 + 2);
    for (char ch : text) {
      // Bytes 0 to 253 become 1 to 254, while 254 becomes 255 254 and 255 becomes 255 255. A coded
      // body therefore holds no zero byte, which is why DecodeBody refuses one.
      const auto b = static_cast<std::uint8_t>(ch);
      if (b >= 254) {
        out.push_back(static_cast<char>(0xFF));
        out.push_back(ch);
      } else {
        out.push_back(static_cast<char>(b + 1));
      }
    }
    return out;
  }
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out.reserve(text.size() * 2);
  for (char ch : text) {
    const auto b = static_cast<std::uint8_t>(ch);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
  return out;
}

ByteString DecodeBody(std::string_view body, std::int32_t scheme) {
  if (scheme == 0) return ByteString(body);
  ByteString out;
  if (scheme == 1) {
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
      const auto b = static_cast<std::uint8_t>(body[i]);
      if (b == 0xFF) {
        if (i + 1 < body.size()) out.push_back(body[++i]);
      } else if (b == 0) {
        return {};
      } else {
        out.push_back(static_cast<char>(b - 1));
      }
    }
    return out;
  }
  if (scheme == 2) {
    out.reserve(body.size() / 2 + 1);
    for (std::size_t i = 0; i < body.size(); i += 2) {
      const int hi = HexValue(body[i]);
      // With an odd length the last digit stands alone as a byte of its own: "41F" gives 0x41 and
      // 0x0F.
      if (i + 1 == body.size()) {
        if (hi < 0) return {};
        out.push_back(static_cast<char>(hi));
        break;
      }
      const int lo = HexValue(body[i + 1]);
      if (hi < 0 || lo < 0) return {};
      out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
  }
  return {};
}

}  // namespace vexor
