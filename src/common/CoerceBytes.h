// Numbers and dates to and from the raw bytes of device frames, web records
// and packed rows (part of moduleCoerceFunctions).
//
// Byte arrays and byte strings are both ByteString. The CoerceArray* family
// takes 0-based indexes (device answers), the CoerceBytes* family 1-based
// positions (strings assembled by concatenation). A read or write that would
// touch a byte outside the data produces no value (std::nullopt / false).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/ByteString.h"

namespace vexor {

struct DateParts;

// Readers from byte arrays (index of the first byte, from 0).
std::optional<std::int16_t> CoerceArrayToInteger(std::string_view array, int index);
std::optional<std::int32_t> CoerceArrayToLong(std::string_view array, int index);
// Signed 64-bit counter, most significant byte first, as a double.
std::optional<double> CoerceArrayToInt64(std::string_view array, int index);
// The flags tell the order of the bytes A B C D (A holds the sign):
// (true,false) A B C D, (true,true) B A D C, (false,true) C D A B, (false,false) D C B A.
std::optional<float> CoerceArrayToSingle(std::string_view array, int index, bool highWordFirst, bool swapBytes);
// A Single through the decimal type: the double holds the single's seven
// significant digits (the single nearest 0.1 gives 0.1).
double SingleToDouble(float value);
// A number a device sent, as a single-precision field keeps it: nothing when
// it is not a number, infinite, or beyond a single's range (a recorded value
// scaled up), so that the caller keeps no value rather than one the database
// refuses or a sum that spreads the fault.
std::optional<float> FiniteSingle(double value);
// Signed seconds since 1970-01-01 00:00; -1 (no date) gives 0.
std::optional<double> CoerceArrayToUnixTime(std::string_view array, int index);
// The registrar clock layout of unit type -1 or 0 to 5; 0 for anything not a date.
double CoerceArrayToDateTime(int unitType, std::string_view array, int index);
// From the index to the end; empty when the index lies at or beyond the end.
std::optional<ByteString> CoerceArrayToString(std::string_view array, int index);
// BCD day, month, year % 100; three zero bytes give 0.
std::optional<double> CoerceBcdToDate(std::string_view array, int index);
// BCD hour, minute, second.
std::optional<double> CoerceBcdToTime(std::string_view array, int index);
// The decimal value of the digit text of count BCD bytes; 0 when count <= 0.
std::optional<double> CoerceBcdToDouble(std::string_view array, int index, int count);
// Two decimal texts per byte (a nibble above 9 gives "10".."15"); "0" when count <= 0.
std::optional<std::string> CoerceBcdToString(std::string_view array, int index, int count);

// Writers of byte arrays.
// Writes the 6-byte date-time into array[index .. index + 5]; false when it does not fit.
[[nodiscard]] bool CoerceDateTimeToArray(double date, ByteString& array, int index);
// Two hex digits per byte, high nibble first; a last odd character is ignored.
// Nothing on a pair that is not hexadecimal.
std::optional<ByteString> CoerceHexToArray(std::string_view text);
// BCD bytes of a digit text, the last two digits in element 0. An odd-length
// text gets a leading "0", in the caller's text too. Nothing on an empty text
// or a character that is not a digit (the text is then left alone).
std::optional<ByteString> CoerceDigitsToBcd(std::string& digits);
inline ByteString CoerceStringToArray(std::string_view bytes) { return ByteString(bytes); }

// Readers from byte strings (position of the first byte, from 1).
std::optional<std::int16_t> CoerceBytesToInteger(std::string_view bytes, int pos);
// Unsigned 16-bit, the Modbus register reader.
std::optional<std::int32_t> CoerceBytesToWord(std::string_view bytes, int pos);
std::optional<std::int32_t> CoerceBytesToLong(std::string_view bytes, int pos);
std::optional<float> CoerceBytesToSingle(std::string_view bytes, int pos);
std::optional<double> CoerceBytesToDouble(std::string_view bytes, int pos);
// Month, day, year % 100, hour, minute, second; the year reads as 2000 + yy,
// except 30 December of year 99 (day 0 as written), which reads as 1999.
std::optional<double> CoerceBytesToDateTime(std::string_view bytes, int pos);
// Month, day, year % 100.
std::optional<double> CoerceBytesToDate(std::string_view bytes, int pos);
// Hour, minute, second.
std::optional<double> CoerceBytesToTime(std::string_view bytes, int pos);

// Writers of byte strings.
ByteString CoerceIntegerToBytes(std::int16_t value);
// The low 16 bits, high byte first.
ByteString CoerceWordToBytes(std::int32_t value);
ByteString CoerceLongToBytes(std::int32_t value);
ByteString CoerceSingleToBytes(float value);
ByteString CoerceDoubleToBytes(double value);
ByteString CoerceDateTimeToBytes(double date);
ByteString CoerceDateToBytes(double date);
// The three bytes of CoerceDateToBytes, from a date already split.
void AppendDateBytes(ByteString& out, const DateParts& p);
ByteString CoerceTimeToBytes(double date);

// Number conversions.
double CoerceIntegerToUnsigned(std::int16_t value);
// Rounded (halves to even) to 32 bits, then the low 16 bits; nothing when the
// rounded value does not fit in 32 bits.
std::optional<std::int16_t> CoerceUnsignedToInteger(double value);
// Each hex digit adds its value at its place; other characters add nothing but
// keep their place ("1 2" is 0x102). Nothing when the sum passes 2147483647.
std::optional<std::int32_t> CoerceHexToLong(std::string_view text);

}  // namespace vexor
