/*
 * Checks the reading and writing of values kept as text between a start tag and an end tag of the
 * same name. The readers find a tag's text and convert it, falling back to the caller's default
 * when it is missing or unreadable. The writers turn a value into text, which MakeTag wraps and
 * MakeTagSection groups, and a round trip shows that the readers accept that text. Number reading
 * is also tried under another current locale, a setting shared by the tests.
 */
#include "common/TaggedTexts.h"

#include <gtest/gtest.h>

#include "common/DaySerial.h"
#include "common/LocaleInfo.h"

namespace vexor {
namespace {

using Values = std::vector<std::string>;

TEST(TaggedTexts, TagValue) {
  EXPECT_EQ(GetTagValue("<A>1</A><A>2</A>", "A"), "1");
  EXPECT_EQ(GetTagValue("<A>1", "A"), "");
  // An end tag ahead of the first start tag is passed over.
  EXPECT_EQ(GetTagValue("</A>1<A>2</A>", "A"), "2");
  EXPECT_EQ(GetTagValue("<A>1</A>", "a"), "");
  // The text is returned as it stands, with its leading space and inner tags.
  EXPECT_EQ(GetTagValue("<A> x <B>y</B></A>", "A"), " x <B>y</B>");
  EXPECT_EQ(GetTagValue("<Perdas de transformação %>2.5</Perdas de transformação %>", "Perdas de transformação %"),
            "2.5");
  EXPECT_EQ(GetTagValue("<A></A>", "A"), "");
}

TEST(TaggedTexts, TagValuesInsideASection) {
  const std::string text = "<F><A>1</A><B>x</B><A>2</A></F><A>3</A>";
  EXPECT_EQ(GetTagValues(text, "F", "A"), (Values{"1", "2"}));
  // An empty section name searches the whole text, so the 3 outside F is found too.
  EXPECT_EQ(GetTagValues(text, "", "A"), (Values{"1", "2", "3"}));
  EXPECT_EQ(GetTagValues(text, "G", "A"), Values{});
  EXPECT_EQ(GetTagValues("<F><A>1</A>", "F", "A"), Values{});
  // A value whose end tag lies past the section is not taken.
  EXPECT_EQ(GetTagValues("<F><A>1</A><A>2</F></A>", "F", "A"), Values{"1"});
  EXPECT_EQ(GetTagValues("<A>1", "", "A"), Values{});
}

TEST(TaggedTexts, TypedReaders) {
  EXPECT_TRUE(GetTagBoolean("<X>  TRUE </X>", "X", false));
  EXPECT_FALSE(GetTagBoolean("<X>False</X>", "X", true));
  // "yes" is neither true nor false, so the default decides.
  EXPECT_TRUE(GetTagBoolean("<X>yes</X>", "X", true));
  EXPECT_FALSE(GetTagBoolean("", "X", false));

  const double def = DateTimeSerial(2020, 5, 6, 7, 8, 9);
  EXPECT_DOUBLE_EQ(GetTagDateTime("<D>2021.03.01 00:15:00</D>", "D", def), DateTimeSerial(2021, 3, 1, 0, 15, 0));
  // Fields past their range carry over: 29 February 2021 becomes 1 March, and hour 24 moves that
  // on to 2 March.
  EXPECT_DOUBLE_EQ(GetTagDateTime("<D>2021.02.29 24:00:00</D>", "D", def), DateSerial(2021, 3, 2));
  for (const char* bad : {"<D>2021.03.01 00:15</D>", "<D>2021-03-01 00:15:00</D>", "<D>2021.03.01 00:15:xx</D>",
                          "<D>9e99.03.01 00:15:00</D>", ""})
    EXPECT_EQ(GetTagDateTime(bad, "D", def), def) << bad;

  EXPECT_DOUBLE_EQ(GetTagTime("<T>07:30:00</T>", "T", def), TimeSerial(7, 30, 0));
  // A one-digit hour is refused, and the fallback is the time part of the default alone, without
  // its date.
  EXPECT_DOUBLE_EQ(GetTagTime("<T>7:30:00</T>", "T", def), TimeSerial(7, 8, 9));
  EXPECT_DOUBLE_EQ(GetTagTime("<T>25:30:00</T>", "T", def), TimeSerial(7, 8, 9));
  EXPECT_DOUBLE_EQ(GetTagTime("", "T", def), TimeSerial(7, 8, 9));
}

TEST(TaggedTexts, NumbersAreStoredWithAPointAndReadInTheLocale) {
  struct Case {
    const char* value;
    bool removeMinus;
    double expected;
  } cases[] = {{"-12.5", false, -12.5}, {"-12.5", true, 12.5},   {"12,5", false, 12.5}, {"abc", false, 99},
               {" .5", false, 0.5},     {" 1E-05", false, 1e-5}, {"", false, 99},       {"1.2.3", false, 99},
               {"5E-05", true, 5e-5},   {"-5E-05", true, 5e-5},  {"-2e+3", true, 2000}};
  // Removing the minus affects the sign in front and not the exponent's: "-5E-05" gives 5e-5, not
  // 5e5. A comma is read as a decimal point as well.
  for (const auto& c : cases) {
    const std::string text = "<N>" + std::string(c.value) + "</N>";
    EXPECT_EQ(GetTagDouble(text, "N", c.removeMinus, 99), c.expected) << c.value;
  }
  // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(GetTagLong("<N>2.5</N>", "N", false, 0), 2);
  EXPECT_EQ(GetTagLong("<N>3.5</N>", "N", false, 0), 4);
  EXPECT_EQ(GetTagLong("<N>-2147483648</N>", "N", false, 0), -2147483648LL);
  EXPECT_EQ(GetTagLong("<N>x</N>", "N", false, 17), 17);
  // A number outside the 32-bit range gives no value at all, unlike unreadable text, which gives
  // the default.
  EXPECT_FALSE(GetTagLong("<N>2147483648</N>", "N", false, 0));
  EXPECT_FALSE(GetTagLong("<N>-1E+20</N>", "N", false, 0));

  // The same text reads the same under a locale with a decimal point.
  LocaleInfo us = PtBrLocale();
  us.decimalSeparator = ".";
  us.thousandsSeparator = ",";
  SetCurrentLocale(us);
  EXPECT_EQ(GetTagDouble("<N>-12.5</N>", "N", false, 0), -12.5);
  // Put back for the tests that run later; the check above is an EXPECT, so its failure does not
  // skip this line.
  SetCurrentLocale(PtBrLocale());
}

TEST(TaggedTexts, WrittenValuesReadBack) {
  for (double v : {0.0, 12.5, -12.5, 1e-5, 123456789.123, -0.1 - 0.2, 1e20}) {
    const std::string text = *MakeTag("V", TagNumberText(v));
    EXPECT_DOUBLE_EQ(GetTagDouble(text, "V", false, 99), v) << text;
  }
  // A number that is not negative gets a space where the minus would stand.
  EXPECT_EQ(TagNumberText(12.5), " 12.5");
  EXPECT_EQ(TagNumberText(-3), "-3");
  EXPECT_EQ(TagNumberText(1e-5), " 1E-05");
  // Widened to double, 0.1f is about 0.100000001490116; the text for singles must not show those
  // extra digits.
  EXPECT_EQ(TagSingleText(0.1f), " 0.1");
  EXPECT_EQ(TagBooleanText(true), "True");
  EXPECT_EQ(TagBooleanText(false), "False");

  const double moment = DateTimeSerial(2021, 3, 1, 0, 15, 7);
  EXPECT_EQ(TagDateTimeText(moment), "2021.03.01 00:15:07");
  EXPECT_EQ(TagTimeText(moment), "00:15:07");
  const std::string text =
      *MakeTag("D", TagDateTimeText(moment)) + *MakeTag("T", TagTimeText(moment)) + *MakeTag("B", TagBooleanText(true));
  EXPECT_DOUBLE_EQ(GetTagDateTime(text, "D", 0), moment);
  EXPECT_DOUBLE_EQ(GetTagTime(text, "T", 0), TimeSerial(0, 15, 7));
  EXPECT_TRUE(GetTagBoolean(text, "B", false));

  const auto section = MakeTagSection("F", *MakeTag("A", "1") + *MakeTag("A", "2"));
  ASSERT_TRUE(section);
  EXPECT_EQ(*section, "<F><A>1</A><A>2</A></F>");
  EXPECT_EQ(GetTagValues(*section + *MakeTag("A", "3"), "F", "A"), (Values{"1", "2"}));
}

TEST(TaggedTexts, AnglesAreRefusedSoNoTextForgesATag) {
  // Written as it is, this value would close Nome early and add an Id tag of its own.
  EXPECT_FALSE(MakeTag("Nome", "Loja </Nome><Id>999999</Id>"));
  EXPECT_FALSE(MakeTag("Nome", "a > b"));
  EXPECT_FALSE(MakeTag("No<me", "x"));
  EXPECT_FALSE(MakeTag("Nome>", "x"));
  EXPECT_FALSE(MakeTagSection("F>", ""));
  // Other characters, such as a slash, a space or an ampersand, pass unescaped in names and
  // values.
  EXPECT_EQ(MakeTag("EST R$/MWh 1", "Ação & cia"), "<EST R$/MWh 1>Ação & cia</EST R$/MWh 1>");
}

}  // namespace
}  // namespace vexor
