// Layouts, series, the hit test and the 0.92 line, on the recording surface
// and, where colour matters, on the control's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "golden_fixture.h"
#include "test_catalogue_fixture.h"
#include "views/graph/GraphMath.h"
#include "views/graph/GraphPlot.h"
#include "views/graph/RecordingSurface.h"

namespace vexor::graph {
namespace {

using test::GraphFixture;

VarsCopy DaySet(const std::vector<std::map<std::int32_t, double>>& recs,
                std::vector<std::int32_t> map = {2, 8, 184, 200, 11, 12}) {
  VarsCopy c;
  c.Map = map;
  c.RecordLength = map.size();
  for (const auto& r : recs)
    for (std::int32_t id : map) {
      const auto it = r.find(id);
      c.Records.push_back(it == r.end() ? std::nan("") : it->second);
    }
  c.Loaded = true;
  return c;
}

struct Box {
  double x1, y1, x2, y2;
  std::string colour;
};
std::vector<Box> Boxes(const RecordingSurface& s) {
  std::vector<Box> out;
  for (const auto& l : s.Log()) {
    if (l.rfind("box ", 0) != 0) continue;
    std::istringstream in(l.substr(4));
    Box b;
    in >> b.x1 >> b.y1 >> b.x2 >> b.y2 >> b.colour;
    out.push_back(b);
  }
  return out;
}

GraphState DayState(double day) {
  GraphState g;
  g.GraphDate = static_cast<std::int32_t>(day);
  g.AxisYmin = {0, 0};
  g.AxisYmax = {1000, 1};
  return g;
}

TEST(GraphLayout, DayScaleTable) {
  const struct {
    std::int32_t w;
    DayScale want;
  } cases[] = {{90, {103, 4, 4, 1, 0}},     {125, {103, 4, 4, 1, 0}},  {126, {126, 4, 5, 1, 0}},
               {414, {319, 5, 13, 3, 1}},   {725, {630, 5, 26, 6, 4}}, {726, {726, 5, 30, 7, 5}},
               {1000, {1000, 7, 41, 10, 7}}};
  for (const auto& c : cases) {
    const DayScale d = DayScaleFor(c.w);
    EXPECT_EQ(d.w, c.want.w) << c.w;
    EXPECT_EQ(d.A, c.want.A) << c.w;
    EXPECT_EQ(d.B, c.want.B) << c.w;
    EXPECT_EQ(d.C, c.want.C) << c.w;
    EXPECT_EQ(d.D, c.want.D) << c.w;
  }
}

TEST(GraphLayout, PeriodOf31DaysIn700Pixels) {
  GraphState g = DayState(0);
  g.Props.ShowYValues = false;  // margins of 2 pixels
  g.GraphStartDate[0] = DateSerial(2023, 1, 1);
  g.GraphEndDate[0] = DateSerial(2023, 2, 1);
  RecordingSurface s(704, 200, false);
  CalcPeriodYAxisWidth(s, g, 0);
  EXPECT_NEAR(s.XToPixels(1000), 537, 1e-9);  // round(31.6 x 17)
  EXPECT_NEAR(s.XToPixels(g.PlotLayout[1]), 17, 1e-9);
  EXPECT_NEAR(s.XToPixels(g.PlotLayout[0]), 8, 1e-9);
  EXPECT_NEAR(s.XToPixels(g.PlotLayout[2]), 8, 1e-9);
  EXPECT_EQ(g.PlotScaleKind, 1);
}

TEST(GraphLayout, MonthlyRangeAndDegenerateRanges) {
  GraphState g = DayState(0);
  g.GraphStartDate[1] = DateSerial(2022, 11, 1);
  g.GraphEndDate[1] = DateSerial(2023, 3, 1);
  RecordingSurface s(520, 200, false);
  CalcPeriodYAxisWidth(s, g, 1);
  // 4 bars: P = Int(w / 5).
  const double w = 520 - 2 * std::round(RecordingSurface::FixedMetric("0,0", 8, 96).width + 5);
  EXPECT_NEAR(s.XToPixels(g.PlotLayout[1]), std::min(17.0, std::floor(w / 5)), 1e-9);

  // An end not after the start: the frame alone, no division by zero.
  g.GraphEndDate[0] = g.GraphStartDate[0] = DateSerial(2023, 1, 1);
  g.Vars = DaySet({{{2, DateSerial(2023, 1, 1)}, {615, 5}}}, {2, 615});
  CalcPeriodYAxisWidth(s, g, 0);
  EXPECT_TRUE(g.PlotRangeEmpty);
  s.ClearLog();
  PlotPeriodBars(s, g, 0, 615);
  EXPECT_TRUE(Boxes(s).empty());

  // A picture lower than its text bands keeps a plot one pixel high.
  RecordingSurface flat(520, 20, false);
  CalcYAxisWidth(flat, g);
  EXPECT_NEAR(g.PixelHeight, 1000, 1e-9);
}

TEST(GraphSeries, IntervalsArePlacedAgainstTheShownDay) {
  const double day = DateSerial(2023, 3, 5);
  GraphState g = DayState(day);
  // Only the record of 00:00 of the next day: the day's last interval.
  g.Vars = DaySet({{{2, day + 1}, {8, 1}, {184, 500}}});
  RecordingSurface s(520, 200, false);
  CalcYAxisWidth(s, g);
  PlotIntervalSeries(s, g, 184);
  const auto boxes = Boxes(s);
  ASSERT_EQ(boxes.size(), 1u);
  const double want = g.PlotLayout[0] + 23 * g.PlotLayout[1] + 45 * g.PlotLayout[2] / 15;
  EXPECT_NEAR(boxes[0].x1, want, 0.01);
  EXPECT_GT(want, 900);
}

TEST(GraphSeries, ExceededDemandAndSegmentColours) {
  const double day = DateSerial(2023, 3, 5);
  GraphState g = DayState(day);
  // Limit 100 with 5 %: exactly 105 keeps its colour, 105.5 is exceeded.
  g.Vars = DaySet({{{2, day + 1 / 96.0}, {8, 1}, {184, 105}, {11, 100}, {12, 0.05}},
                   {{2, day + 2 / 96.0}, {8, 6}, {184, 105.5}, {11, 100}, {12, 0.05}},
                   {{2, day + 3 / 96.0}, {8, 7}, {184, 50}, {11, 0}, {12, 0.05}},
                   {{2, day + 4 / 96.0}, {184, 50}}});
  RecordingSurface s(520, 200, false);
  CalcYAxisWidth(s, g);
  s.ClearLog();
  PlotIntervalSeries(s, g, 184);
  const auto b = Boxes(s);
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].colour, LogColour(g.Props.BarPeakColor));
  EXPECT_EQ(b[1].colour, LogColour(g.Props.BarExceededColor));
  EXPECT_EQ(b[2].colour, LogColour(g.Props.BarReservedColor));  // 7 mod 4
  EXPECT_EQ(b[3].colour, LogColour(g.Props.BarMissingColor));   // no post code
}

