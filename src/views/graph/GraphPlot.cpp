/*
 * Lays out the plot on a screen or printer surface and draws bars and lines from the records of
 * the graph state. One of the two layout functions must run first: it sets the surface's scale and
 * fills PlotLayout, which the series functions read in plot units. Each series turns values into
 * heights of 0 to 1000, clips its shapes to the plot area and stores a hit rectangle under the
 * record's index. HitTestBar searches those rectangles later, and the selection flags, indexed the
 * same way, darken bars on the next screen drawing.
 */
#include "views/graph/GraphPlot.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "common/LocaleFormat.h"
#include "views/graph/GraphFrame.h"
#include "views/graph/GraphMath.h"

namespace vexor::graph {
namespace {

// Pixels kept free left and right of the plot; 2 each when no value labels are shown.
struct Margins {
  double L = 2, R = 2;
};

// Pixel scale, the label font, margins and the vertical layout both scales share.
Margins BeginLayout(GraphSurface& s, GraphState& g) {
  s.SetPixelScale();
  if (!s.IsPrinter()) s.Clear(g.Props.BackColor);
  // The margins are measured in this font, and the frame later draws its labels in it.
  s.SetFontName("Tahoma");
  s.SetFontSize(8);
  s.SetFontBold(false);
  Margins m;
  if (g.Props.ShowYValues) {
    std::string label = FormatNumberPattern(g.AxisYmax[0] * g.AxisPrefixFactor[0], "#,###,###,##0");
    // Mirrors the choice of label pattern in the frame: a range of 12 is no multiple of 5, so its
    // labels carry a decimal and need the wider margin.
    const std::int32_t a = RoundEven((g.AxisYmax[0] - g.AxisYmin[0]) * g.AxisPrefixFactor[0]);
    if (a > 0 && a % 5 != 0) label += ".0";
    if (!s.IsPrinter()) {
      m.L = RoundEven(s.TextSizePixels(label).width + 5);
      m.R = RoundEven(s.TextSizePixels("0,0").width + 5);
    } else {
      m.L = s.TextSizePixels(label + "_").width;
      m.R = s.TextSizePixels("0,0_").width;
    }
    // Some frames put the power factor on the left axis, so the left margin must hold those labels
    // too.
    if (m.L < m.R) m.L = m.R;
  }
  return m;
}

double DeviceW(GraphSurface& s, const GraphState& g) { return s.IsPrinter() ? g.PrintArea[2] : s.DeviceWidthPx(); }

// Sets the plot scale with x 0 at L and the given plot width.
void EndLayout(GraphSurface& s, GraphState& g, const Margins& m, double plotWidthPx) {
  const double th = s.TextSizePixels("0").height;
  const double H = s.IsPrinter() ? g.PrintArea[3] : s.DeviceHeightPx();
  // Text bands in label heights: 3 above the plot with a title or 0.5 without, and 1.5 below in
  // both cases.
  const double k = g.Props.ShowTitle ? 4.5 : 2;
  // A picture shorter than its text bands keeps a plot one pixel high.
  const double plotH = std::max(1.0, H - k * th);
  const double top = (g.Props.ShowTitle ? 3 : 0.5) * th + (s.IsPrinter() ? g.PrintArea[1] : 0);
  const double left = m.L + (s.IsPrinter() ? g.PrintArea[0] : 0);
  s.SetPlotScale(left, top, plotWidthPx, plotH);
  // Valid only after SetPlotScale, because the conversion depends on the scale just set.
  g.PixelWidth = std::fabs(s.PixelsToX(1));
  g.PixelHeight = std::fabs(s.PixelsToY(1));
  if (s.IsPrinter())
    s.SetLineWidthPx(RoundEven(s.XToPixels(1)));
  else
    g.ScreenPlotWidthPx = plotWidthPx;
}

std::optional<std::size_t> Pos(const VarsSetView& v, std::int32_t id) { return v.Position(id); }

// A variable the set lacks reads as a missing value, so callers handle both cases alike.
std::optional<double> At(const VarsSetView& v, std::size_t rec, std::optional<std::size_t> pos) {
  if (!pos) return std::nullopt;
  return v.At(static_cast<std::int32_t>(rec), *pos);
}

void ResetRects(std::vector<HitRect>& rects, std::size_t n) { rects.assign(n, HitRect{}); }

// Codes wrap to the four segment colours, negative ones too: -1 % 4 is -1 and becomes 3. A missing
// code takes the first colour.
Colour SegmentColour(const GraphState& g, std::optional<double> code) {
  const auto colours = g.Props.SegmentColors();
  const auto c = PlotValue(code);
  if (!c) return colours[0];
  std::int32_t k = RoundEven(*c) % 4;
  if (k < 0) k += 4;
  return colours[static_cast<std::size_t>(k)];
}

// Slot 0 is the first day or month of the range; a record dated 102 in a range from 100.5 falls in
// slot 102 - 100 = 2.
double SlotIndex(const GraphState& g, std::int32_t RangeIndex, double date) {
  if (RangeIndex == 0) return RoundEven(date - WholeDay(g.GraphStartDate[0]));
  return static_cast<double>(MonthsBetween(g.GraphStartDate[1], date));
}

struct Segment {
  std::int32_t id;
  Colour colour;
  // Segment colour from the code held by another variable (0 none).
  std::int32_t codeVar = 0;
};

}  // namespace

void PlotAreaBox(GraphSurface& s, double x1, double y1, double x2, double y2, Colour colour) {
  const auto inside = [](double v) { return std::clamp(v, 0.0, kPlotEdge); };
  // A box wholly beyond an edge leaves nothing, not a sliver along it.
  if (std::max(x1, x2) < 0 || std::min(x1, x2) > kPlotEdge) return;
  if (std::max(y1, y2) < 0 || std::min(y1, y2) > kPlotEdge) return;
  s.FillBox(inside(x1), inside(y1), inside(x2), inside(y2), colour);
}

void PlotAreaLine(GraphSurface& s, double x1, double y1, double x2, double y2) {
  // The part of the segment inside the plot area (Liang-Barsky).
  double t0 = 0, t1 = 1;
  const double dx = x2 - x1, dy = y2 - y1;
  // p is the direction towards one edge and q the distance to it. Entering edges raise t0 and
  // leaving ones lower t1; once they cross, nothing is visible. A line from x = -100 to 300 has r
  // = -100 / -400 = 0.25 at the left edge and so starts at x = 0.
  const auto keep = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double r = q / p;
    if (p < 0) {
      if (r > t1) return false;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return false;
      t1 = std::min(t1, r);
    }
    return true;
  };
  if (!keep(-dx, x1) || !keep(dx, kPlotEdge - x1) || !keep(-dy, y1) || !keep(dy, kPlotEdge - y1)) return;
  s.Line(x1 + t0 * dx, y1 + t0 * dy, x1 + t1 * dx, y1 + t1 * dy);
}

