// The Landis+Gyr E34A condominium meter (unit type 90): one unit a meter,
// addressed by its serial so that any number share one line. Readings are
// stamped with a registrar's clock (the master) or the central server's, and
// the reading nearest each 15-minute boundary is stored with its day's mark.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/IWebClient_.h"
#include "common/EventHandler.h"
#include "facility/FacilityBilling.h"
#include "reports/IReport_.h"
#include "platform/DaoStatus.h"
#include "units/framework/IFacilityUnit_.h"
#include "units/framework/PeriodReadings.h"
#include "units/framework/SessionDatabase.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/cMeterUnitBase.h"
#include "units/framework/modSyncMarks.h"
#include "units/nbr14522/E34aPolling.h"
#include "units/nbr14522/E34aVars.h"
#include "units/nbr14522/E34aWebRecords.h"
#include "units/websync/WebSyncSession.h"

namespace vexor {

class Unit_Vexor;
class MeterBillsReportSource;
class MeterProfileExportationSource;

class Unit_LandisGyr_E34A : public cMeterUnitBase, public IWebClient_, public IFacilityUnit_, private MeterWebHost {
 public:
  Unit_LandisGyr_E34A();
  ~Unit_LandisGyr_E34A() override;
  // One member serves the unit contract and the web client's.
  std::string Id(bool WebId = false) const override { return cMeterUnitBase::Id(WebId); }

  // Unit_ contract.
  void ConnResetProcess() override {}
  std::int32_t Protocol() const override { return 4; }
  void Protocol(std::int32_t) override {}
  std::int32_t UnitType() const override { return 90; }
  std::string ConnGetProgressInfo() override;
  std::string ConnWaitInfo() override;
  void GetVars(std::int32_t VarsSet, double StartDate, double EndDate) override;
  // Reads the unit's row of its own database in DataFolder() (MasterId is
  // not used: the row names the master); false (logged) for an Id that is
  // not eight digits, a missing row or an unreadable file.
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  void MemMassSynchronize(const DatabaseProgress& PicBoxProgress, const std::string& PicBoxProgressCaption) override;
  void Terminate() override { RaiseUnitEvent(ObjectEventCode::Terminate); }
  VarsSetView Vars(std::int32_t VarsSet) override;
  void ConnCheckDataSource(bool) override {}
  // False for a locked unit and after its identity failed three times in a row.
  [[nodiscard]] bool ConnPollable() const override;
  NextMessage ConnGetNextMessage() override;
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override;
  vexor::VarsGraphPars& VarsGraphPars() override;

