// The nine analysis reports over arbitrary simulation records: figures huge,
// negative or not finite, dates anywhere, any number of weeks, goal and
// interruption arrays that disagree with their counts, and a printer page of
// any height. Built with float-cast-overflow, so a value that reaches an
// integer unchecked aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>

#include "support/FuzzInput.h"
#include "units/vexor/analysis/AnalysisReports.h"

namespace {

// The selector byte gives six special cases and leaves values 6 and 7 of `% 8` to the default, an
// Int32 over 100, so up to about 21.5 million either way with two decimals. 1e300 overflows every
// integer type, while -1e18 still fits 64 bits but not 32.
double Value(fuzz::FuzzInput& in) {
  switch (in.Byte() % 8) {
    case 0: return 0;
    case 1: return in.Double();
    case 2: return std::numeric_limits<double>::quiet_NaN();
    case 3: return in.Byte() % 2 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    case 4: return in.Byte() % 2 ? 1e300 : -1e18;
    case 5: return 45170 + in.Byte() / 7.0;
    default: return in.Int32() / 100.0;
  }
}

std::vector<double> Values(fuzz::FuzzInput& in, std::size_t n) {
  std::vector<double> v(n);
  for (double& x : v) x = Value(in);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput in{data, size};
  std::vector<vexor::SimulationVars3> weeks(in.Byte() % 40);
  // The loop below writes the record through a double pointer, which would corrupt a member that
  // owns memory, so the build stops if one is added.
  static_assert(std::is_trivially_copyable_v<vexor::SimulationVars3>);
  for (vexor::SimulationVars3& w : weeks) {
    auto* d = reinterpret_cast<double*>(&w);
    // About a third of the slots are forced to zero before Value is even asked, so records with
    // empty posts turn up often beside the extreme ones.
    for (std::size_t i = 0; i < sizeof w / sizeof(double); ++i) d[i] = in.Byte() % 3 == 0 ? 0 : Value(in);
  }
  vexor::SimulationFat fat;
  fat.Tariff = in.Int32();
  fat.InvoiceDisplay = in.Int32();
  for (auto& v : fat.Intervals) v = in.Int32();
  for (auto* groups : {&fat.ActiveEnergy, &fat.LoadFactor})
    for (double& v : *groups) v = Value(in);
  // The element type is spelled out because the invoices differ in type and a plain braced list of
  // their addresses would not deduce one.
  for (vexor::SimulationInvoiceTotals* t :
       std::initializer_list<vexor::SimulationInvoiceTotals*>{&fat.Blue, &fat.Green, &fat.Conventional, &fat.Special,
                                                              &fat.FreeBlue, &fat.FreeGreen}) {
    t->TotalValue = Value(in);
    t->TotalAverageCost = Value(in);
  }
  vexor::SimulationMeta goal;
  const std::size_t days = in.Byte() % 50;
  // Mostly consistent arrays; now and then one a day short.
  const std::size_t shortBy = in.Byte() % 5 == 0 ? 1 : 0;
  goal.Days = Values(in, days);
  goal.Consumption = Values(in, days);
  goal.ConsumptionCumulative = Values(in, days);
  goal.Goal = Values(in, days);
  // The test on days keeps the unsigned subtraction from wrapping: 30 days with shortBy 1 give 29
  // values, but 0 days stay 0 instead of asking for a huge vector.
  goal.GoalCumulative = Values(in, days - (days > 0 ? shortBy : 0));
  goal.RequiredDaily = Values(in, days);
  for (std::size_t i = 0; i < days; ++i) goal.Projected.push_back(in.Byte() % 2);
  vexor::SimulationInt faults;
  // Count is drawn apart from n, so it can be negative or exceed the arrays: a Count of 19 may
  // come with three starts.
  faults.Count = in.Byte() % 4 == 0 ? in.Int32() : in.Byte() % 20;
  const std::size_t n = in.Byte() % 22;
  faults.TotalDuration = Value(in);
  faults.Starts = Values(in, n);
  faults.Ends = Values(in, n);
  faults.Durations = Values(in, n);

  // One choice sets both the meter and the context's layout, so the two agree.
  const bool printer = in.Byte() % 2;
  const vexor::FixedReportTextMeter meter(printer);
  vexor::analysis::AnalysisContext ctx{printer ? vexor::analysis::kPrinter : vexor::analysis::kScreen, meter};
  ctx.PageBottom = Value(in);
  ctx.ReportStartDate = Value(in);
  ctx.ReportEndDate = Value(in);
  ctx.ReportDataEndDate = Value(in);
  for (auto& var : ctx.Vars) var.PrefixFactor = Value(in);
  const vexor::DayTypeCounts counts{in.Int32(), in.Int32(), in.Int32(), in.Int32()};

  using namespace vexor::analysis;
  vexor::classReport r;
  // Only one report runs per input, on a fresh classReport; remainder 8 falls to the default.
  switch (in.Byte() % 9) {
    case 0: ReportSummary(ctx, r, counts, {fat}, weeks, {goal}, {faults}); break;
    case 1: ReportGoal(ctx, r, counts, {goal}); break;
    case 2: ReportDemand(ctx, r, counts, weeks); break;
    case 3: ReportConsumption(ctx, r, counts, weeks); break;
    case 4: ReportReactiveEnergy(ctx, r, counts, weeks); break;
    case 5: ReportPowerFactor(ctx, r, counts, weeks); break;
    case 6: ReportCapacitiveCorrection(ctx, r, counts, weeks); break;
    case 7: ReportLoading(ctx, r, counts, weeks); break;
    default: ReportInterruptions(ctx, r, counts, {faults}); break;
  }
  // Whatever the figures were, the report must not end with a negative height and PrintOptions
  // must hold.
  if (r.Height() < 0 || !r.PrintOptions()) std::abort();
  return 0;
}
