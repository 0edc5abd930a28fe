// Plotting and hit tests over arbitrary variable sets: missing and repeated
// ids, NaN, infinities, huge values and empty sets must neither crash nor
// reach an integer conversion out of range.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "support/FuzzInput.h"
#include "views/graph/GraphFrame.h"
#include "views/graph/GraphPlot.h"
#include "views/graph/RecordingSurface.h"

namespace {

// Ids the plots look for, so that the fuzzer finds them.
constexpr std::int32_t kIds[] = {2,   8,   11,  12,  184, 200, 615, 616, 617, 618,   640, 650,
                                 741, 746, 644, 651, 913, 909, 910, 904, 905, 20004, 3,   0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexor::graph;
  fuzz::FuzzInput r{data, size};
  GraphState g;
  g.GraphDate = 44927;
  g.GraphStartDate = {44927, 44866};
  // The first end lies 5 days before its start to 64 days after it, so a range may be empty or run
  // backwards; the second grows in steps of 30 days from a range of no length.
  g.GraphEndDate = {44927 + (r.Byte() % 70) - 5.0, 44866 + (r.Byte() % 40) * 30.0};
  // Nothing orders the bounds: a minimum may exceed its maximum, equal it or be NaN.
  g.AxisYmin = {r.Double(), r.Double()};
  g.AxisYmax = {r.Double(), r.Double()};
  g.AxisPrefixFactor = {r.Double(), 1};
  g.Props.OrthogonalMode = r.Byte() & 1;
  const std::size_t mapLen = r.Byte() % 12;
  for (std::size_t i = 0; i < mapLen; ++i) g.Vars.Map.push_back(kIds[r.Byte() % (sizeof kIds / sizeof kIds[0])]);
  g.Vars.RecordLength = mapLen;
  // An empty map forces zero records, which still reach the plots as a loaded set.
  const std::size_t records = mapLen == 0 ? 0 : r.Byte() % 100;
  for (std::size_t i = 0; i < records * mapLen; ++i) g.Vars.Records.push_back(r.Double());
  g.Vars.Loaded = true;
  const bool printer = r.Byte() & 1;
  const int kind = r.Byte() % 10;
  // Drawn apart from the map, so the variable asked for may be missing from the records.
  const std::int32_t var = kIds[r.Byte() % (sizeof kIds / sizeof kIds[0])];
  RecordingSurface s(20 + r.Byte() * 4, 10 + r.Byte() * 2, printer, printer ? 300 : 96);
  // The margins are not clamped: a device 10 pixels high gives -10 as the last figure.
  g.PrintArea = {10, 10, s.DeviceWidthPx() - 20, s.DeviceHeightPx() - 20};
  if (kind <= 2) {
    CalcYAxisWidth(s, g);
    PlotIntervalSeries(s, g, var);
    PlotLineSeries(s, g, 200, 1, 0);
  } else {
    // Kinds 3 to 5 take range 0 and kinds 6 to 9 range 1, so both ranges of the state are plotted.
    const int range = kind >= 6 ? 1 : 0;
    CalcPeriodYAxisWidth(s, g, range);
    PlotPeriodBars(s, g, range, var);
    PlotPeriodLine(s, g, range, 200, 0, 0);
  }
  DrawPf092Line(s, g, 1);
  DrawGraphFrame(s, g, kind, "T", "P [kW]");
  // The mouse moves in steps of 4 from 0 to 1020, which on a small surface lies well outside the
  // drawing.
  g.MouseX = static_cast<float>(r.Byte()) * 4.0f;
  g.MouseY = static_cast<float>(r.Byte()) * 4.0f;
  (void)HitTestBar(g, true);
  (void)HitTestBar(g, false);
  (void)ClearSelection(g);
  return 0;
}
