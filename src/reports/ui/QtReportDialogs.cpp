/*
 * Runs each question as a dialog on the stack whose Unload signal fills a local result. The
 * handler reads the answers while the dialog still exists, and the result is returned once
 * ShowForm comes back; if no handler stores anything it stays empty.
 */
#include "reports/ui/QtReportDialogs.h"

#include "reports/ui/frmPanelReportsExport.h"
#include "reports/ui/frmPanelReportsPrint.h"

namespace vexor {

std::optional<ReportPrintChoice> QtReportDialogs::AskPrint(QWidget* owner, const ReportPrintOptions& reports,
                                                           std::int32_t currentReport) {
  std::optional<ReportPrintChoice> choice;
  frmPanelReportsPrint dialog(owner);
  // Connected before ShowForm, so that an Unload raised while the form is up finds its handler.
  QObject::connect(&dialog, &frmPanelReportsPrint::Unload, &dialog, [&] { choice = dialog.GetAssemblyOptions(); });
  dialog.ShowForm(reports, currentReport);
  return choice;
}

std::optional<ReportExportChoice> QtReportDialogs::AskExport(QWidget* owner, const std::string& destination,
                                                             const ReportExportationOptions& initial) {
  std::optional<ReportExportChoice> choice;
  frmPanelReportsExport dialog(presenter_, owner);
  QObject::connect(&dialog, &frmPanelReportsExport::Unload, &dialog, [&](bool Cancel) {
    if (!Cancel) choice = ReportExportChoice{dialog.GetExportationFileName(), dialog.GetExportationOptions()};
  });
  dialog.ShowForm(destination, initial);
  return choice;
}

}  // namespace vexor
