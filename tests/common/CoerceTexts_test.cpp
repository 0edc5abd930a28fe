/*
 * Checks the readers of typed dates, periods, times and numbers, and the formatters that write
 * them back in a given pattern. Dates and numbers are picked out of loose text, and unusable input
 * gives a fixed fallback or an empty optional, depending on the call. Expected texts follow
 * Brazilian conventions, so the number tests rely on the current locale, which one test replaces
 * and must restore.
 */
#include "common/CoerceTexts.h"

#include <gtest/gtest.h>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/LocaleInfo.h"

namespace vexor {
namespace {

TEST(CoerceTexts, DateTimeStamp) {
  EXPECT_EQ(ParseDateTimeStamp("2021.03.15 10:30"), DateTimeSerial(2021, 3, 15, 10, 30, 0));
  EXPECT_EQ(ParseDateTimeStamp("2021.03.15T10:30"), DateTimeSerial(2021, 3, 15, 10, 30, 0));
  // The shape is fixed but the parts carry: month 13 is January 2022, and 24:30 on the 15th is
  // 00:30 on the 16th.
  EXPECT_EQ(ParseDateTimeStamp("2021.13.15 24:30"), DateTimeSerial(2022, 1, 16, 0, 30, 0));
  for (const char* bad :
       {"2021-03-15 10:30", "2021.03.15 10:30:00", "2021.03.15 10-30", "2021.0x.15 10:30", "", "2021.03.15 9e99:00"})
    EXPECT_EQ(ParseDateTimeStamp(bad), 0.0) << bad;
}

// Runs of digits are taken in order as day, month, year, hour, minute, second, and what lies
// between them is ignored. Fewer than three runs give 0, and a seventh is dropped. An impossible
// day such as 31 February gives 0, yet 24:00 moves to the next day.
TEST(CoerceTexts, DateTimeTextRegroupsAnySeparators) {
  struct Case {
    const char* text;
    double expected;
  } cases[] = {
      {"15/03/2021", DateSerial(2021, 3, 15)},
      {"15/03/2021 10:30:45", DateTimeSerial(2021, 3, 15, 10, 30, 45)},
      {"15.03.2021 - 10h30", DateTimeSerial(2021, 3, 15, 10, 30, 0)},
      {"31/12/2020 24:00", DateSerial(2021, 1, 1)},
      {"dia 1 de 2 de 2022, 8h 5m 7s e 9", DateTimeSerial(2022, 2, 1, 8, 5, 7)},
      {"sem data", 0},
      {"15/03", 0},
      {"31/02/2021", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseDateTimeText(c.text), c.expected) << c.text;
  EXPECT_EQ(FormatDateTimeText("15-3-2021 7:5", "dd.mm.yyyy - hh:mm"), "15.03.2021 - 07:05");
  // Text without a date is not written as day 0 but as 1 January 2000.
  EXPECT_EQ(FormatDateTimeText("lixo", "dd/mm/yyyy hh:mm"), "01/01/2000 00:00");
}

TEST(CoerceTexts, PeriodText) {
  PeriodText p = ParsePeriodText("01/04/2021 a 01/03/2021");
  EXPECT_TRUE(p.found);
  // The ends are put in order, and this flag records that the text had them the other way round.
  EXPECT_TRUE(p.reversed);
  EXPECT_EQ(p.earlier, DateSerial(2021, 3, 1));
  EXPECT_EQ(p.later, DateSerial(2021, 4, 1));

  p = ParsePeriodText("01/03/2021 00:15 a 31/03/2021 24:00");
  EXPECT_TRUE(p.found);
  EXPECT_FALSE(p.reversed);
  EXPECT_DOUBLE_EQ(p.earlier, DateTimeSerial(2021, 3, 1, 0, 15, 0));
  EXPECT_EQ(p.later, DateSerial(2021, 4, 1));

  for (const char* text :
       {"01/03/2021 - 01/04/2021", "1.3.2021 a 1.4.2021", "01/03/2021 00:15 até 01/04/2021 00:00:00"}) {
    p = ParsePeriodText(text);
    EXPECT_TRUE(p.found) << text;
    // The third text starts at 00:15, so just the day of the earlier end is compared.
    EXPECT_EQ(DateOnly(p.earlier), DateSerial(2021, 3, 1)) << text;
    EXPECT_EQ(p.later, DateSerial(2021, 4, 1)) << text;
  }
  p = ParsePeriodText("01/03/2021 10:20:30 a 02/03/2021 11:22");
  EXPECT_DOUBLE_EQ(p.earlier, DateTimeSerial(2021, 3, 1, 10, 20, 30));
  EXPECT_DOUBLE_EQ(p.later, DateTimeSerial(2021, 3, 2, 11, 22, 0));

  // One unusable end spoils the whole period: 32 March leaves both ends at 0, although the first
  // date is valid.
  for (const char* text : {"01/03/2021", "", "01/03/2021 a 32/03/2021"}) {
    p = ParsePeriodText(text);
    EXPECT_FALSE(p.found) << text;
    EXPECT_EQ(p.earlier, 0.0);
    EXPECT_EQ(p.later, 0.0);
  }

  // Each time stays with its own date when the ends are swapped, so 0:15 moves to the front with 1
  // March.
  EXPECT_EQ(FormatPeriodText("1/4/21 a 1/3/21 0:15", "dd.mm.yyyy - hh:mm", " à "),
            "01.03.2021 - 00:15 à 01.04.2021 - 00:00");
  EXPECT_EQ(FormatPeriodText("01/03/2021", "dd.mm.yyyy", " à "), "");
}

// At least two groups of digits are needed and a fourth is ignored. Hour 25 gives 00:00 instead of
// carrying over.
TEST(CoerceTexts, TimeText) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {{"7h5", "07:05"}, {"25:00", "00:00"}, {"12:30:45:10", "12:30"},
               {"", "00:00"},    {"7", "00:00"},     {"23.59", "23:59"}};
  for (const auto& c : cases) EXPECT_EQ(FormatTimeText(c.text, "hh:mm"), c.expected) << c.text;
  EXPECT_EQ(FormatTimeText("12:30:45:10", "hh:mm:ss"), "12:30:45");
}

TEST(CoerceTexts, NumericText) {
  struct Case {
    const char* text;
    const char* pattern;
    double defaultValue;
    std::optional<double> lower, upper;
    const char* expected;
  } cases[] = {
      {"R$ 5.678,90", "0.########", 0, {}, {}, "5678,9"},
      {"-3", "0", 0, 0.0, {}, "0"},
      {"sem número", "0", 0, {}, {}, "0"},
      {"", "0.00", 7.5, {}, {}, "7,50"},
      {"1,5,7", "0.########", 0, {}, {}, "1,57"},
      {"5-", "0", 0, {}, {}, "5"},
      {"-0,5", "0.0", 0, 0.0, 1.0, "0,0"},
      {"05", "0.0", 0, 0.0, 1.0, "1,0"},
      {"-", "0", 4, {}, {}, "4"},
      {",", "0", 4, {}, {}, "4"},
      {"12", "0.########", 0, {}, {}, "12"},
      {"1.234.567,891", "#,###,##0.00", 0, {}, {}, "1.234.567,89"},
      {"--7", "0", 0, {}, {}, "-7"},
  };
  // Points are skipped as grouping and the first comma is the decimal mark; later commas are
  // dropped, so "1,5,7" is 1.57. A minus counts only ahead of the digits. Without any digit the
  // default is used, and the bounds are applied before formatting: "05" with an upper bound of 1
  // gives "1,0".
  for (const auto& c : cases)
    EXPECT_EQ(FormatNumericText(c.text, c.pattern, c.defaultValue, c.lower, c.upper), c.expected) << c.text;
}

// Comma and point both mark decimals here, signs are ignored, a missing number is 0 and a third is
// dropped. Two marks in one number, or a value too large for a float, give no result.
TEST(CoerceTexts, TwoNumbers) {
  struct Case {
    const char* text;
    float first, second;
  } cases[] = {{"10 - 20", 10, 20}, {"1,5 a 2.5", 1.5f, 2.5f}, {"-3 -4", 3, 4}, {"7", 7, 0},
               {"", 0, 0},          {"x 8 y 9 z 10", 8, 9}};
  for (const auto& c : cases) {
    const auto r = ParseTwoNumbers(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->first, c.first) << c.text;
    EXPECT_EQ(r->second, c.second) << c.text;
  }
  EXPECT_FALSE(ParseTwoNumbers("1,2,3"));
  EXPECT_FALSE(ParseTwoNumbers("5 - 1.000,5"));
  EXPECT_FALSE(ParseTwoNumbers(std::string(60, '9')));
}

TEST(CoerceTexts, MultiByteThousandsSeparatorIsOneCharacter) {
  // The locale is shared by the whole process. Restoring it in a destructor also covers a failed
  // ASSERT, which returns from the test early.
  struct Restore {
    ~Restore() { SetCurrentLocale(PtBrLocale()); }
  } restore;
  LocaleInfo l = PtBrLocale();
  l.thousandsSeparator = "\xC2\xA0";  // no-break space
  SetCurrentLocale(l);
  ASSERT_EQ(LocaleThousandsSeparator(), "\xC2\xA0");
  // This reader takes the separator as a decimal mark, so both its bytes must be consumed
  // together. The literals are split because a hex escape would otherwise swallow the digits that
  // follow.
  const auto r = ParseTwoNumbers(
      "1\xC2\xA0"
      "5 a 2\xC2\xA0"
      "25");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->first, 1.5f);
  EXPECT_EQ(r->second, 2.25f);
  EXPECT_EQ(FormatNumericText("1\xC2\xA0"
                              "234,5",
                              "#,###,##0.0", 0),
            "1\xC2\xA0"
            "234,5");
}

TEST(CoerceTexts, SplitText) {
  using V = std::vector<std::string>;
  // There is always one part more than there are separators, so empty text gives one empty part.
  EXPECT_EQ(SplitText("", ','), V{""});
  EXPECT_EQ(SplitText("a,,b", ','), (V{"a", "", "b"}));
  EXPECT_EQ(SplitText("a,b,", ','), (V{"a", "b", ""}));
  EXPECT_EQ(SplitText(",", ','), (V{"", ""}));
}

TEST(CoerceTexts, HtmlEntities) {
  std::string s = "Ação";
  EncodeHtmlEntities(s);
  EXPECT_EQ(s, "A&ccedil;&atilde;o");
  s = "ÕES";
  EncodeHtmlEntities(s);
  EXPECT_EQ(s, "&Otilde;ES");
  s = "ÀÁÂÃÇÉÊÍÓÔÕÚàáâãçéêíóôõú";
  EncodeHtmlEntities(s);
  EXPECT_EQ(s,
            "&Agrave;&Aacute;&Acirc;&Atilde;&Ccedil;&Eacute;&Ecirc;&Iacute;&Oacute;&Ocirc;&Otilde;&Uacute;"
            "&agrave;&aacute;&acirc;&atilde;&ccedil;&eacute;&ecirc;&iacute;&oacute;&ocirc;&otilde;&uacute;");
  // Markup, ampersands and letters outside the handled set pass through unchanged.
  s = "<b>R&D ü È</b>";
  EncodeHtmlEntities(s);
  EXPECT_EQ(s, "<b>R&D ü È</b>");
}

}  // namespace
}  // namespace vexor
