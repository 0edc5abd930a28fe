/*
 * Draws the title, axes, captions, labels and ticks around a plot whose scale is already set, in
 * plot units that run from 0 to 1000 on both axes. DrawGraphFrame turns the axis limits into
 * displayed values, draws the title, measures the label font and then draws the time axis and the
 * value axes. The geometry tables find the pixel steps again from the plot width, so they must
 * agree with the tables of the plotting code. On the screen the lowest and highest value labels
 * are also recorded in the graph state.
 */
#include "views/graph/GraphFrame.h"

#include <cmath>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "views/graph/GraphMath.h"

namespace vexor::graph {
namespace {

// 7.5 / 1440 of a day, taken off a range end so that an end at midnight counts to the day before.
constexpr double kSevenAndHalfMinutes = 0.005208333333333333;
const char* const kPfFormat = "0.0";

// Worked out once per frame. low and high are the axis limits times the prefix factor, index 0 for
// the left axis and 1 for the right; a pair stays 0 to 0 where the factor is 0.
struct FrameValues {
  std::array<double, 2> low{};
  std::array<double, 2> high{};
  std::string valueFormat;
  SlotRange slotRange;
  double h = 0;  // height of "0"
  double labelGap = 0;
};

double LabelGap(GraphSurface& s) { return s.IsPrinter() ? s.TextWidth("_") : s.PixelsToX(5); }

// One pixel as a positive vertical length.
double PixelH(GraphSurface& s) { return std::fabs(s.PixelsToY(1)); }

void DrawTimeTick(GraphSurface& s, double x) {
  if (s.IsPrinter()) {
    s.LineRel(x, 0, 0, -7.5);
  } else {
    const double p = PixelH(s);
    s.LineRel(x, -2 * p, 0, -p);
  }
}

double TimeLabelTop(GraphSurface& s, double h) { return s.IsPrinter() ? -15 : -0.4999 * h; }

void DrawTimeAxis(GraphSurface& s, const GraphState& g, std::int32_t kind, const FrameValues& v) {
  s.Line(0, 0, 1000, 0);
  const std::int32_t family = kind / 3;
  if (family == 0) {
    // Rounding back to whole pixels finds the exact table row: a plot of 630 pixels puts hour 0 at
    // 16 and each further hour 26 pixels on.
    const std::int32_t W = RoundEven(s.XToPixels(1000));
    const DayAxisGeometry geo = DayAxisGeometryFor(W);
    const double offset = s.PixelsToX(geo.HourOffset);
    const double pitch = s.PixelsToX(geo.HourPitch);
    const double top = TimeLabelTop(s, v.h);
    s.SetCurrentY(top);
    for (std::int32_t i = 0; i <= 23; i += geo.HourLabelStep) {
      const std::string text = FormatNumberPattern(i, "00");
      s.SetCurrentX(offset + i * pitch - 0.4999 * s.TextWidth(text));
      s.SetCurrentY(top);
      s.Print(text, false);
    }
    for (std::int32_t i = 0; i <= 23; ++i) DrawTimeTick(s, offset + i * pitch);
    return;
  }
  const double last = static_cast<double>(v.slotRange.LastSlot);
  // An empty range has no slot to label, and its LastSlot could turn the divisor below negative.
  if (v.slotRange.LastSlot < 0) return;
  double barWidth = 0, pitch = 0;
  std::int32_t labelStep = 1;
  // CalcPeriodYAxisWidth makes the plot (slots + 0.6) x P pixels wide, and last + 1.6 is the same
  // sum, so dividing gives P back: for 30 slots 520 / 30.6 rounds to 17.
  if (!s.IsPrinter()) {
    const std::int32_t P = RoundEven(s.XToPixels(1000) / (last + 1.6));
    const SlotGeometry geo = SlotGeometryFor(P);
    labelStep = geo.SlotLabelStep;
    barWidth = s.PixelsToX(geo.SlotBarWidth);
    pitch = s.PixelsToX(P);
  } else {
    // The label step follows the screen's plot width, so paper skips the same labels as the
    // screen; positions come from PlotLayout.
    const std::int32_t P = RoundEven(g.ScreenPlotWidthPx / (last + 1.6));
    labelStep = SlotGeometryFor(P).SlotLabelStep;
    barWidth = g.PlotLayout[0];
    pitch = g.PlotLayout[1];
  }
  const double top = TimeLabelTop(s, v.h);
  // A monthly slot is a running month wrapped to 1 to 12: first month 11 and i = 2 give 12 % 12 +
  // 1, shown as 01.
  for (std::int64_t i = 0; i <= v.slotRange.LastSlot; i += labelStep) {
    std::string text;
    if (family == 1)
      text = FormatDatePattern(static_cast<double>(v.slotRange.FirstSlot + i), "dd");
    else
      text = FormatNumberPattern(static_cast<double>((v.slotRange.FirstSlot + i - 1) % 12 + 1), "00");
    s.SetCurrentX(i * pitch + barWidth + 0.4999 * (barWidth - s.TextWidth(text)));
    s.SetCurrentY(top);
    s.Print(text, false);
  }
  for (std::int64_t i = 0; i <= v.slotRange.LastSlot; ++i) DrawTimeTick(s, i * pitch + barWidth + 0.4999 * barWidth);
}

// The previous font is put back because the value labels that follow are measured and printed in
// it.
void WritePfCaption(GraphSurface& s) {
  s.Print("cos ", false);
  const std::string font = s.FontName();
  s.SetFontName("Symbol");
  s.Print("\xCF\x86", true);  // phi
  s.SetFontName(font);
}

double HalfHeight(GraphSurface& s, double h) {
  const std::int32_t px = RoundEven(std::fabs(s.YToPixels(h)));
  return std::fabs(s.PixelsToY(px / 2));
}

void DrawValueTick(GraphSurface& s, double y, bool right, double gap) {
  const double dir = right ? 1 : -1;
  const double axis = right ? 1000 : 0;
  if (s.IsPrinter())
    s.LineRel(axis, y, dir * gap / 2, 0);
  else
    s.LineRel(axis + dir * s.PixelsToX(2), y, dir * s.PixelsToX(1), 0);
}

// Reads the current position, so the caller must set it for this label first. Heights between the
// two limits are ignored, and Placed is set with the lower label, which the loops reach first.
void RecordLabel(GraphSurface& s, AxisLimitLabel& rec, std::int32_t y, const std::string& text) {
  if (y == 0) {
    rec.Placed = true;
    rec.LowerX = RoundEven(s.CurrentX());
    rec.LowerY = RoundEven(s.CurrentY());
    rec.LowerText = text;
  } else if (y == 1000) {
    rec.UpperX = RoundEven(s.CurrentX());
    rec.UpperY = RoundEven(s.CurrentY());
    rec.UpperText = text;
  }
}

void DrawValueAxes(GraphSurface& s, GraphState& g, std::int32_t kind, const std::string& caption,
                   const FrameValues& v) {
  const std::int32_t layout = kind % 3;
  const std::int32_t family = kind / 3;
  // Layouts per family: day (value, value+pf, pf), others (value, pf, value+pf).
  const bool leftPf = family == 0 ? layout == 2 : layout == 1;
  const bool rightPf = family == 0 ? layout == 1 : layout == 2;
  const bool showY = g.Props.ShowYValues;
  const double h = v.h;
  const double gap = v.labelGap;

  // Left axis.
  s.Line(0, 0, 0, 1000);
  s.Point(0, 1000);
  bool leftCaption = showY;
  if (s.IsPrinter() && family == 0 && !leftPf) leftCaption = showY && g.Props.ShowTitle;
  if (leftCaption) {
    double x;
    if (s.IsPrinter())
      x = -s.TextWidth("_" + (leftPf ? std::string("cos O") : caption));
    else
      x = -(gap + s.TextWidth(leftPf ? std::string("cos O") : caption));
    // A caption wider than the left margin is held at the edge of the picture or print area and
    // extends to the right instead.
    const double leftmost = s.IsPrinter() ? s.PixelsToX(g.PrintArea[0]) + s.ScaleLeft() : s.ScaleLeft();
    if (x < leftmost) x = leftmost;
    s.SetCurrentX(x);
    s.SetCurrentY(1000 + 2 * h);
    if (leftPf)
      WritePfCaption(s);
    else
      s.Print(caption, true);
  }
  const double half = HalfHeight(s, h);
  const std::string leftFormat = leftPf ? kPfFormat : v.valueFormat;
  for (std::int32_t y = 0; y <= 1000; y += 200) {
    const double value = y * (v.high[0] - v.low[0]) / 1000 + v.low[0];
    const std::string text = FormatNumberPattern(value, leftFormat);
    s.SetCurrentX(-(gap + s.TextWidth(text)));
    s.SetCurrentY(y + half);
    // Recorded even when the values are hidden; only the printing depends on showY.
    if (!s.IsPrinter()) RecordLabel(s, g.AxisLimitLabels[0], y, text);
    if (showY) s.Print(text, true);
    DrawValueTick(s, y, false, gap);
  }
  if (!rightPf) return;

  // Right power-factor axis.
  s.Line(1000, 0, 1000, 1000);
  s.Point(1000, 1000);
  bool rightCaption = showY;
  if (s.IsPrinter() && family == 0) rightCaption = showY && g.Props.ShowTitle;
  if (rightCaption) {
    const double labelRoom = s.IsPrinter() ? s.TextWidth("_0,0") : gap + s.TextWidth("0,0");
    s.SetCurrentX(1000 + labelRoom - s.TextWidth("cos O"));
    s.SetCurrentY(1000 + 2 * h);
    WritePfCaption(s);
  }
  for (std::int32_t y = 0; y <= 1000; y += 200) {
    const double value = y * (v.high[1] - v.low[1]) / 1000 + v.low[1];
    const std::string text = FormatNumberPattern(value, kPfFormat);
    s.SetCurrentX(1000 + gap);
    s.SetCurrentY(y + half);
    if (!s.IsPrinter()) RecordLabel(s, g.AxisLimitLabels[1], y, text);
    if (showY) s.Print(text, true);
    DrawValueTick(s, y, true, gap);
  }
}

}  // namespace

// The listed widths are those DayScaleFor returns below 726, and each pitch must equal the hour
// pitch there, or the ticks drift away from the bars. Other widths are scaled in proportion: 726
// gives 18 and 30.
DayAxisGeometry DayAxisGeometryFor(std::int32_t W) {
  switch (W) {
    case 103: return {5, 4, 6};
    case 126: return {5, 5, 6};
    case 198: return {7, 8, 3};
    case 221: return {7, 9, 3};
    case 244: return {7, 10, 3};
    case 319: return {10, 13, 3};
    case 415: return {12, 17, 1};
    case 438: return {12, 18, 1};
    case 511: return {14, 21, 1};
    case 534: return {14, 22, 1};
    case 630: return {16, 26, 1};
    default: return {RoundEven(W * 18.0 / 726.0), RoundEven(W * 30.0 / 726.0), 1};
  }
}

SlotGeometry SlotGeometryFor(std::int32_t P) {
  if (P == 1) return {1, 28};
  if (P >= 2 && P <= 4) return {2, 14};
  if (P == 5) return {3, 7};
  if (P == 6 || P == 7) return {4, 7};
  if (P >= 8 && P <= 11) return {5, 7};
  if (P == 12 || P == 13) return {6, 7};
  if (P == 14 || P == 15) return {7, 7};
  return {8, 1};
}

// Days are ignored: 31 January to 1 February is 1, and November to the next February is 12 + (2 -
// 11) = 3.
std::int64_t MonthsBetween(double a, double b) {
  const DateParts pa = SplitDate(a), pb = SplitDate(b);
  return static_cast<std::int64_t>(pb.year - pa.year) * 12 + (pb.month - pa.month);
}

// An end at midnight is exclusive: 100.0 to 103.0 gives 102 - 100 = 2, so the slots are 0 to 2. An
// end equal to a midnight start gives -1, the empty range.
SlotRange PeriodSlots(double start, double end) {
  SlotRange r;
  r.FirstSlot = static_cast<std::int64_t>(WholeDay(start));
  r.LastSlot = static_cast<std::int64_t>(WholeDay(end - kSevenAndHalfMinutes)) - r.FirstSlot;
  return r;
}

SlotRange MonthlySlots(double start, double end) {
  SlotRange r;
  r.FirstSlot = SplitDate(start).month;
  r.LastSlot = MonthsBetween(start, end - kSevenAndHalfMinutes);
  return r;
}

// Whole labels do when a fifth of the range is a whole number: 0 to 10 steps by 2, while 0 to 12
// steps by 2.4 against an integer quotient of 2 and gets a decimal.
std::string ValueFormatFor(double low, double high) {
  const double s = (high - low) / 5;
  const std::int32_t w = RoundEven(high - low);
  const std::int32_t q = w / 5;
  return s != q ? "#,###,###,##0.0" : "#,###,###,##0";
}

void DrawGraphFrame(GraphSurface& s, GraphState& g, std::int32_t FrameKind, const std::string& GraphTitle,
                    const std::string& AxisCaption) {
  FrameValues v;
  if (FrameKind >= 3 && FrameKind <= 5) v.slotRange = PeriodSlots(g.GraphStartDate[0], g.GraphEndDate[0]);
  if (FrameKind >= 6 && FrameKind <= 8) v.slotRange = MonthlySlots(g.GraphStartDate[1], g.GraphEndDate[1]);
  // Cleared first, so that a frame without axes, or without a right one, leaves no label of the
  // previous frame marked as placed.
  g.AxisLimitLabels[0].Placed = false;
  g.AxisLimitLabels[1].Placed = false;
  for (int a = 0; a < 2; ++a) {
    if (g.AxisPrefixFactor[a] != 0) {
      v.low[a] = g.AxisPrefixFactor[a] * g.AxisYmin[a];
      v.high[a] = g.AxisYmax[a] * g.AxisPrefixFactor[a];
    }
  }
  v.valueFormat = ValueFormatFor(v.low[0], v.high[0]);
  s.SetForeColor(g.Props.AxesColor);
  s.SetFillColor(g.Props.AxesColor);

  if (g.Props.ShowTitle) {
    if (!s.IsPrinter()) {
      s.SetFontBold(true);
      const double h = s.TextHeight("0");
      s.SetCurrentX(s.ScaleLeft() + (s.DeviceWidthUnits() - s.TextWidth(GraphTitle)) / 2);
      s.SetCurrentY(1000 + 3 * h);
      s.Print(GraphTitle, true);
      s.SetFontBold(false);
    } else {
      const double size = s.FontSize();
      s.SetFontSize(10);
      s.SetFontBold(true);
      const double h = s.TextHeight("0");
      s.SetCurrentX((1000 - s.TextWidth(GraphTitle)) * 0.4999);
      s.SetCurrentY(1000 + 3 * h);
      s.Print(GraphTitle, true);
      s.SetFontSize(size);
      s.SetFontBold(false);
    }
  }
  if (FrameKind < 0 || FrameKind > 8) return;
  // Measured only after the title's bold and size are undone, since the label positions depend on
  // the plain font's height.
  v.h = s.TextHeight("0");
  v.labelGap = LabelGap(s);
  DrawTimeAxis(s, g, FrameKind, v);
  DrawValueAxes(s, g, FrameKind, AxisCaption, v);
}

}  // namespace vexor::graph
