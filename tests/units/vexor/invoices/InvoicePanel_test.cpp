// The "Faturas" report of the composite period through the report panel:
// printed to PDF and read back, and (not run by CTest) shown on a display.
//   VEXOR_SHOT_DIR=dir QT_QPA_PLATFORM=xcb xvfb-run ./units_vexor_invoices_tests
//     --gtest_also_run_disabled_tests --gtest_filter='*Screenshot*'
#include <gtest/gtest.h>

#include <QApplication>
#include <QPrinter>
#include <QScrollBar>
#include <cstdlib>

#include "common/AppSettings.h"
#include "common/Holidays.h"
#include "invoice_fixture.h"
#include "reports/FakeReportSource.h"
#include "reports/ui/IReportDialogs_.h"
#include "reports/ui/RecordingDialogs.h"
#include "reports/ui/xPanelReports.h"
#include "support/PdfReader.h"
#include "support/TempDir.h"
#include "ui/print/PrintPage.h"

namespace vexor {
namespace {

// The composite period's record with every invoice displayed, assembled as
// the registrar assembles its invoices: on paper down to the page's bottom.
class InvoiceSource : public testing::FakeReportSource {
 public:
  SimulationFat fat;
  // The display bits go into the settings before CompositeFat derives the record from them, and
  // the panel's single period is then taken from that record, so the dates cannot differ.
  InvoiceSource() {
    SimulationPars p = test::CompositePars();
    p.InvoiceDisplay = 127;
    fat = test::CompositeFat(p);
    titles = {"Faturas"};
    periods.Periods = {{fat.StartDate, fat.EndDate}};
  }
  std::vector<classReport> AssemblyReports(double, double, const ReportTextMeter& device,
                                           const ReportAssemblyOptions& options) override {
    std::vector<classReport> reports(1);
    reports[0].SetTitle("Faturas");
    const std::int32_t option = ReportAssemblyOption(options, 0);
    // Option 0 returns the report with its title alone; no invoice is drawn into it.
    if (option == 0) return reports;
    const bool printer = device.IsPrinter();
    // Only a printer gets a page bottom. On the screen the empty optional lets an invoice run on
    // in one piece.
    const InvoiceReportDevice d{printer ? kInvoicePrinter : kInvoiceScreen, device,
                                printer ? std::optional<double>(print::PageBottom) : std::nullopt};
    ReportInvoices(d, reports[0], CountPeriodDays(fat.StartDate, fat.EndDate), {fat}, option, fat.StartDate,
                   fat.EndDate);
    return reports;
  }
};

// Members are destroyed in reverse order, so the source, the dialogs and the boxes that the panel
// is given must stay declared before it.
struct InvoicePanel {
  InvoiceSource source;
  test::PrintChoiceDialogs dialogs{std::vector<std::int32_t>{-1}};
  test::RecordedBoxes boxes;
  xPanelReports panel{dialogs};
  explicit InvoicePanel(std::int32_t width = 12000, std::int32_t height = 6000) {
    // Both are globals outside the fixture. They are set before ProcessPeriod assembles the
    // report, and the destructor empties them so that they do not reach later tests.
    DateFormatLong = "dd.mm.yyyy";
    OwnerCompany = "Empresa Exemplo";
    panel.SetMessagePresenter(&boxes);
    panel.SetTools(ReportTool::Copy | ReportTool::Export | ReportTool::Print);
    panel.Resize(width, height);
    panel.show();
    panel.SetDataSource(&source);
    panel.ProcessPeriod();
  }
  ~InvoicePanel() {
    panel.SetDataSource(nullptr);
    DateFormatLong.clear();
    OwnerCompany.clear();
    // The print test's presenter captures a local path by reference, so it must not stay installed
    // once that test has ended.
    print::SetPrintDialogPresenter({});
  }
};

// The words from `first` on, on its line (same baseline) of its page.
std::vector<std::vector<test::PdfWord>> LinesStarting(const std::vector<test::PdfWord>& words,
                                                      const std::vector<std::string>& first) {
  std::vector<std::vector<test::PdfWord>> lines;
  // Adding on the left avoids the unsigned wrap that words.size() - first.size() would give when
  // there are fewer words than the sought text.
  for (std::size_t i = 0; i + first.size() <= words.size(); ++i) {
    bool match = true;
    for (std::size_t k = 0; k < first.size() && match; ++k) match = words[i + k].Text == first[k];
    if (!match) continue;
    std::vector<test::PdfWord> line;
    // The whole word list is searched, not just what follows the match, so a value stored
    // elsewhere in the list is still found; the 2 point tolerance absorbs small differences in
    // baseline.
    for (const test::PdfWord& w : words)
      if (w.Page == words[i].Page && std::abs(w.YMax - words[i].YMax) < 2 && w.XMin >= words[i].XMin) line.push_back(w);
    lines.push_back(line);
  }
  return lines;
}

TEST(InvoicePanel, PrintsTheSummaryOnTwoPagesAndEachInvoiceOnOneAboveTheBottomMargin) {
  InvoicePanel f;
  test::TempDir dir;
  const std::filesystem::path pdf = dir / "faturas.pdf";
  // Returning true stands for an accepted print dialog, and the output then goes to the PDF file.
  print::SetPrintDialogPresenter([&](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(pdf.string()));
    return true;
  });
  f.panel.PrintReports();
  EXPECT_TRUE(f.boxes.shown.empty());
  const std::string info = test::PdfInfo(pdf);
  // Eight pages are two of the summary plus one for each of the six invoices.
  EXPECT_NE(info.find("Pages:           8"), std::string::npos) << info;

