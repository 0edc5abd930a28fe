// The CRC-16 variants and the base64 coder shared by frames, web bodies and marks.
#include "common/moduleCRC16.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vexor {

namespace {

using Table = std::array<std::uint16_t, 256>;

// Reflected 0xA001: the register shifts right, the byte enters at the low end.
// Table k gives the effect of a byte followed by k zero bytes, so eight bytes
// take eight independent lookups instead of a chain of eight.
using SlicedTable = std::array<Table, 8>;

// Built once, on the first call; the language makes the initialisation of a local static
// thread-safe.
const SlicedTable& ModbusTables() {
  static const SlicedTable tables = [] {
    SlicedTable t{};
    for (unsigned i = 0; i < 256; ++i) {
      unsigned c = i;
      for (int b = 0; b < 8; ++b) c = (c & 1u) ? (c >> 1) ^ 0xA001u : c >> 1;
      t[0][i] = static_cast<std::uint16_t>(c);
    }
    for (std::size_t k = 1; k < t.size(); ++k) {
      for (unsigned i = 0; i < 256; ++i) {
        const std::uint16_t prev = t[k - 1][i];
        // Feeds one more zero byte through the register, which turns the effect at distance k - 1
        // into the effect at distance k.
        t[k][i] = static_cast<std::uint16_t>((prev >> 8) ^ t[0][prev & 0xFFu]);
      }
    }
    return t;
  }();
  return tables;
}

// 0x8005 most significant bit first.
const Table& Poly8005Table() {
  static const Table table = [] {
    Table t{};
    for (unsigned i = 0; i < 256; ++i) {
      unsigned c = i << 8;
      // Bits pushed above bit 15 do no harm: the test looks at bit 15 alone and the cast below
      // drops the rest.
      for (int b = 0; b < 8; ++b) c = (c & 0x8000u) ? (c << 1) ^ 0x8005u : c << 1;
      t[i] = static_cast<std::uint16_t>(c);
    }
    return t;
  }();
  return table;
}

// The register as the CRC itself (low byte is the first wire byte).
std::uint16_t ModbusRun(const unsigned char* p, std::size_t n, std::uint8_t initial) {
  const SlicedTable& t = ModbusTables();
  // Multiplying by 257 copies the byte into both halves: 255 becomes 0xFFFF and 0 stays 0.
  std::uint16_t crc = static_cast<std::uint16_t>(initial * 257u);
  for (; n >= 8; n -= 8, p += 8) {
    // The 16-bit register reaches only the first two bytes; for the other six it has been shifted
    // out. The first byte has seven after it and so uses table 7, the last uses table 0.
    crc = static_cast<std::uint16_t>(t[7][(crc ^ p[0]) & 0xFFu] ^ t[6][((crc >> 8) ^ p[1]) & 0xFFu] ^ t[5][p[2]] ^
                                     t[4][p[3]] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
  }
  // The up to seven bytes left over go one at a time, with the same result as the block step.
  for (; n > 0; --n, ++p) crc = static_cast<std::uint16_t>((crc >> 8) ^ t[0][(crc ^ *p) & 0xFFu]);
  return crc;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void InitCrc16ModbusTable() { (void)ModbusTables(); }

void InitCrc16Poly8005Table() { (void)Poly8005Table(); }

std::int32_t Crc16Modbus(std::string_view bytes, std::int32_t first, std::int32_t last, std::uint8_t initial) {
  // A CRC lies between 0 and 65535, so -1 cannot be mistaken for one.
  if (bytes.empty()) return -1;
  const auto upper = static_cast<std::int64_t>(bytes.size()) - 1;
  const std::int64_t end = (last >= 0 && last < upper) ? last : upper;
  const std::int64_t begin = first < 0 ? 0 : first;
  const std::size_t n = begin > end ? 0 : static_cast<std::size_t>(end - begin + 1);
  // The offset is added only when there are bytes to read, since first may lie beyond the buffer
  // and even forming such a pointer is undefined. With no bytes the result is the swapped initial
  // register, 65535 for the default.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + (n ? begin : 0);
  const std::uint16_t crc = ModbusRun(p, n, initial);
  // Swaps the bytes: a register of 0x4B37 is returned as 0x374B.
  return ((crc & 0xFF) << 8) | (crc >> 8);
}

ByteString Crc16ModbusString(std::string_view text, std::int32_t count, std::uint8_t initial) {
  // The sign is tested before the cast, which would turn a negative count into a huge one.
  const std::size_t n =
      (count > 0 && static_cast<std::size_t>(count) < text.size()) ? static_cast<std::size_t>(count) : text.size();
  const std::uint16_t crc = ModbusRun(reinterpret_cast<const unsigned char*>(text.data()), n, initial);
  ByteString out;
  out.push_back(static_cast<char>(crc & 0xFF));
  out.push_back(static_cast<char>(crc >> 8));
  return out;
}

std::int32_t Crc16Poly8005(std::string_view bytes, std::int32_t first, std::int32_t count, std::uint16_t initial) {
  if (count <= 0) return initial;
  // A start past the end is clipped to the length, which leaves n at 0 and returns the initial
  // value.
  const std::size_t begin = first < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(first), bytes.size());
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), bytes.size() - begin);
  const Table& t = Poly8005Table();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + begin;
  std::uint16_t crc = initial;
  // Here the top byte picks the table entry and the register moves left, the mirror image of
  // ModbusRun.
  for (std::size_t i = 0; i < n; ++i) crc = static_cast<std::uint16_t>((crc << 8) ^ t[((crc >> 8) ^ p[i]) & 0xFFu]);
  return crc;
}