// Snaps the available width down to one at which hours and quarter hours fall on whole pixels,
// leaving the rest unused: 600 becomes 534 with an hour pitch of 22, a quarter pitch of 5 and bars
// 3 wide. DayAxisGeometryFor has to know the same widths.
DayScale DayScaleFor(std::int32_t w) {
  struct Row {
    std::int32_t from, wp;
    double A, B, C, D;
  };
  static const Row rows[] = {{630, 630, 5, 26, 6, 4}, {534, 534, 5, 22, 5, 3}, {511, 511, 5, 21, 5, 3},
                             {438, 438, 5, 18, 4, 2}, {415, 415, 5, 17, 4, 2}, {319, 319, 5, 13, 3, 1},
                             {244, 244, 4, 10, 2, 0}, {221, 221, 4, 9, 2, 0},  {198, 198, 4, 8, 2, 0},
                             {126, 126, 4, 5, 1, 0}};
  // From 726 pixels on the steps grow in proportion: 1452 gives an hour pitch of 60 and bars 10
  // wide.
  if (w >= 726)
    return {w, RoundEvenD(5.0 * w / 726), RoundEvenD(30.0 * w / 726), RoundEvenD(7.0 * w / 726),
            RoundEvenD(5.0 * w / 726)};
  for (const Row& r : rows)
    if (w >= r.from) return {r.wp, r.A, r.B, r.C, r.D};
  return {103, 4, 4, 1, 0};
}

