// NBR 14522 frames, blocks, reader serial and answer texts.
#include "units/nbr14522/protocol/Nbr14522Frame.h"

#include "common/CoerceBytes.h"
#include "common/moduleCRC16.h"

namespace vexor::nbr14522 {

namespace {

// CRC of bytes [first, last] written low byte first after them.
void PutCrc(ByteString& frame, std::size_t first, std::size_t last, std::uint8_t initial) {
  // The helper's result holds the first wire byte in its upper half, so that half goes out first.
  // The frame must already have two bytes past `last`, since nothing here checks its size.
  const std::int32_t c = Crc16Modbus(frame, static_cast<std::int32_t>(first), static_cast<std::int32_t>(last), initial);
  frame[last + 1] = static_cast<char>((c >> 8) & 0xFF);
  frame[last + 2] = static_cast<char>(c & 0xFF);
}

// Fills six bytes from `at`: command, three serial bytes, P1, P2. The builders hand in a
// zero-filled frame, so the rest of the 64-byte body stays zero.
void PutCommand(ByteString& frame, std::size_t at, std::uint8_t command, std::uint8_t p1, std::uint8_t p2,
                const ReaderSerial& serial) {
  frame[at] = static_cast<char>(command);
  for (std::size_t i = 0; i < 3; ++i) frame[at + 1 + i] = static_cast<char>(serial[i]);
  frame[at + 4] = static_cast<char>(p1);
  frame[at + 5] = static_cast<char>(p2);
}

// 47 gives 0x47. Hundreds drop out, so 123 gives 0x23.
std::uint8_t ToBcd(unsigned v) { return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

ReaderSerial ReaderSerialFromVolume(std::string_view volumeSerial) {
  // The zeros in front make the cut to eight characters work for short or empty input.
  std::string s = "00000000" + std::string(volumeSerial);
  s = s.substr(s.size() - 8);
  const auto a = CoerceHexToLong(s.substr(0, 4));
  const auto b = CoerceHexToLong(s.substr(4, 4));
  // Worked example: "12345678" splits into 0x1234 = 4660 and 0x5678 = 22136, and 4660 * 65536 +
  // 22136 = 305419896. The last six digits, 419896, become the bytes 41 98 96. A half that cannot
  // be read counts as 0.
  const std::uint64_t n = static_cast<std::uint64_t>(a.value_or(0)) * 65536u + static_cast<std::uint64_t>(b.value_or(0));
  std::string digits = std::to_string(n);
  if (digits.size() > 6) digits = digits.substr(digits.size() - 6);
  ReaderSerial out{};
  // Element 0 of the BCD array holds the last two digits; the frame wants them last.
  if (const auto bcd = CoerceDigitsToBcd(digits)) {
    // A number with few digits may fill fewer than three elements; the leading bytes of `out` then
    // stay zero.
    for (std::size_t i = 0; i < bcd->size() && i < 3; ++i) out[2 - i] = static_cast<std::uint8_t>((*bcd)[i]);
  }
  return out;
}

const ReaderSerial& ReaderSerialOnce::Get(const std::function<std::string()>& volumeSerial) {
  // A missing callback counts as volume "00000000", and that result is kept too: a later call with
  // a working callback does not replace it.
  if (!serial_) serial_ = ReaderSerialFromVolume(volumeSerial ? volumeSerial() : std::string("00000000"));
  return *serial_;
}

bool PutReaderSerial(ByteString& array, std::size_t index, const std::function<std::string()>& volumeSerial) {
  static ReaderSerialOnce run;
  // Tested before Get, so a call that does not fit does not fix the run's serial.
  if (index + 3 > array.size()) return false;
  const ReaderSerial& s = run.Get(volumeSerial);
  for (std::size_t i = 0; i < 3; ++i) array[index + i] = static_cast<char>(s[i]);
  return true;
}

ByteString BuildFrame14522(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, const ReaderSerial& serial) {
  ByteString f(kFrameLength, '\0');
  PutCommand(f, 0, command, p1, p2, serial);
  PutCrc(f, 0, 63, 0);
  return f;
}

ByteString BuildEloSelection(std::uint8_t address) { return Bytes({0x01, 0x00, 0x02, 0x02, 0x03, address}); }

ByteString BuildFrameElo(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, const ReaderSerial& serial) {
  // The fourth byte follows the kind of answer expected, 0x06 for numbered blocks and 0x05 for a
  // single one. The CRC inside covers the command frame alone, not these four bytes.
  ByteString f = Bytes({0x02, 0x00, 0x42, IsMassMemoryCommand(command) ? 0x06 : 0x05});
  f += BuildFrame14522(command, p1, p2, serial);
  return f;
}

ByteString BuildFrameLandisGyr(std::uint8_t address, std::uint8_t command, std::uint8_t p1, std::uint8_t p2,
                               const ReaderSerial& serial) {
  ByteString f(kAddressedFrameLength, '\0');
  f[0] = static_cast<char>(ToBcd(address));
  f[1] = static_cast<char>(0x99);
  PutCommand(f, 2, command, p1, p2, serial);
  PutCrc(f, 0, 65, 255);
  return f;
}

ByteString BuildFrameSerialAddressed(std::uint32_t meterSerial, std::uint8_t command, std::uint8_t p1,
                                     std::uint8_t p2, const ReaderSerial& serial) {
  ByteString f(kSerialAddressedFrameLength, '\0');
  f[0] = static_cast<char>(0x99);
  std::uint32_t n = meterSerial % 100000000u;
  // Fills bytes 4 down to 1, taking the last two digits first: 123456789 is cut to 23456789 and
  // gives 23 45 67 89.
  for (std::size_t i = 4; i >= 1; --i) {
    f[i] = static_cast<char>(ToBcd(n % 100));
    n /= 100;
  }
  PutCommand(f, 5, command, p1, p2, serial);
  // The CRC starts at byte 5, so the address in front is outside it, unlike in
  // BuildFrameLandisGyr.
  PutCrc(f, 5, 68, 0);
  return f;
}

bool BlockCrcOk(std::string_view block) { return !block.empty() && Crc16Modbus(block, 0, -1, 0) == 0; }

std::optional<std::uint64_t> BcdNumber(std::string_view bytes, std::size_t index, std::size_t count) {
  if (index + count > bytes.size()) return std::nullopt;
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = ByteAt(bytes, index + i);
    if ((b >> 4) > 9 || (b & 0x0F) > 9) return std::nullopt;
    // Each byte adds two decimal digits: 0x12 0x34 gives 12 * 100 + 34 = 1234.
    n = n * 100 + (b >> 4) * 10 + (b & 0x0F);
  }
  return n;
}

std::string AnswerToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.resize(2 * bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::uint8_t b = ByteAt(bytes, i);
    out[2 * i] = kDigits[b >> 4];
    out[2 * i + 1] = kDigits[b & 0x0F];
  }
  return out;
}

std::optional<ByteString> AnswerFromHex(std::string_view text) {
  // Empty text passes this test and gives an empty answer, which differs from the nullopt of
  // unreadable text.
  if (text.size() % 2 != 0) return std::nullopt;
  ByteString out(text.size() / 2, '\0');
  for (std::size_t i = 0; i < out.size(); ++i) {
    const int h = HexDigit(text[2 * i]);
    const int l = HexDigit(text[2 * i + 1]);
    if (h < 0 || l < 0) return std::nullopt;
    out[i] = static_cast<char>(h << 4 | l);
  }
  return out;
}

}  // namespace vexor::nbr14522
