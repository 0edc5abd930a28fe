// Lenient readers and canonical formatters of the dates, periods, times and
// numbers typed into text boxes, the settings stamp reader, a list splitter
// and the HTML entity encoder of report texts (part of moduleCoerceFunctions).
// They read with the current locale's order and separators.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/LocaleInfo.h"

namespace vexor {

// "yyyy.mm.dd hh:mm" (the 11th character is not looked at); 0 when not such a stamp.
double ParseDateTimeStamp(std::string_view text);

// The digit groups of the text regrouped as "G1/G2/G3 G4:G5:G6" and read by
// the locale date reader; an hour of 24 is midnight of the next day. 0 when
// not a date. A locale given reads in its order (a box that shows its dates
// day first reads them day first whatever the user's order).
double ParseDateTimeText(std::string_view text);
double ParseDateTimeText(std::string_view text, const LocaleInfo& locale);

// The date of ParseDateTimeText, or 2000-01-01 00:00 when none, after the pattern.
std::string FormatDateTimeText(std::string_view text, std::string_view pattern);
std::string FormatDateTimeText(std::string_view text, std::string_view pattern, const LocaleInfo& locale);

struct PeriodText {
  bool found = false;  // the text held two dates
  double earlier = 0;  // both 0 when not found
  double later = 0;
  bool reversed = false;  // the later date was typed first
};
// Two dates with optional times in any separators ("01/03/2021 00:15 a 01/04/2021 00:00").
PeriodText ParsePeriodText(std::string_view text);

// Earlier date, separator, later date, each after the pattern; empty when no period.
std::string FormatPeriodText(std::string_view text, std::string_view pattern, std::string_view separator);

// Up to three digit groups read as h:m:s (or 0:0 when not a time), after the pattern.
std::string FormatTimeText(std::string_view text, std::string_view pattern);

// Keeps the digits, a leading "-" and the first decimal separator, clamps to
// the bounds given and formats after the pattern (no trailing separator).
// The default is used when no digit was typed.
std::string FormatNumericText(std::string_view text, std::string_view pattern, double defaultValue,
                              std::optional<double> lowerBound = std::nullopt,
                              std::optional<double> upperBound = std::nullopt);

struct TwoNumbers {
  float first = 0;
  float second = 0;
};
// The first two unsigned numbers of a range such as "10 - 20"; either
// separator may be the decimal point. Nothing when a number holds two decimal
// points or does not fit a single.
std::optional<TwoNumbers> ParseTwoNumbers(std::string_view text);

// Only "0" to "9": no other script's digits, whatever the locale.
inline constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// One more piece than there are separators.
std::vector<std::string> SplitText(std::string_view text, char separator);

// Without the blanks at both ends, as the settings forms keep their texts.
std::string TrimBlanks(std::string_view text);
// Without the blanks and tabs at both ends, as a typed box is read.
std::string TrimBlanksAndTabs(std::string_view text);
// The last n characters, or the whole text when it is shorter.
std::string LastChars(const std::string& text, std::size_t n);

// Accented Portuguese letters to their HTML entities, in place ("&", "<" and
// ">" are left alone).
void EncodeHtmlEntities(std::string& text);

}  // namespace vexor