// Takes the pixels per slot and gives the offset of the first bar and the bar width, about half a
// slot each once slots are wide enough.
PeriodScale PeriodScaleFor(std::int32_t P) {
  if (P <= 1) return {1, 0};
  if (P == 2) return {2, 0};
  if (P <= 4) return {2, 1};
  if (P == 5) return {3, 2};
  if (P <= 7) return {4, 3};
  if (P <= 9) return {5, 4};
  if (P <= 11) return {5, 5};
  if (P <= 13) return {6, 6};
  if (P <= 15) return {7, 7};
  if (P <= 17) return {8, 8};
  return {RoundEvenD(P / 2.0), RoundEvenD(P / 2.0)};
}

void CalcYAxisWidth(GraphSurface& s, GraphState& g) {
  const Margins m = BeginLayout(s, g);
  const std::int32_t w = RoundEven(DeviceW(s, g) - m.L - m.R);
  const DayScale d = DayScaleFor(w);
  EndLayout(s, g, m, d.w);
  // Converted after EndLayout, which sets the scale. The entries are the first bar's x, the hour
  // pitch, the quarter-hour pitch and the bar width.
  g.PlotLayout = {s.PixelsToX(d.A), s.PixelsToX(d.B), s.PixelsToX(d.C), s.PixelsToX(d.D)};
  g.PlotScaleKind = 0;
  g.PlotRangeEmpty = false;
}

void CalcPeriodYAxisWidth(GraphSurface& s, GraphState& g, std::int32_t RangeIndex) {
  const Margins m = BeginLayout(s, g);
  const double w = DeviceW(s, g) - m.L - m.R;
  std::int64_t n;
  if (RangeIndex == 0) {
    const SlotRange r = PeriodSlots(g.GraphStartDate[0], g.GraphEndDate[0]);
    n = r.LastSlot + 1;
  } else {
    n = 1 + MonthlySlots(g.GraphStartDate[1], g.GraphEndDate[1]).LastSlot;
  }
  // A range whose end is not after its start has no slot: the frame alone.
  g.PlotRangeEmpty = n < 1;
  // One pretended slot keeps the divisions below valid, so an empty range still gets a scale for
  // its frame.
  const double slotCount = g.PlotRangeEmpty ? 1.0 : static_cast<double>(n);
  // Whole pixels per slot, at least 1 and on the screen at most 17. For 30 days in 600 pixels, 600
  // / 31 gives 19, cut to 17, and the plot becomes 30.6 x 17, or 520 pixels wide. DrawTimeAxis
  // divides by the same sum to find P again.
  std::int32_t P = Trunc(std::floor(w / (slotCount + 1)));
  if (P < 1) P = 1;
  if (!s.IsPrinter() && P > 17) P = 17;
  const std::int32_t wp = std::max(1, RoundEven((slotCount + 0.6) * P));
  EndLayout(s, g, m, wp);
  const PeriodScale ps = PeriodScaleFor(P);
  g.PlotLayout = {s.PixelsToX(ps.t), s.PixelsToX(P), s.PixelsToX(ps.u), 0};
  g.PlotScaleKind = 1;
}

// Maps the axis limits to 0 and 1000: on an axis from 0 to 50 the value 20 gives 400. Values below
// the minimum become 0, while those above the maximum keep a height over 1000 and are clipped when
// drawn. Missing values and an axis without span give nothing.
std::optional<double> ValueHeight(const GraphState& g, std::int32_t axis, std::optional<double> value) {
  const auto v = PlotValue(value);
  if (!v) return std::nullopt;
  const double span = g.AxisYmax[axis] - g.AxisYmin[axis];
  if (span == 0 || !std::isfinite(span)) return std::nullopt;
  const double h = (*v - g.AxisYmin[axis]) * 1000 / span;
  if (!std::isfinite(h)) return std::nullopt;
  return std::clamp(h, 0.0, kPlotClamp);
}

