// The frame, the time axis and the value axes on the recording surface: a
// golden table over every kind and both devices, and the figures that pin
// the geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/DaySerial.h"
#include "golden_fixture.h"
#include "views/graph/GraphFrame.h"
#include "views/graph/GraphPlot.h"
#include "views/graph/RecordingSurface.h"

namespace vexor::graph {
namespace {

GraphState AxesState() {
  GraphState g;
  g.AxisYmin = {0, 0};
  g.AxisYmax = {1000, 1};
  g.AxisPrefixFactor = {1, 1};
  g.GraphDate = static_cast<std::int32_t>(DateSerial(2023, 2, 28));
  g.GraphStartDate = {DateSerial(2023, 2, 28), DateSerial(2022, 11, 1)};
  g.GraphEndDate = {DateSerial(2023, 3, 10), DateSerial(2023, 3, 1)};
  return g;
}

struct TextOp {
  double x, y;
  std::string text;
};

std::vector<TextOp> Texts(const RecordingSurface& s) {
  std::vector<TextOp> out;
  for (const auto& l : s.Log()) {
    if (l.rfind("text ", 0) != 0) continue;
    std::istringstream in(l.substr(5));
    TextOp t;
    in >> t.x >> t.y;
    const auto q1 = l.find('"'), q2 = l.rfind('"');
    t.text = l.substr(q1 + 1, q2 - q1 - 1);
    out.push_back(t);
  }
  return out;
}

// Every kind (and one outside) on both devices with and without title and
// value labels, laid out as the catalogue does before the frame.
TEST(GraphFrameGolden, KindsDevicesAndSwitches) {
  std::string all;
  for (bool printer : {false, true}) {
    for (bool title : {true, false}) {
      for (bool yvalues : {true, false}) {
        for (int kind = 0; kind <= 9; ++kind) {
          GraphState g = AxesState();
          g.Props.ShowTitle = title;
          g.Props.ShowYValues = yvalues;
          g.ScreenPlotWidthPx = 400;
          RecordingSurface s(printer ? 2400 : 520, printer ? 1100 : 200, printer, printer ? 300 : 96);
          if (printer) g.PrintArea = {100, 50, 2200, 1000};
          if (kind <= 2)
            CalcYAxisWidth(s, g);
          else
            CalcPeriodYAxisWidth(s, g, kind >= 6 ? 1 : 0);
          DrawGraphFrame(s, g, kind, "Demanda Ativa e Fator de Potência", "P [kW]");
          all += "=== " + std::string(printer ? "printer" : "screen") + " kind " + std::to_string(kind) +
                 (title ? " title" : "") + (yvalues ? " yvalues" : "") + "\n" + s.LogText();
          if (!printer) {
            for (int a = 0; a < 2; ++a) {
              const AxisLimitLabel& r = g.AxisLimitLabels[a];
              if (!r.Placed) continue;
              all += "limits " + std::to_string(a) + ": " + std::to_string(r.LowerX) + " " + std::to_string(r.LowerY) +
                     " \"" + r.LowerText + "\" " + std::to_string(r.UpperX) + " " + std::to_string(r.UpperY) + " \"" +
                     r.UpperText + "\"\n";
            }
          } else {
            EXPECT_FALSE(g.AxisLimitLabels[0].Placed);
          }
        }
      }
    }
  }
  test::ExpectGolden("frames.txt", all);
}

// Labels every six hours centred 5, 29, 53 and 77 pixels into a 103-pixel plot.
TEST(GraphTimeAxis, DayPlotOf103Pixels) {
  GraphState g = AxesState();
  RecordingSurface s(200, 200, false);
  s.SetPlotScale(0, 0, 103, 150);
  DrawGraphFrame(s, g, 0, "", "");
  std::vector<TextOp> hours;
  for (const auto& t : Texts(s))
    if (t.y < 0) hours.push_back(t);
  ASSERT_EQ(hours.size(), 4u);
  const char* want[] = {"00", "06", "12", "18"};
  const double centre[] = {5, 29, 53, 77};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(hours[i].text, want[i]);
    const double w = s.TextSizePixels(hours[i].text).width;
    EXPECT_NEAR(s.PixelX(hours[i].x) + w / 2, centre[i], 0.02);
  }
}

struct SlotCase {
  double plotPx;
  double start, end;
  int family;  // 1 period, 2 monthly
  std::vector<std::string> labels;
  int ticks;
  double firstTickPx;
};

TEST(GraphTimeAxis, PeriodAndMonthlySlots) {
  const double jan1 = DateSerial(2023, 1, 1);
  std::vector<std::string> days31;
  for (int d = 1; d <= 31; ++d) days31.push_back((d < 10 ? "0" : "") + std::to_string(d));
  const SlotCase cases[] = {
      // P = 554 / 32.6 = 17: bars 8 wide, every day.
      {554, jan1, DateSerial(2023, 2, 1), 1, days31, 31, 8 + 0.4999 * 8},
      // P = 3: labels on slots 0, 14 and 28.
      {98, jan1, DateSerial(2023, 2, 1), 1, {"01", "15", "29"}, 31, 3 * 0 + 2 + 0.4999 * 2},
      // From 28 February of a common year, one label a day.
      {300, DateSerial(2023, 2, 28), DateSerial(2023, 3, 3), 1, {"28", "01", "02"}, 3, 8 + 0.4999 * 8},
      // November to the end of February: 4 months, wrapping after "12".
      {400, DateSerial(2022, 11, 1), DateSerial(2023, 3, 1), 2, {"11", "12", "01", "02"}, 4, 8 + 0.4999 * 8},
      // An end that is not after the start: the axis line alone.
      {400, jan1, jan1, 1, {}, 0, 0},
  };
  for (const SlotCase& c : cases) {
    GraphState g = AxesState();
    const int k = c.family == 1 ? 0 : 1;
    g.GraphStartDate[k] = c.start;
    g.GraphEndDate[k] = c.end;
    RecordingSurface s(700, 200, false);
    s.SetPlotScale(0, 0, c.plotPx, 150);
    DrawGraphFrame(s, g, c.family == 1 ? 3 : 6, "", "");
    std::vector<std::string> labels;
    for (const auto& t : Texts(s))
      if (t.y < 0) labels.push_back(t.text);
    EXPECT_EQ(labels, c.labels) << c.plotPx;
    // Ticks: short vertical lines under the axis.
    std::vector<double> ticks;
    for (const auto& l : s.Log()) {
      std::istringstream in(l);
      std::string op;
      double x1, y1, x2, y2;
      in >> op >> x1 >> y1 >> x2 >> y2;
      if (op == "line" && x1 == x2 && y1 < 0) ticks.push_back(x1);
    }
    EXPECT_EQ(static_cast<int>(ticks.size()), c.ticks) << c.plotPx;
    if (!ticks.empty()) {
      EXPECT_NEAR(s.XToPixels(ticks[0]), c.firstTickPx, 0.02);
    }
  }
}

TEST(GraphValueAxes, LabelPatternFromTheRange) {
  EXPECT_EQ(ValueFormatFor(0, 12.5), "#,###,###,##0.0");  // 2.5 against 12 \ 5 = 2
  EXPECT_EQ(ValueFormatFor(0, 10), "#,###,###,##0");
  EXPECT_EQ(ValueFormatFor(0, 1000), "#,###,###,##0");
  EXPECT_EQ(ValueFormatFor(0, 7), "#,###,###,##0.0");
}

// Brazilian separators: thousands with a point, power factors with a comma;
// the right labels start the label gap right of the axis.
TEST(GraphValueAxes, BrazilianLabelsOnBothAxes) {
  GraphState g = AxesState();
  RecordingSurface s(520, 200, false);
  s.SetPlotScale(40, 30, 400, 150);
  DrawGraphFrame(s, g, 1, "", "P [kW]");
  std::vector<std::string> left, right;
  for (const auto& t : Texts(s)) {
    if (t.y < 0 || t.y > 1050) continue;
    if (t.x < 0) left.push_back(t.text);
    if (t.x > 1000) {
      right.push_back(t.text);
      EXPECT_NEAR(t.x, 1000 + s.PixelsToX(5), 0.01);
    }
  }
  EXPECT_EQ(left, (std::vector<std::string>{"0", "200", "400", "600", "800", "1.000"}));
  EXPECT_EQ(right, (std::vector<std::string>{"0,0", "0,2", "0,4", "0,6", "0,8", "1,0"}));
  EXPECT_TRUE(g.AxisLimitLabels[1].Placed);
  EXPECT_EQ(g.AxisLimitLabels[0].UpperText, "1.000");
}

TEST(GraphValueAxes, LabelsRecordedWithoutValueTextsAndPowerFactorOnTheLeft) {
  GraphState g = AxesState();
  g.Props.ShowYValues = false;
  RecordingSurface s(520, 200, false);
  s.SetPlotScale(40, 30, 400, 150);
  DrawGraphFrame(s, g, 2, "", "ignored");
  for (const auto& t : Texts(s)) EXPECT_GE(t.y, -1000) << t.text;
  for (const auto& t : Texts(s)) EXPECT_TRUE(t.text.empty() || t.y < 0) << "only hour labels: " << t.text;
  EXPECT_TRUE(g.AxisLimitLabels[0].Placed);
  EXPECT_FALSE(g.AxisLimitLabels[1].Placed);
  EXPECT_EQ(g.AxisLimitLabels[0].LowerText, "0,0");
}

}  // namespace
}  // namespace vexor::graph