// With breakLines, an input of exactly 57 bytes also ends in CR LF, as the break follows each full
// line, including the last.
std::string Base64Encode(std::string_view bytes, bool breakLines) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4 + (breakLines ? bytes.size() / 57 * 2 + 2 : 0));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n; i += 3) {
    const std::size_t left = n - i;
    // Missing bytes count as zero bits. The single byte 0x4D gives 0x4D0000, whose first two
    // groups are 19 and 16, hence "TQ==".
    const unsigned v = (p[i] << 16) | (left > 1 ? p[i + 1] << 8 : 0) | (left > 2 ? p[i + 2] : 0);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(left > 1 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back(left > 2 ? kAlphabet[v & 63] : '=');
    // 57 is a multiple of 3, so a line always ends on a whole group.
    if (breakLines && left >= 3 && (i + 3) % 57 == 0) out += "\r\n";
  }
  return out;
}

ByteString Base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the pair is skipped; a lone CR or LF stays in and makes the whole result empty further
    // down.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    clean.push_back(text[i]);
  }
  ByteString out;
  // A first size that always holds what is written: 6 characters give 4.5, rounded to 4, and they
  // decode to 3 + 1 bytes. The final resize removes the excess, such as that left by padding.
  out.resize(static_cast<std::size_t>(std::nearbyint(static_cast<double>(clean.size()) * 0.75)));
  std::size_t written = 0;
  unsigned acc = 0;
  int have = 0;
  for (char c : clean) {
    if (c == '=') break;
    const int v = Base64Value(c);
    if (v < 0) return {};
    acc = (acc << 6) | static_cast<unsigned>(v);
    if (++have == 4) {
      out[written++] = static_cast<char>(acc >> 16);
      out[written++] = static_cast<char>(acc >> 8);
      out[written++] = static_cast<char>(acc);
      acc = 0;
      have = 0;
    }
  }
  // Two leftover characters carry 12 bits, one byte and 4 filler bits; three carry 18, two bytes
  // and 2 filler bits. The shifts drop the filler. A single leftover character has only 6 bits and
  // yields no byte.
  if (have == 2) {
    out[written++] = static_cast<char>(acc >> 4);
  } else if (have == 3) {
    out[written++] = static_cast<char>(acc >> 10);
    out[written++] = static_cast<char>(acc >> 2);
  }
  out.resize(written);
  return out;
}

}  // namespace vexor
