// Plot layouts and series: the day and period scales, interval and stacked
// bars, lines, the 0.92 power-factor line, the hit test and the selection.
#pragma once

#include <cstdint>

#include "views/graph/GraphState.h"
#include "views/graph/GraphSurface.h"

namespace vexor::graph {

// Sizes in pixels of the day scale for a plot space of w pixels.
struct DayScale {
  std::int32_t w = 0;  // plot width used
  double A = 0, B = 0, C = 0, D = 0;
};
DayScale DayScaleFor(std::int32_t w);

// Left offset and bar width of a period slot of P pixels.
struct PeriodScale {
  double t = 0, u = 0;
};
PeriodScale PeriodScaleFor(std::int32_t P);

void CalcYAxisWidth(GraphSurface& s, GraphState& g);
// RangeIndex 0: the days of the period range, 1: the months of the monthly range.
void CalcPeriodYAxisWidth(GraphSurface& s, GraphState& g, std::int32_t RangeIndex);

void PlotIntervalSeries(GraphSurface& s, GraphState& g, std::int32_t VarId);
void PlotPeriodBars(GraphSurface& s, GraphState& g, std::int32_t RangeIndex, std::int32_t VarId);
void PlotLineSeries(GraphSurface& s, GraphState& g, std::int32_t VarId, std::int32_t AxisIndex, Colour color);
void PlotPeriodLine(GraphSurface& s, GraphState& g, std::int32_t RangeIndex, std::int32_t VarId, std::int32_t AxisIndex,
                    Colour color);
void DrawPf092Line(GraphSurface& s, const GraphState& g, std::int32_t AxisIndex);

// Every series stays inside the plot area, x and y 0 to 1000: a value above
// the axis maximum must not run over the title, the labels or the page.
inline constexpr double kPlotEdge = 1000;
// A filled box cut to the plot area (nothing when wholly outside it).
void PlotAreaBox(GraphSurface& s, double x1, double y1, double x2, double y2, Colour colour);
// The part of a line inside the plot area, in the surface's fore colour.
void PlotAreaLine(GraphSurface& s, double x1, double y1, double x2, double y2);

// Index of the record under (MouseX, MouseY), or -1.
std::int32_t HitTestBar(const GraphState& g, bool CheckY);
// True when at least one bar was selected.
bool ClearSelection(GraphState& g);

Colour ShadeColor(Colour color, float factor);

// Height of a value on an axis in plot units (0 when below the minimum),
// nothing for a missing value or an axis without a span.
std::optional<double> ValueHeight(const GraphState& g, std::int32_t axis, std::optional<double> value);

// x of the start of a 15-minute record on the day scale: minutes from the
// shown day's midnight to the interval's start.
double IntervalX(const GraphState& g, double stamp);

}  // namespace vexor::graph
