// One printed page to a PDF file: page set-up, the summary table of every
// box and post, header and footer, and the completed file.
// Run: bench_views_graph --benchmark_filter=PrintedPage
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPrinter>
#include <QTemporaryDir>
#include <cstdlib>
#include <vector>

#include "BenchApp.h"
#include "ui/print/PrintPage.h"
#include "units/framework/VarsGraphPars.h"
#include "views/graph/GraphPrint.h"
#include "views/graph/PainterSurface.h"

namespace {

using namespace vexor::graph;

// Prints the same summary page again and again through the shared CurrentPrinter, into one PDF in
// a temporary folder. The parameters and the values are prepared once; each pass sets up the page,
// draws the table, adds header and footer and ends the document, so the cost of a whole print job
// is timed.
void BM_PrintedPage(benchmark::State& state) {
  bench::EnsureApp<QGuiApplication>();
  QTemporaryDir dir;
  namespace print = vexor::print;
  print::CurrentPrinter& cp = print::CurrentPrinter::Instance();
  cp.SetPdfFile(dir.filePath("pagina.pdf"));
  vexor::VarsGraphPars pars;
  pars.RedimPars(2);
  for (int k = 0; k <= 2; ++k) pars.PrefixFactor(k, 0.001);
  std::vector<std::int32_t> map;
  std::vector<double> rec;
  for (std::int32_t id = 610; id <= 749; ++id) {
    map.push_back(id);
    // Ids 742 to 744 get 100000, ids 747 to 749 get 0.05, and the others 1000 plus the id, so 610
    // holds 1610.
    rec.push_back(id >= 742 && id <= 744 ? 100000 : id >= 747 ? 0.05 : 1000.0 + id);
  }
  const vexor::VarsSetView view(map, rec, map.size(), true);
  for (auto _ : state) {
    if (!print::PrinterPageSetup()) state.SkipWithError("no target");
    QPainter* p = cp.Painter();
    if (p == nullptr) state.SkipWithError("job failed");
    {
      // The inner block destroys this surface before the header and footer are printed.
      PainterSurface page(cp.Printer(), *p, true, cp.Resolution());
      const print::PrinterScale& sc = cp.Scale();
      page.SetScale(sc.Left, sc.Top, sc.Width, sc.Height);
      page.SetFontSize(9);
      PrintSummaryTable(page, view, pars, 31, page.TextHeight("0"));
    }
    print::PrintPageHeaderFooter("  -  Unidade", "Gráfico - 31.01.2023", "");
    if (!cp.EndDocument()) state.SkipWithError("not written");
  }
  // The shared printer outlives this function, so it must let go of the path before dir deletes
  // the folder.
  cp.SetPdfFile({});
}
BENCHMARK(BM_PrintedPage)->Unit(benchmark::kMillisecond);

}  // namespace
