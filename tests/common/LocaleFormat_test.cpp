#include "common/LocaleFormat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/DaySerial.h"

namespace vexor {
namespace {

TEST(LocaleFormat, DateReaderTakesDatesAndTimesInTheLocaleOrder) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"15/03/2021", DateSerial(2021, 3, 15)},
      {" 15/3/2021 ", DateSerial(2021, 3, 15)},
      {"15-03-21", DateSerial(2021, 3, 15)},
      {"15.03.45", DateSerial(2045, 3, 15)},
      {"29/02/2024 10:30", DateTimeSerial(2024, 2, 29, 10, 30, 0)},
      {"15/03/2021 7:05:09", DateTimeSerial(2021, 3, 15, 7, 5, 9)},
      {"10:30", TimeSerial(10, 30, 0)},
      {"0:0", 0.0},
      {"23:59:59", TimeSerial(23, 59, 59)},
  };
  for (const auto& c : cases) {
    const auto d = ReadLocaleDate(c.text);
    ASSERT_TRUE(d) << c.text;
    EXPECT_DOUBLE_EQ(*d, c.expected) << c.text;
  }
  for (const char* bad : {"", "15", "15/03", "03/15/2021", "29/02/2023", "0/03/2021", "15/03/2021 24:00", "25:00",
                          "10:60", "15/03/2021 10", "15/03/2021 10:30 x", "15//03/2021", "/15/03/2021", "15/03/0021",
                          "015/03/2021", "a", "1:2:3:4"}) {
    EXPECT_FALSE(ReadLocaleDate(bad)) << bad;
  }
}

TEST(LocaleFormat, DateReaderFollowsOtherOrders) {
  LocaleInfo us = PtBrLocale();
  us.dateOrder = DateOrder::MonthDayYear;
  EXPECT_EQ(ReadLocaleDate("03/15/2021", us), DateSerial(2021, 3, 15));
  EXPECT_FALSE(ReadLocaleDate("15/03/2021", us));
  LocaleInfo iso = PtBrLocale();
  iso.dateOrder = DateOrder::YearMonthDay;
  EXPECT_EQ(ReadLocaleDate("2021-03-15", iso), DateSerial(2021, 3, 15));
}

TEST(LocaleFormat, NumberReaderUsesTheLocaleSeparators) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {{"5678,9", 5678.9}, {"5.678,9", 5678.9}, {" -12,5 ", -12.5}, {"+3", 3},  {",5", 0.5},
               {"1,", 1},          {"1E-05", 1e-5},     {" 1,5e3", 1500},   {"007", 7}, {"-0", 0}};
  for (const auto& c : cases) EXPECT_EQ(ReadLocaleNumber(c.text), c.expected) << c.text;
  for (const char* bad : {"", " ", "-", ",", "1,2,3", "12.5.", ".5", "1e", "1e999", "abc", "5-", "1 2", "R$ 5"})
    EXPECT_FALSE(ReadLocaleNumber(bad)) << bad;

  LocaleInfo us = PtBrLocale();
  us.decimalSeparator = ".";
  us.thousandsSeparator = ",";
  EXPECT_EQ(ReadLocaleNumber("5,678.9", us), 5678.9);
}

