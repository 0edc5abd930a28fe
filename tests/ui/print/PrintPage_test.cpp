/*
 * Exercises the print job end to end by sending it to PDF files in temporary folders instead of a
 * real printer. The shared CurrentPrinter holds the target file, the job and the page scale, so
 * each test names a file first, calls PrinterPageSetup to start the job, draws, and then ends or
 * aborts it. Because that object outlives a test, the file name is cleared again at the end.
 * Results are checked through the page globals, the files in the folder and the text read back
 * from the PDF.
 */
#include "ui/print/PrintPage.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <filesystem>

#include "common/AppSettings.h"
#include "support/PdfReader.h"
#include "support/TempDir.h"

namespace vexor::print {
namespace {

using vexor::test::PdfInfo;
using vexor::test::PdfText;
using vexor::test::TempDir;

// The file name is built from dir, so dir must stay declared before it. The destructor body runs
// before the members go, so the job is aborted while its folder object still exists.
struct PdfTarget {
  TempDir dir;
  std::filesystem::path file = dir / "pagina.pdf";
  PdfTarget() { CurrentPrinter::Instance().SetPdfFile(QString::fromStdString(file.string())); }
  ~PdfTarget() {
    CurrentPrinter::Instance().Abort();
    CurrentPrinter::Instance().SetPdfFile({});
  }
};

std::size_t FilesIn(const std::filesystem::path& dir) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

TEST(PrinterPageSetup, A4PageUnitsFromTheMargins) {
  PdfTarget t;
  ASSERT_TRUE(PrinterPageSetup());
  const PrinterScale& s = CurrentPrinter::Instance().Scale();
  EXPECT_NEAR(PageScale, 1.064, 0.001);
  EXPECT_NEAR(s.Left, -1508, 1);
  EXPECT_NEAR(s.Top, -1508, 1);
  EXPECT_EQ(PageUnprintableHeight, 0);
  // x = 10400 reaches past the start of the right margin.
  const double rightMarginStart = s.Left + s.Width - PageScale * kTwipsPerMm * PageMargins.Right;
  // The right margin therefore starts near 10255. It is scaled by PageScale, unlike the 25 mm
  // taken off for PageBottom.
  EXPECT_NEAR(10400 - rightMarginStart, 145, 1);
  EXPECT_EQ(PageBottom, static_cast<int>(std::nearbyint(s.Top + s.Height - 25 * kTwipsPerMm)));
  EXPECT_EQ(CurrentPrinter::Instance().Printer().pageLayout().pageSize().id(), QPageSize::A4);
}

TEST(PrinterPageSetup, NoPrinterAndNoFileChangesNothing) {
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  CurrentPrinter::Instance().SetPdfFile({});
  // An arbitrary marker value: it is still there afterwards only if the failed setup left the
  // scale alone.
  PageScale = 7;
  EXPECT_FALSE(PrinterPageSetup());
  EXPECT_EQ(PageScale, 7);
}

TEST(PrintPageHeaderFooter, PdfCarriesHeaderAndFooterAndTakesItsNameWhenComplete) {
  PdfTarget t;
  OwnerCompany = "Empresa Exemplo";
  ASSERT_TRUE(PrinterPageSetup());
  PrintPageHeaderFooter("  -  Relatório", "12.05.2024", "1/1");
  // Until the job ends only the temporary file exists.
  EXPECT_FALSE(std::filesystem::exists(t.file));
  ASSERT_TRUE(CurrentPrinter::Instance().EndDocument());
  ASSERT_TRUE(std::filesystem::exists(t.file));
  EXPECT_EQ(FilesIn(t.dir.path()), 1u);
  EXPECT_NE(PdfInfo(t.file).find("Pages:           1"), std::string::npos);
  const std::string text = PdfText(t.file);
  EXPECT_NE(text.find("Empresa Exemplo - Relatório"), std::string::npos) << text;
  EXPECT_NE(text.find("12.05.2024"), std::string::npos) << text;
  EXPECT_NE(text.find("Vexor - Mondrel 1/1"), std::string::npos) << text;
  OwnerCompany.clear();
}

TEST(PrintJob, UnwritableFolderIsAFailureAndLeavesNoFile) {
  TempDir dir;
  const auto file = dir / "nao-existe" / "pagina.pdf";
  CurrentPrinter::Instance().SetPdfFile(QString::fromStdString(file.string()));
  ASSERT_TRUE(PrinterPageSetup());
  // Setup still succeeds with a missing folder; the null painter is the first sign, and drawing
  // must cope with it until EndDocument reports the failure.
  EXPECT_EQ(CurrentPrinter::Instance().Painter(), nullptr);
  PrintPageHeaderFooter("", "", "");
  EXPECT_FALSE(CurrentPrinter::Instance().EndDocument());
  EXPECT_FALSE(std::filesystem::exists(file));
  CurrentPrinter::Instance().SetPdfFile({});
}

TEST(PrintJob, AbortedJobLeavesNoFile) {
  PdfTarget t;
  ASSERT_TRUE(PrinterPageSetup());
  // Proves that a job had really begun, so the empty folder below is the work of Abort.
  ASSERT_NE(CurrentPrinter::Instance().Painter(), nullptr);
  CurrentPrinter::Instance().Abort();
  EXPECT_EQ(FilesIn(t.dir.path()), 0u);
}

TEST(ShowPrinterDialog, PresenterAnswers) {
  TempDir dir;
  const QString chosen = QString::fromStdString((dir / "escolhido.pdf").string());
  CurrentPrinter::Instance().SetPdfFile("antes.pdf");
  SetPrintDialogPresenter([](QPrinter&) { return false; });
  EXPECT_FALSE(ShowPrinterDialog());
  EXPECT_EQ(CurrentPrinter::Instance().PdfFile(), "antes.pdf");
  SetPrintDialogPresenter([&](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(chosen);
    return true;
  });
  EXPECT_TRUE(ShowPrinterDialog());
  EXPECT_EQ(CurrentPrinter::Instance().PdfFile(), chosen);
  // The presenter holds chosen by reference, so it must be removed before this function returns.
  SetPrintDialogPresenter({});
  CurrentPrinter::Instance().SetPdfFile({});
}

}  // namespace
}  // namespace vexor::print
