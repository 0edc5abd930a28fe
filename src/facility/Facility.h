// A facility: a building whose units and groups share its electricity bills.
// It reads its settings and billing periods from its own database, follows
// the units it bills, computes and keeps the bill of a period, and offers
// the billing report as a report source.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comm/IWebClient_.h"
#include "common/EventHandler.h"
#include "common/ObjectEventSource.h"
#include "facility/BillingReportSheet.h"
#include "facility/FacilityBilling.h"
#include "reports/IReport_.h"
#include "units/framework/ReadPeriodReadings.h"

namespace vexor {

class Unit_;
class SimulationProgress;

struct FacilityGroup {
  std::int32_t Index = 0;
  std::string Identification;

  friend bool operator==(const FacilityGroup&, const FacilityGroup&) = default;
};

struct FacilityMember {
  std::string Id;
  std::int32_t GroupIndex = -1;
  std::string Identification;
  double IdealFraction = 0;
  // 0 distributor meter, 1 own generation, 2 apportioned unit, 3 unit not
  // apportioned; any other value takes part in no total.
  std::int32_t BillingType = 0;
  // Not owned; cleared when the unit goes away.
  Unit_* Unit = nullptr;
};

// What a facility needs of the program while it bills and lays out reports.
struct FacilityServices {
  // The progress window of a bill calculation.
  SimulationProgress* Progress = nullptr;
  // A modal message box (prompt, MsgBox style flags).
  std::function<void(const std::string& prompt, std::int32_t buttons)> Message;
  // The lowest Y of the printed page, in report units.
  std::function<std::int32_t()> PageBottom;
  // True while an export works: the wait cursor and the main window
  // disabled; false gives both back.
  std::function<void(bool busy)> Busy;
  // Opens a written file with the desktop's program for its extension; by
  // default FindProgramForExtension.
  std::function<void(const std::string& file, std::string_view extension)> OpenFile;
};

// The longest period billed at once; a longer one is refused before the
// table of its intervals is allocated.
inline constexpr double kMaxBillingDays = kMaxPeriodReadingsDays;

// Unit types whose meters take their share of a facility's bills.
bool IsBillingReceiverType(std::int32_t unitType);

// A facility is a web client in name only: it takes no part in the web
// synchronisation and is never added to the web manager.
class Facility : public ObjectEventSource, public IReport_, public IWebClient_ {
 public:
  Facility();
  ~Facility() override;

  // 0 for every facility.
  [[nodiscard]] std::int32_t FacilityType() const { return 0; }
  // Six digits.
  [[nodiscard]] std::string Id() const override { return id_; }
  void Id(std::string strNewValue) { id_ = std::move(strNewValue); }
  // A text literal would otherwise choose the web client's Id(bool).
  void Id(const char*) = delete;
  [[nodiscard]] std::string Identification() const override { return identification_; }
  void Identification(std::string strNewValue) { identification_ = std::move(strNewValue); }
  [[nodiscard]] std::int32_t TabIndex() const { return tabIndex_; }
  void TabIndex(std::int32_t lngNewValue) { tabIndex_ = lngNewValue; }

  // For the report panel and the web client alike.
  void EventHandlerAdd(const EventHandler& handler, std::uint8_t EventGroup) override {
    ObjectEventSource::EventHandlerAdd(handler, EventGroup);
  }
  void EventHandlerRemove(const EventHandler& handler, std::uint8_t EventGroup) override {
    ObjectEventSource::EventHandlerRemove(handler, EventGroup);
  }
  // A facility keeps no variable sets.
  void GetVars(std::int32_t VarsSet, double StartDate, double EndDate) const;

  // Reads "Configurações gerais", "Grupos" and "Unidades" of
  // DataFolder/Instalação-<six digits of Id>.mdb and binds each member to the
  // unit of units with its key. False, with LoadError set, when the file, the
  // facility's row or a table cannot be read or a number is missing; tables
  // longer than kFacilityMaxRows are cut, with LoadNotes.
  bool LoadSettings(std::int32_t Id, const std::string& DataFolder, std::span<Unit_* const> units = {});
  [[nodiscard]] const std::string& LoadError() const { return loadError_; }
  [[nodiscard]] const std::vector<std::string>& LoadNotes() const { return loadNotes_; }
  // Tells the listeners that the facility goes away.
  void Terminate();

  [[nodiscard]] const std::vector<FacilityGroup>& Groups() const { return groups_; }
  [[nodiscard]] const std::vector<FacilityMember>& Members() const { return members_; }
  [[nodiscard]] const FacilityBilling& Billing() const { return billing_; }
  void SetServices(FacilityServices services) { services_ = std::move(services); }

  // One period per pair of consecutive "Faturamentos" dates.
  [[nodiscard]] std::vector<ReportPeriod> BillingPeriodsGet() const;
  // The interval table of the members over the period.
  BillingTable BillingCalculate(double StartDate, double EndDate);
  // Computes and keeps the bill of the period that ends at EndDate. Only a
  // configured period is processed; otherwise the user is told and the bill
  // held stays. False when nothing was processed.
  bool BillingProcess(double StartDate, double EndDate);
  // Whether the bill held is the period's.
  [[nodiscard]] bool HoldsPeriod(double StartDate, double EndDate) const;
  // Takes over the bill that a facility of the same Id held before a reload,
  // with the groups it had, when it is still the bill this one would make of
  // that period: the same stored row, members and groups. False, nothing
  // taken, otherwise.
  bool KeepBilling(const FacilityBilling& held, const std::vector<FacilityGroup>& groups);

