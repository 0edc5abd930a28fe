// The NTLM hashes and messages over Qt's digests, with DES of our own
// (Qt has none).
#include "comm/modNtlm.h"

#include <chrono>
#include <cstring>
#include <random>

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include "common/CodePage.h"

namespace vexor {

namespace {

// Views of the bytes without a copy; Qt reads them only during the call.
QByteArrayView ByteView(std::string_view s) { return QByteArrayView(s.data(), static_cast<qsizetype>(s.size())); }
QByteArray RawBytes(std::string_view s) { return QByteArray::fromRawData(s.data(), static_cast<qsizetype>(s.size())); }

ByteString Digest(std::string_view message, QCryptographicHash::Algorithm algorithm) {
  const QByteArray d = QCryptographicHash::hash(ByteView(message), algorithm);
  return ByteString(d.constData(), static_cast<std::size_t>(d.size()));
}

// Keeps only the low 16 bits, so the message builders check their lengths against 0xFFFF before
// calling it.
void PutU16LE(ByteString& out, std::size_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutU32LE(ByteString& out, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
// Each byte goes through an unsigned type, since a signed char of 0x80 or more would spread its
// sign over the upper bits. The caller must have checked that p + 1 lies inside the text.
std::uint32_t GetU16LE(std::string_view s, std::size_t p) {
  return static_cast<std::uint8_t>(s[p]) | (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[p + 1])) << 8);
}
std::uint32_t GetU32LE(std::string_view s, std::size_t p) { return GetU16LE(s, p) | (GetU16LE(s, p + 2) << 16); }

// --- DES -----------------------------------------------------------------

constexpr std::uint8_t kIp[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                  62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                  57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                  61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// The inverse of kIp: kIp puts input bit 1 at place 40, and the first entry here takes place 40
// back to bit 1.
constexpr std::uint8_t kFp[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                  38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                  36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                  34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
// Widens 32 bits to 48 by using the bits at the edges of each group of four twice, to match the
// size of a subkey.
constexpr std::uint8_t kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                 12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Leaves out every eighth key bit, so the low bit of each key byte has no effect on the result.
constexpr std::uint8_t kPc1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                                   35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                                   46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr std::uint8_t kPc2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                   26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                   51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, the width of each key half, so both halves are back where they began
// after the last round.
constexpr std::uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// One table per six-bit group, each stored as four rows of 16 and indexed as row * 16 + column.
constexpr std::uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8, 14, 6,  11, 3,  4, 9, 7, 2,  13, 12, 0, 5, 10, 3,  13, 4,  7, 15, 2,  8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0,  14, 7, 11, 10, 4,  13, 1, 5, 8, 12, 6,  9,  3, 2, 15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0, 8, 13, 3,  12, 9, 7, 5, 10, 6, 1, 13, 0,  11, 7, 4, 9, 1,  10, 14, 3, 5, 12, 2,  15, 8, 6,
     1, 4,  11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5,  9, 2, 6,  11, 13, 8, 1, 4, 10, 7,  9,  5, 0, 15, 14, 2,  3, 12},
    {13, 2, 8, 4, 6,  15, 11, 1, 10, 9,  3,  14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7,  4,  12, 5, 6, 11, 0, 14, 9, 2, 7,
     11, 4, 1, 9, 12, 14, 2,  0, 6,  10, 13, 15, 3, 5, 8,  2, 1, 14, 7,  4, 10, 8, 13, 15, 12, 9, 0, 3,  5, 6,  11}};

// Picks bits of `in` (numbered 1 = most significant of `inBits`) into a value of n bits.
std::uint64_t Permute(std::uint64_t in, int inBits, const std::uint8_t* table, int n) {
  std::uint64_t out = 0;
  // Entry 58 with 64 input bits shifts right by 6 and keeps the lowest bit. The first entry ends
  // up as the most significant bit of the result.
  for (int i = 0; i < n; ++i) out = (out << 1) | ((in >> (inBits - table[i])) & 1u);
  return out;
}

// Reads exactly 8 bytes without a check; DesEncrypt64 tests both lengths before calling it.
std::uint64_t LoadBE64(std::string_view s) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<std::uint8_t>(s[static_cast<std::size_t>(i)]);
  return v;
}

std::uint32_t Feistel(std::uint32_t r, std::uint64_t subkey) {
  const std::uint64_t x = Permute(r, 32, kE, 48) ^ subkey;
  std::uint32_t s = 0;
  for (int i = 0; i < 8; ++i) {
    // The topmost six bits belong to the first table: the shift runs from 42 down to 0.
    const unsigned six = static_cast<unsigned>((x >> (42 - 6 * i)) & 0x3F);
    // The outer two bits give the row and the inner four the column. For 011011 in the first table
    // that is row 1 and column 13, which holds 5.
    const unsigned row = ((six & 0x20) >> 4) | (six & 1);
    const unsigned col = (six >> 1) & 0x0F;
    s = (s << 4) | kS[i][row * 16 + col];
  }
  return static_cast<std::uint32_t>(Permute(s, 32, kP, 32));
}

// Upper case in Windows-1252, accented letters included.
char UpperWin1252(char ch) {
  const auto b = static_cast<std::uint8_t>(ch);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  // 0xF7 is the division sign and has no upper case. The letters around it lie 32 above their
  // capitals, as 0xE9 and 0xC9 do.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
  // These three accented letters lie only 16 above their capitals.
  if (b == 0x9A || b == 0x9C || b == 0x9E) return static_cast<char>(b - 16);
  if (b == 0xFF) return static_cast<char>(0x9F);
  return ch;
}

ByteString EncodeUtf16Le(const std::u32string& cps) {
  ByteString out;
  for (char32_t cp : cps) {
    if (cp >= 0x10000) {
      // A code point beyond 16 bits becomes a surrogate pair: U+1F600 leaves 0xF600 here, which
      // gives 0xD83D and then 0xDE00.
      const char32_t v = cp - 0x10000;
      PutU16LE(out, 0xD800 + (v >> 10));
      PutU16LE(out, 0xDC00 + (v & 0x3FF));
    } else {
      PutU16LE(out, cp);
    }
  }
  return out;
}

// Changes ASCII and Latin-1 letters and passes other code points through. 0xFF is a special case
// because its capital lies outside Latin-1, at 0x178.
char32_t UpperCodePoint(char32_t cp) {
  if (cp >= U'a' && cp <= U'z') return cp - 32;
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 32;
  if (cp == 0xFF) return 0x178;
  return cp;
}

}  // namespace

