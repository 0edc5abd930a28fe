// The locale's date and number readers and the date formatter, on the
// separators and day-month-year order of a LocaleInfo; number text is in
// NumberText.h, included here for the many callers of both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/DaySerial.h"
#include "common/LocaleInfo.h"
#include "common/NumberText.h"

namespace vexor {

// A text split into its UTF-8 characters (a malformed byte stands alone).
std::vector<std::string_view> Utf8Chars(std::string_view text);
// The first UTF-8 character of a text, or the empty text.
std::string_view FirstUtf8Char(std::string_view text);

// The first character of the current locale's decimal and thousands
// separators: what typed and stored numbers are read and written with.
std::string_view LocaleDecimalSeparator();
std::string_view LocaleThousandsSeparator();

// A short date in the locale's day, month and year order with an optional
// time ("15/03/2021", "15/03/2021 10:30", "15-3-21 7:05:09"), or a time alone
// ("10:30", "7:5:0"). Dates take "/", "-", "." or the locale's own separator,
// times ":" or the locale's own. A year of one or two digits is 2000 + yy.
// Day, month, hour, minute and second must be in range. Nothing when the
// text is not such a date.
std::optional<double> ReadLocaleDate(std::string_view text, const LocaleInfo& locale = CurrentLocale());

// A number with the locale's separators: blanks around, a leading sign,
// thousands separators between integer digits, one decimal separator (digits
// before or after it may be missing, but not both) and an exponent
// ("-5.678,9", " ,5", "1E-05" under pt-BR). Nothing when not numeric or
// beyond the range of a double.
std::optional<double> ReadLocaleNumber(std::string_view text, const LocaleInfo& locale = CurrentLocale());

// A number of the locale number reader rounded to a whole number (halves to
// even); nothing when not numeric or beyond a billion either way, so that
// the parts of a date stay far from overflow.
std::optional<int> ReadLocaleWholeNumber(std::string_view text, const LocaleInfo& locale = CurrentLocale());

// Formats a date after a pattern: "d"/"dd", "ddd"/"dddd" (the locale's
// abbreviated / full weekday name), "m"/"mm" (minutes after an hour or before
// seconds), "yy", "yyyy", "h"/"hh", "n"/"nn", "s"/"ss", in either case; "/"
// and ":" write the locale's date and time separators; "\" copies the next
// character as it is; every other character is copied.
std::string FormatDatePattern(double date, std::string_view pattern, const LocaleInfo& locale = CurrentLocale());

// The same pattern read once, for writers of many dates: AppendTo writes
// what FormatDatePattern gives. The locale must outlive it; one thread at a
// time (it keeps the last day's text).
class DateTextPattern {
 public:
  explicit DateTextPattern(std::string_view pattern, const LocaleInfo& locale = CurrentLocale());
  void AppendTo(std::string& out, double date) const;
  // The same written from `at` when it fits before `end`: its end, else
  // nullptr (nothing written that counts), as for times among the day's tokens.
  char* WriteTo(char* at, char* end, double date) const;
  // Only ASCII written: no names, every literal ASCII.
  bool Ascii() const { return ascii_; }

 private:
  enum Kind { Literal, Year4, Year2, Month, Day, DayName, DayAbbrev, Hour, Minute, Second };
  struct Token {
    Kind kind;
    int width;
    std::string text;
  };
  void Append(std::string& out, double date, const DateParts& p, std::size_t from, std::size_t to) const;
  std::vector<Token> tokens_;
  const LocaleInfo* locale_;
  // The leading tokens that no time of day changes, and their last text.
  std::size_t dayTokens_ = 0;
  // Only times of day (and literals) after those.
  bool timeTail_ = true;
  // The most the times of day after them write.
  std::size_t tailSize_ = 0;
  bool ascii_ = true;
  mutable std::int64_t cachedDay_ = INT64_MIN;
  mutable std::string cachedDayText_;
};

// The display pattern of a date with a four-digit year in the locale's
// order, the points written literally: "dd.mm.yyyy", "mm.dd.yyyy" or "yyyy.mm.dd".
std::string LocaleDateFormat(const LocaleInfo& locale = CurrentLocale());

// The user's long date pattern (DateFormatLong, set at start-up); the
// locale's while unset. Reports, panels and printed pages date with it.
std::string LongDatePattern();

// The long date every window shows, from the locale's names: "Segunda-feira,
// 14 de dezembro de 2026"; the short date when the locale has no names.
std::string FormatLongDate(double date, const LocaleInfo& locale = CurrentLocale());

// The locale's general date-time text: the short date with four-digit year
// and the time "hh:mm:ss"; the date alone at midnight, the time alone on day 0.
std::string FormatGeneralDate(double date, const LocaleInfo& locale = CurrentLocale());

}  // namespace vexor