  // IWebClient_ contract (Unit_LandisGyr_E34A_Web.cpp): the batch records of
  // type 90 and the unit's own page on the meters' shared exchange.
  [[nodiscard]] WebPermissions HTTPServerPermissions() const override { return web_.Permissions; }
  void HTTPServerPermissions(const WebPermissions& permissions) override { web_.Permissions = permissions; }
  bool AccessLocked() override;
  bool HTTPConnType() override { return WebFed(); }
  std::string HTTPServerUrl() override { return httpServerUrl_; }
  // Taken only on the configured server's scheme and host.
  void HTTPServerUrl(const std::string& strNewValue) override;
  std::int32_t ClientType() override { return 90; }
  bool WebServicesRequested() override { return web_.Requested(); }
  void WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) override;
  void WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                         std::int32_t& WebOperation) override;
  void WebProcessResponse(const ByteString& Response, bool& Error) override;
  // Only a unit fed by the server takes them: a polled one keeps its readings.
  void WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) override;
  void WebProcessServerSyncs(const ByteString& ServerData, std::int32_t Start) override;
  void WebContext(std::shared_ptr<const WebManagerContext> context) override { webContext_ = std::move(context); }
  void EventHandlerAdd(const EventHandler& Handler, std::uint8_t EventGroup) override {
    ObjectEventSource::EventHandlerAdd(Handler, EventGroup);
  }
  void EventHandlerRemove(const EventHandler& Handler, std::uint8_t EventGroup) override {
    ObjectEventSource::EventHandlerRemove(Handler, EventGroup);
  }
  [[nodiscard]] const websync::WebSession& WebSessionState() const { return web_; }

  // IFacilityUnit_: a new or changed bill clears the bills' sync state and
  // raises BillingSettingsChanged, then DataStored.
  [[nodiscard]] bool AddBilling(double BillingDate, const std::string& BillingPars, std::int32_t BillingSync) override;
  [[nodiscard]] const PeriodReadings& PeriodReadingsSet() const override { return periodReadings_; }

  // The stored billing periods in key order (none when unreadable, logged).
  [[nodiscard]] std::vector<ReportPeriod> BillingPeriods() const;
  // Mode 0 the stored billing periods; mode 1 those with the stored data
  // before and after them, else calendar months; any other mode none.
  [[nodiscard]] std::vector<ReportPeriod> UnitBillingPeriodsGet(std::int32_t Mode) const;
  // The stored bill of exactly that period, as the bills report reads it.
  [[nodiscard]] std::optional<FacilityBilling> UnitBillingLoad(double StartDate, double EndDate) const;
  MeterBillsReportSource& ReportSource();
  MeterProfileExportationSource& ExportationSource();

  // Rebuilds the marks of the unit database.
  DaoStatus MemMassSynchronize(const DatabaseProgress& progress = {});
  [[nodiscard]] const Unit_Vexor* Master() const { return master_; }
  [[nodiscard]] const std::array<bool, 2>& AutoSync() const { return web_.AutoSync; }
  // Settings, bills, measurements.
  [[nodiscard]] std::array<double, 3> SyncDates() const {
    return {web_.LocalDates[0], web_.LocalDates[1], web_.LocalDates[2]};
  }
  [[nodiscard]] std::array<double, 3> SyncStartDates() const { return {0, web_.StartDates[1], web_.StartDates[2]}; }
  [[nodiscard]] bool SyncBusy() const { return syncBusy_; }
  [[nodiscard]] const E34aRow& LastReading() const { return reading_; }
  [[nodiscard]] const E34aRow& LastStored() const { return stored_; }
  // The present time by the master's clock or the server's; nothing without either.
  [[nodiscard]] std::optional<double> PresentTime() const;
  // Forgets every kept period that overlaps [Period[0], Period[1]].
  void VarsPeriodsInvalidate(const std::array<double, 2>& Period);
  [[nodiscard]] const std::array<double, 2>& VarsPeriod(std::int32_t VarsSet) const;
  // The millisecond clock of the readings (ElapsedMilliseconds unless a test sets another).
  void Clock(std::function<double()> elapsedMs) { clock_ = std::move(elapsedMs); }
  // The reader serial of the requests (the program volume's unless set).
  void ReaderSerial(const nbr14522::ReaderSerial& serial) {
    readerSerial_ = serial;
    request_.clear();
  }

 protected:
  double ConnClockMs() const override;

 private:
  void Log(const std::string& line) const override;
  void ReadMemMass(DaoDatabase& db) override;
  void FindMaster(const std::string& masterId);
  void DropMaster();
  void TakeReading(double now, const E34aTotals& totals);
  // Writes the row and its day's mark in one transaction; the day.
  DaoResult<std::int32_t> StoreRow(const E34aRow& row);
  [[nodiscard]] bool WebFed() const { return connPars_.ConnType == ConnTypeWebServer; }

  // The web exchange (Unit_LandisGyr_E34A_Web.cpp).
  MeterWebExchange Exchange();
  MeterWebTarget WebTarget() const override;
  void WebLog(const std::string& line) const override;
  std::optional<ByteString> WebSettingsBody(const ByteString& head) override;
  bool WebSettingsReceived(const ByteString& payload, const std::optional<websync::SyncDateWrite>& dates,
                           const std::function<void()>& commit,
                           const std::function<void(const std::string& why)>& end) override;
  void WebDayStored(const DatePair& window, const std::optional<std::array<double, 2>>& period) override;
  void WebBillingsStored(const DatePair& dates) override;
  void WebTakeSettings(const E34aSettingsCheck& check);

  std::unique_ptr<vexor::VarsGraphPars> graphPars_;
  // Kept open from pass to pass and between graph requests: opening the
  // file costs more than storing a reading or reading a month of rows.
  SessionDatabase session_;
  std::function<double()> clock_;
  std::optional<nbr14522::ReaderSerial> readerSerial_;
  ByteString request_;
  E34aAnswerCheck check_;
  Unit_Vexor* master_ = nullptr;
  // Lets the master go when it terminates, so it is never reached dangling.
  EventHandler masterListener_;
  bool syncBusy_ = false;
  websync::WebSession web_{ModbusMeterStates()};
  std::shared_ptr<const WebManagerContext> webContext_;
  std::string httpServerUrl_;
  // The reading's tick (ms) and the one last sent in a batch.
  double currentStamp_ = 0;
  double lastAppendedStamp_ = 0;
  E34aRow reading_;
  E34aRow stored_;
  E34aCurrentRecord current_{};
  bool currentOutdated_ = false;
  std::vector<double> set0_;
  PeriodReadings periodReadings_;
  std::array<std::array<double, 2>, 5> periods_{};
  std::array<bool, 5> loaded_{};
  std::unique_ptr<MeterBillsReportSource> reportSource_;
  std::unique_ptr<MeterProfileExportationSource> exportationSource_;
};

}  // namespace vexor
