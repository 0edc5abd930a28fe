// Every catalogue code drawn from loaded data into a 520 x 260 control (a
// redraw, the records already copied), and the popup of a period bar with
// its detail graph loaded and copied.
// Run: bench_views_barinfo --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>

#include "views/barinfo/frmBarInfo.h"
#include "views/graph/catalogue_units_fixture.h"

namespace {

using namespace vexor::graph;
using namespace vexor::graph::test;

// Fills units with records in memory, shows them on an xGraph widget and times the redraw and the
// bar popup. ShowOn picks the code and the dates before each loop, so the loops repeat only the
// drawing call. Widgets need a QApplication, so both benchmarks call EnsureApp first; the
// application and its arguments are static because Qt keeps using them after the call returns. The
// offscreen platform is set only if the environment names none.
void EnsureApp() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QApplication app(argc, argv);
  }
}

// A registrar with every interval of January 2023, its days and 19 months.
struct FullRegistrar : RegistrarUnit {
  FullRegistrar() {
    std::vector<Record> intervals, days;
    for (int d = 0; d < 31; ++d) {
      const double date = vexor::DateSerial(2023, 1, 1 + d);
      for (int i = 1; i <= 96; ++i) {
        // The eight records of a sparse day are reused in turn; only the time and field 8 are
        // overwritten, so the rest repeats every eight intervals.
        Record r = SparseDay(date)[static_cast<std::size_t>(i % 8)];
        // Stamped at the interval's end: i = 1 is 00:15 and i = 96 is midnight of the next day.
        r[2] = date + i / 96.0;
        r[8] = i % 4;
        intervals.push_back(r);
      }
      days.push_back(SummaryRecord(date, date, date + 1, d % 7));
    }
    SetRecords(0, intervals);
    SetRecords(1, days);
    std::vector<Record> months;
    for (int m = 0; m < 19; ++m) {
      // Months past 12 roll into later years: m = 6 asks for month 13 of 2021, January 2022, and m
      // = 18 for January 2023, the last.
      const double first = vexor::DateSerial(2021, 7 + m, 1);
      months.push_back(SummaryRecord(first, first, vexor::DateSerial(2021, 8 + m, 1), m % 5));
    }
    SetRecords(6, months);
    std::vector<Record> market;
    for (int d = 0; d < 31; ++d) market.push_back(FreeMarketDay(vexor::DateSerial(2023, 1, 1 + d), d, 22e6 + 1e5 * d));
    SetRecords(5, market);
    VarsGraphPars().Ymax(2, 40e6);
  }
};

// Registers 182 codes, each run as a benchmark of its own. The ranges from 2000 and from 3000 must
// agree with the choice of unit in BM_CatalogueCode.
void AllCodes(benchmark::internal::Benchmark* b) {
  for (int c = 1; c <= 76; ++c) b->Arg(c);
  for (int c = 125; c <= 174; ++c) b->Arg(c);
  for (int c = 2000; c <= 2023; ++c) b->Arg(c);
  for (int c = 3000; c <= 3031; ++c) b->Arg(c);
}

void BM_CatalogueCode(benchmark::State& state) {
  EnsureApp();
  const std::int32_t code = static_cast<std::int32_t>(state.range(0));
  static FullRegistrar registrar;
  static FlowUnit flow;
  static TemperatureUnit temperature;
  // The test for 3000 comes first because those codes would also pass the one for 2000. The casts
  // give the three branches one common type.
  FakeVarsUnit& unit = code >= 3000   ? static_cast<FakeVarsUnit&>(temperature)
                       : code >= 2000 ? static_cast<FakeVarsUnit&>(flow)
                                      : static_cast<FakeVarsUnit&>(registrar);
  xGraph x;
  x.resize(520, 260);
  x.SetUnit(&unit);
  const double jan = vexor::DateSerial(2023, 1, 1);
  ShowOn(x, code, jan + 9, jan, jan + 31, vexor::DateSerial(2021, 7, 1), vexor::DateSerial(2023, 2, 1));
  for (auto _ : state) {
    x.ShowGraph(0);
    benchmark::DoNotOptimize(x.Image().constBits());
  }
}
BENCHMARK(BM_CatalogueCode)->Apply(AllCodes)->Unit(benchmark::kMicrosecond);

void BM_PeriodBarPopup(benchmark::State& state) {
  EnsureApp();
  // Declared before the graph, which is given its address, so it is destroyed after it.
  FullRegistrar unit;
  xGraph x;
  x.resize(520, 260);
  x.SetUnit(&unit);
  const double jan = vexor::DateSerial(2023, 1, 1);
  ShowOn(x, 25, jan + 9, jan, jan + 31);
  vexor::barinfo::frmBarInfo popup;
  for (auto _ : state) {
    popup.ShowBarInfo(3, 30000, 30000, 10, x);
    benchmark::DoNotOptimize(popup.Picture().constBits());
  }
}
BENCHMARK(BM_PeriodBarPopup)->Unit(benchmark::kMicrosecond);

}  // namespace