double IntervalX(const GraphState& g, double stamp) {
  // Placed against the shown day, so a record stamped 00:00 of the next day
  // is the day's last interval.
  const std::int32_t m = RoundEven((stamp - g.GraphDate) * 1440 - 15);
  // A stamp marks the end of its quarter hour, hence the 15 minutes taken off: 01:30 gives m = 75,
  // one hour pitch plus one quarter pitch. Midnight of the next day gives 1425, hour 23 and three
  // quarters.
  return g.PlotLayout[0] + (m / 60) * g.PlotLayout[1] + (m % 60) * g.PlotLayout[2] / 15;
}

void PlotIntervalSeries(GraphSurface& s, GraphState& g, std::int32_t VarId) {
  const VarsSetView v = g.Vars.View();
  const std::size_t n = v.RecordCount();
  if (n == 0 || v.Map().empty()) return;
  const auto pDate = Pos(v, 2), pVal = Pos(v, VarId), pSeg = Pos(v, 8);
  std::optional<std::size_t> pLimit, pTol;
  // Only this variable is checked against a limit and tolerance, which are read from the same
  // record.
  if (VarId == 184) {
    pLimit = Pos(v, 11);
    pTol = Pos(v, 12);
  }
  // One rectangle per record, so a hit index is a record index. Resizing the selection keeps
  // existing flags, so chosen bars survive a redraw.
  ResetRects(g.BarHitRects, n);
  g.SelectedBars.resize(n, false);
  if (g.AxisYmax[0] == g.AxisYmin[0] || !pDate || !pVal) return;
  const double C = g.PlotLayout[2], D = g.PlotLayout[3];
  for (std::size_t i = 0; i < n; ++i) {
    const auto stamp = PlotValue(At(v, i, pDate));
    const auto value = PlotValue(At(v, i, pVal));
    const auto h = ValueHeight(g, 0, value);
    if (!stamp || !h) continue;
    const double x = IntervalX(g, *stamp);
    if (*h > 0) {
      Colour c = SegmentColour(g, At(v, i, pSeg));
      if (VarId == 184) {
        const auto limit = PlotValue(At(v, i, pLimit));
        const auto tol = PlotValue(At(v, i, pTol));
        // The limit may be exceeded by the tolerance fraction: with limit 100 and tolerance 0.1
        // only values above 110 change colour.
        if (limit && tol && *limit > 0 && *value > (*tol + 1) * *limit) c = g.Props.BarExceededColor;
      }
      if (!s.IsPrinter() && g.SelectedBars[i]) c = ShadeColor(c, 0.8f);
      PlotAreaBox(s, x, 0, x + D, *h, c);
    }
    // Half a quarter pitch is added on both sides, which makes narrow bars easier to hit. A value
    // of 0 draws no bar but still gets its rectangle.
    g.BarHitRects[i] = {x - C / 2, *h, x + D + C / 2, 0};
  }
}