TEST(GraphSeries, MissingAndHugeValuesNeverReachThePixels) {
  const double day = DateSerial(2023, 3, 5);
  GraphState g = DayState(day);
  const double inf = std::numeric_limits<double>::infinity();
  g.Vars = DaySet({{{2, day + 1 / 96.0}, {8, 1}, {184, std::nan("")}, {200, 0.9}},
                   {{2, day + 2 / 96.0}, {8, 1}, {184, inf}, {200, -inf}},
                   {{2, day + 3 / 96.0}, {8, 1e300}, {184, 1e300}, {200, 1e300}},
                   {{2, std::nan("")}, {184, 5}}});
  RecordingSurface s(520, 200, false);
  CalcYAxisWidth(s, g);
  s.ClearLog();
  PlotIntervalSeries(s, g, 184);
  PlotLineSeries(s, g, 200, 1, 0);
  ASSERT_EQ(g.BarHitRects.size(), 4u);
  EXPECT_TRUE(g.BarHitRects[0].Empty());
  EXPECT_TRUE(g.BarHitRects[1].Empty());
  EXPECT_FALSE(g.BarHitRects[2].Empty());
  EXPECT_TRUE(g.BarHitRects[3].Empty());
  EXPECT_EQ(Boxes(s).size(), 1u);
  EXPECT_LE(Boxes(s)[0].y2, kPlotClamp);
  // A missing point has an empty rectangle.
  EXPECT_TRUE(g.LineHitRects[1].Empty());
  EXPECT_TRUE(g.LineHitRects[3].Empty());
}