ByteString MD4(std::string_view message) { return Digest(message, QCryptographicHash::Md4); }

ByteString MD5(std::string_view message) { return Digest(message, QCryptographicHash::Md5); }

ByteString HmacMd5(std::string_view key, std::string_view data) {
  // Qt takes the message first and the key second, the reverse of this function's own parameters.
  const QByteArray mac = QMessageAuthenticationCode::hash(RawBytes(data), RawBytes(key), QCryptographicHash::Md5);
  return ByteString(mac.constData(), static_cast<std::size_t>(mac.size()));
}

// Encrypts one 8-byte block with an 8-byte key; any other length gives an empty string. All
// sixteen subkeys are derived first, then the rounds use them in order.
ByteString DesEncrypt64(std::string_view block, std::string_view key8) {
  if (block.size() != 8 || key8.size() != 8) return {};
  std::uint64_t cd = Permute(LoadBE64(key8), 64, kPc1, 56);
  // The 56 selected key bits are split into two 28-bit halves, which are rotated separately.
  std::uint32_t c = static_cast<std::uint32_t>(cd >> 28) & 0x0FFFFFFF;
  std::uint32_t d = static_cast<std::uint32_t>(cd) & 0x0FFFFFFF;
  std::uint64_t subkeys[16];
  for (int i = 0; i < 16; ++i) {
    // The rotation carries on from the previous round, so the subkeys must be computed in
    // sequence. The mask drops the bit that leaves the 28-bit half.
    for (int s = 0; s < kShifts[i]; ++s) {
      c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
      d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
    }
    subkeys[i] = Permute((static_cast<std::uint64_t>(c) << 28) | d, 56, kPc2, 48);
  }
  const std::uint64_t ip = Permute(LoadBE64(block), 64, kIp, 64);
  std::uint32_t l = static_cast<std::uint32_t>(ip >> 32);
  std::uint32_t r = static_cast<std::uint32_t>(ip);
  for (int i = 0; i < 16; ++i) {
    const std::uint32_t t = r;
    // Each round mixes the old left half into the new right one, while the old right half, kept in
    // t, moves left.
    r = l ^ Feistel(r, subkeys[i]);
    l = t;
  }
  // The right half goes in front, because the halves are not swapped after the last round.
  const std::uint64_t out = Permute((static_cast<std::uint64_t>(r) << 32) | l, 64, kFp, 64);
  ByteString result;
  for (int i = 7; i >= 0; --i) result.push_back(static_cast<char>((out >> (8 * i)) & 0xFF));
  return result;
}

