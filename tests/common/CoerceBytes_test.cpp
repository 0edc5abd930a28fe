/*
 * Checks conversions between raw bytes and numbers, dates, BCD digits and hex text, using literal
 * bytes that pin down each layout. Readers named for an Array or for Bcd take a zero-based offset,
 * while readers named for Bytes take a one-based position, so the first byte is 0 for the former
 * and 1 for the latter. A read that does not fit yields an empty optional, except in the date
 * reader that takes a unit type, which answers 0.0. The writers are tested against fixed bytes and
 * by reading their output back.
 */
#include "common/CoerceBytes.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/DaySerial.h"

namespace vexor {
namespace {

// The same two bytes give 65535 as a word and -1 as an integer, high byte first. Writing a word
// keeps just its low 16 bits, so 0x12345678 becomes 56 78.
TEST(CoerceBytes, SixteenBitSignAndUnsigned) {
  const ByteString ff = Bytes({0xFF, 0xFF});
  EXPECT_EQ(CoerceBytesToWord(ff, 1), 65535);
  EXPECT_EQ(CoerceBytesToInteger(ff, 1), -1);
  EXPECT_EQ(CoerceArrayToInteger(Bytes({0, 0x80, 0x00}), 1), -32768);
  EXPECT_EQ(CoerceIntegerToUnsigned(-1), 65535.0);
  EXPECT_EQ(CoerceIntegerToBytes(-2), Bytes({0xFF, 0xFE}));
  EXPECT_EQ(CoerceWordToBytes(0x12345678), Bytes({0x56, 0x78}));
  EXPECT_EQ(CoerceWordToBytes(65535), ff);
}

// The value is rounded first, then its low 16 bits are read as signed: 40000 - 65536 = -25536, and
// 32767.5 rounds to the even 32768, which wraps to -32768.
TEST(CoerceBytes, UnsignedToIntegerRoundsHalvesToEven) {
  struct Case {
    double in;
    std::int16_t out;
  } cases[] = {{65535, -1}, {40000, -25536}, {2.5, 2}, {3.5, 4}, {-2.5, -2}, {-1, -1}, {65536, 0}, {32767.5, -32768}};
  for (const auto& c : cases) EXPECT_EQ(CoerceUnsignedToInteger(c.in), c.out) << c.in;
  // The rounded value must fit a signed 32-bit integer. Here it rounds down to 2147483647, whose
  // low word FFFF is -1; a tenth more rounds up to 2147483648 and gives no result.
  EXPECT_EQ(CoerceUnsignedToInteger(2147483647.4), -1);
  EXPECT_FALSE(CoerceUnsignedToInteger(2147483647.5));
  EXPECT_FALSE(CoerceUnsignedToInteger(-2147483649.0));
  EXPECT_FALSE(CoerceUnsignedToInteger(std::numeric_limits<double>::quiet_NaN()));
}

TEST(CoerceBytes, ThirtyTwoAndSixtyFourBit) {
  EXPECT_EQ(CoerceBytesToLong(Bytes({0xFF, 0xFF, 0xFF, 0xFE}), 1), -2);
  EXPECT_EQ(CoerceArrayToLong(Bytes({0x12, 0x34, 0x56, 0x78}), 0), 0x12345678);
  EXPECT_EQ(CoerceLongToBytes(-2), Bytes({0xFF, 0xFF, 0xFF, 0xFE}));
  // Bit 31 of the low half is not a sign bit, so this stays positive; the sign comes from the top
  // byte alone.
  EXPECT_EQ(CoerceArrayToInt64(Bytes({0, 0, 0, 0, 0x80, 0, 0, 0}), 0), 2147483648.0);
  EXPECT_EQ(CoerceArrayToInt64(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), 0), -1.0);
  // The high half is -2 and the low half 1, so the value is -2 * 4294967296 + 1.
  EXPECT_EQ(CoerceArrayToInt64(Bytes({0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 1}), 0), -8589934591.0);
}

// The effect of swapBytes depends on the word order. With the high word first, true swaps the
// bytes inside each word; with the low word first, true keeps them in order and false swaps them,
// so false with false is the complete reversal D C B A.
TEST(CoerceBytes, SingleInEveryWordAndByteOrder) {
  struct Case {
    ByteString bytes;
    bool highWordFirst, swapBytes;
  } cases[] = {{Bytes({0x3F, 0x80, 0, 0}), true, false},
               {Bytes({0x80, 0x3F, 0, 0}), true, true},
               {Bytes({0, 0, 0x3F, 0x80}), false, true},
               {Bytes({0, 0, 0x80, 0x3F}), false, false}};
  for (const auto& c : cases) EXPECT_EQ(CoerceArrayToSingle(c.bytes, 0, c.highWordFirst, c.swapBytes), 1.0f);
  // Four distinct bytes A B C D = C0 40 00 01, so no two orders can be confused.
  const float expected = *CoerceBytesToSingle(Bytes({0xC0, 0x40, 0x00, 0x01}), 1);
  // The last byte sets the lowest mantissa bit, which puts the value just below -3. A reader that
  // lost or misplaced that byte would not match.
  EXPECT_LT(expected, -3.0f);
  EXPECT_EQ(CoerceArrayToSingle(Bytes({9, 0xC0, 0x40, 0x00, 0x01}), 1, true, false), expected);
  EXPECT_EQ(CoerceArrayToSingle(Bytes({0x40, 0xC0, 0x01, 0x00}), 0, true, true), expected);
  EXPECT_EQ(CoerceArrayToSingle(Bytes({0x00, 0x01, 0xC0, 0x40}), 0, false, true), expected);
  EXPECT_EQ(CoerceArrayToSingle(Bytes({0x01, 0x00, 0x40, 0xC0}), 0, false, false), expected);
  EXPECT_EQ(CoerceBytesToSingle(Bytes({9, 0xC0, 0x40, 0, 0}), 2), -3.0f);
  EXPECT_EQ(CoerceSingleToBytes(1.0f), Bytes({0x3F, 0x80, 0, 0}));
  EXPECT_EQ(CoerceDoubleToBytes(1.0), Bytes({0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(CoerceBytesToDouble(CoerceDoubleToBytes(-1234.5678), 1), -1234.5678);
}

TEST(CoerceBytes, UnixTime) {
  // All bits set means no time and reads as 0.0, not as one second before 1970. The next lower
  // pattern, FF FF FF FE, is an ordinary signed -2 and lands two seconds before the epoch.
  EXPECT_EQ(CoerceArrayToUnixTime(Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0), 0.0);
  EXPECT_EQ(CoerceArrayToUnixTime(Bytes({0, 0, 0, 0}), 0), DateSerial(1970, 1, 1));
  EXPECT_EQ(CoerceArrayToUnixTime(Bytes({0x60, 0x4F, 0x37, 0x2D}), 0), DateTimeSerial(2021, 3, 15, 10, 30, 5));
  EXPECT_EQ(CoerceArrayToUnixTime(Bytes({0xFF, 0xFF, 0xFF, 0xFE}), 0), DateTimeSerial(1969, 12, 31, 23, 59, 58));
}

// The unit type selects the byte order. Types 0, 1 and 5 are read here as year, month, day, hour,
// minute, second, and type -1 as minute, second, day, hour, year, month, each a plain binary
// number with a two-digit year.
TEST(CoerceBytes, RegistrarDateTimeByUnitType) {
  const double moment = DateTimeSerial(2020, 1, 15, 10, 30, 0);
  EXPECT_EQ(CoerceArrayToDateTime(1, Bytes({0x14, 0x01, 0x0F, 0x0A, 0x1E, 0x00}), 0), moment);
  EXPECT_EQ(CoerceArrayToDateTime(5, Bytes({0xAA, 0x14, 0x01, 0x0F, 0x0A, 0x1E, 0x00}), 1), moment);
  EXPECT_EQ(CoerceArrayToDateTime(-1, Bytes({0x1E, 0x00, 0x0F, 0x0A, 0x14, 0x01}), 0), moment);
  // Years past 2029 stay in this century.
  EXPECT_EQ(CoerceArrayToDateTime(0, Bytes({45, 6, 1, 0, 0, 0}), 0), DateSerial(2045, 6, 1));
  // A zero month or day gives 0.0 instead of carrying into the previous month or year, unlike the
  // six-byte reader, which does carry. The third case has its zero month in the last byte because
  // of the type -1 order.
  EXPECT_EQ(CoerceArrayToDateTime(1, Bytes({0x14, 0x00, 0x0F, 0x0A, 0x1E, 0x00}), 0), 0.0);
  EXPECT_EQ(CoerceArrayToDateTime(1, Bytes({0x14, 0x01, 0x00, 0x0A, 0x1E, 0x00}), 0), 0.0);
  EXPECT_EQ(CoerceArrayToDateTime(-1, Bytes({0x1E, 0x00, 0x0F, 0x0A, 0x14, 0x00}), 0), 0.0);
  // Unit types without a known layout, a record one byte short and a negative offset all give 0.0
  // too, so a caller cannot tell these cases apart.
  EXPECT_EQ(CoerceArrayToDateTime(50, Bytes({0x14, 0x01, 0x0F, 0x0A, 0x1E, 0x00}), 0), 0.0);
  EXPECT_EQ(CoerceArrayToDateTime(6, Bytes({0x14, 0x01, 0x0F, 0x0A, 0x1E, 0x00}), 0), 0.0);
  EXPECT_EQ(CoerceArrayToDateTime(1, Bytes({0x14, 0x01, 0x0F, 0x0A, 0x1E}), 0), 0.0);
  EXPECT_EQ(CoerceArrayToDateTime(1, Bytes({0x14, 0x01, 0x0F, 0x0A, 0x1E, 0x00}), -1), 0.0);
}

// The stored order is month, day, two-digit year, hour, minute, second. The date and time writers
// produce the first and last three bytes of that record.
TEST(CoerceBytes, SixByteDateTimeRoundTrip) {
  const double moment = DateTimeSerial(2021, 3, 15, 10, 30, 5);
  const ByteString bytes = CoerceDateTimeToBytes(moment);
  EXPECT_EQ(bytes, Bytes({3, 15, 21, 10, 30, 5}));
  EXPECT_EQ(CoerceBytesToDateTime(bytes, 1), moment);
  EXPECT_EQ(CoerceDateToBytes(moment), Bytes({3, 15, 21}));
  EXPECT_EQ(CoerceTimeToBytes(moment), Bytes({10, 30, 5}));
  EXPECT_EQ(CoerceBytesToDate(Bytes({0, 3, 15, 21}), 2), DateSerial(2021, 3, 15));
  EXPECT_DOUBLE_EQ(*CoerceBytesToTime(Bytes({10, 30, 5}), 1), TimeSerial(10, 30, 5));

  ByteString array = Bytes({0xEE, 0, 0, 0, 0, 0, 0, 0xEE});
  EXPECT_TRUE(CoerceDateTimeToArray(moment, array, 1));
  EXPECT_EQ(array, Bytes({0xEE, 3, 15, 21, 10, 30, 5, 0xEE}));
  // Six bytes from offset 3 would need nine and the array has eight. The call must refuse before
  // it writes anything, so the array keeps its earlier contents.
  EXPECT_FALSE(CoerceDateTimeToArray(moment, array, 3));
  EXPECT_EQ(array, Bytes({0xEE, 3, 15, 21, 10, 30, 5, 0xEE}));
}

TEST(CoerceBytes, TwoDigitYearsAreThisCentury) {
  // A record of 2030 or later must not come back a century early.
  for (int year : {2000, 2029, 2030, 2045, 2099}) {
    const double moment = DateTimeSerial(year, 7, 4, 12, 0, 0);
    EXPECT_EQ(CoerceBytesToDateTime(CoerceDateTimeToBytes(moment), 1), moment) << year;
    EXPECT_EQ(CoerceBytesToDate(CoerceDateToBytes(moment), 1), DateSerial(year, 7, 4)) << year;
  }
  // BCD dates are ordered day, month, year, unlike the month-first binary form: 01 02 35 is 1
  // February 2035.
  EXPECT_EQ(CoerceBcdToDate(Bytes({0x01, 0x02, 0x35}), 0), DateSerial(2035, 2, 1));
}

// Day 0 is 30 December 1899, whose year is stored as 99. Exactly 12 30 99 reads as 1999, whatever
// its time of day, while any other date with year 99, such as the day before, reads as 2099. Day 0
// therefore does not come back as 0.0.
TEST(CoerceBytes, NoDateEncodingKeepsItsReading) {
  EXPECT_EQ(CoerceDateTimeToBytes(0.0), Bytes({12, 30, 99, 0, 0, 0}));
  EXPECT_EQ(CoerceBytesToDateTime(Bytes({12, 30, 99, 0, 0, 0}), 1), DateSerial(1999, 12, 30));
  EXPECT_EQ(CoerceBytesToDate(Bytes({12, 30, 99}), 1), DateSerial(1999, 12, 30));
  // A time of day alone is written on day 0 and reads as it always did.
  EXPECT_EQ(CoerceDateTimeToBytes(TimeSerial(7, 30, 0)), Bytes({12, 30, 99, 7, 30, 0}));
  EXPECT_EQ(CoerceBytesToDateTime(Bytes({12, 30, 99, 7, 30, 0}), 1), DateTimeSerial(1999, 12, 30, 7, 30, 0));
  EXPECT_EQ(CoerceBytesToDateTime(Bytes({12, 29, 99, 0, 0, 0}), 1), DateSerial(2099, 12, 29));
}

TEST(CoerceBytes, CalendarPartsCarry) {
  // Month 13 of 2020 becomes January 2021, hour 24 moves the day on to the 2nd, and 60 seconds
  // become one minute.
  EXPECT_EQ(CoerceBytesToDateTime(Bytes({13, 1, 20, 24, 0, 60}), 1), DateTimeSerial(2021, 1, 2, 0, 1, 0));
  EXPECT_EQ(CoerceBytesToDate(Bytes({3, 0, 24}), 1), DateSerial(2024, 2, 29));
}

TEST(CoerceBytes, Bcd) {
  EXPECT_EQ(CoerceBcdToDate(Bytes({0, 0, 0}), 0), 0.0);
  EXPECT_EQ(CoerceBcdToDate(Bytes({0x15, 0x03, 0x21}), 0), DateSerial(2021, 3, 15));
  EXPECT_DOUBLE_EQ(*CoerceBcdToTime(Bytes({0x10, 0x30, 0x45}), 0), TimeSerial(10, 30, 45));
  EXPECT_EQ(CoerceBcdToTime(Bytes({0, 0, 0}), 0), 0.0);
  EXPECT_EQ(CoerceBcdToString(Bytes({0x04, 0x56}), 0, 2), "0456");
  // A count of zero gives the text "0", not an empty text, and a negative count gives the number
  // 0.0; neither is a failure.
  EXPECT_EQ(CoerceBcdToString(Bytes({0x04, 0x56}), 0, 0), "0");
  // Half-bytes above nine are not rejected: each is written in decimal, so A and B become "10" and
  // "11" and the text is longer than two digits per byte.
  EXPECT_EQ(CoerceBcdToString(Bytes({0xAB}), 0, 1), "1011");
  EXPECT_EQ(CoerceBcdToDouble(Bytes({0x99, 0x04, 0x56}), 1, 2), 456.0);
  EXPECT_EQ(CoerceBcdToDouble(Bytes({0x04}), 0, -1), 0.0);
  EXPECT_FALSE(CoerceBcdToString(Bytes({0x04, 0x56}), 1, 2));
  EXPECT_FALSE(CoerceBcdToDouble(Bytes({0x04, 0x56}), -1, 1));
}

// The last pair of digits goes into the first byte. An odd number of digits gets a leading zero,
// and this also changes the caller's string. "12a" has an odd length too but comes back unpadded,
// so a failed call leaves its argument as it was.
TEST(CoerceBytes, DigitsToBcd) {
  std::string digits = "9876";
  EXPECT_EQ(CoerceDigitsToBcd(digits), Bytes({0x76, 0x98}));
  digits = "987";
  EXPECT_EQ(CoerceDigitsToBcd(digits), Bytes({0x87, 0x09}));
  EXPECT_EQ(digits, "0987");
  digits = "";
  EXPECT_FALSE(CoerceDigitsToBcd(digits));
  digits = "12a";
  EXPECT_FALSE(CoerceDigitsToBcd(digits));
  EXPECT_EQ(digits, "12a");
}

TEST(CoerceBytes, HexTexts) {
  // A last digit without a partner is dropped, so a single digit gives an empty array, which still
  // counts as success.
  EXPECT_EQ(CoerceHexToArray("0A1"), Bytes({0x0A}));
  EXPECT_EQ(CoerceHexToArray("7"), ByteString());
  EXPECT_EQ(CoerceHexToArray("fFa0"), Bytes({0xFF, 0xA0}));
  EXPECT_FALSE(CoerceHexToArray("0G"));
  EXPECT_FALSE(CoerceHexToArray(" 1"));

  // A space stands for a zero digit here: 1, 0, 2 is 0x102, or 258. The array reader above refuses
  // spaces.
  EXPECT_EQ(CoerceHexToLong("1 2"), 258);
  EXPECT_EQ(CoerceHexToLong("7FFFFFFF"), 2147483647);
  EXPECT_EQ(CoerceHexToLong("00000000000ff"), 255);
  EXPECT_EQ(CoerceHexToLong(""), 0);
  // Results stop at 7FFFFFFF; larger values are refused, not wrapped to negatives. Extra leading
  // zeros do no harm, so length alone does not decide.
  EXPECT_FALSE(CoerceHexToLong("FFFFFFFF"));
  EXPECT_FALSE(CoerceHexToLong("80000000"));
  EXPECT_FALSE(CoerceHexToLong("1xxxxxxxx"));
}

TEST(CoerceBytes, ArrayAndStringCopies) {
  const ByteString a = Bytes({1, 2, 3});
  EXPECT_EQ(CoerceArrayToString(a, 1), Bytes({2, 3}));
  EXPECT_EQ(CoerceArrayToString(a, 3), ByteString());
  // An offset at or beyond the end gives an empty result, but a negative one gives no result at
  // all.
  EXPECT_EQ(CoerceArrayToString(a, 9), ByteString());
  EXPECT_FALSE(CoerceArrayToString(a, -1));
  EXPECT_EQ(CoerceStringToArray(a), a);
  EXPECT_EQ(CoerceStringToArray(""), ByteString());
}

TEST(CoerceBytes, ReadsOutsideTheDataProduceNothing) {
  const ByteString three = Bytes({1, 2, 3});
  EXPECT_FALSE(CoerceArrayToInteger(three, 2));
  EXPECT_FALSE(CoerceArrayToInteger(three, -1));
  EXPECT_FALSE(CoerceArrayToLong(three, 0));
  EXPECT_FALSE(CoerceArrayToInt64(Bytes({0, 0, 0, 0, 0, 0, 0}), 0));
  EXPECT_FALSE(CoerceArrayToSingle(three, 0, true, false));
  EXPECT_FALSE(CoerceArrayToUnixTime(three, 0));
  EXPECT_FALSE(CoerceBcdToDate(three, 1));
  EXPECT_FALSE(CoerceBcdToTime(three, 1));
  // Position 0 lies before the data, and a word at position 3 would need a fourth byte. Position 2
  // is the last that fits.
  EXPECT_FALSE(CoerceBytesToWord(three, 0));
  EXPECT_FALSE(CoerceBytesToWord(three, 3));
  EXPECT_TRUE(CoerceBytesToWord(three, 2));
  // Subtracting one from the smallest int would overflow, so this position has to be refused
  // without that arithmetic.
  EXPECT_FALSE(CoerceBytesToInteger(three, std::numeric_limits<int>::min()));
  EXPECT_FALSE(CoerceBytesToLong(three, 1));
  EXPECT_FALSE(CoerceBytesToSingle(three, 1));
  EXPECT_FALSE(CoerceBytesToDouble(Bytes({0, 0, 0, 0, 0, 0, 0, 0}), 2));
  EXPECT_FALSE(CoerceBytesToDateTime(Bytes({1, 1, 1, 0, 0}), 1));
  EXPECT_FALSE(CoerceBytesToDate(three, 2));
  EXPECT_FALSE(CoerceBytesToTime(three, 0));
}

}  // namespace
}  // namespace vexor
