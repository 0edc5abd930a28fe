// Numbers and dates to and from the raw bytes of device frames and records.
#include "common/CoerceBytes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/DaySerial.h"

namespace vexor {
namespace {

// True when count bytes from the 0-based index lie inside the data.
bool Fits(std::string_view data, long long index, long long count) {
  // Summed as long long, so an index near the int limit cannot wrap round and pass. A count of 0
  // fits even at the very end of the data.
  return index >= 0 && count >= 0 && index + count <= static_cast<long long>(data.size());
}

// Does no range check of its own; callers establish with Fits that four bytes are there.
std::uint32_t U32At(std::string_view data, std::size_t at) { return GetU32BE(data, at); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// 0x59 gives 5 * 10 + 9 = 59. Nibbles above 9 are not refused: 0x1A gives 10 + 10 = 20.
int BcdValue(std::uint8_t b) { return (b >> 4) * 10 + (b & 0x0F); }

// Two-digit years of the system's own layouts are 2000 + yy. Day 0 (date 0,
// or a time of day alone) is written as 30 December of year 99 and keeps
// reading as 1999-12-30, as records stored before this rule read it.
double ComposeTwoDigitYear(int month, int day, int yy, int hour, int minute, int second) {
  // Only this one day takes the 1900 base: 12-30-99 reads as 1999, while 12-31-99 reads as 2099.
  const bool dayZero = month == 12 && day == 30 && yy == 99;
  return DateTimeSerial((dayZero ? 1900 : 2000) + yy, month, day, hour, minute, second);
}

void AppendTimeBytes(ByteString& out, const DateParts& p) {
  PutU8(out, static_cast<std::uint8_t>(p.hour));
  PutU8(out, static_cast<std::uint8_t>(p.minute));
  PutU8(out, static_cast<std::uint8_t>(p.second));
}

}  // namespace

// The CoerceArray functions count from 0, the CoerceBytes functions from 1. The sign comes from
// the top bit: FF FE is 0xFFFE, which reads as -2.
std::optional<std::int16_t> CoerceArrayToInteger(std::string_view array, int index) {
  if (!Fits(array, index, 2)) return std::nullopt;
  return static_cast<std::int16_t>(GetU16BE(array, static_cast<std::size_t>(index)));
}

std::optional<std::int32_t> CoerceArrayToLong(std::string_view array, int index) {
  if (!Fits(array, index, 4)) return std::nullopt;
  return static_cast<std::int32_t>(U32At(array, static_cast<std::size_t>(index)));
}

std::optional<double> CoerceArrayToInt64(std::string_view array, int index) {
  if (!Fits(array, index, 8)) return std::nullopt;
  const auto at = static_cast<std::size_t>(index);
  const auto high = static_cast<std::int32_t>(U32At(array, at));
  const std::uint32_t low = U32At(array, at + 4);
  // Only the high half carries the sign: eight FF bytes give -1 * 4294967296 + 4294967295 = -1. As
  // a double, values beyond 2^53 may be rounded.
  return static_cast<double>(static_cast<std::int64_t>(high) * 4294967296LL + static_cast<std::int64_t>(low));
}

std::optional<float> CoerceArrayToSingle(std::string_view array, int index, bool highWordFirst, bool swapBytes) {
  if (!Fits(array, index, 4)) return std::nullopt;
  // Where A, B, C and D stand among the four bytes read.
  static constexpr int kOrder[2][2][4] = {
      {{3, 2, 1, 0}, {2, 3, 0, 1}},  // low word first: no swap, swap
      {{0, 1, 2, 3}, {1, 0, 3, 2}},  // high word first: no swap, swap
  };
  // A is the byte with the sign and exponent, D the lowest. For 1.0, which is 3F 80 00 00, low
  // word first without swap expects 00 00 80 3F on input, and with swap 00 00 3F 80.
  const int* order = kOrder[highWordFirst ? 1 : 0][swapBytes ? 1 : 0];
  const auto at = static_cast<std::size_t>(index);
  ByteString abcd(4, '\0');
  for (int k = 0; k < 4; ++k) abcd[static_cast<std::size_t>(k)] = array[at + static_cast<std::size_t>(order[k])];
  // The bytes are now in big-endian order, and position 1 is the first byte for the 1-based
  // reader.
  return CoerceBytesToSingle(abcd, 1);
}

std::optional<double> CoerceArrayToUnixTime(std::string_view array, int index) {
  const auto v = CoerceArrayToLong(array, index);
  if (!v) return std::nullopt;
  // Four FF bytes stand for no time and give date 0, which differs from nullopt for too little
  // data. Other values are signed seconds from 1970, so 86400 is 2 January 1970.
  if (*v == -1) return 0.0;
  return AddSeconds(DateSerial(1970, 1, 1), *v);
}

// Gives 0.0 rather than nullopt for short data, an unknown unit type, or a zero month or day, so a
// caller cannot tell these apart.
double CoerceArrayToDateTime(int unitType, std::string_view array, int index) {
  if (!Fits(array, index, 6)) return 0.0;
  const auto b = [&](int offset) { return static_cast<int>(ByteAt(array, static_cast<std::size_t>(index + offset))); };
  int year, month, day, hour, minute, second;
  if (unitType == -1) {
    // 1E 00 0F 0C 18 03 reads as minute 30, second 0, day 15, hour 12, year 24, month 3:
    // 2024-03-15 12:30:00.
    minute = b(0), second = b(1), day = b(2), hour = b(3), year = b(4), month = b(5);
  } else if (unitType >= 0 && unitType <= 5) {
    year = b(0), month = b(1), day = b(2), hour = b(3), minute = b(4), second = b(5);
  } else {
    return 0.0;
  }
  if (month == 0 || day == 0) return 0.0;
  return DateTimeSerial(2000 + year, month, day, hour, minute, second);
}

std::optional<ByteString> CoerceArrayToString(std::string_view array, int index) {
  if (index < 0) return std::nullopt;
  // An index at or past the end gives an empty string, not a failure; the check also keeps substr
  // from throwing.
  if (static_cast<std::size_t>(index) >= array.size()) return ByteString();
  return ByteString(array.substr(static_cast<std::size_t>(index)));
}

// The order is day, month, year: 15 03 24 in BCD is 15 March 2024. Three zero bytes mean no date
// and give 0.0, apart from nullopt for short data.
std::optional<double> CoerceBcdToDate(std::string_view array, int index) {
  if (!Fits(array, index, 3)) return std::nullopt;
  const auto at = static_cast<std::size_t>(index);
  const int day = BcdValue(ByteAt(array, at));
  const int month = BcdValue(ByteAt(array, at + 1));
  const int yy = BcdValue(ByteAt(array, at + 2));
  if (ByteAt(array, at) == 0 && ByteAt(array, at + 1) == 0 && ByteAt(array, at + 2) == 0) return 0.0;
  return DateSerial(2000 + yy, month, day);
}

std::optional<double> CoerceBcdToTime(std::string_view array, int index) {
  if (!Fits(array, index, 3)) return std::nullopt;
  const auto at = static_cast<std::size_t>(index);
  return TimeSerial(BcdValue(ByteAt(array, at)), BcdValue(ByteAt(array, at + 1)), BcdValue(ByteAt(array, at + 2)));
}

std::optional<std::string> CoerceBcdToString(std::string_view array, int index, int count) {
  // This comes before the range check, so a count of zero or less gives "0" whatever the index.
  if (count <= 0) return std::string("0");
  if (!Fits(array, index, count)) return std::nullopt;
  std::string digits;
  for (int k = 0; k < count; ++k) {
    const std::uint8_t b = ByteAt(array, static_cast<std::size_t>(index + k));
    // High nibble first, leading zeros kept: bytes 05 12 give "0512".
    digits += std::to_string(b >> 4);
    digits += std::to_string(b & 0x0F);
  }
  return digits;
}

std::optional<double> CoerceBcdToDouble(std::string_view array, int index, int count) {
  if (count <= 0) return 0.0;
  const auto digits = CoerceBcdToString(array, index, count);
  if (!digits) return std::nullopt;
  // strtod rounds a long digit text correctly; the text holds digits only.
  return std::strtod(digits->c_str(), nullptr);
}

// Overwrites six bytes in place and never lengthens the array; when they do not fit, it returns
// false and leaves the array as it was.
bool CoerceDateTimeToArray(double date, ByteString& array, int index) {
  if (!Fits(array, index, 6)) return false;
  const ByteString bytes = CoerceDateTimeToBytes(date);
  array.replace(static_cast<std::size_t>(index), 6, bytes);
  return true;
}

std::optional<ByteString> CoerceHexToArray(std::string_view text) {
  // An odd last character is ignored without being checked: "1A2" gives the single byte 0x1A. One
  // bad character within the pairs fails the whole text.
  const std::size_t n = text.size() / 2;
  ByteString out;
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    const int hi = HexDigit(text[2 * k]);
    const int lo = HexDigit(text[2 * k + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    PutU8(out, static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

// The result runs from the last digit pair to the first, the reverse of what CoerceBcdToString
// reads: "123" is padded to "0123" and gives 23 01.
std::optional<ByteString> CoerceDigitsToBcd(std::string& digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  // The padding changes the caller's own string. It comes after the digit check, so a refused text
  // is left unaltered.
  if (digits.size() % 2 != 0) digits.insert(digits.begin(), '0');
  const std::size_t n = digits.size() / 2;
  ByteString out;
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    // Element 0 holds the last two digits.
    const std::size_t hi = digits.size() - 2 * k - 2;
    PutU8(out, static_cast<std::uint8_t>(((digits[hi] - '0') << 4) | (digits[hi + 1] - '0')));
  }
  return out;
}

std::optional<std::int16_t> CoerceBytesToInteger(std::string_view bytes, int pos) {
  // Tested before the subtraction, which could overflow for the lowest int.
  if (pos < 1) return std::nullopt;
  return CoerceArrayToInteger(bytes, pos - 1);
}

// Unsigned counterpart of CoerceBytesToInteger: FF FE gives 65534 here instead of -2. The position
// is widened before 1 is subtracted, so no int value can overflow.
std::optional<std::int32_t> CoerceBytesToWord(std::string_view bytes, int pos) {
  if (!Fits(bytes, static_cast<long long>(pos) - 1, 2)) return std::nullopt;
  return static_cast<std::int32_t>(GetU16BE(bytes, static_cast<std::size_t>(pos - 1)));
}

std::optional<std::int32_t> CoerceBytesToLong(std::string_view bytes, int pos) {
  if (pos < 1) return std::nullopt;
  return CoerceArrayToLong(bytes, pos - 1);
}

std::optional<float> CoerceBytesToSingle(std::string_view bytes, int pos) {
  const auto bits = CoerceBytesToLong(bytes, pos);
  if (!bits) return std::nullopt;
  const auto u = static_cast<std::uint32_t>(*bits);
  float f;
  // Copies the bit pattern, since a cast would convert the number: 3F 80 00 00 becomes 1.0. NaN
  // and infinity patterns pass through unchecked.
  std::memcpy(&f, &u, sizeof f);
  return f;
}

std::optional<double> CoerceBytesToDouble(std::string_view bytes, int pos) {
  if (!Fits(bytes, static_cast<long long>(pos) - 1, 8)) return std::nullopt;
  const auto at = static_cast<std::size_t>(pos - 1);
  // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined.
  const std::uint64_t u = (static_cast<std::uint64_t>(U32At(bytes, at)) << 32) | U32At(bytes, at + 4);
  double d;
  std::memcpy(&d, &u, sizeof d);
  return d;
}

std::optional<double> CoerceBytesToDateTime(std::string_view bytes, int pos) {
  if (!Fits(bytes, static_cast<long long>(pos) - 1, 6)) return std::nullopt;
  const auto b = [&](int k) { return static_cast<int>(ByteAt(bytes, static_cast<std::size_t>(pos - 1 + k))); };
  // The stored order is month, day, year, hour, minute, second, so 0C 1E 63 00 00 00 is 12-30-99
  // and reads as midnight on 1999-12-30.
  return ComposeTwoDigitYear(b(0), b(1), b(2), b(3), b(4), b(5));
}

std::optional<double> CoerceBytesToDate(std::string_view bytes, int pos) {
  if (!Fits(bytes, static_cast<long long>(pos) - 1, 3)) return std::nullopt;
  const auto b = [&](int k) { return static_cast<int>(ByteAt(bytes, static_cast<std::size_t>(pos - 1 + k))); };
  return ComposeTwoDigitYear(b(0), b(1), b(2), 0, 0, 0);
}

std::optional<double> CoerceBytesToTime(std::string_view bytes, int pos) {
  if (!Fits(bytes, static_cast<long long>(pos) - 1, 3)) return std::nullopt;
  const auto b = [&](int k) { return static_cast<int>(ByteAt(bytes, static_cast<std::size_t>(pos - 1 + k))); };
  return TimeSerial(b(0), b(1), b(2));
}

ByteString CoerceIntegerToBytes(std::int16_t value) {
  ByteString out;
  PutU16BE(out, static_cast<std::uint16_t>(value));
  return out;
}

ByteString CoerceWordToBytes(std::int32_t value) {
  ByteString out;
  // Keeps the low 16 bits only: 65537 becomes 00 01 and -1 becomes FF FF.
  PutU16BE(out, static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF));
  return out;
}

ByteString CoerceLongToBytes(std::int32_t value) {
  ByteString out;
  PutU32BE(out, static_cast<std::uint32_t>(value));
  return out;
}

ByteString CoerceSingleToBytes(float value) {
  std::uint32_t u;
  std::memcpy(&u, &value, sizeof u);
  ByteString out;
  PutU32BE(out, u);
  return out;
}

ByteString CoerceDoubleToBytes(double value) {
  std::uint64_t u;
  std::memcpy(&u, &value, sizeof u);
  ByteString out;
  // High half first, the order in which CoerceBytesToDouble puts the two together.
  PutU32BE(out, static_cast<std::uint32_t>(u >> 32));
  PutU32BE(out, static_cast<std::uint32_t>(u & 0xFFFFFFFFu));
  return out;
}

// Writes the six bytes that CoerceBytesToDateTime reads, not either layout of
// CoerceArrayToDateTime. The century is lost, so a year outside 2000 to 2099 reads back as another
// one, day 0 apart.
ByteString CoerceDateTimeToBytes(double date) {
  const DateParts p = SplitDate(date);
  ByteString out;
  AppendDateBytes(out, p);
  AppendTimeBytes(out, p);
  return out;
}

void AppendDateBytes(ByteString& out, const DateParts& p) {
  PutU8(out, static_cast<std::uint8_t>(p.month));
  PutU8(out, static_cast<std::uint8_t>(p.day));
  // The remainder of a negative year is negative in C++; adding 100 brings it into 0 to 99, so
  // year -1 gives 99.
  PutU8(out, static_cast<std::uint8_t>(((p.year % 100) + 100) % 100));
}

ByteString CoerceDateToBytes(double date) {
  ByteString out;
  AppendDateBytes(out, SplitDate(date));
  return out;
}

ByteString CoerceTimeToBytes(double date) {
  ByteString out;
  AppendTimeBytes(out, SplitDate(date));
  return out;
}

// Goes through the unsigned type so that negative values land in the upper half: -1 gives 65535.
double CoerceIntegerToUnsigned(std::int16_t value) { return static_cast<double>(static_cast<std::uint16_t>(value)); }

std::optional<std::int16_t> CoerceUnsignedToInteger(double value) {
  const double r = std::nearbyint(value);  // halves to even under the default rounding mode
  // Written as a negated range test so that NaN, for which both comparisons are false, is refused
  // as well.
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return std::nullopt;
  const auto whole = static_cast<std::int32_t>(r);
  // Keeps the low 16 bits, so 65535 gives -1 and 65536 gives 0; only values outside the 32-bit
  // range fail.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(whole) & 0xFFFF));
}

// "1F" gives 1 * 16 + 15 = 31. A skipped character still holds its place, so "1-F" gives 1 * 256 +
// 15 = 271, and empty text gives 0.
std::optional<std::int32_t> CoerceHexToLong(std::string_view text) {
  std::int64_t sum = 0;
  const std::size_t len = text.size();
  for (std::size_t i = 0; i < len; ++i) {
    const int d = HexDigit(text[i]);
    if (d <= 0) continue;  // zero digits and other characters add nothing
    const std::size_t power = len - 1 - i;
    if (power >= 8) return std::nullopt;  // 16^8 alone passes the limit
    sum += static_cast<std::int64_t>(d) << (4 * power);
    // Checked after each digit, so the result is never negative: "7FFFFFFF" is the largest value
    // accepted.
    if (sum > 2147483647) return std::nullopt;
  }
  return static_cast<std::int32_t>(sum);
}

double SingleToDouble(float value) {
  if (!std::isfinite(value)) return static_cast<double>(value);
  char text[32];
  // Seven significant digits drop the tail that widening exposes: 0.1f widens to about
  // 0.100000001490116, prints as "0.1" and is read back as the double nearest 0.1.
  std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
  return std::strtod(text, nullptr);
}

std::optional<float> FiniteSingle(double value) {
  // The range is tested before the cast, because converting a double beyond the float range is
  // undefined. Values too small for a float are not refused and may round to zero.
  if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
    return std::nullopt;
  return static_cast<float>(value);
}

}  // namespace vexor