// Spreads 7 key bytes over the 8 that DesEncrypt64 expects. A key or block of the wrong length
// gives an empty string.
ByteString DesEncrypt(std::string_view block, std::string_view key7) {
  if (key7.size() != 7) return {};
  std::uint64_t bits = 0;
  for (char ch : key7) bits = (bits << 8) | static_cast<std::uint8_t>(ch);
  ByteString key8;
  // Takes seven bits at a time from the top and leaves the low bit zero, which kPc1 ignores. A key
  // of 0xFF followed by zeros starts with 0xFE and 0x80.
  for (int i = 0; i < 8; ++i) key8.push_back(static_cast<char>(((bits >> (49 - 7 * i)) & 0x7F) << 1));
  return DesEncrypt64(block, key8);
}

ByteString LmHash(std::string_view password) {
  // Converted first, because UpperWin1252 works on single Windows-1252 bytes.
  ByteString p = Utf8ToWin1252(password);
  for (char& ch : p) ch = UpperWin1252(ch);
  // Pads a short password with zeros and cuts a longer one, so both halves below have exactly 7
  // bytes.
  p.resize(14, '\0');
  static constexpr std::string_view kLmConstant = "KGS!@#$%";
  ByteString out = DesEncrypt(kLmConstant, std::string_view(p).substr(0, 7));
  out += DesEncrypt(kLmConstant, std::string_view(p).substr(7, 7));
  // Brings the 16 bytes to the 21 that NtlmV1Response splits into three 7-byte keys.
  out.append(5, '\0');
  return out;
}

ByteString NtHash(std::string_view password) {
  ByteString out = MD4(Utf8ToUtf16Le(password));
  // Padded like LmHash to 21 bytes for NtlmV1Response; NtOwfV2 takes only the first 16.
  out.append(5, '\0');
  return out;
}

ByteString NtlmV1Response(std::string_view hash21, std::string_view serverChallenge) {
  if (hash21.size() != 21 || serverChallenge.size() != 8) return {};
  // Encrypts the same challenge under three keys and joins the results into 24 bytes. With a hash
  // from LmHash or NtHash, the third key is two hash bytes followed by five zeros.
  return DesEncrypt(serverChallenge, hash21.substr(0, 7)) + DesEncrypt(serverChallenge, hash21.substr(7, 7)) +
         DesEncrypt(serverChallenge, hash21.substr(14, 7));
}

ByteString Utf8ToUtf16Le(std::string_view utf8) { return EncodeUtf16Le(Utf8ToCodePoints(utf8)); }

ByteString NtOwfV2(std::string_view ntHash, std::string_view user, std::string_view domain) {
  // Accepts the bare 16-byte hash as well as the padded 21-byte form from NtHash.
  if (ntHash.size() < 16) return {};
  std::u32string who = Utf8ToCodePoints(user);
  // Only the user name is put in upper case; the domain is appended exactly as given, so its case
  // changes the result.
  for (char32_t& cp : who) cp = UpperCodePoint(cp);
  who += Utf8ToCodePoints(domain);
  return HmacMd5(ntHash.substr(0, 16), EncodeUtf16Le(who));
}

ByteString LmV2Response(std::string_view ntOwfV2, std::string_view serverChallenge, std::string_view clientChallenge) {
  ByteString data(serverChallenge);
  data.append(clientChallenge);
  // The client challenge follows the 16-byte proof in the clear, as the server needs it to compute
  // the same value.
  return HmacMd5(ntOwfV2, data) + ByteString(clientChallenge);
}

