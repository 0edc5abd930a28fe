// The locale's date and number readers and the date formatter.
#include "common/LocaleFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/AppSettings.h"
#include "common/CoerceTexts.h"
#include "common/DaySerial.h"

namespace vexor {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text, as are the pieces cut from it further on, so that
// text must outlive them.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithAt(std::string_view s, std::size_t at, std::string_view what) {
  // An empty separator matches nowhere; otherwise a locale without a decimal separator would get a
  // point inserted by ReadLocaleNumber. The position may equal the length of s but not exceed it,
  // or substr throws.
  return !what.empty() && s.substr(at, what.size()) == what;
}

// Expects digits only and has no overflow check; the date and time readers limit the length of a
// group before they call it.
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
    while (i < token.size() && IsAsciiDigit(token[i])) ++i;
    // Refuses a separator at either end and two in a row, since each leaves an empty group.
    // Different separators may be mixed in one token: 12/05-2024 is read as three groups.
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
  // One or two digits mean 2000 to 2099, so 99 is 2099. A longer year whose value is below 100,
  // such as 0024, is refused rather than guessed.
  if (y.size() <= 2) {
    year += 2000;
  } else if (year < 100) {
    return std::nullopt;
  }
  const int month = SmallNumber(m);
  const int day = SmallNumber(d);
  // DateSerial would carry an impossible day over, turning 31 April into 1 May, so the range is
  // checked first. The month is tested before DaysInMonth is asked about it.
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
  // The parts are limited here because TimeSerial would let them overflow into each other; 24:00
  // is therefore refused. Missing seconds stay 0.
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return std::nullopt;
  return TimeSerial(parts[0], parts[1], parts[2]);
}

