// Number text over std::to_chars: printf's digits without its locale, and
// the rounding and sign rules of the patterns as steps over those digits.
#include "common/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/LocaleFormat.h"

namespace vexor {

char* GeneralNumberChars(char* buf, double value, char point) {
  char* const end = std::to_chars(buf, buf + kNumberTextRoom, value, std::chars_format::general, 15).ptr;
  for (char* c = buf; c < end; ++c) {
    if (*c == 'e')
      *c = 'E';
    else if (*c == '.')
      *c = point;
  }
  return end;
}

std::string GeneralNumberDigits(double value) {
  char buf[kNumberTextRoom];
  return std::string(buf, GeneralNumberChars(buf, value));
}

void AppendGeneralNumber(std::string& out, double value, const LocaleInfo& locale) {
  if (!std::isfinite(value)) {
    out += '-';
    return;
  }
  char buf[kNumberTextRoom];
  const char* const end = GeneralNumberChars(buf, value);
  const char* const point = std::find(static_cast<const char*>(buf), end, '.');
  out.append(static_cast<const char*>(buf), point);
  if (point == end) return;
  out += FirstUtf8Char(locale.decimalSeparator);
  out.append(point + 1, end);
}

std::string FormatGeneralNumber(double value, const LocaleInfo& locale) {
  std::string out;
  AppendGeneralNumber(out, value, locale);
  return out;
}

namespace {

// A magnitude's fifteen significant digits as printf's "%.14e" gives them,
// and how many of them stand before the decimal point (none or fewer when
// the value is below 1: zeros come first).
struct SignificantDigits {
  std::string digits;
  int whole = 1;
};

SignificantDigits FifteenDigits(double magnitude) {
  char buf[kNumberTextRoom];
  // "d.ddddddddddddddde±xx"
  const char* const end = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14).ptr;
  SignificantDigits s;
  s.digits.assign(1, buf[0]);
  s.digits.append(buf + 2, 14);
  int exponent = 0;
  std::from_chars(buf + 17 + (buf[17] == '+' ? 1 : 0), end, exponent);
  s.whole = exponent + 1;
  return s;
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

// The digits rounded to `decimals` places, halves away from zero: the
// patterns round the fifteen-digit text, not the binary value printf rounds.
void RoundHalfAwayFromZero(SignificantDigits& s, int decimals) {
  const int cut = s.whole + decimals;
  if (cut >= static_cast<int>(s.digits.size())) return;
  const bool up = cut >= 0 && s.digits[static_cast<std::size_t>(cut)] >= '5';
  s.digits.resize(static_cast<std::size_t>(std::max(cut, 0)));
  if (up && !IncrementDigits(s.digits)) {
    s.digits.insert(s.digits.begin(), '1');
    ++s.whole;
  }
}

// The whole part without leading zeros and exactly `decimals` decimals.
void SplitAtPoint(const SignificantDigits& s, int decimals, std::string& whole, std::string& fraction) {
  std::string all = s.digits;
  const int wholeCount = std::max(s.whole, 0);
  if (s.whole < 0) all.insert(0, static_cast<std::size_t>(-s.whole), '0');
  all.resize(std::max(all.size(), static_cast<std::size_t>(wholeCount + decimals)), '0');
  whole = all.substr(0, static_cast<std::size_t>(wholeCount));
  fraction = all.substr(static_cast<std::size_t>(wholeCount), static_cast<std::size_t>(decimals));
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
}

// A value whose written digits are all zeros shows no sign.
bool ShowsAsZero(const std::string& whole, const std::string& fraction) {
  return whole.empty() && fraction.find_first_not_of('0') == std::string::npos;
}

}  // namespace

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

  SignificantDigits digits = FifteenDigits(std::fabs(value));
  RoundHalfAwayFromZero(digits, maxFrac);
  std::string whole, fraction;
  SplitAtPoint(digits, maxFrac, whole, fraction);
  const bool negative = std::signbit(value) && !ShowsAsZero(whole, fraction);
  if (whole.size() < static_cast<std::size_t>(minInt)) whole.insert(0, static_cast<std::size_t>(minInt) - whole.size(), '0');
  while (fraction.size() > static_cast<std::size_t>(minFrac) && fraction.back() == '0') fraction.pop_back();

  std::string out(prefix);
  if (negative) out += '-';
  const std::string_view thousands = FirstUtf8Char(locale.thousandsSeparator);
  for (std::size_t k = 0; k < whole.size(); ++k) {
    if (grouping && k > 0 && (whole.size() - k) % 3 == 0) out += thousands;
    out += whole[k];
  }
  if (!fraction.empty()) {
    out += FirstUtf8Char(locale.decimalSeparator);
    out += fraction;
  }
  out += suffix;
  return out;
}

void AppendFixedNumber(std::string& out, double value, int decimals, std::string_view point) {
  if (!std::isfinite(value)) {
    out += '-';
    return;
  }
  SignificantDigits digits = FifteenDigits(std::fabs(value));
  RoundHalfAwayFromZero(digits, decimals);
  std::string whole, fraction;
  SplitAtPoint(digits, decimals, whole, fraction);
  if (std::signbit(value) && !ShowsAsZero(whole, fraction)) out += '-';
  out += whole.empty() ? "0" : whole;
  if (decimals <= 0) return;
  out += point;
  out += fraction;
}

}  // namespace vexor
