// The facility as a report source: its two reports and the exports of the
// billing report.
#include "common/SimulationProgress.h"
#include "facility/Facility.h"
#include "facility/UnitBillsReport.h"
#include "platform/AtomicFile.h"
#include "platform/ExportSheet.h"

namespace vexor {

std::vector<classReport> Facility::AssemblyReports(double StartDate, double EndDate,
                                                   const ReportTextMeter& OutputDevice,
                                                   const ReportAssemblyOptions& AssemblyOptions) {
  std::vector<classReport> reports(2);
  reports[0].SetTitle("Faturamento");
  reports[1].SetTitle("Faturas unidades");
  if (!AssemblyOptions) return reports;
  // Paper shows the bill processed last on the screen.
  if (!OutputDevice.IsPrinter()) {
    if (services_.Progress != nullptr) services_.Progress->Show("Processando ...");
    BillingProcess(StartDate, EndDate);
    if (services_.Progress != nullptr) services_.Progress->Hide();
  }
  const std::int32_t option = ReportAssemblyOption(AssemblyOptions, 0);
  if (option != 0) BillingReportAssemble(OutputDevice, reports[0], option);
  const std::int32_t units = ReportAssemblyOption(AssemblyOptions, 1);
  if (units != 0) UnitBillsReport(OutputDevice, billing_, reports[1], units);
  return reports;
}

std::int32_t Facility::ExportReports(double, double, const std::string& FileName,
                                     const ReportExportationOptions& ExportationOptions,
                                     std::string& ErrorDescription) {
  ExportStatus status;
  const auto writeText = [&](const std::string& data) {
    if (!WriteFileAtomically(FileName, data + "\r\n", 0644)) status = {1, std::string(kExportTargetFailed)};
  };
  switch (ExportationOptions.FormatCode) {
    case ReportExportFormat::Text:
    case ReportExportFormat::Csv: writeText(BillingReportText(ExportationOptions.FormatCode)); break;
    case ReportExportFormat::Html: {
      // The document without its clipboard header.
      const std::string html = BillingReportHtml(ReportExportFormat::Html);
      writeText(html.substr(html.find("<html>")));
      break;
    }
    case ReportExportFormat::Spreadsheet: status = WriteExportXlsx(BillingSheet().Sheet, FileName); break;
    case ReportExportFormat::Document: status = WriteExportDocx(BillingSheet().Sheet, FileName); break;
    default: status = {1, "Formato de exportação desconhecido."}; break;
  }
  ErrorDescription = status.Text;
  return status.Status;
}

}  // namespace vexor
