// Readers and value writers of tagged texts.
#include "common/TaggedTexts.h"

#include <charconv>
#include <cmath>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"

namespace vexor {
namespace {

// Built by appending: GCC 12 misreads "<" + std::string(name) as an overflow.
std::string Tag(std::string_view open, std::string_view name) {
  std::string tag(open);
  tag += name;
  tag += '>';
  return tag;
}
std::string StartTag(std::string_view name) { return Tag("<", name); }
std::string EndTag(std::string_view name) { return Tag("</", name); }

// A plain loop: find_first_of with a set searches the set once per character.
bool HoldsAngle(std::string_view s) {
  for (char c : s)
    if (c == '<' || c == '>') return true;
  return false;
}

// Seven significant digits hide the noise of widening a float: 0.1f becomes 0.100000001490116 as a
// double and is still written " 0.1". The exponent letter is raised to match the stored form, so
// 0.00001f gives " 1E-05".
std::string SingleText(double value) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 7);
  std::string out(buf, res.ptr);
  for (char& c : out)
    if (c == 'e') c = 'E';
  if (out.front() != '-') out.insert(out.begin(), ' ');
  return out;
}

}  // namespace

// An empty result means a missing tag, an unclosed one or an empty value; the caller cannot tell
// these apart.
std::string GetTagValue(std::string_view text, std::string_view name) {
  const std::string start = StartTag(name);
  const std::size_t open = text.find(start);
  if (open == std::string_view::npos) return {};
  const std::size_t from = open + start.size();
  // Searching from the end of the start tag skips a stray end tag that stands earlier in the text.
  const std::size_t close = text.find(EndTag(name), from);
  if (close == std::string_view::npos) return {};
  return std::string(text.substr(from, close - from));
}

// First narrows the text to the section's inside, then walks the start tags within that range.
std::vector<std::string> GetTagValues(std::string_view text, std::string_view section, std::string_view name) {
  std::size_t rangeStart = 0;
  std::size_t rangeEnd = text.size();
  if (!section.empty()) {
    const std::string open = StartTag(section);
    const std::size_t at = text.find(open);
    if (at == std::string_view::npos) return {};
    rangeStart = at + open.size();
    rangeEnd = text.find(EndTag(section), rangeStart);
    if (rangeEnd == std::string_view::npos) return {};
  }
  const std::string start = StartTag(name);
  const std::string end = EndTag(name);
  std::vector<std::string> values;
  // A start tag at or past the range end can only close beyond it.
  for (std::size_t at = text.find(start, rangeStart); at != std::string_view::npos && at < rangeEnd;
       at = text.find(start, at + start.size())) {
    // The search resumes just after the start tag, not after the end tag, so a start tag inside a
    // value counts too: "<a>1<a>2</a>" gives "1<a>2" and then "2".
    const std::size_t from = at + start.size();
    const std::size_t close = text.find(end, from);
    // A value whose end tag lies outside the section is left out rather than cut at the border.
    if (close != std::string_view::npos && close < rangeEnd) values.emplace_back(text.substr(from, close - from));
  }
  return values;
}

bool GetTagBoolean(std::string_view text, std::string_view name, bool defaultValue) {
  std::string value = GetTagValue(text, name);
  // Only spaces are trimmed, not tabs or line ends. A missing tag and a blank value both leave
  // nothing to find and take the default.
  const std::size_t first = value.find_first_not_of(' ');
  if (first == std::string::npos) return defaultValue;
  value = value.substr(first, value.find_last_not_of(' ') - first + 1);
  for (char& c : value)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (value == "true") return true;
  if (value == "false") return false;
  return defaultValue;
}

