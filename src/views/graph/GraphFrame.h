// The frame drawn over the plotted series: title, time axis, value axes with
// captions, labels and ticks, on either device's rules.
#pragma once

#include <cstdint>
#include <string>

#include "views/graph/GraphState.h"
#include "views/graph/GraphSurface.h"

namespace vexor::graph {

// Kinds: 3 x family (day, period, monthly) + layout; 0 to 8 draw axes,
// others the title alone.
void DrawGraphFrame(GraphSurface& s, GraphState& g, std::int32_t FrameKind, const std::string& GraphTitle,
                    const std::string& AxisCaption);

// Geometry of a day plot of W pixels: hour 0's offset, the hour pitch and
// the hours between labels.
struct DayAxisGeometry {
  std::int32_t HourOffset = 0;
  std::int32_t HourPitch = 0;
  std::int32_t HourLabelStep = 1;
};
DayAxisGeometry DayAxisGeometryFor(std::int32_t W);

// Bar width and label step of a period or monthly plot of P pixels per slot.
struct SlotGeometry {
  std::int32_t SlotBarWidth = 8;
  std::int32_t SlotLabelStep = 1;
};
SlotGeometry SlotGeometryFor(std::int32_t P);

// First slot (day serial or month number) and last slot index of a range.
struct SlotRange {
  std::int64_t FirstSlot = 0;
  std::int64_t LastSlot = -1;
};
SlotRange PeriodSlots(double start, double end);
SlotRange MonthlySlots(double start, double end);

// Calendar-month boundaries between two dates (negative when b is earlier).
std::int64_t MonthsBetween(double a, double b);

// The label pattern of the left value axis for a range of displayed values.
std::string ValueFormatFor(double low, double high);

}  // namespace vexor::graph
