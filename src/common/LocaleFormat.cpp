// The locale's date and number readers and the pattern formatter.
#include "common/LocaleFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/AppSettings.h"
#include "common/DaySerial.h"

namespace vexor {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithAt(std::string_view s, std::size_t at, std::string_view what) {
  return !what.empty() && s.substr(at, what.size()) == what;
}

int SmallNumber(std::string_view digits) {
  int v = 0;
  for (char c : digits) v = v * 10 + (c - '0');
  return v;
}

// Digit groups joined by exactly one separator each, none at either end.
std::optional<std::vector<std::string_view>> DigitGroups(std::string_view token,
                                                         const std::vector<std::string_view>& separators) {
  std::vector<std::string_view> groups;
  std::size_t i = 0;
  while (true) {
    const std::size_t start = i;
    while (i < token.size() && IsDigit(token[i])) ++i;
    if (i == start) return std::nullopt;
    groups.push_back(token.substr(start, i - start));
    if (i == token.size()) return groups;
    bool matched = false;
    for (std::string_view sep : separators) {
      if (StartsWithAt(token, i, sep)) {
        i += sep.size();
        matched = true;
        break;
      }
    }
    if (!matched) return std::nullopt;
  }
}

std::optional<double> ReadDatePart(std::string_view token, const LocaleInfo& locale) {
  const auto groups = DigitGroups(token, {"/", "-", ".", FirstUtf8Char(locale.dateSeparator)});
  if (!groups || groups->size() != 3) return std::nullopt;
  int di = 0, mi = 1, yi = 2;
  if (locale.dateOrder == DateOrder::MonthDayYear) di = 1, mi = 0;
  if (locale.dateOrder == DateOrder::YearMonthDay) yi = 0, mi = 1, di = 2;
  const std::string_view d = (*groups)[static_cast<std::size_t>(di)];
  const std::string_view m = (*groups)[static_cast<std::size_t>(mi)];
  const std::string_view y = (*groups)[static_cast<std::size_t>(yi)];
  if (d.size() > 2 || m.size() > 2 || y.size() > 4) return std::nullopt;
  int year = SmallNumber(y);
  if (y.size() <= 2) {
    year += 2000;
  } else if (year < 100) {
    return std::nullopt;
  }
  const int month = SmallNumber(m);
  const int day = SmallNumber(d);
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return std::nullopt;
  return DateSerial(year, month, day);
}

std::optional<double> ReadTimePart(std::string_view token, const LocaleInfo& locale) {
  const auto groups = DigitGroups(token, {":", FirstUtf8Char(locale.timeSeparator)});
  if (!groups || groups->size() < 2 || groups->size() > 3) return std::nullopt;
  int parts[3] = {0, 0, 0};
  for (std::size_t k = 0; k < groups->size(); ++k) {
    if ((*groups)[k].size() > 2) return std::nullopt;
    parts[k] = SmallNumber((*groups)[k]);
  }
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return TimeSerial(parts[0], parts[1], parts[2]);
}

// Adds one to a text of decimal digits; false when it carries out of the front.
bool IncrementDigits(std::string& digits) {
  for (std::size_t k = digits.size(); k-- > 0;) {
    if (digits[k] != '9') {
      ++digits[k];
      return true;
    }
    digits[k] = '0';
  }
  return false;
}

void AppendNumber(std::string& out, int value, int width) {
  // Dates in exports are many: the common case without printf.
  if (value >= 0 && value < 10000 && width >= 0 && width <= 4) {
    char buf[4];
    int n = 0;
    do {
      buf[3 - n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value > 0);
    while (n < width) buf[3 - n++] = '0';
    out.append(buf + 4 - n, static_cast<std::size_t>(n));
    return;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  out += buf;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::vector<std::string_view> Utf8Chars(std::string_view text) {
  std::vector<std::string_view> chars;
  chars.reserve(text.size());
  while (!text.empty()) {
    const std::string_view c = FirstUtf8Char(text);
    chars.push_back(c);
    text.remove_prefix(c.size());
  }
  return chars;
}

std::string_view FirstUtf8Char(std::string_view text) {
  if (text.empty()) return {};
  const auto b = static_cast<unsigned char>(text[0]);
  std::size_t len = 1;
  if (b >= 0xC2 && b <= 0xDF)
    len = 2;
  else if (b >= 0xE0 && b <= 0xEF)
    len = 3;
  else if (b >= 0xF0 && b <= 0xF4)
    len = 4;
  if (len > text.size()) return text.substr(0, 1);
  for (std::size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return text.substr(0, 1);
  return text.substr(0, len);
}

std::string_view LocaleDecimalSeparator() { return FirstUtf8Char(CurrentLocale().decimalSeparator); }

std::string_view LocaleThousandsSeparator() { return FirstUtf8Char(CurrentLocale().thousandsSeparator); }

std::optional<double> ReadLocaleDate(std::string_view text, const LocaleInfo& locale) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  std::size_t blank = 0;
  while (blank < text.size() && !IsBlank(text[blank])) ++blank;
  if (blank == text.size()) {
    if (auto d = ReadDatePart(text, locale)) return d;
    return ReadTimePart(text, locale);
  }
  const auto date = ReadDatePart(text.substr(0, blank), locale);
  const auto time = ReadTimePart(Trim(text.substr(blank)), locale);
  if (!date || !time) return std::nullopt;
  return *date + *time;
}

std::optional<double> ReadLocaleNumber(std::string_view text, const LocaleInfo& locale) {
  text = Trim(text);
  const std::string_view decimal = FirstUtf8Char(locale.decimalSeparator);
  const std::string_view thousands = FirstUtf8Char(locale.thousandsSeparator);
  std::string plain;  // the number in the form std::from_chars reads
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    if (text[i] == '-') plain += '-';
    ++i;
  }
  bool anyDigit = false;
  while (i < text.size()) {
    if (IsDigit(text[i])) {
      plain += text[i++];
      anyDigit = true;
    } else if (anyDigit && StartsWithAt(text, i, thousands) && i + thousands.size() < text.size() &&
               IsDigit(text[i + thousands.size()])) {
      i += thousands.size();
    } else {
      break;
    }
  }
  if (StartsWithAt(text, i, decimal)) {
    i += decimal.size();
    plain += '.';
    while (i < text.size() && IsDigit(text[i])) {
      plain += text[i++];
      anyDigit = true;
    }
  }
  if (!anyDigit) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) plain += text[i++];
    const std::size_t start = i;
    while (i < text.size() && IsDigit(text[i])) plain += text[i++];
    if (i == start) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> ReadLocaleWholeNumber(std::string_view text, const LocaleInfo& locale) {
  const auto v = ReadLocaleNumber(text, locale);
  if (!v || std::fabs(*v) > 1e9) return std::nullopt;
  return static_cast<int>(std::nearbyint(*v));
}

std::string FormatNumberPattern(double value, std::string_view pattern, const LocaleInfo& locale) {
  if (!std::isfinite(value)) return "-";
  const auto isPlaceholder = [](char c) { return c == '0' || c == '#' || c == '.' || c == ','; };
  std::size_t first = 0;
  while (first < pattern.size() && !isPlaceholder(pattern[first])) ++first;
  std::size_t last = pattern.size();
  while (last > first && !isPlaceholder(pattern[last - 1])) --last;
  const std::string_view prefix = pattern.substr(0, first);
  const std::string_view body = pattern.substr(first, last - first);
  const std::string_view suffix = pattern.substr(last);
  const std::size_t point = body.find('.');
  const std::string_view intPattern = body.substr(0, point);
  const std::string_view fracPattern = point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
  const bool grouping = intPattern.find(',') != std::string_view::npos;
  int minInt = 0, minFrac = 0, maxFrac = 0;
  for (char c : intPattern) minInt += c == '0';
  for (char c : fracPattern) {
    minFrac += c == '0';
    maxFrac += c == '0' || c == '#';
  }

  // "%" in the text around the digits scales before rounding.
  if (prefix.find('%') != std::string_view::npos || suffix.find('%') != std::string_view::npos) value *= 100;
  if (!std::isfinite(value)) return "-";

  // Digits D with pos of them before the decimal point (pos may be <= 0).
  std::string digits = "0";
  int pos = 1;
  if (value != 0) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e = sci.find('e');
    digits = std::string(sci.substr(0, 1)) + std::string(sci.substr(2, e - 2));
    int exponent = 0;
    std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    pos = exponent + 1;
  }
  // Round half away from zero to maxFrac decimals.
  const int cut = pos + maxFrac;
  const std::size_t keep = cut < 0 ? 0 : static_cast<std::size_t>(cut);
  if (keep < digits.size()) {
    const bool up = cut >= 0 && digits[keep] >= '5';
    digits.resize(keep);
    if (up && !IncrementDigits(digits)) {
      digits.insert(digits.begin(), '1');
      ++pos;
    }
  }
  std::string full = digits;  // all digits from the first integer place
  int intLen = pos;
  if (pos <= 0) {
    full = std::string(static_cast<std::size_t>(-pos), '0') + full;
    intLen = 0;
  }
  if (full.size() < static_cast<std::size_t>(intLen + maxFrac))
    full.resize(static_cast<std::size_t>(intLen + maxFrac), '0');
  std::string intDigits = full.substr(0, static_cast<std::size_t>(intLen));
  std::string fracDigits = full.substr(static_cast<std::size_t>(intLen), static_cast<std::size_t>(maxFrac));
  const bool zero =
      intDigits.find_first_not_of('0') == std::string::npos && fracDigits.find_first_not_of('0') == std::string::npos;
  const std::size_t nonZero = intDigits.find_first_not_of('0');
  intDigits = nonZero == std::string::npos ? std::string() : intDigits.substr(nonZero);
  if (intDigits.size() < static_cast<std::size_t>(minInt))
    intDigits.insert(0, static_cast<std::size_t>(minInt) - intDigits.size(), '0');
  while (fracDigits.size() > static_cast<std::size_t>(minFrac) && fracDigits.back() == '0') fracDigits.pop_back();

  std::string out(prefix);
  if (std::signbit(value) && !zero) out += '-';
  const std::string_view thousands = FirstUtf8Char(locale.thousandsSeparator);
  for (std::size_t k = 0; k < intDigits.size(); ++k) {
    if (grouping && k > 0 && (intDigits.size() - k) % 3 == 0) out += thousands;
    out += intDigits[k];
  }
  if (!fracDigits.empty()) {
    out += FirstUtf8Char(locale.decimalSeparator);
    out += fracDigits;
  }
  out += suffix;
  return out;
}

namespace {

constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

__extension__ typedef unsigned __int128 Product;

// 5^0 .. 5^22, each below 2^52.
constexpr auto kPowersOfFive = [] {
  std::array<std::uint64_t, 23> p{};
  p[0] = 1;
  for (std::size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 5;
  return p;
}();

// The nearest doubles to 10^-5 .. 10^16: the power above x settles the
// estimate of its decimal exponent below.
constexpr double kPowersOfTenFromMinus5[] = {1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,  1e1,  1e2,  1e3,  1e4, 1e5,
                                             1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};

// The 15 significant digits of a positive x, rounded to nearest from its
// exact binary value, as an integer of 15 digits and the decimal exponent of
// the first; false when undecided here (x outside 1E-05 to 1E+15, or an exact
// tie, which the caller leaves to the general conversion). y, x times a power
// of ten, is at most half a unit of its last place off the exact product, so
// that product only decides a y ending in .5.
bool RoundToFifteenDigits(double x, std::int64_t& digits, int& exponent) {
  if (!(x >= 1e-5 && x < 1e15)) return false;
  // The binary exponent times log10(2), rounded down: the decimal one or one
  // less; the table mostly settles which (the loop mends a near miss).
  const int binary = static_cast<int>((std::bit_cast<std::uint64_t>(x) >> 52) & 0x7FF) - 1023;
  int e = (binary * 78913) >> 18;
  if (x >= kPowersOfTenFromMinus5[e + 6]) ++e;
  for (int tries = 0; tries < 4; ++tries) {
    const int k = 14 - e;
    if (k < 0 || k > 22) return false;
    const double p = kExactPowersOfTen[k];
    const double y = x * p;
    // Past the fifteen digits already: one more power down (a y rounded up to
    // 1E+15 gives 1E+14 there, as its digits round to).
    if (y >= 1e15) {
      ++e;
      continue;
    }
    const auto whole = static_cast<std::int64_t>(y);
    const double half = (y - static_cast<double>(whole)) - 0.5;
    bool up = half > 0;
    if (half == 0) {
      // y a tie: the exact product settles it, in integers. x is m × 2^b, so
      // x × 10^k is m × 5^k × 2^(b + k), under 2^105 before the power of two;
      // the tie (2 × whole + 1) / 2 is put on the same power. A y ending in
      // .5 is no whole number, so b + k is negative.
      const auto bits = std::bit_cast<std::uint64_t>(x);
      const std::uint64_t m = (bits & 0xFFFFFFFFFFFFF) | 0x10000000000000;
      const int twos = static_cast<int>(bits >> 52) - 1075 + k;
      const Product exact = Product{m} * kPowersOfFive[static_cast<std::size_t>(k)];
      const Product tie = Product{static_cast<std::uint64_t>(2 * whole + 1)} << (-twos - 1);
      if (exact == tie) return false;
      up = exact > tie;
    }
    const std::int64_t d = whole + (up ? 1 : 0);
    if (d >= 1000000000000000) {
      ++e;
    } else if (d < 100000000000000) {
      --e;
    } else {
      digits = d;
      exponent = e;
      return true;
    }
  }
  return false;
}

// Digits are made and placed as whole words: a number's text takes a few
// stores and no loop over its characters.
static_assert(std::endian::native == std::endian::little, "digit words are laid out first byte lowest");
__extension__ typedef unsigned __int128 DigitBytes;

void StoreDigits(char* at, DigitBytes bytes) { std::memcpy(at, &bytes, sizeof bytes); }

#if !defined(__SSE2__)
// The eight decimal digits of v < 10^8 as text in one word, the first digit
// in its lowest byte.
std::uint64_t EightDigits(std::uint32_t v) {
  const std::uint64_t x = (v / 10000) | (std::uint64_t{v % 10000} << 32);
  const std::uint64_t hundreds = ((x * 10486) >> 20) & 0x0000007F0000007F;
  const std::uint64_t pairs = hundreds | ((x - hundreds * 100) << 16);
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000F;
  return (tens | ((pairs - tens * 10) << 8)) | 0x3030303030303030;
}
#endif

// The sixteen decimal digits of v < 10^16 as text, the first digit in the
// lowest byte. With SSE2 the four groups of four digits are split side by
// side in one register, halving the work of two words of eight.
DigitBytes SixteenDigits(std::uint64_t v) {
  const auto high = static_cast<std::uint32_t>(v / 100000000), low = static_cast<std::uint32_t>(v % 100000000);
#if defined(__SSE2__)
  // Each step keeps the order of the text: the quotient in the lower half.
  const __m128i eights = _mm_set_epi64x(low, high);
  const __m128i q4 = _mm_srli_epi64(_mm_mul_epu32(eights, _mm_set1_epi32(static_cast<int>(0xD1B71759))), 45);
  const __m128i r4 = _mm_sub_epi32(eights, _mm_mul_epu32(q4, _mm_set1_epi32(10000)));
  const __m128i fours = _mm_or_si128(q4, _mm_slli_epi64(r4, 32));
  // Below 10^4, a / 100 is (a × 5243) >> 19; below 100, a / 10 is (a × 6554) >> 16.
  const __m128i q2 = _mm_srli_epi16(_mm_mulhi_epu16(fours, _mm_set1_epi16(5243)), 3);
  const __m128i twos =
      _mm_or_si128(q2, _mm_slli_epi32(_mm_sub_epi16(fours, _mm_mullo_epi16(q2, _mm_set1_epi16(100))), 16));
  const __m128i q1 = _mm_mulhi_epu16(twos, _mm_set1_epi16(6554));
  const __m128i ones =
      _mm_or_si128(q1, _mm_slli_epi16(_mm_sub_epi16(twos, _mm_mullo_epi16(q1, _mm_set1_epi16(10))), 8));
  return std::bit_cast<DigitBytes>(_mm_or_si128(ones, _mm_set1_epi8('0')));
#else
  return EightDigits(high) | (DigitBytes{EightDigits(low)} << 64);
#endif
}

// The millionths r of a positive x whose fifteen-digit rounding is r / 10^6
// in 1E-04 to 1E+08 (readings in thousandths and the like); 0 when not
// shown here. Such an r is taken when m = x × 10^6 lies within 3E-16 m of
// it: m is off the exact product by at most 2^-53 m, so x lies within
// 4.2E-16 x of r / 10^6, under half a unit of its fifteenth digit (above
// x / 10^15); and below 1E+08 that digit is no finer than a millionth, so
// r / 10^6 is on its grid.
std::uint64_t FifteenDigitMillionths(double x) {
  if (!(x < 1e8)) return 0;
  const double m = x * 1e6;
  // Exact below 2^52: m + 0.5 needs no rounding, and m less r is a
  // multiple of m's last place no larger than a half.
  const auto r = static_cast<std::uint64_t>(m + 0.5);
  const double off = m - static_cast<double>(r);
  return r >= 100 && r < 100000000000000 && std::fabs(off) <= m * 3e-16 ? r : 0;
}

}  // namespace

std::string GeneralNumberDigits(double value) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  std::string out(buf, res.ptr);
  for (char& c : out)
    if (c == 'e') c = 'E';
  return out;
}

std::string FormatGeneralNumber(double value, const LocaleInfo& locale) {
  std::string out;
  AppendGeneralNumber(out, value, locale);
  return out;
}

namespace {

// What the fifteen digits leave undecided (exact ties, tiny and huge
// values): the standard conversion.
[[gnu::noinline]] char* LibraryGeneralNumberChars(char* buf, double value, char point) {
  char* const end = std::to_chars(buf, buf + 64, value, std::chars_format::general, 15).ptr;
  for (char* c = buf; c < end; ++c)
    if (*c == 'e')
      *c = 'E';
    else if (*c == '.')
      *c = point;
  return end;
}

// Every nonzero number that the millionths do not settle (whole numbers
// among them from 1E+08 on): its fifteen digits found exactly.
[[gnu::noinline]] char* ExactGeneralNumberChars(char* buf, double value, char point) {
  char* out = buf;
  if (std::signbit(value)) *out++ = '-';
  const double magnitude = std::fabs(value);
  std::int64_t rounded = 0;
  int exponent = 0;
  if (!RoundToFifteenDigits(magnitude, rounded, exponent)) return LibraryGeneralNumberChars(buf, value, point);
  // Fifteen digits and a "0" after them, which is never significant.
  const DigitBytes digits = SixteenDigits(static_cast<std::uint64_t>(rounded) * 10);
  const auto first = static_cast<std::uint64_t>(digits);
  // The significant digits end at the last one that is not "0".
  const auto last = static_cast<std::uint64_t>(digits >> 64) ^ 0x3030303030303030;
  const int n =
      last != 0 ? 9 + (63 - std::countl_zero(last)) / 8 : 1 + (63 - std::countl_zero(first ^ 0x3030303030303030)) / 8;
  if (exponent >= 0) {
    const int whole = exponent + 1;
    StoreDigits(out, digits);
    if (n <= whole) return out + whole;
    out[whole] = point;
    StoreDigits(out + whole + 1, digits >> (8 * whole));
    return out + n + 1;
  }
  if (exponent >= -4) {
    std::memcpy(out, "0.000000", 8);
    out[1] = point;
    out += 1 - exponent;
    StoreDigits(out, digits);
    return out + n;
  }
  out[0] = static_cast<char>(first);
  out[1] = point;
  StoreDigits(out + 2, digits >> 8);
  out += n > 1 ? n + 1 : 1;
  const int e = -exponent;
  *out++ = 'E';
  *out++ = '-';
  if (e >= 100) *out++ = static_cast<char>('0' + e / 100);
  out[0] = static_cast<char>('0' + e / 10 % 10);
  out[1] = static_cast<char>('0' + e % 10);
  return out + 2;
}

}  // namespace

// The common case kept apart from the exact search, so that it pays for
// no registers that it does not use.
char* GeneralNumberChars(char* buf, double value, char point) {
  *buf = '-';
  char* out = buf + (std::signbit(value) ? 1 : 0);
  // Zero, frequent in a table, keeps its sign.
  if (value == 0) {
    *out = '0';
    return out + 1;
  }
  const std::uint64_t r = FifteenDigitMillionths(std::fabs(value));
  if (r == 0) return ExactGeneralNumberChars(buf, value, point);
  // Flags and counts: one digit.
  if (r % 1000000 == 0 && r < 10000000) {
    *out = static_cast<char>('0' + r / 1000000);
    return out + 1;
  }
  // Ten digits of the whole part and six decimals: the whole part without
  // its leading zeros (one kept), then the decimals without their trailing ones.
  const DigitBytes digits = SixteenDigits(r);
  const auto first = static_cast<std::uint64_t>(digits) ^ 0x3030303030303030;
  const auto last = static_cast<std::uint64_t>(digits >> 64);
  const int lead =
      first != 0 ? std::countr_zero(first) / 8 : 8 + std::countr_zero((last ^ 0x3030303030303030) | 0x100) / 8;
  StoreDigits(out, digits >> (8 * lead));
  out += 10 - lead;
  const std::uint64_t decimals = last >> 16;
  if (decimals == 0x303030303030) return out;
  *out++ = point;
  std::memcpy(out, &decimals, 8);
  return out + 1 + (63 - std::countl_zero(decimals ^ 0x0000303030303030)) / 8;
}

void AppendGeneralNumber(std::string& out, double value, const LocaleInfo& locale) {
  if (!std::isfinite(value)) {
    out += '-';
    return;
  }
  char buf[64];
  const char* end = GeneralNumberChars(buf, value);
  const char* point = std::find(static_cast<const char*>(buf), end, '.');
  out.append(buf, static_cast<std::size_t>(point - buf));
  if (point == end) return;
  out += FirstUtf8Char(locale.decimalSeparator);
  out.append(point + 1, end);
}

DateTextPattern::DateTextPattern(std::string_view pattern, const LocaleInfo& locale) : locale_(&locale) {
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = Lower(pattern[i]);
    std::size_t run = 1;
    while (i + run < pattern.size() && Lower(pattern[i + run]) == c) ++run;
    const auto take = [&](Kind kind, std::size_t n) {
      tokens_.push_back({kind, static_cast<int>(n), {}});
      i += n;
    };
    const auto literal = [&](std::string_view text, std::size_t n) {
      tokens_.push_back({Literal, 0, std::string(text)});
      i += n;
    };
    if (c == 'y' && run >= 4)
      take(Year4, 4);
    else if (c == 'y' && run >= 2)
      take(Year2, 2);
    else if (c == 'm')
      take(Month, run >= 2 ? 2 : 1);
    else if (c == 'd' && run >= 4)
      take(DayName, 4);
    else if (c == 'd' && run == 3)
      take(DayAbbrev, 3);
    else if (c == 'd')
      take(Day, run >= 2 ? 2 : 1);
    else if (c == 'h')
      take(Hour, run >= 2 ? 2 : 1);
    else if (c == 'n')
      take(Minute, run >= 2 ? 2 : 1);
    else if (c == 's')
      take(Second, run >= 2 ? 2 : 1);
    else if (c == '\\' && i + 1 < pattern.size())
      literal(pattern.substr(i + 1, 1), 2);
    else if (c == '/')
      literal(locale.dateSeparator, 1);
    else if (c == ':')
      literal(locale.timeSeparator, 1);
    else
      literal(pattern.substr(i, 1), 1);
  }
  // "m" is the minute right after an hour or right before a second.
  for (std::size_t k = 0; k < tokens_.size(); ++k) {
    if (tokens_[k].kind != Month) continue;
    Kind before = Literal, after = Literal;
    for (std::size_t j = k; j-- > 0;)
      if (tokens_[j].kind != Literal) {
        before = tokens_[j].kind;
        break;
      }
    for (std::size_t j = k + 1; j < tokens_.size(); ++j)
      if (tokens_[j].kind != Literal) {
        after = tokens_[j].kind;
        break;
      }
    if (before == Hour || after == Second) tokens_[k].kind = Minute;
  }
  while (dayTokens_ < tokens_.size() && tokens_[dayTokens_].kind != Hour && tokens_[dayTokens_].kind != Minute &&
         tokens_[dayTokens_].kind != Second)
    ++dayTokens_;
  timeTail_ = std::all_of(tokens_.begin() + static_cast<std::ptrdiff_t>(dayTokens_), tokens_.end(), [](const Token& t) {
    return t.kind == Literal || t.kind == Hour || t.kind == Minute || t.kind == Second;
  });
  for (std::size_t k = dayTokens_; k < tokens_.size(); ++k)
    tailSize_ += tokens_[k].kind == Literal ? tokens_[k].text.size() : 2;
  const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  ascii_ = std::none_of(tokens_.begin(), tokens_.end(), [&](const Token& t) {
    return t.kind == DayName || t.kind == DayAbbrev || std::any_of(t.text.begin(), t.text.end(), high);
  });
}

void DateTextPattern::AppendTo(std::string& out, double date) const {
  // Made in a buffer and appended at once: an export stamps every line.
  char buf[64];
  if (const char* end = WriteTo(buf, buf + sizeof buf, date)) {
    out.append(buf, static_cast<std::size_t>(end - buf));
    return;
  }
  Append(out, date, SplitDate(date), 0, tokens_.size());
}

char* DateTextPattern::WriteTo(char* at, char* end, double date) const {
  // The leading tokens that only the day decides are written once a day;
  // a tail of times of day needs no calendar date.
  if (!timeTail_) return nullptr;
  const std::int64_t seconds = SerialToSeconds(date);
  const std::int64_t day = seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0);
  const std::int64_t rest = seconds - day * 86400;
  if (dayTokens_ > 0 && day != cachedDay_) {
    cachedDayText_.clear();
    Append(cachedDayText_, date, SplitDate(date), 0, dayTokens_);
    cachedDay_ = day;
  }
  if (cachedDayText_.size() + tailSize_ > static_cast<std::size_t>(end - at)) return nullptr;
  std::memcpy(at, cachedDayText_.data(), cachedDayText_.size());
  at += cachedDayText_.size();
  const auto ofDay = static_cast<int>(rest);
  const int parts[] = {ofDay / 3600, ofDay / 60 % 60, ofDay % 60};
  for (std::size_t k = dayTokens_; k < tokens_.size(); ++k) {
    const Token& t = tokens_[k];
    if (t.kind == Literal) {
      // Mostly one separator: stored, not copied by a call.
      if (t.text.size() == 1)
        *at = t.text[0];
      else
        std::memcpy(at, t.text.data(), t.text.size());
      at += t.text.size();
      continue;
    }
    const int v = parts[t.kind - Hour];
    if (v >= 10 || t.width >= 2) *at++ = static_cast<char>('0' + v / 10);
    *at++ = static_cast<char>('0' + v % 10);
  }
  return at;
}

