// What the graph routines share: the control's design properties, the dates
// on show, the copies of the loaded records, the axes, the plot layout, the
// hit rectangles and the selection. One instance per graph control.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "units/framework/VarsSetView.h"
#include "views/graph/GraphSurface.h"

namespace vexor::graph {

inline constexpr Colour Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r + 256 * g + 65536 * b; }

// The persisted properties, with their defaults.
struct GraphProperties {
  Colour AxesColor = Rgb(0, 0, 0);
  Colour BackColor = Rgb(255, 255, 255);
  Colour BarExceededColor = Rgb(255, 0, 0);
  Colour BarMissingColor = Rgb(224, 224, 224);
  Colour BarOutPeakColor = Rgb(0, 0, 255);
  Colour BarPeakColor = Rgb(255, 128, 0);
  Colour BarReservedColor = Rgb(0, 128, 0);
  Colour BarSelectedColor = Rgb(128, 128, 128);
  bool DynamicMousePointer = true;
  std::int32_t Graph = 1;
  Colour Line1Color = Rgb(0, 0, 255);
  Colour Line2Color = Rgb(255, 0, 0);
  Colour Line3Color = Rgb(0, 0, 0);
  Colour LineBillingDemandColor = Rgb(0, 0, 0);
  Colour LineFase0Color = Rgb(0, 0, 0);
  Colour LineFase1Color = Rgb(0, 0, 128);
  Colour LineFase2Color = Rgb(255, 0, 255);
  Colour LineFase3Color = Rgb(0, 192, 0);
  Colour LineValAveColor = Rgb(192, 192, 192);
  Colour LineValMaxColor = Rgb(255, 0, 0);
  Colour LineValMinColor = Rgb(255, 128, 0);
  Colour LinePf092Color = Rgb(255, 0, 0);
  Colour LinePf1Color = Rgb(0, 0, 0);
  Colour LinePf2Color = Rgb(128, 128, 128);
  bool OrthogonalMode = true;
  bool ShowCurBar = true;
  bool ShowFrame = true;
  bool ShowNavBar = true;
  bool ShowTitle = true;
  bool ShowYValues = true;

  // Segment colours by tariff-post code 0 to 3.
  std::array<Colour, 4> SegmentColors() const {
    return {BarMissingColor, BarPeakColor, BarOutPeakColor, BarReservedColor};
  }
};

struct HitRect {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return Left == 0 && Top == 0 && Right == 0 && Bottom == 0; }
};

// Where the limit labels of one value axis were last written on screen.
struct AxisLimitLabel {
  bool Placed = false;
  std::int32_t LowerX = 0, LowerY = 0;
  std::string LowerText;
  std::int32_t UpperX = 0, UpperY = 0;
  std::string UpperText;
};

// One loaded variable set, owned: map and records copied from the unit.
struct VarsCopy {
  std::vector<std::int32_t> Map;
  std::vector<double> Records;
  std::size_t RecordLength = 0;
  bool Loaded = false;

  VarsSetView View() const { return VarsSetView(Map, Records, RecordLength, Loaded); }
  std::size_t Count() const { return RecordLength == 0 ? 0 : Records.size() / RecordLength; }
  void CopyFrom(const VarsSetView& v);
};

struct GraphState {
  GraphProperties Props;

  // Dates and the range kind (0 day, 1 period of days, 2 months).
  std::int32_t RangeKind = 0;
  std::int32_t GraphDate = 0;
  std::array<double, 2> GraphStartDate{};
  std::array<double, 2> GraphEndDate{};
  std::int32_t CurrentDay = 0;
  bool FollowCurrent = false;
  bool NavCaptionValid = false;

  // The current record's layout, taken on binding.
  std::vector<std::int32_t> CurVarsMap;
  std::int32_t CurRecordDatePos = 0;
  double CurBarDate = 0;

  // Copies of the loaded data.
  std::int32_t LoadedVarsSet = 0;
  bool VarsLoaded = false;
  VarsCopy Vars;
  VarsCopy Abstract;
  std::vector<std::int32_t> AbstractVarPos;
  bool AbstractPosResolved = false;

  // Value axes: 0 left, 1 right.
  std::array<double, 2> AxisYmin{};
  std::array<double, 2> AxisYmax{};
  std::array<double, 2> AxisPrefixFactor{1, 1};
  std::array<std::string, 2> AxisPrefix{};
  // The graph variable of the unit's graph parameters each axis came from
  // (-1 none): a typed limit is written there, checked against the arrays.
  std::array<std::int32_t, 2> AxisParsIndex{-1, -1};
  double Y1MaxScale = 1;

  bool PrintMode = false;
  // Left, top, width and height of the graph on the printer page, printer pixels.
  std::array<double, 4> PrintArea{};
  bool SelectionRedraw = false;
  bool ReadyToPrint = false;
  // The records of the drawing could not be read: the unit, the period and
  // why, said on the graph instead of an empty (zero) drawing; empty when read.
  std::string Unread;
  // What the fetch of the drawn records named (days a restore still owes):
  // it holds as long as those records do, so every redraw says it again.
  std::string FetchedUnread;
  // Days a loss took that nothing brings back any more: the drawing is made
  // of what the file holds and names them across the plot; as Unread, it
  // holds as long as the records fetched do.
  std::string LostNote;
  std::string FetchedLostNote;

  // Plot layout in x units. Day: left offset, hour pitch, interval pitch,
  // bar width. Period: left offset, pitch, bar width, 0.
  std::array<double, 4> PlotLayout{};
  std::int32_t PlotScaleKind = 0;
  double PixelWidth = 1;
  double PixelHeight = 1;
  // The period range had no day or month: only the frame is drawn.
  bool PlotRangeEmpty = false;
  // The on-screen plot width in pixels as last laid out (the printed time
  // axis follows it).
  double ScreenPlotWidthPx = 0;

  std::vector<HitRect> BarHitRects;
  std::vector<HitRect> LineHitRects;
  std::vector<bool> SelectedBars;
  std::array<AxisLimitLabel, 2> AxisLimitLabels{};

  // Input state.
  std::int32_t ShiftState = 0;
  std::int32_t MouseButton = 0;
  float MouseX = -1;
  float MouseY = -1;
  std::int32_t DrillDownGraph = 0;
};

}  // namespace vexor::graph