TEST(GraphSeries, StackedBarWithoutPeakAndSegmentsByCodeVariable) {
  GraphState g = DayState(0);
  g.AxisYmax[0] = 1000;
  g.GraphStartDate[0] = DateSerial(2023, 1, 1);
  g.GraphEndDate[0] = DateSerial(2023, 1, 11);
  g.Vars = DaySet({{{2, DateSerial(2023, 1, 1)}, {616, 0}, {617, 300}, {618, 200}}}, {2, 616, 617, 618});
  RecordingSurface s(520, 200, false);
  CalcPeriodYAxisWidth(s, g, 0);
  s.ClearLog();
  PlotPeriodBars(s, g, 0, 615);
  auto b = Boxes(s);
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].colour, LogColour(g.Props.BarReservedColor));
  EXPECT_EQ(b[1].colour, LogColour(g.Props.BarOutPeakColor));
  EXPECT_NEAR(g.BarHitRects[0].Top, 500, 1e-9);

  // 640 takes its colour from the post code of 650; a set without 650 skips it.
  g.Vars = DaySet({{{2, DateSerial(2023, 1, 2)}, {640, 400}, {650, 1}}}, {2, 640, 650});
  s.ClearLog();
  PlotPeriodBars(s, g, 0, 640);
  b = Boxes(s);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].colour, LogColour(g.Props.BarPeakColor));
  g.Vars = DaySet({{{2, DateSerial(2023, 1, 2)}, {640, 400}}}, {2, 640});
  s.ClearLog();
  PlotPeriodBars(s, g, 0, 640);
  EXPECT_TRUE(Boxes(s).empty());
}

TEST(GraphSeries, PowerFactorLineAt920OnAnAxisFrom0To1) {
  GraphState g = DayState(0);
  RecordingSurface s(520, 200, false);
  CalcYAxisWidth(s, g);
  s.ClearLog();
  DrawPf092Line(s, g, 1);
  ASSERT_FALSE(s.Log().empty());
  for (const auto& l : s.Log()) {
    std::istringstream in(l);
    std::string op;
    double x1, y1, x2, y2;
    in >> op >> x1 >> y1 >> x2 >> y2;
    EXPECT_EQ(op, "line");
    EXPECT_EQ(y1, 920);
    EXPECT_EQ(y2, 920);
  }
  // Printer: 100 dashes, the last ending at 1000.
  RecordingSurface p(2000, 1000, true, 300);
  g.PrintArea = {0, 0, 2000, 1000};
  CalcYAxisWidth(p, g);
  p.ClearLog();
  DrawPf092Line(p, g, 1);
  ASSERT_EQ(p.Log().size(), 100u);
  EXPECT_NE(p.Log().back().find("line 994.97 920 1000 920"), std::string::npos) << p.Log().back();
  // An axis whose maximum is not above its minimum draws nothing.
  g.AxisYmax[1] = g.AxisYmin[1];
  p.ClearLog();
  DrawPf092Line(p, g, 1);
  EXPECT_TRUE(p.Log().empty());
}

