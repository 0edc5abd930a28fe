// The contents of the bar-detail popup: the energy registrar's day, period,
// monthly and free-market details, the flow and the quantities registrars'
// details, drawn in twips on any graph surface (the popup's picture or a
// recorder), with the popup's layout rules, border and placement.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/LocaleInfo.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/VarsSetView.h"
#include "views/graph/GraphSurface.h"

namespace vexor::barinfo {

using graph::Colour;
using graph::GraphSurface;

inline constexpr double kTwipsPerPixel = 15;

// Border (column 0) and background (column 1) by segment row 0 to 9.
using SegmentColorTable = std::array<std::array<Colour, 2>, 10>;
SegmentColorTable GetSegmentColors();

// The popup's picture as the routines see it: a surface measured in twips
// of the popup, the popup's size and colours.
class BarInfoCanvas {
 public:
  explicit BarInfoCanvas(GraphSurface& surface) : s_(surface) {}

  GraphSurface& Surface() { return s_; }
  double Width() const { return width_; }
  double Height() const { return height_; }
  void SetSize(double width, double height) {
    width_ = width;
    height_ = height;
  }
  void SetHeight(double height) { height_ = height; }
  Colour BackColor() const { return back_; }
  void SetBackColor(Colour c) { back_ = c; }
  // Fills the picture with the background colour; units are twips after it.
  void Clear();
  // Outline through both corners.
  void Rectangle(double x1, double y1, double x2, double y2, Colour c);
  void Line(double x1, double y1, double x2, double y2, Colour c);
  // Text with its top-left corner at (x, y) in the surface's fore colour.
  void Text(double x, double y, const std::string& text);

 private:
  GraphSurface& s_;
  double width_ = 3600;
  double height_ = 5400;
  Colour back_ = 0xFFFFFF;
};

// What one detail needs of the pressed graph control.
struct BarInfoInput {
  std::int32_t Graph = 0;
  std::int32_t BarIndex = -1;
  // The records the control has loaded (the pressed bar is BarIndex).
  VarsSetView Records;
  const VarsGraphPars* Pars = nullptr;
  // Start of the period range on show (days of a period are numbered from it).
  double PeriodStart = 0;
  const LocaleInfo* Locale = nullptr;
  // Period and monthly details: loads the popup's own graph (code, day,
  // range start, range end), then draws its picture onto the canvas at
  // pixel (5, 4).
  std::function<void(std::int32_t, double, double, double)> LoadDetailGraph;
  std::function<void(BarInfoCanvas&)> CopyDetailGraph;
};

struct BarInfoColours {
  Colour Value = 0x800000;
  Colour Warning = 0xFF;
};

// What a detail left on the canvas: the segment row of its border. Nothing
// when the input does not describe a bar the detail can show (an index
// outside the loaded records, too few graph variables, a code outside its
// branch); the canvas is then untouched.
struct BarInfoDrawn {
  std::int32_t SegmentIndex = 0;
};

std::optional<BarInfoDrawn> DrawEnergyDetail(BarInfoCanvas& c, const BarInfoInput& in, const BarInfoColours& colours);
std::optional<BarInfoDrawn> DrawFlowDetail(BarInfoCanvas& c, const BarInfoInput& in, const BarInfoColours& colours);
std::optional<BarInfoDrawn> DrawTemperatureDetail(BarInfoCanvas& c, const BarInfoInput& in,
                                                  const BarInfoColours& colours);

// The meters' interval detail: where a meter's interval records (its vars
// set 0) keep each figure, by position, and the totaliser lines it shows.
struct MeterTotaliserLine {
  const char* Label;
  std::uint8_t Position;
  const char* Unit;  // after the demand prefix
};
struct MeterDetailLayout {
  std::uint8_t RecordLength;
  std::uint8_t Stamp, Segment, Start, End, ActiveEnergy, ActiveDemand, ReactiveDemand, ApparentDemand, PowerFactor,
      Correction, CumulativeActive;
  std::array<MeterTotaliserLine, 4> Totalisers;
  std::uint8_t TotaliserCount;
};
// The 17-field records with four totalisers (M1M30, MultK, MMW03, PM2100,
// PM1200), the same records with three (IDM96), and the E34A's 16 fields.
extern const MeterDetailLayout kMeterVars0Detail;
extern const MeterDetailLayout kIDM96Vars0Detail;
extern const MeterDetailLayout kE34AVars0Detail;
// Daily graphs only (codes up to 18); nothing for a record shorter than the
// layout's.
std::optional<BarInfoDrawn> DrawMeterDetail(BarInfoCanvas& c, const BarInfoInput& in, const BarInfoColours& colours,
                                            const MeterDetailLayout& layout);

// Left and top of the popup in screen twips: its bottom-right corner at the
// mouse, to the right of or below it where it would cross the left or top
// screen edge.
struct BarInfoPlace {
  double Left = 0, Top = 0;
};
BarInfoPlace PlaceAtMouse(double X, double Y, double W, double H);

// Two-digit number: the last two characters of "00" followed by n.
std::string TwoDigits(std::int32_t n);
// Interval 1 to 96 of the day of an interval record's stamp (the end of the
// interval: midnight closes the previous day's 96th).
std::int32_t IntervalOfDay(double stamp);
// Day 1, 2, ... of a period of days that starts on periodStart's day.
std::int32_t DayOfPeriod(double stamp, double periodStart);

}  // namespace vexor::barinfo
