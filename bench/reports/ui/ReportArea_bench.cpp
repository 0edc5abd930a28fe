// Redrawing the report area at the bottom of a long report: 10,000 texts
// and 10,000 rules, every item read and only the last screen drawn. The
// goal is a frame: under 16 ms. Run: bench_reports_ui --benchmark_repetitions=10
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QScrollBar>
#include <cstdlib>

#include "BenchApp.h"
#include "reports/FakeReportSource.h"
#include "reports/ui/RecordingDialogs.h"
#include "reports/ui/xPanelReports.h"

namespace {

// Feeds xPanelReports one long generated report and times its redraw while scrolled to the end.
// The benchmark hands the source to the panel, processes the one period, scrolls, and then repeats
// UpdateReportsArea alone.
class LongReportSource : public vexor::testing::FakeReportSource {
 public:
  std::vector<vexor::classReport> AssemblyReports(double, double, const vexor::ReportTextMeter&,
                                                  const vexor::ReportAssemblyOptions& options) override {
    std::vector<vexor::classReport> reports(1);
    reports[0].SetTitle("Faturamento");
    // When options converts to false, the report goes back with its title only: no items and no
    // height set.
    if (!options) return reports;
    constexpr int kLines = 10000;
    for (int i = 0; i < kLines; ++i) {
      reports[0].AddText("Linha " + std::to_string(i) + " - consumo 1.234,56 kWh", 0, i * 300, "Arial", 9,
                         i % 2 ? 0x0000FF : 0, i % 10 == 0);
      reports[0].AddLine(0, i * 300 + 280, 10400, i * 300 + 280, 0xE0E0E0, false, false);
    }
    reports[0].SetHeight(kLines * 300);
    return reports;
  }
};

void BM_RedrawAtTheBottomOf20000Items(benchmark::State& state) {
  // Qt needs the application to exist before the first widget is built.
  bench::EnsureApp<QApplication>();
  LongReportSource source;
  source.periods.Periods = {{44105, 44136}};
  vexor::test::PrintChoiceDialogs dialogs;
  vexor::xPanelReports panel(dialogs);
  panel.Resize(12000, 6000);
  panel.show();
  panel.SetDataSource(&source);
  panel.ProcessPeriod();
  panel.ScrollBar().setValue(panel.ScrollBar().maximum());
  for (auto _ : state) {
    panel.UpdateReportsArea();
    benchmark::DoNotOptimize(panel.AreaPicture().constBits());
  }
  // Locals go in reverse order, so keep source and dialogs declared before the panel that was
  // given them.
  panel.SetDataSource(nullptr);
}
BENCHMARK(BM_RedrawAtTheBottomOf20000Items)->Unit(benchmark::kMillisecond);

}  // namespace
