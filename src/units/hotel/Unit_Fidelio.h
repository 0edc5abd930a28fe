// The hotel occupancy unit (type 100): follows the daily occupancy of one
// hotel from the dBASE export its property-management system writes, keeps
// one row per day and one mark per month in its own database, and exchanges
// its months with the central server.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "comm/IWebClient_.h"
#include "common/ClassEvent.h"
#include "common/LocaleInfo.h"
#include "platform/DaoStatus.h"
#include "reports/IExportation_.h"
#include "units/framework/UnitSettingsRead.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/cUnitBase.h"
#include "units/hotel/FidelioExport.h"
#include "units/hotel/FidelioWeb.h"
#include "units/hotel/OccupancySeries.h"
#include "units/websync/WebRestoreFile.h"
#include "units/websync/WebSyncPage.h"
#include "units/websync/WebSyncSession.h"

namespace vexor {

class DaoDatabase;
struct SettingsRowRead;

// What DataSourceGetInfo finds; a value the file does not give keeps the
// caller's.
struct FidelioSourceInfo {
  double FirstDate = 0;
  std::int32_t FirstOccupation = 0;
  double LastDate = 0;
  std::int32_t LastOccupation = 0;
  double LastUpdate = 0;
  std::int32_t RecordsCount = 0;
};

class Unit_Fidelio : public cUnitBase, public IWebClient_, private websync::PageHost {
 public:
  static constexpr std::int32_t kUnitType = 100;

  Unit_Fidelio();
  ~Unit_Fidelio() override;

  // Unit_ contract.
  cConnPars& ConnPars() override { return connPars_; }
  void ConnResetProcess() override {}
  ConnStatusCode ConnStatus() const override { return ConnStatusCode{}; }
  void ConnStatus(ConnStatusCode) override {}
  std::string Id(bool WebId = false) const override { return WebId ? webClientId_ : id_; }
  std::string Identification() const override { return identification_; }
  std::int32_t Index() const override { return 0; }
  std::string Key() const override { return key_; }
  bool Locked() const override { return false; }
  void Locked(bool) override {}
  double MemMassEndDate() const override { return 0; }
  std::string MemMassName() const override { return {}; }
  void MemMassName(const std::string&) override {}
  double MemMassStartDate() const override { return 0; }
  bool OnLine() const override { return onLine_; }
  void OnLine(bool blnNewValue) override { onLine_ = blnNewValue; }
  std::int32_t Protocol() const override { return 0; }
  void Protocol(std::int32_t) override {}
  std::int32_t TabIndex() const override { return tabIndex_; }
  void TabIndex(std::int32_t lngNewValue) override { tabIndex_ = lngNewValue; }
  std::int32_t UnitType() const override { return kUnitType; }
  std::string ConnGetProgressInfo() override { return {}; }
  void GetVars(std::int32_t, double, double) override {}
  // The unit's row of its own database in DataFolder(); false when it has none
  // or cannot be read (LoadSettingsStatus says why).
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  // Taken by the next LoadSettings when read from the unit's own file for its own Id.
  void SettingsRead(std::shared_ptr<const UnitSettingsRead> read) override;
  void ServerRestoreRead(const FileRestore& file, const UnitRestore& unit) override;
  [[nodiscard]] bool ServerRestoreRunning() const override { return web_.Restore.Active; }
  // No caller makes it on a hotel unit: the unit's own MemMassSynchronize() does.
  void MemMassSynchronize(const DatabaseProgress&, const std::string&) override { (void)MemMassSynchronize(); }
  void Terminate() override { RaiseUnitEvent(ObjectEventCode::Terminate); }
  // The reading of the export; FullReading reads every record.
  void ConnCheckDataSource(bool FullReading) override;
  NextMessage ConnGetNextMessage() override { return {}; }
  ResponseOutcome ConnProcessResponse(const ByteString&, std::int32_t, bool) override { return {}; }
  vexor::VarsGraphPars& VarsGraphPars() override;
  void MemMassReadAll() override;

  // Public members of the class.
  [[nodiscard]] std::int32_t Flag() const { return flag_; }
  void Flag(std::int32_t value) { flag_ = value >= 0 && value <= 5 ? value : 0; }
  [[nodiscard]] std::int32_t Capacity() const { return capacity_; }
  void Capacity(std::int32_t value) { capacity_ = value & 0x7FFF; }
  [[nodiscard]] std::int32_t ConnType() const { return connType_; }
  void ConnType(std::int32_t value) { connType_ = value == 2 || value == 3 ? value : 2; }
  [[nodiscard]] const std::string& DataSource() const { return dataSource_; }
  void DataSource(const std::string& value);
  void Id(const std::string& value);
  void Identification(const std::string& value);
  [[nodiscard]] std::int64_t IdNumber() const { return idNumber_; }
  [[nodiscard]] bool FullReadingPending() const { return fullReadingPending_; }
  [[nodiscard]] const std::string& DatabasePath() const { return databasePath_; }
  [[nodiscard]] const DaoStatus& LoadSettingsStatus() const { return loadStatus_; }
  // The locale the export's numbers are read in (the user's by default).
  void Locale(const LocaleInfo& locale) { locale_ = locale; }