void PlotPeriodBars(GraphSurface& s, GraphState& g, std::int32_t RangeIndex, std::int32_t VarId) {
  const VarsSetView v = g.Vars.View();
  const std::size_t n = v.RecordCount();
  if (n == 0 || v.Map().empty()) return;
  const GraphProperties& p = g.Props;
  const Colour R = p.BarReservedColor, O = p.BarOutPeakColor, K = p.BarPeakColor;
  std::vector<Segment> segs;
  bool bands = false;  // totals against bounds (913, 923)
  std::int32_t total = 0, lower = 0, upper = 0;
  auto in = [&](std::initializer_list<std::int32_t> ids) {
    return std::find(ids.begin(), ids.end(), VarId) != ids.end();
  };
  // Segments are listed from the bottom of the stack upwards, and this order also decides which
  // one takes the first or second band colour.
  switch (VarId) {
    case 615: segs = {{618, R}, {617, O}, {616, K}}; break;
    case 619: segs = {{618, R}, {617, O}}; break;
    case 620: segs = {{623, R}, {622, O}, {621, K}}; break;
    case 624: segs = {{623, R}, {622, O}}; break;
    case 635: segs = {{638, R}, {637, O}, {636, K}}; break;
    case 639: segs = {{638, R}, {637, O}}; break;
    case 913:
      segs = {{909, Rgb(0, 0, 255)}, {910, Rgb(208, 208, 255)}};
      bands = true;
      total = 913;
      lower = 904;
      upper = 905;
      break;
    case 923:
      segs = {{919, Rgb(0, 0, 255)}, {920, Rgb(208, 208, 255)}};
      bands = true;
      total = 923;
      lower = 917;
      upper = 918;
      break;
    default:
      if (in({616, 621, 636, 641, 653, 665, 713, 725}))
        segs = {{VarId, K}};
      else if (in({617, 622, 637, 642, 654, 666, 714, 726}))
        segs = {{VarId, O}};
      else if (in({618, 623, 638, 643, 655, 667, 715, 727}))
        segs = {{VarId, R}};
      // The segment code of these totals is held by the variable ten (seven) ids on.
      else if (in({640, 652, 664, 712, 724}))
        segs = {{VarId, 0, VarId + 10}};
      else if (in({644, 656, 668, 716, 728}))
        segs = {{VarId, 0, VarId + 7}};
      else if (VarId >= 20004 && VarId <= 20015)
        segs = {{VarId, 0, 8}};
      break;
  }
  ResetRects(g.BarHitRects, n);
  g.SelectedBars.resize(n, false);
  if (g.AxisYmax[0] == g.AxisYmin[0] || segs.empty() || g.PlotRangeEmpty) return;
  std::vector<std::optional<std::size_t>> segPos, codePos;
  for (const Segment& sg : segs) {
    segPos.push_back(Pos(v, sg.id));
    codePos.push_back(sg.codeVar ? Pos(v, sg.codeVar) : std::nullopt);
  }
  // A segment whose code variable the set lacks is skipped.
  for (std::size_t k = 0; k < segs.size(); ++k)
    if (segs[k].codeVar && !codePos[k]) segPos[k].reset();
  // For these totals the limit and tolerance sit at fixed id offsets: 640 is checked against 741
  // and 746.
  const bool exceedCheck = VarId >= 640 && VarId <= 644;
  const auto pLimit = exceedCheck ? Pos(v, VarId + 101) : std::nullopt;
  const auto pTol = exceedCheck ? Pos(v, VarId + 106) : std::nullopt;
  const double t = g.PlotLayout[0], P = g.PlotLayout[1], u = g.PlotLayout[2];
  for (std::size_t i = 0; i < n; ++i) {
    const auto date = PlotValue(v.At(static_cast<std::int32_t>(i), 0));
    if (!date) continue;
    const double k = SlotIndex(g, RangeIndex, *date);
    const double x = t + k * P;
    double base = 0;
    std::optional<Colour> bandFirst, bandSecond;
    // A total below its lower bound turns both segments yellow, and one above a positive upper
    // bound turns them red. A missing total or bound leaves the normal colours.
    if (bands) {
      const auto tot = PlotValue(v.Value(static_cast<std::int32_t>(i), total));
      const auto lo = PlotValue(v.Value(static_cast<std::int32_t>(i), lower));
      const auto hi = PlotValue(v.Value(static_cast<std::int32_t>(i), upper));
      if (tot && lo && *tot < *lo) {
        bandFirst = Rgb(255, 255, 0);
        bandSecond = Rgb(255, 255, 192);
      } else if (tot && hi && *hi > 0 && *tot > *hi) {
        bandFirst = Rgb(255, 0, 0);
        bandSecond = Rgb(255, 208, 208);
      }
    }
    for (std::size_t k2 = 0; k2 < segs.size(); ++k2) {
      const auto value = PlotValue(At(v, i, segPos[k2]));
      const auto h = ValueHeight(g, 0, value);
      if (!h || *h <= 0) continue;
      Colour c = segs[k2].codeVar ? SegmentColour(g, At(v, i, codePos[k2])) : segs[k2].colour;
      if (exceedCheck) {
        const auto limit = PlotValue(At(v, i, pLimit));
        const auto tol = PlotValue(At(v, i, pTol));
        if (limit && tol && *limit > 0 && *value > (*tol + 1) * *limit) c = p.BarExceededColor;
      }
      if (k2 == 0 && bandFirst) c = *bandFirst;
      if (k2 == 1 && bandSecond) c = *bandSecond;
      if (!s.IsPrinter() && g.SelectedBars[i]) c = ShadeColor(c, 0.8f);
      // Each segment starts where the one below ended, so missing and zero segments leave no gap
      // in the stack.
      PlotAreaBox(s, x, base, x + u, base + *h, c);
      base += *h;
    }
    // The rectangle is a full slot wide, so those of neighbouring slots meet, and as high as the
    // whole stack.
    g.BarHitRects[i] = {x - u / 2, base, x - u / 2 + P, 0};
  }
}

