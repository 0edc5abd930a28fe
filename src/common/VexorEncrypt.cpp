// Scrambling of stored secrets and NUL-run packing of embedded texts.
#include "common/VexorEncrypt.h"

#include "common/CoerceTexts.h"
#include "common/Tick.h"
#include "common/moduleCRC16.h"

namespace vexor {

namespace {

// Values already stored scrambled can only be read back with these: never change them.
constexpr int kOffset = 23;
constexpr int kPeriod = 11;
// The key digits used when none travel with the text; both directions start from them, as if the
// key were 73.
constexpr int kFixedUnits = 3;
constexpr int kFixedTens = 7;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The remainder of a negative number is negative in C++, so 36 is added and the remainder taken
// again: -15 gives 21.
int Mod36(long long v) { return static_cast<int>(((v % 36) + 36) % 36); }

char Base36Digit(int v) { return static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10); }

// Key term of the w-th character, w running 1 to the period and again.
long long Mix(std::size_t index, int u, int t) {
  // Positions 0 and 11 both get w = 1. With the fixed digits the first term is 3 + 7 + 23 = 33.
  const long long w = static_cast<long long>(index % kPeriod) + 1;
  return w * w * u + w * t + kOffset;
}

}  // namespace

std::string VexorEncrypt::CoerceBytesToNibles(std::string_view message) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(message.size() * 2);
  for (char c : message) {
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

ByteString VexorEncrypt::CoerceNiblesToBytes(std::string_view message) {
  ByteString out;
  out.reserve(message.size() / 2);
  for (std::size_t i = 0; i + 1 < message.size(); i += 2) {
    const int hi = HexValue(message[i]);
    const int lo = HexValue(message[i + 1]);
    // One bad digit discards the pairs already converted, so a caller never gets half a text.
    if (hi < 0 || lo < 0) return {};
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

// Subtracts each character code from its key term modulo 36. With the fixed digits a leading "0"
// (48) gives 33 - 48 = -15, which is 21, written "L". Only codes 48 to 83 ("0" to "S") survive the
// round trip; upper-case hexadecimal digits, as CoerceBytesToNibles writes them, lie within that
// range.
std::string VexorEncrypt::EncodeMessage(std::string_view message, std::optional<std::int64_t> key, bool appendKey) {
  int u = kFixedUnits;
  int t = kFixedTens;
  if (appendKey) {
    const std::int64_t k = key ? *key : static_cast<std::int64_t>(TickCount());
    // Key 57 gives u = 7 and t = 5, so the result starts with "7" and ends with "5"; key -1 counts
    // as 99.
    const int two = static_cast<int>(((k % 100) + 100) % 100);  // a negative key counts from its remainder
    u = two % 10;
    t = two / 10;
  }
  std::string out;
  out.reserve(message.size() + 2);
  if (appendKey) out.push_back(static_cast<char>('0' + u));
  for (std::size_t i = 0; i < message.size(); ++i) {
    const int c = static_cast<unsigned char>(message[i]);
    out.push_back(Base36Digit(Mod36(Mix(i, u, t) - c)));
  }
  if (appendKey) out.push_back(static_cast<char>('0' + t));
  return out;
}

std::string VexorEncrypt::DecodeMessage(std::string_view message, bool appendKey) {
  int u = kFixedUnits;
  int t = kFixedTens;
  if (appendKey) {
    // Two key digits alone are the encoding of an empty text, so that case comes back empty here
    // too.
    if (message.size() < 3) return {};
    if (!IsAsciiDigit(message.front()) || !IsAsciiDigit(message.back())) return {};
    u = message.front() - '0';
    t = message.back() - '0';
    message = message.substr(1, message.size() - 2);
  }
  std::string out;
  out.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    const int c = static_cast<unsigned char>(message[i]);
    // 55 is 'A' - 10, so "L" (76) gives 21. Then 33 - 48 - 21 = -36 is 0 modulo 36, and adding 48
    // restores "0".
    const int d = c <= '9' ? c - '0' : c - 55;
    out.push_back(static_cast<char>(Mod36(Mix(i, u, t) - 48 - d) + 48));
  }
  return out;
}

std::string VexorEncrypt::MessageCompress(std::string_view message, bool base64Encoded) {
  std::string packed;
  packed.reserve(message.size());
  for (std::size_t i = 0; i < message.size();) {
    if (message[i] != '\0') {
      packed.push_back(message[i++]);
      continue;
    }
    std::size_t run = 0;
    // The cap keeps the count within one byte: 256 is stored as 0, which is free because a run
    // here is at least 1. A run of 300 is written as two pairs, 256 and 44.
    while (i < message.size() && message[i] == '\0' && run < 256) {
      ++run;
      ++i;
    }
    packed.push_back('\0');
    packed.push_back(static_cast<char>(run & 0xFF));
  }
  return base64Encoded ? Base64Encode(packed, false) : packed;
}

ByteString VexorEncrypt::MessageExtract(std::string_view message, bool base64Encoded) {
  ByteString decoded;
  if (base64Encoded) {
    decoded = Base64Decode(message);
    // The view now points into decoded, which must therefore outlive the loop below.
    message = decoded;
  }
  ByteString out;
  out.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] != '\0') {
      out.push_back(message[i]);
    } else if (i + 1 < message.size()) {
      // Stepping over the count byte here keeps a count of 0 from being taken for the start of
      // another run.
      const int count = static_cast<unsigned char>(message[++i]);
      out.append(count == 0 ? 256 : static_cast<std::size_t>(count), '\0');
    }
  }
  return out;
}

}  // namespace vexor
