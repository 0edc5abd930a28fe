#include "reports/moduleReport.h"

#include <gtest/gtest.h>

namespace vexor {
namespace {

// The fixed meter at 10 points: a character 112.5 units wide on the screen.
constexpr std::int32_t kChar = 112;  // rounded down from 112.5 (half to even)

TEST(moduleReport, MeasureTextRoundsHalvesToEven) {
  const FixedReportTextMeter screen;
  EXPECT_EQ(MeasureText(screen, "Arial", "0", 10, false), (TextExtent{244, kChar}));  // 243.75, 112.5
  EXPECT_EQ(MeasureText(screen, "Arial", "000", 10, true), (TextExtent{244, 338}));   // 337.5
  EXPECT_EQ(MeasureText(screen, "Arial", "çã", 10, false).Width, 225);                // characters, not bytes
  const FixedReportTextMeter paper(true, 2.0);
  EXPECT_EQ(MeasureText(paper, "Arial", "0", 10, false), (TextExtent{488, 225}));
  EXPECT_DOUBLE_EQ(paper.MmX(), 2 * 1440 / 25.4);
}

TEST(moduleReport, FitTextToWidth) {
  const FixedReportTextMeter screen;
  const FixedReportTextMeter paper(true);
  // At 8 points a character is 90 units wide.
  struct Case {
    const ReportTextMeter* device;
    const char* text;
    std::int32_t maxWidth;
    std::int32_t mode;
    const char* expected;
  } cases[] = {
      {&screen, "abcdef", 540, 0, "abcdef"},  // fits exactly
      {&screen, "abcdef", 540, 1, "abcdef"},
      {&screen, "abcdefg", 540, 0, "... fg"},  // 540 - 360 leaves two characters
      {&screen, "abcdefg", 540, 1, "ab ..."},
      {&paper, "abcdefg", 540, 1, "a ... "},  // " ... " reserves five
      {&paper, "abcdefg", 540, 0, " ... g"},
      {&screen, "abcdefg", 359, 1, ""},  // below " ..."
      {&screen, "abcdefg", 359, 0, "g"},
      {&screen, "abcdefg", 360, 1, " ..."},  // the ellipsis alone
      {&screen, "abcdefg", 540, 2, ""},
      {&screen, "ação é", 450, 0, "... é"},  // whole characters
      {&screen, "ação é", 450, 1, "a ..."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FitTextToWidth(*c.device, "Arial", c.text, c.maxWidth, 8, false, c.mode), c.expected)
        << c.text << " " << c.maxWidth << " mode " << c.mode << (c.device->IsPrinter() ? " paper" : " screen");
}

// Measures in the face it is given: a wide face makes the same text wider.
class FaceMeter : public FixedReportTextMeter {
 public:
  ReportTextSize Measure(std::string_view face, double points, bool bold, std::string_view text) const override {
    ReportTextSize s = FixedReportTextMeter::Measure(face, points, bold, text);
    if (face == "Wide") s.Width *= 2;
    return s;
  }
};

TEST(moduleReport, MeasuresInTheGivenFace) {
  const FaceMeter meter;
  EXPECT_EQ(MeasureText(meter, "Wide", "00", 8, false).Width, 360);
  EXPECT_EQ(FitTextToWidth(meter, "Wide", "abcdef", 1000, 8, false, 1), "a ...");
  EXPECT_EQ(FitTextToWidth(meter, "Arial", "abcdef", 1000, 8, false, 1), "abcdef");
}

}  // namespace
}  // namespace vexor
