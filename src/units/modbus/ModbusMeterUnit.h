// The Modbus energy meter unit: one core for every model, driven by the
// model's constant table. Settings, database attachment, the polling with
// its stored 15-minute rows and day marks, and the variable sets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "facility/FacilityBilling.h"
#include "reports/IReport_.h"
#include "units/framework/IFacilityUnit_.h"
#include "units/framework/PeriodReadings.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/cUnitBase.h"
#include "units/modbus/ModbusMeterModel.h"
#include "units/modbus/ModbusMeterPolling.h"
#include "units/modbus/ModbusMeterVars.h"
#include "units/vexor/web/VexorWebSession.h"

namespace vexor {

class Unit_Vexor;
class ModbusMeterExportationSource;
class ModbusMeterReportSource;

class ModbusMeterUnit : public cUnitBase, public IFacilityUnit_ {
 public:
  explicit ModbusMeterUnit(const ModbusMeterModel& model);
  ~ModbusMeterUnit() override;

  // Unit_ contract.
  cConnPars& ConnPars() override { return connPars_; }
  void ConnResetProcess() override { polling_.Reset(); }
  std::string Id(bool WebId = false) const override { return WebId ? idBytes_ : idText_; }
  std::string Identification() const override { return identification_; }
  std::int32_t Index() const override { return 0; }
  std::string Key() const override { return key_; }
  bool Locked() const override { return locked_; }
  void Locked(bool blnNewValue) override { locked_ = blnNewValue; }
  double MemMassEndDate() const override { return endDate_; }
  std::string MemMassName() const override { return memMassName_; }
  // Attaches the unit database: stored period, last row, last modem call.
  void MemMassName(const std::string& strNewValue) override;
  double MemMassStartDate() const override { return startDate_; }
  bool OnLine() const override { return onLine_; }
  void OnLine(bool blnNewValue) override { onLine_ = blnNewValue; }
  std::int32_t Protocol() const override { return 0; }
  void Protocol(std::int32_t) override {}
  std::int32_t TabIndex() const override { return tabIndex_; }
  void TabIndex(std::int32_t lngNewValue) override { tabIndex_ = lngNewValue; }
  std::int32_t UnitType() const override { return model_.UnitType; }
  std::string ConnGetProgressInfo() override;
  void GetVars(std::int32_t VarsSet, double StartDate, double EndDate) override;
  // Reads the unit's row of its own database in DataFolder(); false (logged)
  // for an Id without its family's form, a missing row or an unreadable file.
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  void MemMassSynchronize(const DatabaseProgress& PicBoxProgress, const std::string& PicBoxProgressCaption) override;
  void Terminate() override { RaiseUnitEvent(ObjectEventCode::Terminate); }
  VarsSetView Vars(std::int32_t VarsSet) override;
  void ConnCheckDataSource(bool) override {}
  // False for an address outside 1 to 255 (nothing is sent) and for a locked unit.
  [[nodiscard]] bool ConnPollable() const override;
  NextMessage ConnGetNextMessage() override;
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override;
  vexor::VarsGraphPars& VarsGraphPars() override;

