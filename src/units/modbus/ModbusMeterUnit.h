// The Modbus energy meter unit: one core for every model, driven by the
// model's constant table. Settings, database attachment, the polling with
// its stored 15-minute rows and day marks, the variable sets and the
// exchange with the central server.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/IWebClient_.h"
#include "platform/DaoStatus.h"
#include "facility/FacilityBilling.h"
#include "reports/IReport_.h"
#include "units/framework/IFacilityUnit_.h"
#include "units/framework/PeriodReadings.h"
#include "units/framework/SessionDatabase.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/cMeterUnitBase.h"
#include "units/modbus/ModbusMeterModel.h"
#include "units/modbus/ModbusMeterPolling.h"
#include "units/modbus/ModbusMeterVars.h"
#include "units/modbus/ModbusMeterWebRecords.h"
#include "units/modbus/ModbusMeterWebStorage.h"
#include "units/modbus/MeterWebExchange.h"
#include "units/websync/WebSyncSession.h"

namespace vexor {

class Unit_Vexor;
class MeterBillsReportSource;
class MeterProfileExportationSource;

class ModbusMeterUnit : public cMeterUnitBase, public IWebClient_, public IFacilityUnit_, private MeterWebHost {
 public:
  explicit ModbusMeterUnit(const ModbusMeterModel& model);
  ~ModbusMeterUnit() override;
  // One member serves the unit contract and the web client's.
  std::string Id(bool WebId = false) const override { return cMeterUnitBase::Id(WebId); }

  // Unit_ contract.
  void ConnResetProcess() override { polling_.Reset(); }
  std::int32_t Protocol() const override { return 0; }
  void Protocol(std::int32_t) override {}
  std::int32_t UnitType() const override { return model_.UnitType; }
  std::string ConnGetProgressInfo() override;
  std::string ConnWaitInfo() override;
  void GetVars(std::int32_t VarsSet, double StartDate, double EndDate) override;
  // Reads the unit's row of its own database in DataFolder(); false
  // (LoadSettingsError says why) for an Id without its family's form, a
  // missing row, an unreadable file or a missing master that the model needs.
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  std::string LoadSettingsError() const override { return loadError_; }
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
  // Rebuilds the marks of the unit database; the web is held off meanwhile.
  DaoStatus MemMassSynchronize(const DatabaseProgress& progress = {});
  [[nodiscard]] WebPermissions HTTPServerPermissions() const override { return web_.Permissions; }
  void HTTPServerPermissions(const WebPermissions& permissions) override { web_.Permissions = permissions; }

