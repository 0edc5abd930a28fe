// The meters' interval detail over fake records: golden row logs per layout,
// the line tops and height, numbering by the record's stamp, colours, the
// share of the day, the prefix and the checks of the pressed bar.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "../graph/golden_fixture.h"
#include "common/DaySerial.h"
#include "views/barinfo/BarInfoDetails.h"
#include "views/graph/GraphMath.h"
#include "views/graph/RecordingSurface.h"

namespace vexor::barinfo {
namespace {

using graph::RecordingSurface;

// Checks DrawMeterDetail by drawing made-up quarter-hour records onto a recording surface and
// searching the log it leaves. Day builds the flat record values, Pars the number formats and unit
// prefix, and Drawn runs one complete drawing in its constructor, so each test only inspects the
// finished log, the canvas size or the result. A bar that cannot be drawn shows up as an empty
// result. The last test covers PlaceAtMouse, which needs no drawing.
const double kDay = DateSerial(2023, 1, 10);
// Pairs by position with the 17 values Day writes per record, so the two must change together: id
// 8 is the segment, 192 the 1012.7 and 31 the running total.
constexpr std::int32_t kMap17[] = {2, 8, 3, 4, 15, 16, 17, 18, 21, 24, 184, 188, 192, 200, 208, 31, 32};

// A day of n meter records (17 fields), the first ending at firstQuarter.
std::vector<double> Day(int n, int firstQuarter = 1, double segment = 2, double cumulativeScale = 1) {
  std::vector<double> out;
  for (int i = 0; i < n; ++i) {
    const double end = kDay + (firstQuarter + i) / 96.0;
    const double start = end - 1 / 96.0;
    // The running total grows by 250 per record, a quarter hour at 1000, so three records end at
    // 750. cumulativeScale touches only this total; 0 makes the whole day's total zero.
    out.insert(out.end(), {end, segment, start, end, 1e6 + i, 2000, 3e5 + i, 10, 250, 40, 1000, 160, 1012.7, 0.987,
                           -266, 250.0 * (i + 1) * cumulativeScale, 40.0 * (i + 1)});
  }
  return out;
}

// RedimPars makes room before the slots are filled. A prefix of "k" goes with a factor of 0.001,
// so 1012.7 is written as 1,01 kW; format 1 serves the power factor.
VarsGraphPars Pars(const std::string& prefix, double factor) {
  VarsGraphPars p;
  p.RedimPars(1);
  p.Prefix(0, prefix);
  p.PrefixFactor(0, factor);
  p.Format(0, "#,###,##0.00");
  p.Format(1, "0.000");
  return p;
}

// rec must stay declared before canvas, which is built on it. Drawing ends inside the constructor,
// so callers may pass temporary records.
struct Drawn {
  RecordingSurface rec{400, 640, false};
  BarInfoCanvas canvas{rec};
  std::optional<BarInfoDrawn> result;
  Drawn(const std::vector<double>& records, std::int32_t bar, const MeterDetailLayout& layout,
        const VarsGraphPars& pars, std::int32_t code = 2, std::size_t length = 17) {
    rec.SetFontName("Tahoma");
    rec.SetFontSize(8.25);
    BarInfoInput in;
    in.Graph = code;
    in.BarIndex = bar;
    in.Records = VarsSetView(kMap17, records, length, true);
    in.Pars = &pars;
    result = DrawMeterDetail(canvas, in, BarInfoColours{}, layout);
  }
  std::string Log() const { return rec.LogText(); }
  // The quotes are part of the search, so "01" cannot match inside a longer text such as "1,01".
  bool Has(const std::string& text) const { return Log().find("\"" + text + "\"") != std::string::npos; }
};

TEST(MeterBarDetail, GoldenRowsPerLayout) {
  const VarsGraphPars pars = Pars("k", 0.001);
  struct Case {
    const char* file;
    const MeterDetailLayout* layout;
  } const cases[] = {{"meter_detail_m1m30.log", &kMeterVars0Detail},
                     {"meter_detail_idm96.log", &kIDM96Vars0Detail},
                     {"meter_detail_e34a.log", &kE34AVars0Detail}};
  for (const Case& c : cases) {
    // Bar 3 is the fourth interval, ending at 01:00, with a running total of 1000 out of 2000.
    Drawn d(Day(8), 3, *c.layout, pars);
    ASSERT_TRUE(d.result) << c.file;
    std::ostringstream out;
    out << "size " << d.canvas.Width() << " x " << d.canvas.Height() << "\n" << d.Log();
    SCOPED_TRACE(c.file);
    graph::test::ExpectGolden(c.file, out.str());
  }
}

TEST(MeterBarDetail, LinesSeparatorsAndHeight) {
  const VarsGraphPars pars = Pars("k", 0.001);
  Drawn four(Day(4), 1, kMeterVars0Detail, pars);
  ASSERT_TRUE(four.result);
  // h: the line height in twips, a whole number.
  const double h = std::round((four.canvas.Height() - 60) / 20.5);
  // h was rounded from this same height, so the check holds only if the real line height is whole:
  // 195 gives 4057.5.
  EXPECT_NEAR(four.canvas.Height(), 60 + 20.5 * h, 1e-6);
  EXPECT_GT(h, 100);
  for (double k : {3.7, 7.9, 10.9, 15.1}) {
    std::ostringstream line;
    line << "line 45 " << 60 + k * h << " 3570 ";
    EXPECT_NE(four.Log().find(line.str()), std::string::npos) << k << "\n" << four.Log();
  }
  for (double k : {0.0, 1.2, 2.4, 4.2, 8.4, 11.4, 15.6, 19.2}) {
    std::ostringstream line;
    line << "text 60 " << 60 + k * h << " \"";
    EXPECT_NE(four.Log().find(line.str()), std::string::npos) << k;
  }
  Drawn three(Day(4), 1, kIDM96Vars0Detail, pars);
  // One row of 1.2 lines fewer than the 20.5 above. h is reused because every Drawn sets the same
  // font.
  EXPECT_NEAR(three.canvas.Height(), 60 + 19.3 * h, 1e-6);
  EXPECT_FALSE(three.Has("Totalizador energia ativa -"));
  Drawn e34a(Day(4), 1, kE34AVars0Detail, pars, 2, 16);
  EXPECT_NEAR(e34a.canvas.Height(), 60 + 19.3 * h, 1e-6);
}

TEST(MeterBarDetail, NumberedByTheRecordsOwnStamp) {
  const VarsGraphPars pars = Pars("", 1);
  EXPECT_TRUE(Drawn(Day(96), 0, kMeterVars0Detail, pars).Has("01"));
  // The last record is stamped midnight of the next day, yet it counts as interval 96, not as 01.
  EXPECT_TRUE(Drawn(Day(96), 95, kMeterVars0Detail, pars).Has("96"));
  // A day first read at 08:00: its first bar is the day's 33rd interval.
  const Drawn late(Day(4, 33), 0, kMeterVars0Detail, pars);
  EXPECT_TRUE(late.Has("33"));
  EXPECT_TRUE(late.Has("08:15:00"));
  // No record here ends at 00:15, so this text can only be the interval's length.
  EXPECT_TRUE(late.Has("00:15:00"));
}

TEST(MeterBarDetail, SegmentColoursShareAndPrefix) {
  const VarsGraphPars k = Pars("k", 0.001);
  const Drawn blue(Day(3, 1, 2), 0, kMeterVars0Detail, k);
  EXPECT_EQ(blue.result->SegmentIndex, 2);
  // Colours hold blue in the high byte; entry 1 is the background and entry 0 the border.
  EXPECT_EQ(GetSegmentColors()[2][1], 0xFFF6F6u);  // RGB(246, 246, 255)
  EXPECT_EQ(GetSegmentColors()[2][0], 0xFF6060u);  // RGB(96, 96, 255)
  // Codes 0 and 4 share index 0, so a segment code is not always its own index.
  for (double code : {0.0, 4.0}) EXPECT_EQ(Drawn(Day(3, 1, code), 0, kMeterVars0Detail, k).result->SegmentIndex, 0);
  // The share of the day: 0 in the demand format when the last cumulative is 0.
  EXPECT_TRUE(Drawn(Day(3, 1, 2, 0), 1, kMeterVars0Detail, k).Has("0,00"));
  // 250 of the day's final 750.
  EXPECT_TRUE(blue.Has("33,33"));
  for (const char* unit : {"kW", "kvar", "kVA", "kWh", "kvarh", "%"}) EXPECT_TRUE(blue.Has(unit)) << unit;
  EXPECT_FALSE(blue.Has("k%"));
  // The power factor as stored, without a unit.
  EXPECT_TRUE(blue.Has("0,987"));
  EXPECT_TRUE(blue.Has("1,01"));  // 1012.7 W as kW
}

TEST(MeterBarDetail, RefusedBars) {
  const VarsGraphPars pars = Pars("", 1);
  const std::vector<double> day = Day(3);
  // Three records give bars 0 to 2, so 3 is the first one past the end.
  EXPECT_FALSE(Drawn(day, 3, kMeterVars0Detail, pars).result);
  EXPECT_FALSE(Drawn(day, -1, kMeterVars0Detail, pars).result);
  EXPECT_FALSE(Drawn(day, 0, kMeterVars0Detail, pars, 19).result);
  // Records shorter than the layout's.
  EXPECT_FALSE(Drawn(std::vector<double>(day.begin(), day.begin() + 32), 0, kMeterVars0Detail, pars, 2, 16).result);
  // Without RedimPars there are no formats to write with, and the detail is refused.
  VarsGraphPars none;
  EXPECT_FALSE(Drawn(day, 0, kMeterVars0Detail, none).result);
}

TEST(MeterBarDetail, Placement) {
  const double W = 3600, H = 60 + 20.5 * 195;
  // The box opens up and to the left of the mouse: 5000 - 3600 = 1400.
  EXPECT_EQ(PlaceAtMouse(5000, 6000, W, H).Left, 5000 - W);
  EXPECT_EQ(PlaceAtMouse(5000, 6000, W, H).Top, 6000 - H);
  // 1000 - 3600 would fall below zero, so the left edge stays at the mouse. Each axis is decided
  // separately.
  EXPECT_EQ(PlaceAtMouse(1000, 6000, W, H).Left, 1000);
  EXPECT_EQ(PlaceAtMouse(5000, 1000, W, H).Top, 1000);
}

}  // namespace
}  // namespace vexor::barinfo