ByteString NtlmV2Blob(std::uint64_t timestamp, std::string_view clientChallenge, std::string_view targetInfo) {
  // The layout is fixed: 8 leading bytes, 8 of timestamp, the client challenge, 4 zeros, the
  // target info and 4 more zeros. With an 8-byte challenge that makes 32 bytes plus the target
  // info.
  ByteString blob = Bytes({1, 1, 0, 0, 0, 0, 0, 0});
  // The timestamp goes out lowest byte first.
  for (int k = 0; k < 8; ++k) blob.push_back(static_cast<char>((timestamp >> (8 * k)) & 0xFF));
  blob.append(clientChallenge);
  blob.append(4, '\0');
  blob.append(targetInfo);
  blob.append(4, '\0');
  return blob;
}

ByteString NtlmV2Response(std::string_view ntOwfV2, std::string_view serverChallenge, std::string_view blob) {
  ByteString data(serverChallenge);
  data.append(blob);
  // The proof covers the server challenge and the blob, but only the blob is sent after it, since
  // the server knows its own challenge. The blob must be the very bytes that were hashed.
  return HmacMd5(ntOwfV2, data) + ByteString(blob);
}

std::optional<NtlmChallenge> ReadNtlmChallenge(std::string_view m) {
  // The explicit length keeps the zero byte that ends the signature; without it the text would
  // stop at 7 bytes.
  static constexpr std::string_view kSignature("NTLMSSP\0", 8);
  // The server challenge ends at byte 32, so a shorter message cannot be read. Type 2 marks a
  // challenge.
  if (m.size() < 32 || m.substr(0, 8) != kSignature || GetU32LE(m, 8) != 2) return std::nullopt;
  NtlmChallenge c;
  c.Flags = GetU32LE(m, 20);
  c.ServerChallenge = ByteString(m.substr(24, 8));
  // The descriptor of the target info fills bytes 40 to 47. A message that ends earlier is still
  // accepted, with no target info.
  if (m.size() >= 48) {
    const std::size_t len = GetU16LE(m, 40);
    const std::size_t off = GetU32LE(m, 44);
    if (len > 0) {
      // The offset is tested first so that the subtraction cannot wrap. In a 100-byte message,
      // offset 90 with length 20 is refused because only 10 bytes remain.
      if (off > m.size() || len > m.size() - off) return std::nullopt;
      c.TargetInfo = ByteString(m.substr(off, len));
      // Walk the AV pairs: they must end inside the field; note a timestamp.
      std::size_t p = 0;
      while (true) {
        // The checks keep p within the field, so this difference cannot wrap. A list without its
        // closing pair runs out here and the whole message is refused.
        if (c.TargetInfo.size() - p < 4) return std::nullopt;
        const std::uint32_t id = GetU16LE(c.TargetInfo, p);
        const std::size_t n = GetU16LE(c.TargetInfo, p + 2);
        if (c.TargetInfo.size() - p - 4 < n) return std::nullopt;
        if (id == 0) break;
        if (id == 7 && n == 8) {
          std::uint64_t t = 0;
          // Stored lowest byte first, so it is read from the last byte back.
          for (int k = 7; k >= 0; --k)
            t = (t << 8) | static_cast<std::uint8_t>(c.TargetInfo[p + 4 + static_cast<std::size_t>(k)]);
          c.Timestamp = t;
        }
        // Moves past the 4-byte pair header and its value.
        p += 4 + n;
      }
    }
  }
  return c;
}

std::optional<ByteString> NtlmNegotiateMessage(std::string_view domain, std::string_view workstation) {
  const ByteString d = Utf8ToWin1252(domain);
  const ByteString w = Utf8ToWin1252(workstation);
  // The workstation limit is 32 lower because the domain's offset is 32 plus the workstation's
  // length, and this keeps that offset within 16 bits.
  if (d.size() > 0xFFFF || w.size() > 0xFFFF - 32) return std::nullopt;
  std::uint32_t flags = 0x00008207;
  // Each name's flag is set only when the name is present.
  if (!d.empty()) flags |= 0x00001000;
  if (!w.empty()) flags |= 0x00002000;
  ByteString m("NTLMSSP\0", 8);
  PutU32LE(m, 1);
  PutU32LE(m, flags);
  // The length is written twice because the descriptor holds a used and an allocated size, which
  // are equal here.
  PutU16LE(m, d.size());
  PutU16LE(m, d.size());
  // The domain is stored after the workstation, although its descriptor comes first. With a 3-byte
  // workstation it starts at 35.
  PutU32LE(m, static_cast<std::uint32_t>(32 + w.size()));
  PutU16LE(m, w.size());
  PutU16LE(m, w.size());
  PutU32LE(m, 32);
  m += w;
  m += d;
  return m;
}