void PlotLineSeries(GraphSurface& s, GraphState& g, std::int32_t VarId, std::int32_t AxisIndex, Colour color) {
  const VarsSetView v = g.Vars.View();
  const std::size_t n = v.RecordCount();
  if (n == 0 || v.Map().empty()) return;
  const auto pDate = Pos(v, 2), pVal = Pos(v, VarId);
  ResetRects(g.LineHitRects, n);
  if (g.AxisYmax[AxisIndex] == g.AxisYmin[AxisIndex] || !pDate || !pVal) return;
  s.SetForeColor(color);
  const double D = g.PlotLayout[3];
  const double ph = g.PixelHeight;
  bool first = true;
  double px = 0, pv = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto stamp = PlotValue(At(v, i, pDate));
    const auto h = ValueHeight(g, AxisIndex, At(v, i, pVal));
    // A missing point breaks the line.
    if (!stamp || !h) {
      first = true;
      continue;
    }
    const double x = IntervalX(g, *stamp);
    // The first point after a gap starts from itself, so no line is drawn across missing records.
    if (first) {
      px = x;
      pv = *h;
      first = false;
    }
    double e;
    if (g.Props.OrthogonalMode) {
      // The step lies halfway between the end of the previous piece and this interval's start.
      const double mid = (px + x) / 2;
      PlotAreaLine(s, px, pv, mid, pv);
      PlotAreaLine(s, mid, pv, mid, *h);
      PlotAreaLine(s, mid, *h, x + D, *h);
      e = x + D;
    } else {
      PlotAreaLine(s, px, pv, x + D / 2, *h);
      e = x + D / 2;
    }
    // The hit band is five pixels high and reaches at least one pixel above the line: with pixels
    // 2 units high and h = 401, top is (201 + 1) x 2 = 404 and the bottom 394.
    const double top = (std::ceil(std::min(*h / ph, kPlotClamp)) + 1) * ph;
    g.LineHitRects[i] = {px, top, e, top - 5 * ph};
    px = e;
    pv = *h;
  }
}

void PlotPeriodLine(GraphSurface& s, GraphState& g, std::int32_t RangeIndex, std::int32_t VarId, std::int32_t AxisIndex,
                    Colour color) {
  const VarsSetView v = g.Vars.View();
  const std::size_t n = v.RecordCount();
  if (n == 0 || v.Map().empty()) return;
  const auto pVal = Pos(v, VarId);
  ResetRects(g.LineHitRects, n);
  if (g.AxisYmax[AxisIndex] == g.AxisYmin[AxisIndex] || !pVal || g.PlotRangeEmpty) return;
  s.SetForeColor(color);
  const double t = g.PlotLayout[0], P = g.PlotLayout[1], u = g.PlotLayout[2];
  const double ph = g.PixelHeight;
  bool first = true, any = false;
  double px = 0, pv = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto date = PlotValue(v.At(static_cast<std::int32_t>(i), 0));
    const auto h = ValueHeight(g, AxisIndex, At(v, i, pVal));
    if (!date || !h) {
      first = true;
      continue;
    }
    // With bars half a slot wide this is the bar's centre: t = 8, P = 16 and u = 8 put slot 0 at
    // 12, the middle of a bar from 8 to 16.
    const double x = t + (P - u) / 2 + SlotIndex(g, RangeIndex, *date) * P;
    if (first) {
      px = x - u;
      pv = *h;
      first = false;
    }
    double e;
    if (g.Props.OrthogonalMode) {
      PlotAreaLine(s, px, pv, px, *h);
      PlotAreaLine(s, px, *h, x + u, *h);
      e = x + u;
    } else {
      PlotAreaLine(s, px, pv, x, *h);
      e = x;
    }
    const double top = (std::ceil(std::min(*h / ph, kPlotClamp)) + 1) * ph;
    g.LineHitRects[i] = {px, top, e, top - 5 * ph};
    px = e;
    pv = *h;
    any = true;
  }
  // Sloped lines end at the last point's x, so a flat piece of width u is added, matching the one
  // the line begins with. Without any plotted point there is nothing to extend.
  if (!g.Props.OrthogonalMode && any) PlotAreaLine(s, px, pv, px + u, pv);
}