TEST(GraphHitTest, BarsThenPoints) {
  GraphState g;
  g.BarHitRects = {{0, 100, 20, 0}, {10, 500, 30, 0}};
  g.LineHitRects = {{0, 700, 40, 650}};
  struct Case {
    float x, y;
    bool strict;
    std::int32_t want;
  } cases[] = {
      {15, 50, true, 0},                                         // the overlap hits the left bar
      {15, 300, true, -1},                                       // above the left bar: no bar, and no point there
      {15, 300, false, 0}, {15, 680, true, 0},                   // the point
      {25, 300, true, 1},  {45, 50, true, -1}, {0, 0, true, 0},  // edges belong to the rectangle
  };
  for (const Case& c : cases) {
    g.MouseX = c.x;
    g.MouseY = c.y;
    EXPECT_EQ(HitTestBar(g, c.strict), c.want) << c.x << "," << c.y;
  }
  GraphState none;
  EXPECT_EQ(HitTestBar(none, true), -1);
  EXPECT_FALSE(ClearSelection(none));
  g.SelectedBars = {false, true};
  EXPECT_TRUE(ClearSelection(g));
  EXPECT_FALSE(ClearSelection(g));
}

TEST(GraphSeries, ShadeColourRoundsHalvesToEven) {
  EXPECT_EQ(ShadeColor(Rgb(255, 128, 0), 0.8f), Rgb(204, 102, 0));
  EXPECT_EQ(ShadeColor(Rgb(5, 10, 15), 0.5f), Rgb(2, 5, 8));
}

// Pixels of the control's picture.
QColor PixelAt(const xGraph& x, double ux, double uy) {
  auto& s = const_cast<xGraph&>(x).Surface();
  return x.Image().pixelColor(RoundEven(s.PixelX(ux)), RoundEven(s.PixelY(uy)));
}

TEST(GraphPixels, BarColoursSelectionAndTheDashedLine) {
  GraphFixture f;
  f.graph.ShowGraph(2);
  const GraphState& g = f.graph.State();
  auto barCentre = [&](int i) {
    const HitRect& r = g.BarHitRects[static_cast<std::size_t>(i)];
    return std::pair<double, double>{(r.Left + r.Right) / 2, r.Top / 2};
  };
  // Interval 1 (00:00-00:15) is reserved, 73 (18:00-18:15) peak, 40 off-peak.
  for (const auto& [i, colour] : {std::pair{0, g.Props.BarReservedColor}, std::pair{72, g.Props.BarPeakColor},
                                  std::pair{40, g.Props.BarOutPeakColor}}) {
    const auto [cx, cy] = barCentre(i);
    EXPECT_EQ(PixelAt(f.graph, cx, cy), ToQColor(colour)) << i;
  }
  f.graph.State().SelectedBars[72] = true;
  f.graph.ShowGraph(0);
  const auto [sx, sy] = barCentre(72);
  EXPECT_EQ(PixelAt(f.graph, sx, sy), ToQColor(ShadeColor(g.Props.BarPeakColor, 0.8f)));
  // Exceeded demand (limit 900, 5 %): the last intervals reach 680.
  // The dashed 0.92 line: dashes at every fifth pixel of the plot.
  auto& s = f.graph.Surface();
  const int y = RoundEven(s.PixelY((0.92 - 0) * 1000 / 1));
  const int x0 = RoundEven(s.PixelX(0));
  const QColor red = ToQColor(g.Props.LinePf092Color);
  int dashes = 0, gaps = 0;
  for (int k = 5; k + 4 < 100; k += 5) {  // the axis covers the dash at 0
    if (f.graph.Image().pixelColor(x0 + k, y) == red) ++dashes;
    if (f.graph.Image().pixelColor(x0 + k + 3, y) != red) ++gaps;
  }
  EXPECT_EQ(dashes, 19);
  EXPECT_GE(gaps, 17);  // bars may stand behind a gap
}

