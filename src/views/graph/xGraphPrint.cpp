// Printing of the graph control: the graph on a printer page and the page
// with its date line and summary table.
#include <QPainter>
#include <QPrinter>

#include <algorithm>

#include "common/LocaleFormat.h"
#include "ui/print/PrintPage.h"
#include "units/framework/Unit_.h"
#include "units/framework/VarsGraphPars.h"
#include "views/graph/GraphMath.h"
#include "views/graph/GraphPrint.h"
#include "views/graph/xGraph.h"

namespace vexor::graph {

namespace {

// Gives the surface its scale back and clears PrintMode however the drawing
// ends, so that later screen drawings are not sent to the page.
class PrintModeGuard {
 public:
  PrintModeGuard(GraphState& g, GraphSurface& s) : g_(g), s_(s), saved_(s.Scale()) { g_.PrintMode = true; }
  ~PrintModeGuard() {
    s_.RestoreScale(saved_);
    g_.PrintMode = false;
  }
  PrintModeGuard(const PrintModeGuard&) = delete;
  PrintModeGuard& operator=(const PrintModeGuard&) = delete;

 private:
  GraphState& g_;
  GraphSurface& s_;
  GraphSurface::ScaleState saved_;
};

}  // namespace

void xGraph::SendCurrentGraphToPrinter(double Left, double Top, double Width, double Height) {
  if (printSurface_ == nullptr) return;
  GraphSurface& s = *printSurface_;
  PrintModeGuard guard(g_, s);
  // Width and height are measured from the scale's left edge, so the place
  // grows by the left margin: nearly the page's writable width.
  g_.PrintArea = {static_cast<double>(RoundEven(s.XToPixels(Left - s.ScaleLeft()))),
                  static_cast<double>(RoundEven(std::fabs(s.YToPixels(Top - s.ScaleTop())))),
                  static_cast<double>(RoundEven(s.XToPixels(Width - s.ScaleLeft()))),
                  static_cast<double>(RoundEven(std::fabs(s.YToPixels(Height - s.ScaleLeft()))))};
  ShowGraph(0);
}

std::string xGraph::PrintedDateLine() const {
  const std::int32_t mask = PostMask(g_.Props.Graph);
  if ((mask & (kPeriodFamily | kMonthlyFamily)) != 0) {
    const std::size_t r = (mask & kPeriodFamily) != 0 ? 0 : 1;
    const std::string pattern = print::LongDatePattern() + " hh:mm";
    return FormatDatePattern(g_.GraphStartDate[r], pattern) + "  -  " + FormatDatePattern(g_.GraphEndDate[r], pattern);
  }
  // Day 0 is no day: a unit without data prints no date.
  if (g_.GraphDate == 0) return {};
  return FormatLongDate(g_.GraphDate);
}

void xGraph::PrintGraphPage(GraphSurface& page) {
  if (unit_ == nullptr) return;
  GraphSurface* previous = printSurface_;
  printSurface_ = &page;
  struct Restore {
    GraphSurface*& slot;
    GraphSurface* value;
    ~Restore() { slot = value; }
  } restore{printSurface_, previous};
  SendCurrentGraphToPrinter(0, 200, 8850, 3700);
  if (abstractPicture_ == nullptr) LoadGraphData();
  const std::int32_t mask = PostMask(g_.Props.Graph);
  page.SetFontName("Tahoma");
  page.SetFontSize(9);
  page.SetFontBold(false);
  page.SetForeColor(0);
  const double th = page.TextHeight("0");
  const std::string line = PrintedDateLine();
  page.SetCurrentX((10575 - page.TextWidth(line)) / 2);
  page.SetCurrentY(5600);
  page.Print(line, true);
  // What the plot says across it on the screen goes on paper too, below the
  // date and above the summary table (the plot's hour labels reach down to
  // the date): the days a loss took, or why the period was not drawn, in as
  // many lines as the page's width needs.
  if (const std::string& notice = g_.Unread.empty() ? g_.LostNote : g_.Unread; !notice.empty()) {
    page.SetForeColor(0xFF);
    const std::vector<std::string> lines = page.WrapText(notice, 10575);
    double y = 5600 + 1.5 * th;
    for (const std::string& l : lines) {
      page.SetCurrentX(std::max(0.0, (10575 - page.TextWidth(l)) / 2));
      page.SetCurrentY(y);
      page.Print(l, true);
      y += th;
    }
    page.SetForeColor(0);
  }
  PrintSummaryTable(page, g_.Abstract.View(), unit_->VarsGraphPars(), mask, th);
}

bool xGraph::PrintGraph() {
  if (unit_ == nullptr) return false;
  if (!print::PrinterPageSetup()) return false;
  print::CurrentPrinter& cp = print::CurrentPrinter::Instance();
  QPainter* painter = cp.Painter();
  if (painter == nullptr) {
    cp.EndDocument();
    return false;
  }
  {
    PainterSurface page(cp.Printer(), *painter, true, cp.Resolution());
    const print::PrinterScale& sc = cp.Scale();
    page.SetScale(sc.Left, sc.Top, sc.Width, sc.Height);
    try {
      PrintGraphPage(page);
    } catch (...) {
      cp.Abort();
      throw;
    }
  }
  print::PrintPageHeaderFooter("  -  " + unit_->Identification(),
                               g_.GraphDate == 0
                                   ? std::string("Gráfico")
                                   : "Gráfico - " + FormatDatePattern(g_.GraphDate, print::LongDatePattern()),
                               "");
  return cp.EndDocument();
}

}  // namespace vexor::graph