  const std::vector<test::PdfWord> words = test::PdfWords(pdf);
  // The margin's edge in points from the top of the A4 sheet.
  const double bottom = 841.89 - print::PageMargins.Bottom * 72 / 25.4;
  const auto onPage = [&](int page, const std::string& text) {
    return std::any_of(words.begin(), words.end(),
                       [&](const test::PdfWord& w) { return w.Page == page && w.Text == text; });
  };
  EXPECT_TRUE(onPage(1, "Resumo"));
  // The first invoice must not start in the space left on the summary's second page.
  EXPECT_FALSE(onPage(2, "Fatura"));
  // Azul in force: its invoice first, then the blue tariff's order.
  const std::vector<std::string> totals = {"182.570,45", "196.838,49", "232.302,41",
                                           "173.470,79", "155.546,57", "174.788,77"};
  const std::vector<std::vector<test::PdfWord>> lines = LinesStarting(words, {"Total", "da", "fatura"});
  // The loop below indexes totals by line, so a different count has to end the test here.
  ASSERT_EQ(lines.size(), totals.size());
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::vector<test::PdfWord>& line = lines[n];
    SCOPED_TRACE(totals[n]);
    EXPECT_EQ(line.front().Page, static_cast<int>(n) + 3);
    EXPECT_TRUE(onPage(line.front().Page, "Fatura"));
    EXPECT_EQ(line.back().Text, totals[n]);
    // YMax grows downwards from the top of the sheet, so a smaller value lies above the margin.
    for (const test::PdfWord& w : line) EXPECT_LT(w.YMax, bottom) << w.Text;
  }
}

TEST(InvoicePanel, DISABLED_Screenshot) {
  const char* dir = std::getenv("VEXOR_SHOT_DIR");
  if (dir == nullptr) GTEST_SKIP() << "VEXOR_SHOT_DIR not set";
  InvoicePanel f(13500, 15000);
  QScrollBar& bar = f.panel.ScrollBar();
  const int steps = 14;
  // Both ends are included, which gives 15 images, 00 to 14, from the top of the report to the
  // scroll bar's maximum.
  for (int k = 0; k <= steps; ++k) {
    bar.setValue(bar.maximum() * k / steps);
    // Pending events are handled first, so that the grab shows the new scroll position.
    QApplication::processEvents();
    EXPECT_TRUE(
        f.panel.grab().save(QString::fromUtf8(dir) + QStringLiteral("/invoice-%1.png").arg(k, 2, 10, QChar('0'))));
  }
}

}  // namespace
}  // namespace vexor