TEST(GraphPixels, ExceededDemandIsRed) {
  GraphFixture f;
  const double day = f.jan31;
  f.unit.SetRecords(0, {{{2, day + 1 / 96.0}, {8, 2}, {184, 945}, {11, 900}, {12, 0.05}},
                        {{2, day + 2 / 96.0}, {8, 2}, {184, 946}, {11, 900}, {12, 0.05}}});
  f.unit.SetCurrent({{2, 0}});
  f.graph.ShowGraph(1);
  const GraphState& g = f.graph.State();
  for (const auto& [i, colour] : {std::pair{0, g.Props.BarOutPeakColor}, std::pair{1, g.Props.BarExceededColor}}) {
    const HitRect& r = g.BarHitRects[static_cast<std::size_t>(i)];
    EXPECT_EQ(PixelAt(f.graph, (r.Left + r.Right) / 2, r.Top / 2), ToQColor(colour)) << i;
  }
}

TEST(GraphPixels, IntervalInProgressRestoresItsOutline) {
  GraphFixture f;
  f.unit.SetCurrent({{2, 0}});
  f.graph.ShowGraph(1);
  const QImage clean = f.graph.Image().copy();
  // 23:55 is the day's last interval: m = 1425.
  f.unit.SetCurrent({{2, f.jan31 + 1435 / 1440.0}, {8, 1}, {184, 300}});
  f.graph.DrawCurrentInterval();
  const QImage first = f.graph.Image().copy();
  EXPECT_NE(first, clean);
  const GraphState& g = f.graph.State();
  const double x = 23 * g.PlotLayout[1] + g.PlotLayout[0] + 45 * g.PlotLayout[2] / 15;
  EXPECT_EQ(PixelAt(f.graph, x, 150), ToQColor(g.Props.BarPeakColor));
  // The same interval, taller: the old outline is gone.
  f.unit.SetCurrent({{2, f.jan31 + 1436 / 1440.0}, {8, 1}, {184, 400}});
  f.graph.DrawCurrentInterval();
  const double top300 = 300.0;
  EXPECT_NE(PixelAt(f.graph, x + g.PixelWidth * 0.5, top300), ToQColor(g.Props.BarPeakColor));
  // An interval that moved on to another column before a full drawing:
  // the old strip is put back and the new column's background saved.
  const int oldLeft = RoundEven(f.graph.Surface().PixelX(x));
  f.unit.SetCurrent({{2, f.jan31 + (10 * 60 + 7) / 1440.0}, {8, 2}, {184, 500}});
  f.graph.DrawCurrentInterval();
  for (int yy = 0; yy < clean.height(); ++yy)
    for (int xx = oldLeft - 1; xx < oldLeft + 8; ++xx)
      ASSERT_EQ(f.graph.Image().pixel(xx, yy), clean.pixel(xx, yy)) << xx << "," << yy;
  // Moving back restores the 10:00 strip as it was before any outline.
  f.unit.SetCurrent({{2, f.jan31 + 1435 / 1440.0}, {8, 1}, {184, 300}});
  f.graph.DrawCurrentInterval();
  const int newLeft = RoundEven(f.graph.Surface().PixelX(10 * g.PlotLayout[1] + g.PlotLayout[0]));
  for (int yy = 0; yy < clean.height(); ++yy)
    for (int xx = newLeft - 1; xx < newLeft + 8; ++xx)
      ASSERT_EQ(f.graph.Image().pixel(xx, yy), clean.pixel(xx, yy)) << xx << "," << yy;
}

}  // namespace
}  // namespace vexor::graph

