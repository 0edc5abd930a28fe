// What the maker's four-channel flow (HX) and quantities (HY) registrars
// share: identity, settings, connection, the Modbus pass, storage of the
// memory read, web access, events and the cached graph sets.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DaoStatus.h"
#include "reports/IExportation_.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/cUnitBase.h"
#include "units/vexor/VexorPolling.h"
#include "units/vexor/channels/ChannelsStorage.h"
#include "units/vexor/web/VexorWebSession.h"

namespace vexor {

class DaoDatabase;
class RowReader;

class Unit_Vexor_Channels : public cUnitBase, private VexorStorage, protected VexorChannelModel {
 public:
  Unit_Vexor_Channels();
  ~Unit_Vexor_Channels() override;

  // Unit_ contract.
  cConnPars& ConnPars() override { return connPars_; }
  void ConnResetProcess() override { polling_.ResetProcess(); }
  std::string Id(bool WebId = false) const override { return WebId ? webId_ : id_; }
  std::string Identification() const override { return identification_; }
  std::int32_t Index() const override { return 0; }
  std::string Key() const override { return key_; }
  bool Locked() const override { return locked_; }
  void Locked(bool blnNewValue) override { locked_ = blnNewValue; }
  double MemMassEndDate() const override { return endDate_; }
  std::string MemMassName() const override { return memMassName_; }
  // Reads the stored dates, the newest row and the last modem call.
  void MemMassName(const std::string& strNewValue) override;
  double MemMassStartDate() const override { return startDate_; }
  bool OnLine() const override { return onLine_; }
  void OnLine(bool blnNewValue) override { onLine_ = blnNewValue; }
  std::int32_t Protocol() const override { return 0; }
  void Protocol(std::int32_t) override {}
  std::int32_t TabIndex() const override { return tabIndex_; }
  void TabIndex(std::int32_t lngNewValue) override { tabIndex_ = lngNewValue; }
  std::int32_t UnitType() const override { return InfoType(); }
  std::string ConnGetProgressInfo() override;
  // Sets 0 and 1 are read and derived; sets 2 and 3 only keep their period.
  void GetVars(std::int32_t VarsSet, double StartDate, double EndDate) override;
  // Reads the unit's row of its own database in DataFolder(); false also when
  // it cannot be read (LoadSettingsStatus says why).
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  // The same rebuild as MemMassSynchronize(), with progress.
  void MemMassSynchronize(const DatabaseProgress& PicBoxProgress, const std::string& PicBoxProgressCaption) override;
  void Terminate() override { RaiseUnitEvent(ObjectEventCode::Terminate); }
  VarsSetView Vars(std::int32_t VarsSet) override;
  void ConnCheckDataSource(bool) override {}
  [[nodiscard]] bool ConnPollable() const override;
  NextMessage ConnGetNextMessage() override;
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override;
  vexor::VarsGraphPars& VarsGraphPars() override;
  void MemMassReadAll() override { polling_.MemMassFullReading = true; }
  // In one transaction, into every row of "Configurações gerais".
  [[nodiscard]] DaoStatus MemMassUpdateConnSettings() override;

  // Public members of the classes.
  [[nodiscard]] const DaoStatus& LoadSettingsStatus() const { return loadStatus_; }
  void MemMassFullReading(bool value) { polling_.MemMassFullReading = value; }
  [[nodiscard]] bool MemMassFullReading() const { return polling_.MemMassFullReading; }
  // A download has been stored since the last one began.
  [[nodiscard]] bool MemMassComplete() const { return polling_.MassMemoryStored; }
  // Rebuilds the marks of the unit database; the web is held off meanwhile.
  DaoStatus MemMassSynchronize();
  [[nodiscard]] web::WebPermissions HTTPServerPermissions() const { return permissions_; }
  void HTTPServerPermissions(const web::WebPermissions& permissions) { permissions_ = permissions; }
  [[nodiscard]] bool AccessLocked() const;
  [[nodiscard]] bool HTTPConnType() const { return connPars_.ConnType == ConnTypeWebServer; }
  [[nodiscard]] const std::string& HTTPServerUrl() const { return httpServerUrl_; }
  void HTTPServerUrl(const std::string& url) { httpServerUrl_ = url; }
  std::string UserCompany, UserEmail, UserName, UserPhone;
  [[nodiscard]] std::int64_t IdNumber() const { return polling_.SerialNumber; }
  [[nodiscard]] const VexorPolling& Polling() const { return polling_; }
  [[nodiscard]] const std::array<bool, 2>& AutoSync() const { return autoSync_; }
  [[nodiscard]] const std::array<double, 3>& SyncDates() const { return syncDates_; }
  [[nodiscard]] const std::array<double, 3>& SyncStartDates() const { return syncStartDates_; }
  [[nodiscard]] bool Synchronizing() const { return synchronizing_; }

