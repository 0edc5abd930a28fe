// The maker's registrar meter (unit types -1 to 3) and the virtual unit (-3).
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
#include "platform/DaoStatus.h"
#include "units/framework/ConnSettings.h"
#include "units/framework/ConnStats.h"
#include "units/framework/IFacilityUnit_.h"
#include "units/framework/PeriodReadings.h"
#include "units/framework/SessionDatabase.h"
#include "units/framework/Unit_.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/cUnitBase.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/TimeReference.h"
#include "units/vexor/VexorPolling.h"
#include "units/vexor/simulation/SimulationPers.h"
#include "units/vexor/simulation/SimulationTypes.h"
#include "units/vexor/simulation/SimulationUnit.h"
#include "units/vexor/web/VexorWebSession.h"
#include "units/websync/WebRestoreFile.h"
#include "units/websync/WebSyncPage.h"

namespace vexor {

class DaoDatabase;
class VexorExportationSource;
class VexorReportSource;

class Unit_Vexor;
struct VexorWebTarget;
struct VexorLoadRead;

// Values per record of the current values (set -1) and of the contract days (set 5).
inline constexpr std::size_t kCurrentVarsValues = 35;
inline constexpr std::size_t kContractDayValues = 25;

// The last row of a unit database's "Log de conexão".
struct ConnLogRow {
  double Data = 0;
  double DurationSetup = 0;
  double DurationTotal = 0;
  std::string Resultado;
};

// Where a registrar meter's data live: the downloaded image and closed
// intervals go in, the stored period and last access come out.
class VexorUnitStorage : public VexorStorage {
 public:
  // The first and last stored interval of the meter, when any.
  [[nodiscard]] virtual std::optional<std::array<double, 2>> MemMassGetStoredPeriod(const Unit_Vexor& unit) = 0;
  [[nodiscard]] virtual std::optional<ConnLogRow> LastConnLogRow(const Unit_Vexor& unit) = 0;
  // Why the last of those two reads failed; ok when it found what was there.
  [[nodiscard]] virtual DaoStatus ReadStatus() const { return DaoStatus::Ok(); }
};

// A member of a virtual unit.
struct SubUnit {
  std::int32_t Index = 0;
  double K = 0;
  bool Master = false;
  // Cleared when the member announces that it goes away.
  Unit_Vexor* MemberUnit = nullptr;
};

// A row of "Configurações gerais" as the unit loads it; the connection
// columns, as stored, are the ConnSettings base.
struct VexorSettingsRow : ConnSettings {
  std::int32_t Indice = 0;
  bool Enabled = false;
  std::string Identification;
  std::int32_t Protocolo = 0;
  bool LeituraCompleta = false;
  // Demands, power factors, consumptions.
  std::array<double, 3> CotaMinima{};
  std::array<double, 3> CotaMaxima{};
  std::array<std::int32_t, 3> CasasDecimais{};
  std::array<std::int32_t, 3> Unidade{};
  std::array<bool, 2> AutoSincronismo{};
  std::array<double, 5> Sincronismo{};
  // Element 0 is not stored.
  std::array<double, 5> InicioDeSincronizacao{};
  // The lowest meter number among the registrar's rows; 0 when not known.
  std::int32_t LowestMeter = 0;
};

// A row of a virtual unit's "Unidades".
struct VexorMemberRow {
  std::string Id;
  std::int32_t Indice = 0;
  double K = 0;
  bool Master = false;
};

class Unit_Vexor : public cUnitBase,
                   public SimulationUnit,
                   public IWebClient_,
                   public IFacilityUnit_,
                   private websync::PageHost {
 public:
  Unit_Vexor();
  ~Unit_Vexor() override;

  // Unit_ contract.
  cConnPars& ConnPars() override { return connPars_; }
  void ConnResetProcess() override { polling_.ResetProcess(); }
  std::string Id(bool WebId = false) const override { return WebId ? webClientId_ : id_; }
  std::string Identification() const override { return identification_; }
  std::int32_t Index() const override { return 0; }
  std::string Key() const override { return key_; }
  bool Locked() const override { return locked_; }
  void Locked(bool blnNewValue) override { locked_ = blnNewValue; }
  double MemMassEndDate() const override;
  std::string MemMassName() const override { return memMassName_; }
  void MemMassName(const std::string& strNewValue) override;
  double MemMassStartDate() const override;
  bool OnLine() const override { return onLine_; }
  void OnLine(bool blnNewValue) override { onLine_ = blnNewValue; }
  std::int32_t Protocol() const override { return 0; }
  void Protocol(std::int32_t) override {}
  std::int32_t TabIndex() const override { return tabIndex_; }
  void TabIndex(std::int32_t lngNewValue) override { tabIndex_ = lngNewValue; }
  std::int32_t UnitType() const override { return polling_.UnitType; }
  std::string ConnGetProgressInfo() override;
  void GetVars(std::int32_t VarsSet, double StartDate, double EndDate) override;
  // Reads the unit's own database in DataFolder(); false also when it cannot
  // be read (LoadSettingsStatus says why).
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  void SettingsRead(std::shared_ptr<const UnitSettingsRead> read) override;
  void ServerRestoreRead(const FileRestore& file, const UnitRestore& unit) override;
  [[nodiscard]] bool ServerRestoreRunning() const override { return web_.Restore.Active; }
  [[nodiscard]] DaoStatus ReadReadingsLoss(ReadingsLoss& out) const override;
  void MemMassSynchronize(const DatabaseProgress& PicBoxProgress, const std::string& PicBoxProgressCaption) override;
  // Outcome of the last MemMassSynchronize.
  [[nodiscard]] const DaoStatus& MemMassSynchronizeStatus() const { return syncStatus_; }
  void Terminate() override;
  // Sets 0 to 6 and the current values (-1), over the layout of each set;
  // reading the current values marks them as seen.
  VarsSetView Vars(std::int32_t VarsSet) override;
  void ConnCheckDataSource(bool) override {}
  [[nodiscard]] bool ConnPollable() const override;
  NextMessage ConnGetNextMessage() override;
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override;
  vexor::VarsGraphPars& VarsGraphPars() override;
  // The same three listener lists as the unit's.
  void EventHandlerAdd(const EventHandler& Handler, std::uint8_t EventGroup) override {
    ObjectEventSource::EventHandlerAdd(Handler, EventGroup);
  }
  void EventHandlerRemove(const EventHandler& Handler, std::uint8_t EventGroup) override {
    ObjectEventSource::EventHandlerRemove(Handler, EventGroup);
  }

  // IWebClient_ contract: the exchange with the per-unit page of the central server.
  bool AccessLocked() override;
  bool HTTPConnType() override { return connPars_.ConnType == ConnTypeWebServer; }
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
  // Set by the central-server session; all 0 until then.
  void HTTPServerPermissions(const WebPermissions& permissions) override { web_.Permissions = permissions; }
  [[nodiscard]] WebPermissions HTTPServerPermissions() const override { return web_.Permissions; }
  // The exchange state as it stands between replies.
  [[nodiscard]] const web::WebSession& WebSessionState() const { return web_; }

  // Settings loading from rows already read: the registrar meter's row, or
  // for a virtual unit its row and its member rows, matched against `units`
  // (the units loaded so far). False for an Id of neither 8 nor 13 characters
  // or without a row.
  bool LoadSettingsFrom(const std::string& Id, const std::optional<VexorSettingsRow>& row,
                        const std::vector<VexorMemberRow>& members, const std::vector<Unit_*>& units,
                        const std::string& dataFolder);

  // Public members of the class.
  [[nodiscard]] const DaoStatus& LoadSettingsStatus() const { return loadStatus_; }
  void Identification(const std::string& name);
  void MemMassFullReading(bool value) { polling_.MemMassFullReading = value; }
  [[nodiscard]] bool MemMassFullReading() const { return polling_.MemMassFullReading; }
  [[nodiscard]] std::array<std::int32_t, 2> Unit() const { return unit_; }
  void Unit(std::int32_t Unit0, std::int32_t Unit1);
  [[nodiscard]] std::array<double, 2> Ymax() const { return ymax_; }
  void Ymax(double Ymax0, double Ymax1) { ymax_ = {Ymax0, Ymax1}; }
  [[nodiscard]] std::array<double, 2> Ymin() const { return ymin_; }
  void Ymin(double Ymin0, double Ymin1) { ymin_ = {Ymin0, Ymin1}; }
  std::string UserCompany, UserEmail, UserName, UserPhone;
  // A copy of the registrar's time reference, for meters that take their clock from it.
  [[nodiscard]] TimeReference MasterTimeReference() const { return polling_.Reference(); }

  [[nodiscard]] std::int64_t SerialNumber() const { return polling_.SerialNumber; }
  [[nodiscard]] std::int32_t MeterNumber() const { return polling_.MeterNumber; }
  [[nodiscard]] double FirmwareDate() const { return polling_.FirmwareDate; }
  [[nodiscard]] bool MassMemoryStored() const { return polling_.MassMemoryStored; }
  [[nodiscard]] bool IsVirtual() const { return isVirtual_; }
  [[nodiscard]] const std::vector<SubUnit>& SubUnits() const { return subUnits_; }
  [[nodiscard]] bool CurrentVarsStale() const { return currentVarsStale_; }
  [[nodiscard]] bool SimulationParsStale() const { return ParsCacheStale; }

  // The simulation's view of the unit.
  std::string SimulationDatabase() const override { return memMassName_; }
  std::int32_t SimulationMeter() const override { return polling_.MeterNumber; }
  bool SimulationIsVirtual() const override { return isVirtual_; }
  std::vector<SimulationMember> SimulationMembers() const override;
  std::string SimulationIdentification() const override { return identification_; }

  // Why the last GetVars of a set failed (ok when it loaded).
  [[nodiscard]] const DaoStatus& VarsStatus(std::int32_t VarsSet) const override;
  // IFacilityUnit_: set 4 as loaded by its last GetVars.
  [[nodiscard]] const PeriodReadings& PeriodReadingsSet() const override { return periodReadings_; }
  // Registrars take no share of a facility bill (the facility hands bills
  // only to the meter types that keep them): nothing is stored.
  [[nodiscard]] bool AddBilling(double, const std::string&, std::int32_t) override { return false; }
  // Forgets every kept set whose period overlaps [Period[0], Period[1]].
  void VarsCacheInvalidate(const std::array<double, 2>& Period);
  // The start and end of each billing period of the meter (a virtual unit's master member's).
  [[nodiscard]] DaoStatus GetBillingPeriodDates(std::vector<std::array<double, 2>>& dates,
                                                SimulationProgress* progress);
  // Database reads of the kept sets since the unit was created.
  [[nodiscard]] std::int64_t VarsLoads() const { return varsLoads_; }
  // The registrar's instantaneous values received another way than the
  // polling (the central server's copy): the current values are rebuilt from them.
  void TimeReferenceReceived(const TimeReference& reference);
  [[nodiscard]] const std::array<double, 5>& LocalSyncDates() const { return web_.LocalDates; }
  [[nodiscard]] const std::array<double, 5>& SyncStartDates() const { return web_.StartDates; }
  [[nodiscard]] const VexorPolling& Polling() const { return polling_; }

  // Replaces the unit database as the unit's storage (nullptr: the database again).
  void SetStorage(VexorUnitStorage* storage) { storage_ = storage; }

  // Downloads the whole mass memory at the next pass.
  void MemMassReadAll() override { polling_.MemMassFullReading = true; }
  [[nodiscard]] bool MemMassReadingAll() const override { return polling_.MemMassFullReading; }
  // Writes the connection parameters into every row of the unit database's
  // "Configurações gerais" (all meters of the registrar share them); the
  // requests are built from the parameters at every pass.
  [[nodiscard]] DaoStatus MemMassUpdateConnSettings() override;
  // A stored interruption month was rewritten: the interruptions are no
  // longer in step with the central server.
  void InterruptionsChanged() { web_.LocalDates[3] = 0; }

  void SubUnitAdd(Unit_Vexor& Unit, std::int32_t Index, double K, bool Master);

  // The unit as the source of its analysis reports, with the work area of
  // the last period processed; made on first use, alive as long as the unit.
  VexorReportSource& ReportSource();
  // The unit as the source of its interval data exportation.
  VexorExportationSource& ExportationSource();

 private:
  void mEventHandler_ObjectEvent(ObjectEventSource& objSource, std::int32_t lngEvent, const EventArgs& args);
  void LoadGraphPars(const VexorSettingsRow& row);
  VexorUnitStorage& Storage();
  // True (and logged) when the Modbus address is outside 1 to 255.
  bool AddressRefused() const;

  cConnPars connPars_;
  std::unique_ptr<vexor::VarsGraphPars> varsGraphPars_;
  VexorPolling polling_;
  VexorUnitStorage* storage_ = nullptr;
  std::unique_ptr<VexorUnitStorage> database_;
  // What the loader read ahead for the next LoadSettings, and while it runs
  // the part it took (its file's stored period and last access).
  std::shared_ptr<const VexorLoadRead> readAhead_;
  const VexorLoadRead* loading_ = nullptr;

  std::string id_, webClientId_, identification_, key_, memMassName_;
  bool locked_ = false;
  bool onLine_ = false;
  std::int32_t tabIndex_ = 0;
  mutable double storedStart_ = 0;
  mutable double storedEnd_ = 0;

  bool isVirtual_ = false;
  std::vector<SubUnit> subUnits_;
  std::unique_ptr<EventHandler> mEventHandler_;
  std::unique_ptr<VexorReportSource> reportSource_;
  std::unique_ptr<VexorExportationSource> exportationSource_;
  bool currentVarsStale_ = false;
  bool memMassSynchronizing_ = false;
  DaoStatus syncStatus_;
  DaoStatus loadStatus_;
  // The first read of the last MemMassName assignment that failed.
  DaoStatus memMassNameStatus_;
  // The wrong address last logged, so that it is logged once.
  mutable std::optional<std::int32_t> loggedBadAddress_;

  std::array<std::int32_t, 2> unit_{};
  std::array<double, 2> ymax_{};
  std::array<double, 2> ymin_{};
  // The web exchange: state, pending kinds, sync dates, lists and permissions.
  web::WebSession web_;
  // Kept from a web session's first write to its end (see WebSessionTarget).
  SessionDatabase webDb_{SessionDatabase::Bulk{}};
  std::string httpServerUrl_;
  double lastAppendedTickMs_ = 0;
  // The server's holding date of the current values last taken from it.
  double serverHeldDate_ = 0;
  std::shared_ptr<const WebManagerContext> webContext_;

  // Sets 0 to 6 as GetVars fills them, and the current values (-1); a set
  // counts as loaded only once its load succeeded.
  std::array<std::vector<double>, 7> varsSets_;
  std::vector<double> currentVars_;
  std::array<bool, 7> varsLoaded_{};
  // The period each kept set (0, 1, 2, 3 and 6) was last loaded for.
  std::array<std::array<double, 2>, 7> loadedPeriod_{};
  std::array<DaoStatus, 7> varsStatus_;
  std::int64_t varsLoads_ = 0;
  std::vector<SimulationPars> simulationPars_;
  std::vector<SimulationVars0> intervalVars_;
  std::vector<SimulationVars1> dayVars_;
  PeriodReadings periodReadings_;

  DaoStatus LoadIntervalVars(double StartDate, double EndDate);
  DaoStatus LoadDayVars(double StartDate, double EndDate);
  DaoStatus LoadTotalVars(double StartDate, double EndDate);
  DaoStatus StoreWeekPeriod(double StartDate, double EndDate);
  DaoStatus LoadPeriodReadings(double StartDate, double EndDate);
  DaoStatus LoadContractDays(double StartDate, double EndDate);
  DaoStatus LoadMonthVars(double StartDate, double EndDate);
  bool KeptSetCurrent(std::size_t set, double StartDate, double EndDate) const;
  void KeepSet(std::size_t set, double StartDate, double EndDate, std::vector<double> values);
  void CurrentVarsBuild();
  void CurrentVarsCompute();
  void CurrentVarsCombine();
  bool currentVarsLoaded_ = false;
  // Web exchange steps (Unit_Vexor_Web.cpp).
  VexorWebTarget WebTarget() const;
  // The same with the session's kept connection: only the steps of a running
  // session use it, so that nothing outside one holds the file open.
  VexorWebTarget WebSessionTarget();
  web::WebSession& Session();
  websync::PageLoop WebPage();
  void WebLog(const std::string& line) const override;
  std::optional<ByteString> WebBuildBody(std::int32_t state, const ByteString& head,
                                         std::string& progressDate) override;
  bool WebDispatch(std::int32_t state, const ByteString& payload) override;
  [[nodiscard]] std::string WebProgressPrefix() const override { return id_; }
  // Between sessions the file is left alone.
  void WebSessionIdle() override { webDb_.Close(); }
  DaoStatus WebEndRestore(const RestoreCounts& restored) override;
  void WebFileDamaged(const DaoStatus& status) override { (void)RepairDamageMet(status); }
  DaoStatus WebFileStatus() override { return FileStatus(); }
  bool WebGeneralSettingsProcess(const ByteString& payload);
  bool WebSyncListProcess(const ByteString& payload, int kind);
  bool WebMeasSettingsProcess(const ByteString& payload);
  bool WebMeasurementsProcess(const ByteString& payload);
  bool WebInterruptionsProcess(const ByteString& payload);

  // The repair of the registrar's file while it runs (cUnitBase::RepairDamagedFile),
  // for every meter of the registrar: a virtual unit stores nothing.
  [[nodiscard]] bool RepairsWhileRunning() const override { return !isVirtual_; }
  void ReleaseFile() override { webDb_.Close(); }
  void FileRepaired(bool restoreOwed, bool generalLost) override;

  // The unit reported another identity or a model it cannot read: it is not
  // asked again until its settings are loaded again.
  bool idMismatchRaised_ = false;
};

}  // namespace vexor