namespace vexor::graph {
namespace {

// A day graph of 1000 by 1 on its print area, as the series tests draw it.
GraphState DayGraph(double day, bool orthogonal) {
  GraphState g;
  g.Props.OrthogonalMode = orthogonal;
  g.GraphDate = static_cast<std::int32_t>(day);
  g.AxisYmin = {0, 0};
  g.AxisYmax = {1000, 1};
  g.PrintArea = {100, 50, 2200, 1000};
  return g;
}

RecordingSurface DeviceSurface(bool printer) {
  return RecordingSurface(printer ? 2400 : 520, printer ? 1100 : 200, printer, printer ? 300 : 96);
}

std::string Heading(const char* graph, bool printer, bool orthogonal) {
  return "=== " + std::string(graph) + (printer ? " printer" : " screen") + (orthogonal ? " steps" : " slopes") + "\n";
}

// The series of a day and a period graph, step and sloped lines, on both
// devices, as a golden log.
TEST(GraphSeriesGolden, DayAndPeriodSeries) {
  std::string all;
  const double day = DateSerial(2023, 1, 31);
  for (bool printer : {false, true}) {
    for (bool orthogonal : {true, false}) {
      GraphState g = DayGraph(day, orthogonal);
      g.ScreenPlotWidthPx = 400;
      std::vector<std::map<std::int32_t, double>> recs = test::DayRecords(day);
      recs.resize(12);
      g.Vars = DaySet(recs);
      g.SelectedBars = {false, true};
      RecordingSurface s = DeviceSurface(printer);
      CalcYAxisWidth(s, g);
      PlotIntervalSeries(s, g, 184);
      PlotLineSeries(s, g, 200, 1, Rgb(0, 0, 0));
      all += Heading("day", printer, orthogonal) + s.LogText();
      GraphState p = g;
      p.GraphStartDate[0] = DateSerial(2023, 1, 1);
      p.GraphEndDate[0] = DateSerial(2023, 1, 8);
      p.AxisYmax[0] = 3000;
      std::vector<std::map<std::int32_t, double>> days = test::PeriodRecords(DateSerial(2023, 1, 1), 7);
      p.Vars = DaySet(days, {2, 615, 616, 617, 618});
      RecordingSurface ps = DeviceSurface(printer);
      CalcPeriodYAxisWidth(ps, p, 0);
      PlotPeriodBars(ps, p, 0, 615);
      PlotPeriodLine(ps, p, 0, 616, 0, Rgb(255, 0, 0));
      all += Heading("period", printer, orthogonal) + ps.LogText();
    }
  }
  test::ExpectGolden("series.txt", all);
}

}  // namespace
}  // namespace vexor::graph