void DrawPf092Line(GraphSurface& s, const GraphState& g, std::int32_t AxisIndex) {
  const double lo = g.AxisYmin[AxisIndex], hi = g.AxisYmax[AxisIndex];
  if (!(hi > lo)) return;
  // On an axis from 0.5 to 1 the line lies at 0.42 x 1000 / 0.5 = 840.
  const double y = (0.92 - lo) * 1000 / (hi - lo);
  // A scale that does not reach 0.92 has no room for the line.
  if (!std::isfinite(y) || y < 0 || y > kPlotEdge) return;
  s.SetForeColor(g.Props.LinePf092Color);
  if (s.IsPrinter()) {
    // 100 dashes with 99 gaps between them divide the width into 199 equal parts, so the line
    // begins and ends with a dash.
    const double e = 1000.0 / 199;
    for (int k = 0; k < 100; ++k) PlotAreaLine(s, 2 * k * e, y, (2 * k + 1) * e, y);
    return;
  }
  const double pw = g.PixelWidth;
  const std::int32_t N = RoundEven((1000 - pw) / pw);
  // k counts pixels: dashes of two pixels are repeated every five.
  for (std::int32_t k = 0; k <= N; k += 5) PlotAreaLine(s, k * pw, y, (k + 2) * pw, y);
}

// Returns the record index under the pointer or -1. With CheckY off, the horizontal position alone
// decides.
std::int32_t HitTestBar(const GraphState& g, bool CheckY) {
  const float mx = g.MouseX, my = g.MouseY;
  auto spans = [&](const HitRect& r) { return static_cast<float>(r.Left) <= mx && mx <= static_cast<float>(r.Right); };
  auto within = [&](const HitRect& r) { return static_cast<float>(r.Bottom) <= my && my <= static_cast<float>(r.Top); };
  for (std::size_t i = 0; i < g.BarHitRects.size(); ++i) {
    const HitRect& r = g.BarHitRects[i];
    if (r.Empty() || !spans(r)) continue;
    if (!CheckY || within(r)) return static_cast<std::int32_t>(i);
    // The pointer may be above a bar yet on a line, so a vertical miss here still lets the line
    // rectangles be tried.
    break;
  }
  for (std::size_t i = 0; i < g.LineHitRects.size(); ++i) {
    const HitRect& r = g.LineHitRects[i];
    if (r.Empty() || !spans(r)) continue;
    return (!CheckY || within(r)) ? static_cast<std::int32_t>(i) : -1;
  }
  return -1;
}

// Tells whether anything was selected. The flags are cleared in place and the vector keeps its
// length.
bool ClearSelection(GraphState& g) {
  bool any = false;
  for (std::size_t i = 0; i < g.SelectedBars.size(); ++i) {
    if (g.SelectedBars[i]) any = true;
    g.SelectedBars[i] = false;
  }
  return any;
}

// Scales the three low bytes separately and keeps the top one: a part of 200 at 0.8 becomes 160.
// Clamping stops a factor above 1 from spilling into the next part.
Colour ShadeColor(Colour color, float factor) {
  auto part = [&](int shift) -> Colour {
    const std::int32_t v = RoundEven(static_cast<double>((color >> shift) & 0xFF) * factor);
    return static_cast<Colour>(std::clamp(v, 0, 255)) << shift;
  };
  return part(0) | part(8) | part(16) | (color & 0xFF000000u);
}

}  // namespace vexor::graph