  // Kinds of the web synchronisation: 0 settings, 2 measurements, 3 interruptions.
  // 0 not synchronised, 1 download, 2 upload.
  [[nodiscard]] std::int32_t WebSyncMode(std::int32_t kind) const;
  // Writes the given dates of a kind into the unit's row.
  [[nodiscard]] DaoStatus SyncDatesSave(std::int32_t kind, std::optional<double> date,
                                        std::optional<double> startDate = std::nullopt);
  // Forgets every cached set whose period overlaps [Period[0], Period[1]].
  void VarsPeriodsInvalidate(const std::array<double, 2>& Period);
  // The period a set holds (start 0: to be built again).
  [[nodiscard]] const std::array<double, 2>& VarsPeriod(std::int32_t VarsSet) const;
  // Why the last load of a set failed (ok when it loaded).
  [[nodiscard]] const DaoStatus& VarsStatus(std::int32_t VarsSet) const;
  // Database reads of set 0 since the unit was created.
  [[nodiscard]] std::int64_t VarsLoads() const { return varsLoads_; }
  // The unit as the exportation panel's source.
  IExportation_& ExportationSource();

 protected:
  // Each class's constructor: the pass reads its model (not callable here,
  // before the class exists).
  void UseModel() { polling_.Model(*this); }
  // What each class reads of its row beyond the shared fields: constants and
  // graph parameters.
  virtual void LoadChannels(const RowReader& row) = 0;
  // Takes the newest stored row of "Medições" (the table is on its last row).
  virtual void TakeNewestRow(const RowReader& row, const std::optional<RowReader>& previous) = 0;
  virtual DatabaseSchema Schema() const = 0;
  // The image read whole, decoded and stored.
  virtual DaoResult<ChannelsStored> StoreImage(std::string_view image) = 0;
  // Whether the current values hold a clock read from the registrar.
  [[nodiscard]] virtual bool ClockRead() const = 0;
  // Interval records of set 0 for the period, from the open database.
  virtual DaoResult<std::vector<double>> ReadIntervals(DaoDatabase& db, double StartDate, double EndDate) = 0;
  // Day records of set 1 from the interval records.
  [[nodiscard]] virtual std::vector<double> BuildDays(const std::vector<double>& intervals) const = 0;
  // Set -1, rebuilt when stale.
  virtual const std::vector<double>& CurrentVars() = 0;
  // The var-id list of set -1 to 3; nullptr for any other set.
  [[nodiscard]] virtual const std::vector<std::int32_t>* VarsMap(std::int32_t VarsSet) const = 0;
  // Doubles per record of sets 0 and 1.
  [[nodiscard]] virtual std::size_t RecordLength(std::int32_t VarsSet) const = 0;

  // Newest stored dates after a store; the record's day window goes out.
  std::optional<std::array<double, 2>> Stored(const DaoResult<ChannelsStored>& stored, const char* what);
  void Log(const std::string& line) const;
  bool currentStale_ = false;

 private:
  // VexorStorage: the image read whole. (Newest intervals go through the model.)
  std::optional<std::array<double, 2>> MemMassStore(const ByteString& image, std::int32_t unitType,
                                                    double firmwareDate) override;
  std::optional<std::array<double, 2>> MemMassStoreCurrentRecord(const TimeReference&) override {
    return std::nullopt;
  }
  // True (and logged once) when the Modbus address is outside 1 to 255.
  bool AddressRefused() const;
  DaoStatus LoadSet0(double StartDate, double EndDate);
  DaoStatus Rebuild(const DatabaseProgress& progress, const std::string& caption);

  cConnPars connPars_;
  std::unique_ptr<vexor::VarsGraphPars> graphPars_;
  VexorPolling polling_;
  std::string id_, webId_, key_, identification_, memMassName_, httpServerUrl_;
  std::int32_t tabIndex_ = 0;
  bool onLine_ = false;
  bool locked_ = false;
  bool synchronizing_ = false;
  double startDate_ = 0, endDate_ = 0;
  web::WebPermissions permissions_;
  std::array<bool, 2> autoSync_{};
  std::array<double, 3> syncDates_{};
  std::array<double, 3> syncStartDates_{};
  DaoStatus loadStatus_;
  // Identity mismatch reported: not polled again until reloaded.
  bool idMismatchRaised_ = false;
  mutable std::optional<std::int32_t> loggedBadAddress_;
  // Sets 0 to 3: records, the period they hold (kept after a successful load
  // only), whether that load succeeded and why not.
  std::array<std::vector<double>, 4> sets_;
  std::array<std::array<double, 2>, 4> periods_{};
  std::array<bool, 4> loaded_{};
  std::array<DaoStatus, 4> setStatus_;
  std::int64_t varsLoads_ = 0;
  std::unique_ptr<IExportation_> exportationSource_;
};

}  // namespace vexor