namespace vexor::graph {
namespace {

// Every box and line of a log, as numbers (the plot scale's units).
std::vector<std::vector<double>> Shapes(const RecordingSurface& s) {
  std::vector<std::vector<double>> out;
  for (const auto& l : s.Log()) {
    if (l.rfind("box ", 0) != 0 && l.rfind("line ", 0) != 0) continue;
    std::istringstream in(l.substr(l.find(' ') + 1));
    std::vector<double> v(4);
    in >> v[0] >> v[1] >> v[2] >> v[3];
    out.push_back(v);
  }
  return out;
}

// Demands of 1,270 to 1,570 against a limit of 1,000 and power factors up
// to 1.3 against 1: the bars and lines stop at the top of the plot, on the
// screen and on paper.
TEST(GraphSeriesGolden, ValuesAboveTheLimitStayInThePlot) {
  std::string all;
  const double day = DateSerial(2023, 1, 31);
  for (bool printer : {false, true}) {
    for (bool orthogonal : {true, false}) {
      GraphState g = DayGraph(day, orthogonal);
      std::vector<std::map<std::int32_t, double>> recs;
      for (int i = 1; i <= 8; ++i)
        recs.push_back({{2, day + i / 96.0},
                        {8, 1 + i % 3},
                        {184, i % 2 ? 1270 + 100 * (i / 2) : 400},
                        {200, i % 2 ? 1.3 : 0.5},
                        {11, 900},
                        {12, 0.05}});
      g.Vars = DaySet(recs);
      RecordingSurface s = DeviceSurface(printer);
      CalcYAxisWidth(s, g);
      s.ClearLog();
      PlotIntervalSeries(s, g, 184);
      PlotLineSeries(s, g, 200, 1, Rgb(0, 0, 0));
      for (const auto& v : Shapes(s))
        for (double c : v) ASSERT_TRUE(c >= 0 && c <= 1000) << s.LogText();
      all += Heading("day", printer, orthogonal) + s.LogText();

      GraphState p = g;
      p.GraphStartDate[0] = DateSerial(2023, 1, 1);
      p.GraphEndDate[0] = DateSerial(2023, 1, 8);
      p.AxisYmax[0] = 1000;
      std::vector<std::map<std::int32_t, double>> days;
      for (int d = 0; d < 7; ++d)
        days.push_back(
            {{2, DateSerial(2023, 1, 1) + d}, {616, 300.0 + 150 * d}, {617, 600}, {618, 300}, {615, 1200.0 + 150 * d}});
      p.Vars = DaySet(days, {2, 615, 616, 617, 618});
      RecordingSurface ps = DeviceSurface(printer);
      CalcPeriodYAxisWidth(ps, p, 0);
      ps.ClearLog();
      PlotPeriodBars(ps, p, 0, 615);
      PlotPeriodLine(ps, p, 0, 615, 0, Rgb(255, 0, 0));
      for (const auto& v : Shapes(ps))
        for (double c : v) ASSERT_TRUE(c >= 0 && c <= 1000) << ps.LogText();
      all += Heading("period", printer, orthogonal) + ps.LogText();
    }
  }
  test::ExpectGolden("series_over_limit.txt", all);
}

TEST(GraphSeries, ABoxOrLineWhollyOutsideThePlotDrawsNothing) {
  RecordingSurface s(520, 200, false);
  s.SetPlotScale(10, 10, 500, 180);
  PlotAreaBox(s, 10, 1200, 20, 1500, 0);
  PlotAreaBox(s, -30, 10, -10, 500, 0);
  PlotAreaLine(s, 0, 1001, 1000, 1500);
  PlotAreaLine(s, -5, -1, -1, -9);
  EXPECT_TRUE(Shapes(s).empty()) << s.LogText();
  // A sloped line that leaves through the top is cut where it crosses it.
  PlotAreaLine(s, 0, 500, 1000, 1500);
  ASSERT_EQ(Shapes(s).size(), 1u);
  EXPECT_EQ(Shapes(s)[0], (std::vector<double>{0, 500, 500, 1000}));
}

// On the control's picture: no pixel of a bar, of the interval in progress
// or of the lines lies above the plot, where the title and the labels are.
TEST(GraphPixels, BarsAboveTheLimitStopAtTheTopOfThePlot) {
  test::GraphFixture f;
  const double day = f.jan31;
  std::vector<std::map<std::int32_t, double>> recs;
  for (int i = 1; i <= 40; ++i)
    recs.push_back({{2, day + i / 96.0}, {8, 2}, {184, 1270.0 + 10 * i}, {200, 0.95}, {11, 2000}, {12, 0.05}});
  f.unit.SetRecords(0, recs);
  f.unit.SetCurrent({{2, day + (10 * 60 + 7) / 1440.0}, {8, 1}, {184, 1570}, {11, 2000}, {12, 0.05}});
  f.graph.ShowGraph(2);
  f.graph.DrawCurrentInterval();
  const GraphState& g = f.graph.State();
  auto& s = f.graph.Surface();
  const QImage& img = f.graph.Image();
  const int top = RoundEven(s.PixelY(1000));
  const int left = RoundEven(s.PixelX(0)), right = RoundEven(s.PixelX(1000));
  const std::vector<QColor> series = {ToQColor(g.Props.BarOutPeakColor), ToQColor(g.Props.BarPeakColor),
                                      ToQColor(g.Props.BarExceededColor)};
  int inside = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = left; x <= right; ++x) {
      const QColor c = img.pixelColor(x, y);
      if (std::find(series.begin(), series.end(), c) == series.end()) continue;
      ASSERT_GE(y, top) << "series pixel at " << x << "," << y << " above the plot top " << top;
      ++inside;
    }
  EXPECT_GT(inside, 0);
  // The first bar reaches the top of the plot.
  const HitRect& r = g.BarHitRects[0];
  EXPECT_EQ(img.pixelColor(RoundEven(s.PixelX((r.Left + r.Right) / 2)), top), ToQColor(g.Props.BarOutPeakColor));
}

}  // namespace
}  // namespace vexor::graph