double GetTagDateTime(std::string_view text, std::string_view name, double defaultDate) {
  const std::string value = GetTagValue(text, name);
  // Positions are counted in characters, not bytes, so the fixed places of the separators hold
  // only after this split.
  const auto chars = Utf8Chars(value);
  if (chars.size() != 19 || chars[4] != "." || chars[7] != "." || chars[10] != " " || chars[13] != ":" ||
      chars[16] != ":")
    return defaultDate;
  const auto part = [&](std::size_t from, std::size_t count) {
    std::string s;
    for (std::size_t k = from; k < from + count; ++k) s += chars[k];
    return ReadLocaleWholeNumber(s);
  };
  const auto year = part(0, 4), month = part(5, 2), day = part(8, 2);
  const auto hour = part(11, 2), minute = part(14, 2), second = part(17, 2);
  // One unreadable part drops the whole value; a date is never put together from stored and
  // default parts.
  if (!year || !month || !day || !hour || !minute || !second) return defaultDate;
  return DateTimeSerial(*year, *month, *day, *hour, *minute, *second);
}

double GetTagTime(std::string_view text, std::string_view name, double defaultDate) {
  const std::string value = GetTagValue(text, name);
  const auto chars = Utf8Chars(value);
  if (chars.size() == 8 && chars[2] == ":" && chars[5] == ":") {
    const auto time = ReadLocaleDate(value);
    // A result below 1 has no day part, which makes it a time of day; anything else falls through
    // to the default's time.
    if (time && *time < 1) return *time;
  }
  return TimeOnly(defaultDate);
}

// Rewrites the stored "." as the locale's decimal separator before ReadLocaleNumber reads it:
// where that is a comma, "12.5" is read as "12,5". With removeMinus, "-5E-05" is passed on as
// "5E-05".
double GetTagDouble(std::string_view text, std::string_view name, bool removeMinus, double defaultValue) {
  const std::string value = GetTagValue(text, name);
  const std::string_view decimal = LocaleDecimalSeparator();
  std::string number;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // An exponent keeps its sign: "5E-05" is how 0.00005 is stored, and
    // without it the value would read as 500000.
    const bool exponentSign = i > 0 && (value[i - 1] == 'E' || value[i - 1] == 'e');
    if (c == '.')
      number += decimal;
    else if (!(removeMinus && c == '-' && !exponentSign))
      number += c;
  }
  const auto v = ReadLocaleNumber(number);
  return v ? *v : defaultValue;
}

std::optional<std::int32_t> GetTagLong(std::string_view text, std::string_view name, bool removeMinus,
                                       std::int32_t defaultValue) {
  // The default takes the same path through a double, which holds every 32-bit integer exactly. In
  // the default rounding mode 2.5 gives 2 and 3.5 gives 4.
  const double v = std::nearbyint(GetTagDouble(text, name, removeMinus, defaultValue));
  // Written as a negated range test so that NaN, which fails both comparisons, is refused as well.
  // It must come before the cast, which is undefined for a value that does not fit.
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

std::optional<std::string> MakeTag(std::string_view name, std::string_view value) {
  if (HoldsAngle(name) || HoldsAngle(value)) return std::nullopt;
  return StartTag(name) + std::string(value) + EndTag(name);
}

// The body is not checked, since the tags in it hold angle brackets by nature; build it from
// MakeTag results to keep loose ones out.
std::optional<std::string> MakeTagSection(std::string_view name, std::string_view body) {
  if (HoldsAngle(name)) return std::nullopt;
  return StartTag(name) + std::string(body) + EndTag(name);
}

// The blank keeps the place of the sign, so 12.5 gives " 12.5" and -3 gives "-3".
std::string TagNumberText(double value) {
  std::string out = GeneralNumberDigits(value);
  if (out.front() != '-') out.insert(out.begin(), ' ');
  return out;
}
std::string TagSingleText(float value) { return SingleText(static_cast<double>(value)); }
std::string TagBooleanText(bool value) { return value ? "True" : "False"; }
std::string TagDateTimeText(double date) { return FormatYmdHms(date); }
// The first 11 characters are "yyyy.mm.dd " with its blank; what follows is "hh:mm:ss".
std::string TagTimeText(double date) { return FormatYmdHms(date).substr(11); }

}  // namespace vexor
