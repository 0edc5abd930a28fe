// The interval data exportation's aggregation and its text and workbook
// rows over arbitrary interval records, periods and integration intervals.
// Built with float-cast-overflow, so a stamp or count that reaches an
// integer unchecked aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "support/FuzzInput.h"
#include "units/vexor/VexorExportation.h"

namespace {

double Value(fuzz::FuzzInput& in) {
  switch (in.Byte() % 7) {
    case 0: return 0;
    case 1: return in.Double();
    case 2: return std::numeric_limits<double>::quiet_NaN();
    case 3: return in.Byte() % 2 ? 1e300 : -1e300;
    case 4: return 45170 + in.Byte() / 96.0;
    default: return in.Int32() / 100.0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in{data, size};
  const std::int32_t intervals[] = {15, 30, 60, 180, 360, 720, 1440};
  vexor::IntervalExport e;
  e.Interval = intervals[in.Byte() % 7];
  e.MergeDateTime = in.Byte() % 2;
  e.InsertUnrecorded = in.Byte() % 2;
  // A period of up to about three weeks, anywhere.
  const double start = in.Byte() % 4 == 0 ? Value(in) : 45170 + in.Byte() / 7.0;
  const double end = start + in.Byte() / 12.0;
  e.Intervals = vexor::IntegrationIntervalsOf(start, end, e.Interval);
  if (e.Intervals.N > 3000) return 0;
  std::vector<vexor::SimulationVars0> records(in.Byte() % 64);
  for (vexor::SimulationVars0& v : records) {
    v.IntervalDate = in.Byte() % 3 == 0 ? Value(in) : start + in.Byte() / 96.0;
    for (double* f : {&v.BillingFlag, &v.ReactiveIntervalFlag, &v.Post, &v.ActiveDemand, &v.ReactiveDemand,
                      &v.ApparentDemand, &v.PowerFactor, &v.HourlyPowerFactor, &v.CapacitiveCorrection,
                      &v.HourlyCapacitiveCorrection, &v.CorrectedDemand, &v.ExcessReactiveEnergy})
      *f = Value(in);
  }
  e.Table = vexor::IntervalTable(records, e.Intervals, e.Interval);
  std::size_t counted = 0;
  for (const vexor::IntervalColumn& c : e.Table) counted += static_cast<std::size_t>(c[0]);
  if (counted > records.size()) std::abort();
  (void)vexor::IntervalExportText(e);
  (void)vexor::IntervalExportSheet(e, start, end);
  return 0;
}