  // The report "Faturamento" laid out on the device: code 0 the screen, 1
  // paper (with page breaks).
  void BillingReportAssemble(const ReportTextMeter& device, classReport& report, std::int32_t options) const;
  // The report as a table of eight columns, the cells of the HTML forms.
  [[nodiscard]] BillingReportSheet BillingSheet() const;
  // The same rows, handed over one by one.
  void BillingSheetRows(const BillingRowSink& sink) const;
  // The sheet as the workbook holds it: each cell with its class's font,
  // alignment and number format; numbers as numbers, dates as serials.
  [[nodiscard]] ExportSheet BillingWorkbookSheet() const;
  // The sheet as the document holds it: the texts of the finished web page,
  // in one table on an A4 page with margins of 2 cm (top, bottom) and 1.5 cm.
  [[nodiscard]] ExportSheet BillingDocumentSheet() const;
  // The clipboard HTML of the report; FileType 2 and 4 write finished
  // numbers, any other the plain values.
  [[nodiscard]] std::string BillingReportHtml(std::int32_t FileType) const;
  // The members' lines as a .txt (FileType 0) or .csv (1) file's bytes.
  [[nodiscard]] std::string BillingReportText(std::int32_t FileType) const;

  // IReport_.
  [[nodiscard]] std::int32_t DataSourceType() const override { return 1; }
  std::vector<classReport> AssemblyReports(double StartDate, double EndDate, const ReportTextMeter& OutputDevice,
                                           const ReportAssemblyOptions& AssemblyOptions = {}) override;
  // The billing report as its text export writes it, as plain text on the
  // clipboard.
  void CopyReports(double StartDate, double EndDate) override;
  std::int32_t ExportReports(double StartDate, double EndDate, const std::string& FileName,
                             const ReportExportationOptions& ExportationOptions,
                             std::string& ErrorDescription) override;
  ReportPeriodDates GetPeriodDates() override;

  // IWebClient_ placeholders: each but ClientType tells "stop" and its
  // number through the message box and answers nothing.
  bool AccessLocked() override;
  [[nodiscard]] std::string Id(bool WebId) const override;
  bool HTTPConnType() override;
  std::string HTTPServerUrl() override;
  void HTTPServerUrl(const std::string& strNewValue) override;
  std::int32_t ClientType() override { return 1000; }
  bool WebServicesRequested() override;
  void WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) override;
  void WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                         std::int32_t& WebOperation) override;
  void WebProcessResponse(const ByteString& Response, bool& Error) override;
  void WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) override;
  void WebProcessServerSyncs(const ByteString& ServerData, std::int32_t Start) override;

  // For tests and the loader: the held bill replaced as a whole.
  void SetBilling(FacilityBilling billing) { billing_ = std::move(billing); }
  void SetGroups(std::vector<FacilityGroup> groups) { groups_ = std::move(groups); }

 private:
  void mEventHandler_ObjectEvent(ObjectEventSource& objSource, std::int32_t lngEvent);
  void RaiseFacilityEvent(std::int32_t lngEvent, const EventArgs& eventArgs = {});
  // The message box's button and icon flags this class shows.
  static constexpr std::int32_t kCriticalOk = 16;
  static constexpr std::int32_t kExclamationOk = 48;
  void ShowMessage(const std::string& prompt, std::int32_t buttons) const;
  // BillingProcess without its message: the text of a refusal.
  std::optional<std::string> ProcessPeriod(double StartDate, double EndDate);
  // The same inside the progress window.
  std::optional<std::string> ProcessPeriodShown(double StartDate, double EndDate);
  // The period's bill held, processed first when another (or none) is: what
  // paper, files and the clipboard show. The text of a refusal.
  std::optional<std::string> HoldPeriod(double StartDate, double EndDate);
  // Hands each receiving member its share of the bill held (after
  // BillingProcess of the same period); what could not be handed over is
  // told in one message at the end.
  void BillingDistribute();
  // The report page of a period refused for members not read: each named.
  void UnreadPage(classReport& report) const;
  void Stop(int number) const;
  [[nodiscard]] std::string DatabasePath() const;

  std::string id_;
  std::string identification_;
  std::int32_t tabIndex_ = 0;
  std::string dataFolder_;
  std::string loadError_;
  std::vector<std::string> loadNotes_;
  std::vector<FacilityGroup> groups_;
  std::vector<FacilityMember> members_;
  FacilityBilling billing_;
  // The members the last processing could not read, each named; empty when it read them all.
  std::vector<std::string> unread_;
  FacilityServices services_;
  // Registered with every member unit; its end unregisters it everywhere.
  std::unique_ptr<EventHandler> mEventHandler_;
};

// DataFolder & "Instalação-" & the Id as six digits & ".mdb"; empty for an
// Id outside 0 to 999999.
std::string FacilityDatabaseName(const std::string& DataFolder, std::int32_t Id);

// The first line of a period refused because members could not be read.
inline constexpr const char* kMembersUnread =
    "O faturamento do período não foi processado: as medições destas unidades não puderam ser lidas por inteiro, "
    "e não são faturadas como consumo zero.";

// The message of a period that is not one of the facility's.
inline constexpr const char* kOnlyConfiguredPeriods =
    "Por segurança, apenas os períodos de faturamento configurados na instalação podem ser processados.";

}  // namespace vexor
