// The facility as a report source: its two reports and the exports of the
// billing report.
#include <charconv>

#include "common/SimulationProgress.h"
#include "facility/Facility.h"
#include "facility/UnitBillsReport.h"
#include "platform/AtomicFile.h"
#include "platform/DesktopOpen.h"
#include "platform/ExportSheet.h"
#include "platform/modClipboard.h"

namespace vexor {

namespace {

// The busy state of the program while an export works, given back on every path.
class BusyScope {
 public:
  explicit BusyScope(const std::function<void(bool)>& busy) : busy_(busy) {
    if (busy_) busy_(true);
  }
  ~BusyScope() {
    if (busy_) busy_(false);
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  const std::function<void(bool)>& busy_;
};

// The document of a clipboard HTML text: from the one-based position that
// the ten digits after "StartHTML:" give; nothing when they do not.
std::optional<std::string> HtmlDocument(const std::string& clip) {
  const std::size_t at = clip.find("StartHTML:");
  if (at == std::string::npos || at + 20 > clip.size()) return std::nullopt;
  std::size_t start = 0;
  const char* first = clip.data() + at + 10;
  const auto r = std::from_chars(first, first + 10, start);
  if (r.ec != std::errc() || r.ptr != first + 10 || start < 1 || start > clip.size()) return std::nullopt;
  return clip.substr(start - 1);
}

const char* OpenExtension(std::int32_t format) {
  switch (format) {
    case ReportExportFormat::Document: return ".docx";
    case ReportExportFormat::Spreadsheet: return ".xlsx";
    case ReportExportFormat::Html: return ".htm";
    case ReportExportFormat::Csv: return ".csv";
    default: return ".txt";
  }
}

}  // namespace

std::vector<classReport> Facility::AssemblyReports(double StartDate, double EndDate,
                                                   const ReportTextMeter& OutputDevice,
                                                   const ReportAssemblyOptions& AssemblyOptions) {
  std::vector<classReport> reports(2);
  reports[0].SetTitle("Faturamento");
  reports[1].SetTitle("Faturas unidades");
  if (!AssemblyOptions) return reports;
  if (!OutputDevice.IsPrinter()) {
    // Drawing for the screen processes the period and hands out its shares.
    const std::optional<std::string> refused = ProcessPeriodShown(StartDate, EndDate);
    if (refused) {
      ShowMessage(*refused, kCriticalOk);
      // The page says it too, in place of the bill it does not show.
      if (!unread_.empty()) UnreadPage(reports[0]);
      reports[0].SetRefusal(*refused);
      return reports;
    }
    BillingDistribute();
  } else if (const std::optional<std::string> refused = HoldPeriod(StartDate, EndDate)) {
    // Paper shows the bill processed last, unless a reload left another
    // period (or none) in its place.
    ShowMessage(*refused, kCriticalOk);
    return reports;
  }
  const std::int32_t option = ReportAssemblyOption(AssemblyOptions, 0);
  if (option != 0) BillingReportAssemble(OutputDevice, reports[0], option);
  const std::int32_t units = ReportAssemblyOption(AssemblyOptions, 1);
  if (units != 0) UnitBillsReport(OutputDevice, billing_, reports[1], units);
  return reports;
}

void Facility::UnreadPage(classReport& report) const {
  constexpr std::int32_t kRed = 255, kLine = 300, kMargin = 240;
  std::int32_t y = kMargin;
  report.AddText(kMembersUnread, kMargin, y, std::string("Arial"), 10, kRed, true, false);
  for (const std::string& line : unread_) {
    y += kLine;
    report.AddText(line, kMargin, y, std::nullopt, std::nullopt, std::nullopt, false);
  }
  report.SetHeight(y + kLine + kMargin);
}

std::optional<std::string> Facility::HoldPeriod(double StartDate, double EndDate) {
  if (HoldsPeriod(StartDate, EndDate)) return std::nullopt;
  return ProcessPeriodShown(StartDate, EndDate);
}

void Facility::CopyReports(double StartDate, double EndDate) {
  if (const std::optional<std::string> refused = HoldPeriod(StartDate, EndDate)) {
    ShowMessage(*refused, kCriticalOk);
    return;
  }
  // The text export's bytes, Windows-1252 as the clipboard's texts are here.
  if (!WriteClipboardData(BillingReportText(ReportExportFormat::Text) + "\r\n", 1))
    ShowMessage("Não foi possível copiar os relatórios.", kCriticalOk);
}

std::int32_t Facility::ExportReports(double StartDate, double EndDate, const std::string& FileName,
                                     const ReportExportationOptions& ExportationOptions,
                                     std::string& ErrorDescription) {
  // Processed before the main window is held: the processing may show the
  // progress window and a message, which must stay usable.
  if (const std::optional<std::string> refused = HoldPeriod(StartDate, EndDate)) {
    ErrorDescription = *refused;
    return 1;
  }
  // What the file goes out without is said before it goes.
  if (!billing_.Lost.empty()) {
    std::string said;
    for (const std::string& line : billing_.Lost) said += (said.empty() ? "" : "\r\n") + line;
    ShowMessage(said, kExclamationOk);
  }
  const BusyScope busy(services_.Busy);
  ExportStatus status;
  const auto writeText = [&](const std::string& data) {
    // Written whole, never appended: the old file stays until the new one is complete.
    if (!WriteFileAtomically(FileName, data + "\r\n", 0644)) status = {1, std::string(kExportTargetFailed)};
  };
  switch (ExportationOptions.FormatCode) {
    case ReportExportFormat::Text:
    case ReportExportFormat::Csv: writeText(BillingReportText(ExportationOptions.FormatCode)); break;
    case ReportExportFormat::Html: {
      const std::optional<std::string> document = HtmlDocument(BillingReportHtml(ReportExportFormat::Html));
      if (document) {
        writeText(*document);
      } else {
        status = {1, "O relatório não pôde ser montado."};
      }
      break;
    }
    case ReportExportFormat::Spreadsheet: status = WriteExportXlsx(BillingWorkbookSheet(), FileName); break;
    case ReportExportFormat::Document: status = WriteExportDocx(BillingDocumentSheet(), FileName); break;
    default: status = {1, "Formato de exportação desconhecido."}; break;
  }
  if (!status.ok()) {
    ErrorDescription = status.Text;
    return status.Status;
  }
  if (ExportationOptions.OpenFile) {
    const char* extension = OpenExtension(ExportationOptions.FormatCode);
    if (services_.OpenFile) {
      services_.OpenFile(FileName, extension);
    } else {
      if (!FindProgramForExtension(FileName, extension, false))
        ShowMessage(FileNotOpenedMessage(FileName), kExclamationOk);
    }
  }
  return 0;
}

}  // namespace vexor