  // IWebClient_ contract: the batch records and the unit's own page.
  bool AccessLocked() override;
  bool HTTPConnType() override { return WebFed(); }
  std::string HTTPServerUrl() override { return httpServerUrl_; }
  // Taken only on the configured server's scheme and host; anything else
  // leaves the unit without an address (and so out of the batches).
  void HTTPServerUrl(const std::string& strNewValue) override;
  std::int32_t ClientType() override { return UnitType(); }
  bool WebServicesRequested() override { return web_.Requested(); }
  void WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) override;
  void WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                         std::int32_t& WebOperation) override;
  void WebProcessResponse(const ByteString& Response, bool& Error) override;
  void WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) override;
  void WebProcessServerSyncs(const ByteString& ServerData, std::int32_t Start) override;
  void WebContext(std::shared_ptr<const WebManagerContext> context) override { webContext_ = std::move(context); }
  void EventHandlerAdd(const EventHandler& Handler, std::uint8_t EventGroup) override {
    ObjectEventSource::EventHandlerAdd(Handler, EventGroup);
  }
  void EventHandlerRemove(const EventHandler& Handler, std::uint8_t EventGroup) override {
    ObjectEventSource::EventHandlerRemove(Handler, EventGroup);
  }
  // The exchange state as it stands between replies.
  [[nodiscard]] const websync::WebSession& WebSessionState() const { return web_; }
  // 0 not synchronised, 1 download, 2 upload; kinds 0 settings, 1 billings, 2 measurements.
  [[nodiscard]] std::int32_t WebSyncMode(std::int32_t kind) const;
  // Writes the given dates of a kind into the unit's row.
  [[nodiscard]] DaoStatus SyncDatesSave(std::int32_t kind, std::optional<double> date,
                                        std::optional<double> startDate = std::nullopt);
  // Whether the server's two newest day marks differ from the stored ones.
  [[nodiscard]] bool WebMeasurementsSyncDiffers(std::int32_t dayA, std::int32_t markA, std::int32_t dayB,
                                                std::int32_t markB) const;
  [[nodiscard]] std::int64_t IdNumber() const { return idNumber_; }
  [[nodiscard]] const Unit_Vexor* Master() const { return master_; }
  [[nodiscard]] const std::array<double, 3>& MeterFactors() const { return meterFactors_; }
  [[nodiscard]] const std::array<bool, 2>& AutoSync() const { return web_.AutoSync; }
  // Settings, billings, measurements.
  [[nodiscard]] std::array<double, 3> SyncDates() const {
    return {web_.LocalDates[0], web_.LocalDates[1], web_.LocalDates[2]};
  }
  [[nodiscard]] std::array<double, 3> SyncStartDates() const { return {0, web_.StartDates[1], web_.StartDates[2]}; }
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
  MeterBillsReportSource& ReportSource();
  MeterProfileExportationSource& ExportationSource();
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
  void Log(const std::string& line) const override;
  // Attaches the unit database: stored period, last row, last modem call.
  void ReadMemMass(DaoDatabase& db) override;
  void TakeReading(const ReadingRecord& values, double now);
  [[nodiscard]] bool WebFed() const { return connPars_.ConnType == ConnTypeWebServer; }

  // The web exchange (ModbusMeterUnit_Web.cpp), on the meters' shared page exchange.
  websync::WebSession& Session();
  MeterWebExchange Exchange();
  MeterWebTarget WebTarget() const override;
  SessionDatabase* WebSessionDatabase() override { return &webDb_; }
  void WebLog(const std::string& line) const override;
  std::optional<ByteString> WebSettingsBody(const ByteString& head) override;
  bool WebSettingsReceived(const ByteString& payload, const std::optional<websync::SyncDateWrite>& dates,
                           const std::function<void()>& commit,
                           const std::function<void(const std::string& why)>& end) override;
  void WebDayStored(const DatePair& window, const std::optional<std::array<double, 2>>& period) override;
  void WebBillingsStored(const DatePair& dates) override;
  // The running unit follows the accepted fields of received settings.
  void WebTakeSettings(const ModbusSettingsCheck& check);
  // Writes the row of a boundary and its day's mark in one transaction; the day.
  DaoResult<std::int32_t> StoreRow(double date, const MeterTotals& totals);

  const ModbusMeterModel& model_;
  // Open from the first stored row on, across passes: an idle connection
  // holds no lock on the file, and a rebuilt or replaced file is opened afresh.
  SessionDatabase sessionDb_;
  std::unique_ptr<vexor::VarsGraphPars> graphPars_;
  ModbusMeterPolling polling_;
  std::function<double()> clock_;
  std::string httpServerUrl_;
  bool syncBusy_ = false;
  bool serverTimeOnly_ = false;
  const Unit_Vexor* master_ = nullptr;
  std::array<double, 3> meterFactors_{};
  websync::WebSession web_{ModbusMeterStates()};
  // Kept from a web session's first write to its end.
  SessionDatabase webDb_{SessionDatabase::Bulk{}};
  std::shared_ptr<const WebManagerContext> webContext_;
  double lastAppendedStamp_ = 0;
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
  std::unique_ptr<MeterBillsReportSource> reportSource_;
  std::unique_ptr<MeterProfileExportationSource> exportationSource_;
  std::string loadError_;
};

}  // namespace vexor