TEST(LocaleFormat, NumberPatterns) {
  struct Case {
    double value;
    const char* pattern;
    const char* expected;
  } cases[] = {
      {5678.9, "0.########", "5678,9"},
      {5678, "0.########", "5678"},
      {1234567.891, "#,###,##0.00", "1.234.567,89"},
      {0.5, "#,###,##0.00", "0,50"},
      {-1234.5, "#,###,##0.00######", "-1.234,50"},
      {2.5, "0", "3"},
      {-2.5, "0", "-3"},
      {0.125, "0.00", "0,13"},
      {1.005, "0.00", "1,01"},
      {0.05, "0.0", "0,1"},
      {9.96, "0.0", "10,0"},
      {999.5, "#,##0", "1.000"},
      {-0.4, "0", "0"},
      {0.5, "#.##", ",5"},
      {1e-7, "0.########", "0,0000001"},
      {1e20, "0", "100000000000000000000"},
      {12, "0.0 kWh", "12,0 kWh"},
      {1234.56, "#,###,##0.0", "1.234,6"},
      {12.5, "000000.000", "000012,500"},
      {0.0523, "0.0%", "5,2%"},
      {0.0523, "(0.0%)", "(5,2%)"},
      {0.0523, "0.0%  ", "5,2%  "},
      {0.00125, "0.0%", "0,1%"},
      {std::nan(""), "#,##0.00", "-"},
      {HUGE_VAL, "0.0%", "-"},
      {-HUGE_VAL, "0", "-"},
      {1e308, "0%", "-"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatNumberPattern(c.value, c.pattern), c.expected) << c.value << " " << c.pattern;
}

TEST(LocaleFormat, GeneralNumbersHaveNoGroupingAndFifteenDigits) {
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {0.25, "0,25"},
      {1e-5, "1E-05"},
      {1234567.5, "1234567,5"},
      {-3, "-3"},
      {0.1 + 0.2, "0,3"},
      {1e20, "1E+20"},
      {123456789012345678.0, "1,23456789012346E+17"},
      {std::nan(""), "-"},
      {HUGE_VAL, "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatGeneralNumber(c.value), c.expected) << c.value;
}

// The general text is made from the exact value; printf's "%.15G" (the form
// it always had) is the independent reference, over random bit patterns,
// decimals of every length, exact ties at the 16th digit, subnormals, every
// power of ten and the edges where the form or the exponent changes.
TEST(LocaleFormat, GeneralNumbersMatchFifteenDigitPrintfEverywhere) {
  const auto reference = [](double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    std::string text(buf);
    for (char& c : text)
      if (c == '.') c = ',';
    return text;
  };
  // The edges of the whole-number path and of the two forms, a tie, the extremes.
  std::vector<double> values{0.0, -0.0, 1e15, 999999999999999.5, 999999999999999.4, 123456789012345.6};
  for (double v : {1e-5, 0.0001, 9.99999999999999e-5, 0.000099999999999999995, 99999.99999999999}) values.push_back(v);
  for (double v : {0.1 + 0.2, 1.0000000000000005, 5e-324, 1.7976931348623157e308}) values.push_back(v);
  std::mt19937_64 random(20231215);
  for (int i = 0; i < 50000; ++i) {
    double v = std::bit_cast<double>(random());
    if (std::isfinite(v)) values.push_back(v);
  }
  for (int i = 0; i < 100000; ++i) {
    // A decimal of 1 to 17 digits, now and then ending in 5 at the 16th.
    const int n = 1 + static_cast<int>(random() % 17);
    std::string digits;
    for (int k = 0; k < n; ++k) digits += static_cast<char>('0' + random() % 10);
    if (i % 4 == 0) digits = digits.substr(0, 15) + "5";
    const std::string text = digits + "e" + std::to_string(static_cast<int>(random() % 44) - 24);
    values.push_back(std::strtod(text.c_str(), nullptr));
  }
  // Decimals of up to seven places, as measurements have, halves among them,
  // and the same with one more digit far down (the 12th to the 18th
  // significant one), where the fifteen digits keep or drop it; with their
  // neighbours a few last places away and a divisor as the exports use.
  for (int i = 0; i < 30000; ++i) {
    const std::string whole = std::to_string(random() % 1000000000).substr(0, random() % 10);
    std::string text = (whole.empty() ? "0" : whole) + ".";
    for (std::uint64_t k = random() % 8; k > 0; --k) text += static_cast<char>('0' + random() % 10);
    if (i % 5 == 0) text += "5";
    if (i % 3 == 0) {
      const int digits = static_cast<int>(text.size()) - 1, at = 12 + static_cast<int>(random() % 7);
      text += std::string(static_cast<std::size_t>(std::max(0, at - 1 - digits)), '0');
      text += static_cast<char>('1' + random() % 9);
    }
    const double v = std::strtod(text.c_str(), nullptr);
    values.push_back(v);
    values.push_back(std::nextafter(std::nextafter(v, HUGE_VAL), HUGE_VAL));
    values.push_back(std::nextafter(v, 0.0));
    values.push_back(static_cast<double>(random() % 4000000000) / static_cast<double>(1000 * (1 + random() % 4)));
  }
  // Digits in groups of four at their edges (0000, 0001, 0099, 0100, 0999,
  // 9999) in every place: fifteen significant digits at any exponent, and
  // whole parts of up to eight digits with up to six decimals.
  const char* const groups[] = {"0000", "0001", "0099", "0100", "0999", "9999", "5000", "1234"};
  for (int i = 0; i < 20000; ++i) {
    std::string digits;
    for (int g = 0; g < 4; ++g) digits += groups[random() % std::size(groups)];
    values.push_back(std::strtod(
        (digits.substr(0, 15) + "e" + std::to_string(static_cast<int>(random() % 36) - 20)).c_str(), nullptr));
    values.push_back(
        std::strtod((digits.substr(0, 1 + random() % 8) + "." + digits.substr(8, 1 + random() % 6)).c_str(), nullptr));
  }
  for (double edge : {1e15, 1e14, 1e8, 1e-5, 1e-4, 1.0, 10.0}) {
    double up = edge, down = edge;
    for (int k = 0; k < 50; ++k) {
      values.push_back(up = std::nextafter(up, HUGE_VAL));
      values.push_back(down = std::nextafter(down, 0.0));
    }
  }
  // Every power of ten a double reaches, with its neighbours: where the
  // digit count, the form and the exponent's width change.
  for (int k = -323; k <= 308; ++k) {
    const double p = std::strtod(("1e" + std::to_string(k)).c_str(), nullptr);
    values.push_back(p);
    double up = p, down = p;
    for (int j = 0; j < 3; ++j) {
      values.push_back(up = std::nextafter(up, HUGE_VAL));
      values.push_back(down = std::nextafter(down, 0.0));
    }
  }
  // Subnormals, and their edge with the normal numbers.
  values.push_back(std::numeric_limits<double>::denorm_min());
  values.push_back(std::nextafter(std::numeric_limits<double>::min(), 0.0));
  values.push_back(std::numeric_limits<double>::min());
  for (int i = 0; i < 2000; ++i) values.push_back(std::bit_cast<double>(random() >> 12));
  // Exact ties at the fifteenth digit: a whole part of w digits and an odd
  // number of 2^-(16 - w), whose decimals end in 5 at the sixteenth digit;
  // and odd multiples of 2^-20, ties below 1E-04.
  for (int i = 0; i < 15000; ++i) {
    const int w = 1 + i % 15;
    const auto lowest = static_cast<std::uint64_t>(std::pow(10.0, w - 1));
    const std::uint64_t whole = lowest + random() % (9 * lowest);
    const int bits = 16 - w;
    const std::uint64_t odd = (random() % (std::uint64_t{1} << (bits - 1))) * 2 + 1;
    values.push_back(static_cast<double>(whole) + std::ldexp(static_cast<double>(odd), -bits));
  }
  for (std::uint64_t odd = 11; odd < 105; odd += 2) values.push_back(std::ldexp(static_cast<double>(odd), -20));
  // Values of every magnitude an export holds, all 53 bits used.
  for (int i = 0; i < 20000; ++i)
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 120) - 105));
  int wrong = 0;
  for (double v : values) {
    for (double s : {v, -v}) {
      const std::string text = FormatGeneralNumber(s);
      if (text != reference(s) && ++wrong <= 10) ADD_FAILURE() << std::hexfloat << s << ": " << text;
      // What the exports write: the separator placed by the digit writer.
      char buf[64];
      const std::string placed(buf, GeneralNumberChars(buf, s, ','));
      if (placed != reference(s) && ++wrong <= 10) ADD_FAILURE() << std::hexfloat << s << ": " << placed << " placed";
    }
  }
  EXPECT_EQ(wrong, 0);
}