void AppendNumber(std::string& out, int value, int width) {
  // Dates in exports are many: the common case without printf.
  if (value >= 0 && value < 10000 && width >= 0 && width <= 4) {
    char buf[4];
    int n = 0;
    do {
      // Digits fill the buffer from its right end, then zeros pad to the width: 7 at width 2
      // writes '7' to buf[3] and '0' to buf[2], and the last two characters are appended. The
      // limits in the condition above keep n within the four places.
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
    // FirstUtf8Char returns at least one byte of a text that is not empty, even a malformed one,
    // so the loop always advances.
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
  // A sequence cut short or followed by a wrong byte counts as a single one-byte character, so the
  // caller resumes right behind it and loses nothing.
  if (len > text.size()) return text.substr(0, 1);
  for (std::size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) return text.substr(0, 1);
  return text.substr(0, len);
}

// A view into the locale's own separator text, not a copy; it must not be kept beyond that text.
std::string_view LocaleDecimalSeparator() { return FirstUtf8Char(CurrentLocale().decimalSeparator); }

std::string_view LocaleThousandsSeparator() { return FirstUtf8Char(CurrentLocale().thousandsSeparator); }

std::optional<double> ReadLocaleDate(std::string_view text, const LocaleInfo& locale) {
  text = Trim(text);
  if (text.empty()) return std::nullopt;
  std::size_t blank = 0;
  while (blank < text.size() && !IsBlank(text[blank])) ++blank;
  if (blank == text.size()) {
    // The date is tried first, which matters when the time separator is also a dot: 10.11.12 is
    // then a date, not 10:11:12.
    if (auto d = ReadDatePart(text, locale)) return d;
    return ReadTimePart(text, locale);
  }
  const auto date = ReadDatePart(text.substr(0, blank), locale);
  const auto time = ReadTimePart(Trim(text.substr(blank)), locale);
  // Once a blank splits the text, both halves must be readable. Anything after the time, such as a
  // day-half marker, makes the time part fail and with it the whole text.
  if (!date || !time) return std::nullopt;
  return *date + *time;
}

// Rewrites the text into the plain form with a point as decimal separator, then converts it. With
// '.' for thousands and ',' for decimals, 1.234,5 becomes 1234.5.
std::optional<double> ReadLocaleNumber(std::string_view text, const LocaleInfo& locale) {
  text = Trim(text);
  const std::string_view decimal = FirstUtf8Char(locale.decimalSeparator);
  const std::string_view thousands = FirstUtf8Char(locale.thousandsSeparator);
  std::string plain;  // the number in the form std::from_chars reads
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    // A plus sign is dropped because std::from_chars does not accept one in front of the number.
    if (text[i] == '-') plain += '-';
    ++i;
  }
  bool anyDigit = false;
  while (i < text.size()) {
    if (IsAsciiDigit(text[i])) {
      plain += text[i++];
      anyDigit = true;
    } else if (anyDigit && StartsWithAt(text, i, thousands) && i + thousands.size() < text.size() &&
               IsAsciiDigit(text[i + thousands.size()])) {
      // A thousands separator is skipped only between two digits, but the size of the groups is
      // not checked: with '.' for thousands, 1.2.3 reads as 123.
      i += thousands.size();
    } else {
      break;
    }
  }
  if (StartsWithAt(text, i, decimal)) {
    i += decimal.size();
    plain += '.';
    while (i < text.size() && IsAsciiDigit(text[i])) {
      plain += text[i++];
      anyDigit = true;
    }
  }
  // Refuses a lone sign or separator; digits on one side of the decimal separator are enough, so
  // ,5 is read.
  if (!anyDigit) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    plain += 'e';
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) plain += text[i++];
    const std::size_t start = i;
    while (i < text.size() && IsAsciiDigit(text[i])) plain += text[i++];
    if (i == start) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  // A value too large for a double, such as 1e999, is reported by from_chars as out of range and
  // gives no result.
  if (ec != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> ReadLocaleWholeNumber(std::string_view text, const LocaleInfo& locale) {
  const auto v = ReadLocaleNumber(text, locale);
  // The limit keeps the rounded value within int, where the cast would otherwise be undefined. In
  // the default rounding mode halves go to the even number, so 2.5 gives 2.
  if (!v || std::fabs(*v) > 1e9) return std::nullopt;
  return static_cast<int>(std::nearbyint(*v));
}

// Keeps a pointer to the locale for the day names, so the locale must outlive the pattern. The
// separators are copied into the tokens.
DateTextPattern::DateTextPattern(std::string_view pattern, const LocaleInfo& locale) : locale_(&locale) {
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = Lower(pattern[i]);
    // The run ignores case. One longer than its widest field is cut into several tokens: yyyyyy
    // becomes a four-digit year followed by a two-digit one.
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
    // Literals are skipped when looking for neighbours: in dd/mm hh:mm the first mm stands between
    // day and hour and stays the month, while the second follows the hour and becomes the minute.
    if (before == Hour || after == Second) tokens_[k].kind = Minute;
  }
  // Counts the tokens before the first time field, literals included: 6 for dd/mm/yyyy hh:nn, with
  // the blank as the sixth. WriteTo caches the text of just these.
  while (dayTokens_ < tokens_.size() && tokens_[dayTokens_].kind != Hour && tokens_[dayTokens_].kind != Minute &&
         tokens_[dayTokens_].kind != Second)
    ++dayTokens_;
  // False when a day field follows a time field, as in hh:nn dd/mm. WriteTo then declines and
  // AppendTo takes the general way.
  timeTail_ = std::all_of(tokens_.begin() + static_cast<std::ptrdiff_t>(dayTokens_), tokens_.end(), [](const Token& t) {
    return t.kind == Literal || t.kind == Hour || t.kind == Minute || t.kind == Second;
  });
  // An upper bound for the tail, with two characters for each time field; WriteTo checks its room
  // against it before writing anything.
  for (std::size_t k = dayTokens_; k < tokens_.size(); ++k)
    tailSize_ += tokens_[k].kind == Literal ? tokens_[k].text.size() : 2;
  const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  // Day names count as not ASCII without a look at the locale's texts.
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
  // Reached when day fields follow time fields or the text might not fit the buffer; every token
  // is then formatted anew.
  Append(out, date, SplitDate(date), 0, tokens_.size());
}

// Returns the end of the text, without a terminating zero, or null with nothing written to the
// buffer. Although const, it updates the day cache, so threads sharing one pattern must take
// turns.
char* DateTextPattern::WriteTo(char* at, char* end, double date) const {
  // The leading tokens that only the day decides are written once a day;
  // a tail of times of day needs no calendar date.
  if (!timeTail_) return nullptr;
  // Rounding to the second comes before the split, so 23:59:59.7 moves to 00:00:00 of the next day
  // in both the day text and the time.
  const std::int64_t seconds = SerialToSeconds(date);
  // Rounds the day down before the epoch too: -1 s is day -1 with a rest of 86399 s, 23:59:59.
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
    // Relies on Hour, Minute and Second following one another in Kind, in the order of parts.
    // timeTail_ guarantees that no other field gets here.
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
      // The second remainder keeps the result within 0 to 99 for a negative year as well.
      case Year2: AppendNumber(out, ((p.year % 100) + 100) % 100, 2); break;
      case Month: AppendNumber(out, p.month, t.width); break;
      case Day: AppendNumber(out, p.day, t.width); break;
      // Weekday counts from 1 for Sunday, so the name lists start with Sunday at index 0.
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
  // The pattern is parsed anew on each call. For many dates keep one DateTextPattern, which also
  // reuses the text of the day.
  DateTextPattern(pattern, locale).AppendTo(out, date);
  return out;
}

std::string LocaleDateFormat(const LocaleInfo& locale) {
  switch (locale.dateOrder) {
    // The dots are literals to DateTextPattern, unlike '/', so they appear whatever the locale's
    // date separator is.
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
  // Without a name for the weekday or the month the date is written in figures, with the locale's
  // separator.
  if (dayName.empty() || monthName.empty())
    text = FormatDatePattern(date, "dd/mm/yyyy", locale);
  else
    text = dayName + ", " + std::to_string(p.day) + " de " + monthName + " de " + std::to_string(p.year);
  // Only a plain a to z is raised; a name that begins with an accented letter stays as it is.
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

std::string FormatGeneralDate(double date, const LocaleInfo& locale) {
  // Both the choice of parts and the texts work on the rounded second: 45000.999999 is less than
  // 0.1 s before midnight, so it counts as day 45001 and is written without a time.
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
  // Day 0 means a time without a date: 0.5 gives only 12:00:00. This test comes before the one for
  // midnight, so serial 0 gives 00:00:00 and not the epoch's date.
  if (days == 0) return time;
  const std::string day = FormatDatePattern(date, datePattern, locale);
  if (secondOfDay == 0) return day;
  return day + " " + time;
}

}  // namespace vexor
