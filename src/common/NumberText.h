// Numbers as text: the digits std::to_chars gives, the few steps by which
// this system's texts differ from them, and the locale's separators put in last.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/LocaleInfo.h"

namespace vexor {

// Room for any text that GeneralNumberChars writes.
inline constexpr std::size_t kNumberTextRoom = 64;

// A number in its shortest form of at most 15 significant digits, "." for
// the decimal point, no grouping, the exponent as "E-05" ("0.25", "1E-05"):
// printf's "%.15G", so -0 keeps its sign here.
std::string GeneralNumberDigits(double value);
// The locale's general text of a number: the digits above with the locale's
// decimal separator; "-" when not finite.
std::string FormatGeneralNumber(double value, const LocaleInfo& locale = CurrentLocale());
// The same appended to `out`.
void AppendGeneralNumber(std::string& out, double value, const LocaleInfo& locale = CurrentLocale());
// The general digits of a finite number written to `buf` (kNumberTextRoom
// bytes) with `point` for the decimal point; returns their end. For writers
// whose separator is one byte.
char* GeneralNumberChars(char* buf, double value, char point = '.');

// What exports and reports write: a value that shows as zero carries no
// sign, so -0 (a share of a negative amount at a fraction of 0) is 0.
constexpr double WithoutZeroSign(double value) { return value == 0 ? 0.0 : value; }

// Formats a number after a pattern: "0" a digit always written, "#" a digit
// written when significant, "." the decimal separator, "," thousands
// grouping; other characters before or after the digits are copied, and a
// "%" among them multiplies the value by 100 first. Halves round away from
// zero on the 15 significant digits of the value, and a value that shows as
// zero has no sign. No separator is written when no decimal digit follows
// it. A value that is not finite is "-".
std::string FormatNumberPattern(double value, std::string_view pattern, const LocaleInfo& locale = CurrentLocale());
// The pattern "0.000…" of `decimals` zeros with `point` for the separator,
// appended to `out`: what files of fixed decimals write for each value.
void AppendFixedNumber(std::string& out, double value, int decimals, std::string_view point);

}  // namespace vexor