  // Summary of the export file; nothing when it is missing or cannot be read.
  [[nodiscard]] std::optional<FidelioSourceInfo> DataSourceGetInfo(FidelioSourceInfo info) const;
  // Rebuilds the marks of the unit database; the web is held off meanwhile.
  DaoStatus MemMassSynchronize();
  // The daily series of the period and its summary. A database that cannot be
  // read gives nothing, with why.
  [[nodiscard]] DaoResult<std::vector<OccupancyVars1>> SimulationGetVars1(double StartDate, double EndDate) const;
  [[nodiscard]] static OccupancyVars2 SimulationGetVars2(const std::vector<OccupancyVars1>& Vars1) {
    return SummarizeOccupancy(Vars1);
  }

  // The newest day and when the export was last looked at and written.
  struct CurrentRecord {
    double CurrentDate = 0;
    std::int32_t CurrentCapacity = 0, CurrentOccupation = 0;
    double LastCheckTime = 0, SourceFileTime = 0;
  };
  [[nodiscard]] const CurrentRecord& Current() const { return current_; }
  [[nodiscard]] double StoredFirstDate() const { return storedFirst_; }
  [[nodiscard]] double StoredLastDate() const { return storedLast_; }

  // Class events: rows stored (first and last day concerned), then changed.
  ClassEvent<double, double> MemMassUpdated;
  ClassEvent<> MemMassChanged;

  // IWebClient_ contract.
  bool AccessLocked() override;
  bool HTTPConnType() override { return connPars_.ConnType == ConnTypeWebServer; }
  std::string HTTPServerUrl() override { return httpServerUrl_; }
  // Taken only on the configured server's scheme and host.
  void HTTPServerUrl(const std::string& strNewValue) override;
  [[nodiscard]] WebPermissions HTTPServerPermissions() const override { return web_.Permissions; }
  void HTTPServerPermissions(const WebPermissions& permissions) override { web_.Permissions = permissions; }
  std::int32_t ClientType() override { return kUnitType; }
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
  // The exchange as it stands between replies.
  [[nodiscard]] const websync::WebSession& WebSessionState() const { return web_; }
  [[nodiscard]] std::array<double, 2> SyncDates() const { return {web_.LocalDates[0], web_.LocalDates[kDataKind]}; }
  [[nodiscard]] double DataSyncStartDate() const { return web_.StartDates[kDataKind]; }

  // The unit as the exportation panel's source.
  IExportation_& ExportationSource();

  // The months travel as the kernel's month kind.
  static constexpr int kDataKind = websync::kKindInterruptions;

 private:
  // The repair of the unit's file while it runs (cUnitBase::RepairDamagedFile).
  [[nodiscard]] bool RepairsWhileRunning() const override { return true; }
  void FileRepaired(bool restoreOwed, bool generalLost) override;
  // Stores the rows of a reading (the unit's file repaired first, or at once
  // when the store meets damage); false when the file refused them.
  bool StoreReading(const std::vector<FidelioDay>& rows);

  void Log(const std::string& line) const override;
  void WebLog(const std::string& line) const override;
  // Reads the export and stores what is new; a failure is logged once.
  void ReadSource(bool full);
  bool WebFed() const { return connPars_.ConnType == ConnTypeWebServer; }
  websync::WebSession& Session();
  websync::PageLoop WebPage();
  std::optional<ByteString> WebBuildBody(std::int32_t state, const ByteString& head,
                                         std::string& progressDate) override;
  bool WebDispatch(std::int32_t state, const ByteString& payload) override;
  [[nodiscard]] std::string WebProgressPrefix() const override { return FidelioProgressPrefix(idNumber_); }
  DaoStatus WebEndRestore(const RestoreCounts&) override;
  void WebFileDamaged(const DaoStatus& status) override { (void)RepairDamageMet(status); }
  DaoStatus WebFileStatus() override { return FileStatus(); }
  bool WebSettingsProcess(const ByteString& payload);
  bool WebSyncListProcess(const ByteString& payload);
  bool WebMonthProcess(const ByteString& payload);

  cConnPars connPars_;
  std::string id_, webClientId_, key_, identification_, dataSource_, databasePath_;
  std::int64_t idNumber_ = 0;
  std::int32_t tabIndex_ = 0, flag_ = 0, capacity_ = 0, connType_ = 2;
  bool onLine_ = false, fullReadingPending_ = false, synchronizing_ = false, readOk_ = false;
  CurrentRecord current_;
  double storedFirst_ = 0, storedLast_ = 0;
  // The rows of a reading the file refused: stored before the data file is
  // read again, which waits until then (its time is taken as read).
  std::vector<FidelioDay> unstored_;
  // A reading is being stored: a full one asked meanwhile waits for the next check.
  bool storing_ = false;
  DaoStatus loadStatus_;
  std::shared_ptr<const SettingsRowRead> readAhead_;
  std::optional<LocaleInfo> locale_;
  std::string httpServerUrl_;
  websync::WebSession web_;
  std::shared_ptr<const WebManagerContext> webContext_;
  std::unique_ptr<vexor::VarsGraphPars> graphPars_;
  std::unique_ptr<IExportation_> exportation_;
};

}  // namespace vexor
