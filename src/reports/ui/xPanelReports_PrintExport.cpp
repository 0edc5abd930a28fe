// The report panel's tools: copy, export through the export dialog, and
// print through the print dialog onto the printer's pages.
#include "reports/ui/xPanelReports.h"

#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "common/LocaleFormat.h"
#include "platform/SystemFolders.h"
#include "reports/ui/IReportDialogs_.h"
#include "reports/ui/ReportArea.h"
#include "reports/ui/ReportAssemblyScope.h"
#include "reports/ui/ReportsPicture.h"
#include "reports/ui/SurfaceReportTextMeter.h"
#include "ui/print/PrintPage.h"
#include "views/graph/PainterSurface.h"

namespace vexor {

using namespace reports_panel;

// Runs the three report tools over the period last processed. Each tool first requires ready
// reports, a source and no pending refusal, then hands the processed dates to the source. Printing
// goes further: it takes the user's choices, prepares the printer, has the source assemble the
// reports against the printer's own page, and draws the result. Failures reach the user through
// one critical message box, while a cancelled dialog ends the tool silently.
void xPanelReports::Tell(const std::string& text) { messages_->Show({text, MsgBoxStyle::Critical, "Mondrel"}); }

// Returns true once a refusal was shown, which tells the caller to stop. The tools test it last in
// their condition, so the message appears only when reports are ready and a source is set.
bool xPanelReports::TellRefusal() {
  if (refusal_.empty()) return false;
  Tell(refusal_);
  return true;
}

void xPanelReports::CopyReports() {
  if (!readyToPrint_ || source_ == nullptr || TellRefusal()) return;
  source_->CopyReports(processed_.StartDate, processed_.EndDate);
}

void xPanelReports::ExportReports() {
  if (!readyToPrint_ || source_ == nullptr || TellRefusal()) return;
  const std::string path =
      DefaultReportExportPath(ExportFolder(), source_->Id(), processed_.StartDate, processed_.EndDate);
  const std::optional<ReportExportChoice> choice =
      dialogs_.AskExport(this, path, {ReportExportFormat::Spreadsheet, true});
  // The source is tested again because it is used after the dialog closes.
  if (!choice || source_ == nullptr) return;
  std::string error;
  const std::int32_t status =
      source_->ExportReports(processed_.StartDate, processed_.EndDate, choice->FileName, choice->Options, error);
  if (status != 0) Tell(error.empty() ? "Não foi possível exportar os relatórios." : error);
}

void xPanelReports::PrintReports(bool askPrinter) {
  if (!readyToPrint_ || source_ == nullptr || TellRefusal()) return;
  // Data removed with no event to say so: told before any dialog. Only a
  // restricting source's list can say so (others may search at length).
  if (restrictPeriods_ && ProcessedPeriodGone(source_->GetPeriodDates())) {
    DropProcessedReports();
    periodsStale_ = true;
    Tell("Os dados do período processado não existem mais; nada foi impresso.");
    return;
  }
  const std::optional<ReportPrintChoice> choice = dialogs_.AskPrint(this, JoinPrintOptions(reports_), currentReport_);
  if (!choice || source_ == nullptr) return;
  // A cancelled printer choice ends without a message; only a failed page setup below is told.
  if (askPrinter && !print::ShowPrinterDialog()) return;
  if (!print::PrinterPageSetup()) {
    Tell("Não foi possível preparar a impressora. Verifique se há uma impressora instalada.");
    return;
  }
  const std::string identification = source_->Identification();
  print::CurrentPrinter& cp = print::CurrentPrinter::Instance();
  // Filled inside a block, so that the measuring surface, the meter and the assembly scope are
  // gone before PrintReportList puts its own surface on the same printer.
  std::vector<classReport> printed;
  {
    // Measures on the page the reports will be printed on.
    graph::PainterSurface paper(cp.Printer(), true, cp.Resolution());
    const print::PrinterScale& sc = cp.Scale();
    // PrintReportList sets this same scale for drawing, so what is measured here holds on the
    // printed page.
    paper.SetScale(sc.Left, sc.Top, sc.Width, sc.Height);
    const SurfaceReportTextMeter meter(paper, print::kTwipsPerMm * print::PageScale);
    // Declared after the meter, so it is destroyed before the meter it was given.
    const ReportAssemblyScope scope(meter);
    printed = source_->AssemblyReports(processed_.StartDate, processed_.EndDate, meter, choice->AssemblyOptions);
  }
  // Bit 0 of PrintOptions asks for colour: 1 and 3 print in colour, 2 does not.
  if (!PrintReportList(identification, printed, (choice->PrintOptions & 1) != 0))
    Tell("Não foi possível concluir a impressão dos relatórios.");
}

bool xPanelReports::PrintReportList(const std::string& identification, std::vector<classReport>& reports, bool colour) {
  std::int32_t total = 0;
  for (const classReport& r : reports) total += r.GetPages();
  // Reports without pages count as success, so the caller shows no failure message.
  if (total == 0) return true;
  print::CurrentPrinter& cp = print::CurrentPrinter::Instance();
  QPainter* painter = cp.Painter();
  if (painter == nullptr) {
    cp.EndDocument();
    return false;
  }
  {
    graph::PainterSurface page(cp.Printer(), *painter, true, cp.Resolution());
    const print::PrinterScale& sc = cp.Scale();
    page.SetScale(sc.Left, sc.Top, sc.Width, sc.Height);
    // One screen pixel wide (15 twips), as the lines on the screen.
    page.SetLineWidthPx(std::max(1.0, cp.Resolution() / 96.0));
    const std::string date = FormatDatePattern(today_(), print::LongDatePattern());
    // Both callbacks hold references to locals, so the frame must not be used beyond this block.
    const ReportPageFrame frame{
        [&](const std::string& pageText) { print::PrintPageHeaderFooter("  -  " + identification, date, pageText); },
        [&] { cp.NewPage(); }};
    // A failure while drawing aborts the job instead of ending it as a finished document, and the
    // exception still reaches the caller.
    try {
      PrintReportItems(page, reports, colour, frame);
    } catch (...) {
      cp.Abort();
      throw;
    }
  }
  // Reached only after the block above has destroyed the page surface.
  return cp.EndDocument();
}

}  // namespace vexor