TEST(LocaleFormat, DatePatterns) {
  const double moment = DateTimeSerial(2021, 3, 5, 7, 8, 9);
  struct Case {
    const char* pattern;
    const char* expected;
  } cases[] = {
      {"dd.mm.yyyy - hh:mm", "05.03.2021 - 07:08"},
      {"dd/mm/yy", "05/03/21"},
      {"hh:mm", "07:08"},
      {"hh:mm:ss", "07:08:09"},
      {"yyyy.mm.dd", "2021.03.05"},
      {"d/m/yyyy h:nn", "5/3/2021 7:08"},
      {"mm:ss", "08:09"},
      {"DD/MM/YYYY HH:MM", "05/03/2021 07:08"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDatePattern(moment, c.pattern), c.expected) << c.pattern;

  LocaleInfo other = PtBrLocale();
  other.dateSeparator = "-";
  other.timeSeparator = ".";
  EXPECT_EQ(FormatDatePattern(moment, "dd/mm/yyyy hh:mm", other), "05-03-2021 07.08");
}

// The times after a date are written from the second of the day alone:
// a time rounding up to the next day, a date before the epoch (its time
// counts forward from its day), one-digit fields, more text than a short
// buffer, and a date token after the time.
TEST(LocaleFormat, TimesOfDayAfterTheDate) {
  std::string many, manyExpected;
  for (int k = 0; k < 12; ++k) many += "hh:nn:ss ", manyExpected += "07:08:09 ";
  LocaleInfo wide = PtBrLocale();
  wide.timeSeparator = " h ";
  struct Case {
    double date;
    std::string pattern;
    std::string expected;
    const LocaleInfo* locale = nullptr;
  } cases[] = {
      {DateSerial(2024, 1, 2) - 0.4 / 86400, "dd/mm/yyyy hh:mm:ss", "02/01/2024 00:00:00"},
      {DateSerial(2024, 1, 2) - 0.6 / 86400, "dd/mm/yyyy hh:mm:ss", "01/01/2024 23:59:59"},
      {-1.25, "dd/mm/yyyy hh:mm:ss", "29/12/1899 06:00:00"},
      {DateTimeSerial(2021, 3, 5, 7, 8, 9), "d/m/yy h:n:s", "5/3/21 7:8:9"},
      {DateTimeSerial(2021, 3, 5, 17, 48, 59), "d/m/yy h:n:s", "5/3/21 17:48:59"},
      {DateTimeSerial(2021, 3, 5, 7, 8, 9), "dd " + many, "05 " + manyExpected},
      {DateTimeSerial(2021, 3, 5, 7, 8, 9), "hh:nn dd/mm", "07:08 05/03"},
      {DateTimeSerial(2021, 3, 5, 7, 8, 9), "dd hh:nn", "05 07 h 08", &wide},
  };
  for (const Case& c : cases) {
    const LocaleInfo& locale = c.locale != nullptr ? *c.locale : PtBrLocale();
    EXPECT_EQ(FormatDatePattern(c.date, c.pattern, locale), c.expected) << c.pattern;
  }
}

TEST(LocaleFormat, WeekdayNamesAndEscapedCharacters) {
  // 2021-03-05 was a Friday.
  const double moment = DateTimeSerial(2021, 3, 5, 14, 0, 0);
  EXPECT_EQ(FormatDatePattern(moment, "dd.mm.yyyy  (dddd)   \\à\\s  hh:mm:ss", PtBrLocale()),
            "05.03.2021  (sexta-feira)   às  14:00:00");
  EXPECT_EQ(FormatDatePattern(DateSerial(2021, 3, 7), "dddd", PtBrLocale()), "domingo");
  EXPECT_EQ(FormatDatePattern(moment, "\\d\\m\\s", PtBrLocale()), "dms");
  // A trailing backslash stays as it is.
  EXPECT_EQ(FormatDatePattern(moment, "hh\\", PtBrLocale()), "14\\");
}

// One pattern read once and used for date after date keeps each day's text:
// it must still write what a fresh read writes, whatever the order.
TEST(LocaleFormat, APatternReadOnceWritesWhatEachFreshReadWrites) {
  const LocaleInfo locale = PtBrLocale();
  for (const char* pattern : {"dddd dd/mm/yyyy hh:mm:ss", "ddd d/m/yy", "hh:nn \\a\\s dd.mm", "yyyy"}) {
    const DateTextPattern once(pattern, locale);
    std::vector<double> dates;
    for (int k = 0; k < 200; ++k) dates.push_back(DateSerial(2023, 12, 31) + k * 0.13);
    // Back to an earlier day, a time rounding up to midnight, before the epoch, far years.
    for (double d : {DateSerial(2024, 1, 1), DateSerial(2024, 1, 2) - 0.1 / 86400, -1.25, -700000.5, 2958465.0})
      dates.push_back(d);
    for (double d : dates) {
      std::string text = "x";
      once.AppendTo(text, d);
      EXPECT_EQ(text, "x" + FormatDatePattern(d, pattern, locale)) << pattern << " " << d;
    }
  }
}

TEST(LocaleFormat, GeneralDateTextDropsAZeroDateOrTime) {
  EXPECT_EQ(FormatGeneralDate(DateTimeSerial(2024, 5, 17, 9, 4, 5)), "17/05/2024 09:04:05");
  EXPECT_EQ(FormatGeneralDate(DateSerial(2024, 5, 17)), "17/05/2024");
  EXPECT_EQ(FormatGeneralDate(0), "00:00:00");
}

TEST(LocaleFormat, Utf8Characters) {
  const auto chars = Utf8Chars("aç€\xFF");
  ASSERT_EQ(chars.size(), 4u);
  EXPECT_EQ(chars[1], "ç");
  EXPECT_EQ(chars[2], "€");
  EXPECT_EQ(chars[3], "\xFF");
  EXPECT_EQ(Utf8Chars("\xC3").size(), 1u);
  EXPECT_EQ(FirstUtf8Char("\xC2\xA0x"), "\xC2\xA0");
}

}  // namespace
}  // namespace vexor