std::optional<ByteString> NtlmAuthenticateMessage(const NtlmChallenge& challenge, const NtlmCredentials& creds,
                                                  std::string_view clientChallenge, std::uint64_t timestamp) {
  // Checked up front because the hash helpers return an empty string or accept odd sizes, which
  // would otherwise end up in the message.
  if (creds.NtHash.size() < 16 || challenge.ServerChallenge.size() != 8 || clientChallenge.size() != 8)
    return std::nullopt;
  const bool unicode = (challenge.Flags & kNtlmNegotiateUnicode) != 0;
  // The names are sent in the form the server offered, while the hash below is computed from the
  // original UTF-8 names whichever form is used.
  auto form = [unicode](std::string_view s) { return unicode ? Utf8ToUtf16Le(s) : Utf8ToWin1252(s); };
  const ByteString domain = form(creds.Domain);
  const ByteString user = form(creds.UserName);
  const ByteString station = form(creds.Workstation);
  const ByteString owf = NtOwfV2(creds.NtHash, creds.UserName, creds.Domain);
  // The server's own timestamp takes precedence; the caller's is used only when the challenge had
  // none.
  const ByteString blob = NtlmV2Blob(challenge.Timestamp.value_or(timestamp), clientChallenge, challenge.TargetInfo);
  const ByteString nt = NtlmV2Response(owf, challenge.ServerChallenge, blob);
  // The LM response carries nothing: an LMv2 proof adds no strength and
  // with a target timestamp the server ignores it.
  const ByteString lm(24, '\0');
  const std::size_t names = domain.size() + user.size() + station.size();
  // 64 is the fixed header: signature 8, type 4, six descriptors of 8 and flags 4.
  const std::size_t total = 64 + names + lm.size() + nt.size();
  // The descriptors hold 16-bit lengths, which PutU16LE would silently cut, so oversized parts are
  // refused here.
  if (domain.size() > 0xFFFF || user.size() > 0xFFFF || station.size() > 0xFFFF || nt.size() > 0xFFFF || total > 0xFFFF)
    return std::nullopt;
  const auto field = [](ByteString& m, std::size_t len, std::size_t off) {
    PutU16LE(m, len);
    PutU16LE(m, len);
    PutU32LE(m, static_cast<std::uint32_t>(off));
  };
  ByteString m("NTLMSSP\0", 8);
  PutU32LE(m, 3);
  // Descriptors follow the message format, while the offsets follow the order of the data appended
  // below. With names of 6, 8 and 6 bytes, the domain is at 64, user at 70, station at 78, LM
  // response at 84 and NT response at 108.
  field(m, lm.size(), 64 + names);
  field(m, nt.size(), 64 + names + lm.size());
  field(m, domain.size(), 64);
  field(m, user.size(), 64 + domain.size());
  field(m, station.size(), 64 + domain.size() + user.size());
  // The sixth descriptor is empty and points to the end of the message.
  field(m, 0, total);
  // 56-bit, target info, always sign, NTLM, request target, and the form of the names.
  PutU32LE(m, 0x80808204u | (unicode ? kNtlmNegotiateUnicode : kNtlmNegotiateOem));
  // This order must match the offsets written above; moving one part means changing the
  // descriptors too.
  m += domain;
  m += user;
  m += station;
  m += lm;
  m += nt;
  return m;
}

std::uint64_t NtlmTimestampNow() {
  using namespace std::chrono;
  const auto unix100ns = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
  // Moves the count of 100 ns steps from the 1970 epoch to the 1601 epoch that NTLM timestamps
  // use; the constant is the distance between them.
  return static_cast<std::uint64_t>(unix100ns) + 116444736000000000ull;
}

ByteString NtlmClientChallenge() {
  std::random_device rd;
  ByteString out;
  // Eight bytes, the length NtlmAuthenticateMessage requires, each from the low bits of its own
  // draw.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(rd() & 0xFF));
  return out;
}

}  // namespace vexor