  // Public members of the class.
  [[nodiscard]] const ModbusMeterModel& Model() const { return model_; }
  [[nodiscard]] const DaoStatus& LoadSettingsStatus() const { return loadStatus_; }
  // Rebuilds the marks of the unit database; the web is held off meanwhile.
  DaoStatus MemMassSynchronize(const DatabaseProgress& progress = {});
  [[nodiscard]] web::WebPermissions HTTPServerPermissions() const { return permissions_; }
  void HTTPServerPermissions(const web::WebPermissions& permissions) { permissions_ = permissions; }
  [[nodiscard]] bool AccessLocked() const;
  [[nodiscard]] bool HTTPConnType() const { return connPars_.ConnType == ConnTypeWebServer; }
  [[nodiscard]] const std::string& HTTPServerUrl() const { return httpServerUrl_; }
  void HTTPServerUrl(const std::string& url) { httpServerUrl_ = url; }
  [[nodiscard]] std::int64_t IdNumber() const { return idNumber_; }
  [[nodiscard]] const Unit_Vexor* Master() const { return master_; }
  [[nodiscard]] const std::array<double, 3>& MeterFactors() const { return meterFactors_; }
  [[nodiscard]] const std::array<bool, 2>& AutoSync() const { return autoSync_; }
  [[nodiscard]] const std::array<double, 3>& SyncDates() const { return syncDates_; }
  [[nodiscard]] const std::array<double, 3>& SyncStartDates() const { return syncStartDates_; }
  [[nodiscard]] bool SyncBusy() const { return syncBusy_; }
  [[nodiscard]] const ReadingRecord& Reading() const { return reading_; }
  [[nodiscard]] const ModbusMeterPolling& Polling() const { return polling_; }
  // Set 4 as its last GetVars loaded it.
  [[nodiscard]] const PeriodReadings& PeriodReadingsSet() const override { return periodReadings_; }
  // Stores a facility's bill share; a new or changed one clears the billing
  // sync state and raises BillingSettingsChanged, then DataStored.
  [[nodiscard]] bool AddBilling(double BillingDate, const std::string& BillingPars, std::int32_t BillingSync) override;
  // The stored billing periods in key order (none when unreadable, logged).
  [[nodiscard]] std::vector<ReportPeriod> BillingPeriods() const;
  // The stored bill of exactly that period, as the bills report reads it.
  [[nodiscard]] std::optional<FacilityBilling> BillingReportData(double StartDate, double EndDate) const;
  ModbusMeterReportSource& ReportSource();
  ModbusMeterExportationSource& ExportationSource();
  // Forgets every kept period that overlaps [Period[0], Period[1]].
  void VarsPeriodsInvalidate(const std::array<double, 2>& Period);
  [[nodiscard]] const std::array<double, 2>& VarsPeriod(std::int32_t VarsSet) const;
  [[nodiscard]] const DaoStatus& VarsStatus(std::int32_t VarsSet) const;
  // Database reads of set 0 since the unit was created.
  [[nodiscard]] std::int64_t VarsLoads() const { return varsLoads_; }
  // The millisecond clock of the readings (ElapsedMilliseconds unless a test sets another).
  void Clock(std::function<double()> elapsedMs) { clock_ = std::move(elapsedMs); }
  // The present time by the master's clock or the server's; nothing without either.
  [[nodiscard]] std::optional<double> PresentTime() const;

 protected:
  double ConnClockMs() const override;

 private:
  void Log(const std::string& line) const;
  void TakeReading(const ReadingRecord& values, double now);
  // Writes the row of a boundary and its day's mark in one transaction; the day.
  DaoResult<std::int32_t> StoreRow(double date, const MeterTotals& totals);

  const ModbusMeterModel& model_;
  cConnPars connPars_;
  std::unique_ptr<vexor::VarsGraphPars> graphPars_;
  ModbusMeterPolling polling_;
  std::function<double()> clock_;
  std::string idText_, idBytes_, key_, identification_, memMassName_, httpServerUrl_;
  std::int64_t idNumber_ = 0;
  std::int32_t tabIndex_ = 0;
  bool onLine_ = false;
  bool locked_ = false;
  bool syncBusy_ = false;
  bool serverTimeOnly_ = false;
  double startDate_ = 0, endDate_ = 0;
  const Unit_Vexor* master_ = nullptr;
  std::array<double, 3> meterFactors_{};
  web::WebPermissions permissions_;
  std::array<bool, 2> autoSync_{};
  std::array<double, 3> syncDates_{};
  std::array<double, 3> syncStartDates_{};
  DaoStatus loadStatus_;
  ReadingRecord reading_{};
  ReadingRecord current_{};
  bool currentOutdated_ = false;
  bool notFiniteLogged_ = false;
  // Sets 0 to 4: the period kept (after a successful load only), whether it loaded, why not.
  std::vector<double> set0_;
  std::vector<MeterRow> profileRows_;  // scratch of the load profile's reads, kept for its storage
  PeriodReadings periodReadings_;
  std::array<std::array<double, 2>, 5> periods_{};
  std::array<bool, 5> loaded_{};
  std::array<DaoStatus, 5> setStatus_;
  std::int64_t varsLoads_ = 0;
  std::unique_ptr<ModbusMeterReportSource> reportSource_;
  std::unique_ptr<ModbusMeterExportationSource> exportationSource_;
};

}  // namespace vexor