void DateTextPattern::Append(std::string& out, double date, const DateParts& p, std::size_t from,
                             std::size_t to) const {
  for (std::size_t k = from; k < to; ++k) {
    const Token& t = tokens_[k];
    switch (t.kind) {
      case Literal: out += t.text; break;
      case Year4: AppendNumber(out, p.year, 4); break;
      case Year2: AppendNumber(out, ((p.year % 100) + 100) % 100, 2); break;
      case Month: AppendNumber(out, p.month, t.width); break;
      case Day: AppendNumber(out, p.day, t.width); break;
      case DayName: out += locale_->dayNames[static_cast<std::size_t>(Weekday(date) - 1)]; break;
      case DayAbbrev: out += locale_->dayAbbrev[static_cast<std::size_t>(Weekday(date) - 1)]; break;
      case Hour: AppendNumber(out, p.hour, t.width); break;
      case Minute: AppendNumber(out, p.minute, t.width); break;
      case Second: AppendNumber(out, p.second, t.width); break;
    }
  }
}

std::string FormatDatePattern(double date, std::string_view pattern, const LocaleInfo& locale) {
  std::string out;
  DateTextPattern(pattern, locale).AppendTo(out, date);
  return out;
}

std::string LocaleDateFormat(const LocaleInfo& locale) {
  switch (locale.dateOrder) {
    case DateOrder::MonthDayYear: return "mm.dd.yyyy";
    case DateOrder::YearMonthDay: return "yyyy.mm.dd";
    case DateOrder::DayMonthYear: break;
  }
  return "dd.mm.yyyy";
}

