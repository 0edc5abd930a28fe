// Readers and formatters of typed dates, periods, times and numbers.
#include "common/CoerceTexts.h"

#include <cfloat>
#include <cmath>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"

namespace vexor {
namespace {

// Regroups the digit groups of a text with the separator each group gets
// before it; the scan ends at group maxGroups + 1.
std::string CollectGroups(std::string_view text, const char* const* separators, int maxGroups) {
  std::string work;
  int groups = 0;
  bool inGroup = false;
  for (char c : text) {
    if (!IsAsciiDigit(c)) {
      inGroup = false;
      continue;
    }
    if (!inGroup) {
      if (++groups > maxGroups) break;
      // The first group goes in bare and group n gets separators[n - 1], so the table needs
      // maxGroups entries. With the date table "1-3-2021 5h07" becomes "1/3/2021 5:07".
      if (!work.empty()) work += separators[groups - 1];
      inGroup = true;
    }
    work += c;
  }
  return work;
}

// A part of a fixed-layout stamp, numeric for the locale number reader.
std::optional<int> StampPart(const std::vector<std::string_view>& chars, std::size_t from, std::size_t count) {
  // Joins whole characters, not bytes; the caller must have checked that from + count lies within
  // chars.
  std::string part;
  for (std::size_t k = from; k < from + count; ++k) part += chars[k];
  return ReadLocaleWholeNumber(part);
}

// Each " 24:00" becomes " 00:00"; true when there was one (a day to add).
bool MidnightOfNextDay(std::string& item, std::string_view from, std::string_view to) {
  bool found = false;
  // The search resumes after the replaced piece, so rewritten text is not looked at again. The
  // blank in front of the 24 keeps a longer number such as "124:00" from matching.
  for (std::size_t at = item.find(from); at != std::string::npos; at = item.find(from, at + to.size())) {
    item.replace(at, from.size(), to);
    found = true;
  }
  return found;
}

}  // namespace

double ParseDateTimeStamp(std::string_view text) {
  const auto chars = Utf8Chars(text);
  // Positions count UTF-8 characters, so a multi-byte character at index 10 still leaves the hour
  // at 11. The length test comes first because it makes the fixed indexes valid.
  if (chars.size() != 16 || chars[4] != "." || chars[7] != "." || chars[13] != ":") return 0;
  const auto year = StampPart(chars, 0, 4);
  const auto month = StampPart(chars, 5, 2);
  const auto day = StampPart(chars, 8, 2);
  const auto hour = StampPart(chars, 11, 2);
  const auto minute = StampPart(chars, 14, 2);
  if (!year || !month || !day || !hour || !minute) return 0;
  // Ranges are not checked here: DateTimeSerial carries what overflows, so "2021.02.30 00:00"
  // gives 2 March 2021.
  return DateTimeSerial(*year, *month, *day, *hour, *minute, 0);
}

double ParseDateTimeText(std::string_view text) { return ParseDateTimeText(text, CurrentLocale()); }

double ParseDateTimeText(std::string_view text, const LocaleInfo& locale) {
  static const char* const kSeparators[] = {"", "/", "/", " ", ":", ":"};
  std::string work = CollectGroups(text, kSeparators, 6);
  // Only the hour is matched, so the minutes survive: "1/3/2021 24:30" is read as "1/3/2021 00:30"
  // and the day is added to the result, which carries it over a month end.
  const bool nextDay = MidnightOfNextDay(work, " 24:", " 00:");
  const auto date = ReadLocaleDate(work, locale);
  if (!date) return 0;
  return nextDay ? AddDays(*date, 1) : *date;
}

std::string FormatDateTimeText(std::string_view text, std::string_view pattern) {
  return FormatDateTimeText(text, pattern, CurrentLocale());
}

std::string FormatDateTimeText(std::string_view text, std::string_view pattern, const LocaleInfo& locale) {
  double date = ParseDateTimeText(text, locale);
  // 0 is the mark for no date and also the serial of 1899-12-30 00:00, so that midnight shows as
  // the default too.
  if (date == 0) date = DateSerial(2000, 1, 1);
  return FormatDatePattern(date, pattern);
}

// Walks the digit groups as a small state machine. counter tells what the next group is: 0 and 1
// the first two parts of a date, 2 its third, 3 an hour or the start of the next date, 4 minutes,
// 5 seconds; item tells which date is being filled. "01/03/2021 00:15 a 01/04/2021" fills items
// with "01/03/2021 00:15" and "01/04/2021", which the locale reader then turns into dates.
PeriodText ParsePeriodText(std::string_view text) {
  std::string items[2];
  std::string work;
  int counter = 0;
  int item = 0;
  std::size_t i = 0;
  // The test of item keeps items[item] in bounds and ends the scan once the second date is closed;
  // text after that is ignored.
  while (item <= 1 && i < text.size()) {
    while (i < text.size() && !IsAsciiDigit(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && IsAsciiDigit(text[i])) ++i;
    work.append(text.substr(start, i - start));
    // Only a colon directly after the digits counts. It is what tells an hour from the first part
    // of the next date when counter is 3.
    const bool colonFollows = i < text.size() && text[i] == ':';
    switch (counter) {
      case 0:
      case 1:
        work += '/';
        ++counter;
        break;
      case 2:
        items[item] = work;
        work.clear();
        counter = 3;
        break;
      case 3:
        if (colonFollows) {
          items[item] += " " + work + ":";
          work.clear();
          counter = 4;
        } else {
          // No time: this group is the day of the next date.
          work += '/';
          counter = 1;  // the month comes next
          ++item;
        }
        break;
      case 4:
        // Without a colon after the minutes there are no seconds: the date is closed and the next
        // group opens a new one.
        items[item] += work;
        work.clear();
        if (colonFollows) {
          counter = 5;
        } else {
          counter = 0;
          ++item;
        }
        break;
      default:
        // Only counter 5 gets here. The scan skipped the colon that announced the seconds, so it
        // is put back.
        items[item] += ":" + work;
        work.clear();
        counter = 0;
        ++item;
        break;
    }
  }

  double dates[2];
  for (int k = 0; k < 2; ++k) {
    const bool nextDay = MidnightOfNextDay(items[k], " 24:00", " 00:00");
    const auto date = ReadLocaleDate(items[k]);
    // One unreadable date drops the whole period; the default PeriodText has found false.
    if (!date) return {};
    dates[k] = nextDay ? AddDays(*date, 1) : *date;
  }
  PeriodText period;
  period.found = true;
  period.reversed = dates[0] > dates[1];
  period.earlier = period.reversed ? dates[1] : dates[0];
  period.later = period.reversed ? dates[0] : dates[1];
  return period;
}

std::string FormatPeriodText(std::string_view text, std::string_view pattern, std::string_view separator) {
  const PeriodText period = ParsePeriodText(text);
  if (!period.found) return {};
  return FormatDatePattern(period.earlier, pattern) + std::string(separator) + FormatDatePattern(period.later, pattern);
}

std::string FormatTimeText(std::string_view text, std::string_view pattern) {
  static const char* const kSeparators[] = {"", ":", ":"};
  // "8h30" becomes "8:30"; a fourth group is not read.
  const std::string work = CollectGroups(text, kSeparators, 3);
  // Only digits and ":" are in the work text, so whatever the reader accepts is a time.
  const auto time = ReadLocaleDate(work);
  return FormatDatePattern(time ? *time : 0.0, pattern);
}

std::string FormatNumericText(std::string_view text, std::string_view pattern, double defaultValue,
                              std::optional<double> lowerBound, std::optional<double> upperBound) {
  const std::string_view decimal = LocaleDecimalSeparator();
  // A byte offset, compared below with at, the offset of the current character. Only this first
  // separator is copied; thousands marks and later separators drop out, so with "," as decimal
  // "1.234,5" becomes "1234,5". An empty separator is not searched for, as it would match at 0.
  const std::size_t decimalAt = decimal.empty() ? std::string_view::npos : text.find(decimal);
  std::string copied;
  bool anyDigit = false;
  std::size_t at = 0;
  for (std::string_view c : Utf8Chars(text)) {
    if (c.size() == 1 && IsAsciiDigit(c[0])) {
      copied += c;
      anyDigit = true;
    } else if (c == "-" && copied.empty()) {
      copied += c;
    } else if (at == decimalAt) {
      copied += decimal;
    }
    at += c.size();
  }
  // A lone sign or separator counts as nothing typed.
  std::optional<double> number = anyDigit ? ReadLocaleNumber(copied) : std::nullopt;
  double value = number ? *number : defaultValue;
  // The bounds apply to a typed number only; the default passes unclamped. The upper bound is
  // tested last, so it wins if the two cross.
  if (number) {
    if (lowerBound && value < *lowerBound) value = *lowerBound;
    if (upperBound && value > *upperBound) value = *upperBound;
  }
  std::string out = FormatNumberPattern(value, pattern);
  // An output such as "5," loses its bare separator. The size test keeps the subtraction from
  // wrapping.
  if (!decimal.empty() && out.size() >= decimal.size() &&
      out.compare(out.size() - decimal.size(), decimal.size(), decimal) == 0)
    out.resize(out.size() - decimal.size());
  return out;
}

std::optional<TwoNumbers> ParseTwoNumbers(std::string_view text) {
  const std::string decimal(LocaleDecimalSeparator());
  const std::string thousands(LocaleThousandsSeparator());
  std::string work(text);
  if (!thousands.empty() && !decimal.empty()) {
    // With "." for thousands and "," for decimals, "10.5 - 20,5" becomes "10,5 - 20,5" and gives
    // 10.5 and 20.5. Resuming after the inserted separator keeps the loop finite even when both
    // separators are the same text.
    for (std::size_t at = work.find(thousands); at != std::string::npos; at = work.find(thousands, at + decimal.size()))
      work.replace(at, thousands.size(), decimal);
  }
  TwoNumbers result;
  float* targets[2] = {&result.first, &result.second};
  std::size_t i = 0;
  for (float* target : targets) {
    while (i < work.size() && !IsAsciiDigit(work[i])) ++i;
    // Targets not reached keep their 0: "10" gives 10 and 0, and a text without digits gives two
    // zeros, not std::nullopt.
    if (i == work.size()) break;
    const std::size_t start = i;
    while (i < work.size()) {
      if (IsAsciiDigit(work[i])) {
        ++i;
      } else if (!decimal.empty() && work.compare(i, decimal.size(), decimal) == 0) {
        i += decimal.size();
      } else {
        break;
      }
    }
    const auto value = ReadLocaleNumber(std::string_view(work).substr(start, i - start));
    // The range test must come before the cast, since converting a double beyond a float's range
    // is undefined.
    if (!value || std::fabs(*value) > FLT_MAX) return std::nullopt;
    *target = static_cast<float>(*value);
  }
  return result;
}

std::vector<std::string> SplitText(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  // Ends with the piece that has no separator after it: "a;;b" gives "a", "" and "b", and an empty
  // text gives one empty piece.
  while (true) {
    const std::size_t at = text.find(separator, start);
    pieces.emplace_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + 1;
  }
}

void EncodeHtmlEntities(std::string& text) {
  struct Entity {
    const char* letter;
    const char* entity;
  };
  static constexpr Entity kEntities[] = {
      {"À", "&Agrave;"}, {"Á", "&Aacute;"}, {"Â", "&Acirc;"},  {"Ã", "&Atilde;"}, {"Ç", "&Ccedil;"}, {"É", "&Eacute;"},
      {"Ê", "&Ecirc;"},  {"Í", "&Iacute;"}, {"Ó", "&Oacute;"}, {"Ô", "&Ocirc;"},  {"Õ", "&Otilde;"}, {"Ú", "&Uacute;"},
      {"à", "&agrave;"}, {"á", "&aacute;"}, {"â", "&acirc;"},  {"ã", "&atilde;"}, {"ç", "&ccedil;"}, {"é", "&eacute;"},
      {"ê", "&ecirc;"},  {"í", "&iacute;"}, {"ó", "&oacute;"}, {"ô", "&ocirc;"},  {"õ", "&otilde;"}, {"ú", "&uacute;"}};
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  // Every letter of the table is two bytes starting with 0xC3; a page of
  // plain text is copied without a look at the table.
  for (std::string_view rest = text; !rest.empty();) {
    // c and rest point into text, so the result grows in out and text is replaced only after the
    // loop. Each pass must take at least one byte for the loop to end.
    const std::string_view c = FirstUtf8Char(rest);
    rest.remove_prefix(c.size());
    const char* replacement = nullptr;
    if (c.size() == 2 && static_cast<unsigned char>(c[0]) == 0xC3) {
      for (const Entity& e : kEntities)
        if (c == e.letter) replacement = e.entity;
    }
    if (replacement)
      out += replacement;
    else
      out += c;
  }
  text = std::move(out);
}

std::string TrimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // A text of blanks only must leave here, as substr would throw on npos. After this test the
  // search from the end is sure to succeed: "  ab " gives first 2, last 3 and length 2.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string TrimBlanksAndTabs(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // Line breaks are not trimmed, and they protect the blanks before them.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::string LastChars(const std::string& text, std::size_t n) {
  // n counts bytes, so a multi-byte letter can be cut. The size test keeps the subtraction from
  // wrapping.
  return text.size() <= n ? text : text.substr(text.size() - n);
}

}  // namespace vexor