std::string LongDatePattern() { return DateFormatLong.empty() ? LocaleDateFormat() : DateFormatLong; }

std::string FormatLongDate(double date, const LocaleInfo& locale) {
  const DateParts p = SplitDate(date);
  const std::string& dayName = locale.dayNames[static_cast<std::size_t>(Weekday(date) - 1)];
  const std::string& monthName = locale.monthNames[static_cast<std::size_t>(p.month - 1)];
  std::string text;
  if (dayName.empty() || monthName.empty())
    text = FormatDatePattern(date, "dd/mm/yyyy", locale);
  else
    text = dayName + ", " + std::to_string(p.day) + " de " + monthName + " de " + std::to_string(p.year);
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string FormatGeneralDate(double date, const LocaleInfo& locale) {
  const std::int64_t seconds = SerialToSeconds(date);
  std::int64_t days = seconds / 86400;
  std::int64_t secondOfDay = seconds % 86400;
  if (secondOfDay < 0) {
    secondOfDay += 86400;
    days -= 1;
  }
  std::string_view datePattern = "dd/mm/yyyy";
  if (locale.dateOrder == DateOrder::MonthDayYear) datePattern = "mm/dd/yyyy";
  if (locale.dateOrder == DateOrder::YearMonthDay) datePattern = "yyyy/mm/dd";
  const std::string time = FormatDatePattern(date, "hh:nn:ss", locale);
  if (days == 0) return time;
  const std::string day = FormatDatePattern(date, datePattern, locale);
  if (secondOfDay == 0) return day;
  return day + " " + time;
}

}  // namespace vexor
