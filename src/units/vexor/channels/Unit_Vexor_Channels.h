// What the maker's four-channel flow (HX) and quantities (HY) registrars
// share: identity, settings, connection, the Modbus pass, storage of the
// memory read, web access, events and the cached graph sets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DaoStatus.h"
#include "reports/IExportation_.h"
#include "units/framework/SessionDatabase.h"
#include "units/meters/cIntervalMeterUnit.h"
#include "units/vexor/VexorPolling.h"
#include "units/vexor/channels/ChannelsStorage.h"
#include "units/vexor/channels/ChannelsWebRecords.h"
#include "units/vexor/channels/ChannelsWebStorage.h"
#include "units/vexor/web/VexorWebSession.h"
#include "units/websync/WebRestoreFile.h"
#include "units/websync/WebSyncPage.h"

namespace vexor {

class DaoDatabase;
class RowReader;

class Unit_Vexor_Channels : public cIntervalMeterUnit,
                            private VexorStorage,
                            protected VexorChannelModel,
                            private websync::PageHost {
 public:
  Unit_Vexor_Channels();
  ~Unit_Vexor_Channels() override;

  // Unit_ contract.
  void ConnResetProcess() override { polling_.ResetProcess(); }
  std::int32_t UnitType() const override { return InfoType(); }
  std::string ConnGetProgressInfo() override;
  // Sets 0 and 1 are read and derived; sets 2 and 3 only keep their period.
  void GetVars(std::int32_t VarsSet, double StartDate, double EndDate) override;
  // Reads the unit's row of its own database in DataFolder(); false also when
  // it cannot be read (LoadSettingsStatus says why).
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  // The same rebuild as MemMassSynchronize(), with progress.
  void MemMassSynchronize(const DatabaseProgress& PicBoxProgress, const std::string& PicBoxProgressCaption) override;
  VarsSetView Vars(std::int32_t VarsSet) override;
  [[nodiscard]] bool ConnPollable() const override;
  NextMessage ConnGetNextMessage() override;
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override;
  void MemMassReadAll() override { polling_.MemMassFullReading = true; }
  [[nodiscard]] bool MemMassReadingAll() const override { return polling_.MemMassFullReading; }
  // In one transaction, into every row of "Configurações gerais".
  [[nodiscard]] DaoStatus MemMassUpdateConnSettings() override;

  // Public members of the classes.
  void MemMassFullReading(bool value) { polling_.MemMassFullReading = value; }
  [[nodiscard]] bool MemMassFullReading() const { return polling_.MemMassFullReading; }
  // A download has been stored since the last one began.
  [[nodiscard]] bool MemMassComplete() const { return polling_.MassMemoryStored; }
  // Rebuilds the marks of the unit database; the web is held off meanwhile.
  DaoStatus MemMassSynchronize();

  // IWebClient_ contract: the batch records and the unit's own page.
  bool AccessLocked() override;
  void WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) override;
  void WebGetNextRequest(ByteString& Request, std::string& Url, std::string& StatusBarMessage,
                         std::int32_t& WebOperation) override;
  void WebProcessResponse(const ByteString& Response, bool& Error) override;
  void WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) override;
  void WebProcessServerSyncs(const ByteString& ServerData, std::int32_t Start) override;
  std::string UserCompany, UserEmail, UserName, UserPhone;
  [[nodiscard]] std::int64_t IdNumber() const { return polling_.SerialNumber; }
  [[nodiscard]] const VexorPolling& Polling() const { return polling_; }
  // Settings, measurements, interruptions.
  [[nodiscard]] std::array<double, 3> SyncDates() const {
    return {web_.LocalDates[0], web_.LocalDates[2], web_.LocalDates[3]};
  }
  [[nodiscard]] std::array<double, 3> SyncStartDates() const { return {0, web_.StartDates[2], web_.StartDates[3]}; }
  [[nodiscard]] bool Synchronizing() const { return syncBusy_; }

  // Kinds of the web synchronisation: 0 settings, 2 measurements, 3 interruptions.
  // Writes the given dates of a kind into the unit's row.
  [[nodiscard]] DaoStatus SyncDatesSave(std::int32_t kind, std::optional<double> date,
                                        std::optional<double> startDate = std::nullopt);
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

  // The batch records of each class: the local data record (nothing when the
  // current record holds no reading yet), and a server record applied to the
  // current record; gives the stored interval's window when one was stored,
  // and sets clock to the unit clock when event 7 is due.
  [[nodiscard]] virtual std::optional<ByteString> WebLocalRecord() const = 0;
  [[nodiscard]] virtual double WebLocalStamp() const = 0;
  virtual std::optional<std::array<double, 2>> WebTakeServerRecord(std::string_view data, std::size_t at, double tickMs,
                                                                   std::optional<double>& clock) = 0;
  [[nodiscard]] ChannelsModel WebModel() const {
    return InfoType() == 4 ? ChannelsModel::Flow : ChannelsModel::Quantities;
  }

  // Runs a store on the unit's file (a damaged one repaired first, or at
  // once when the store meets it): the newest stored dates after it; the
  // record's day window goes out.
  std::optional<std::array<double, 2>> Stored(const std::function<DaoResult<ChannelsStored>()>& store,
                                              const char* what);
  bool currentStale_ = false;

 private:
  // The memory's bounds, newest row and last access from an open database.
  void ReadMemMass(DaoDatabase* db) override;
  // VexorStorage: the image read whole. (Newest intervals go through the model.)
  std::optional<std::array<double, 2>> MemMassStore(const ByteString& image, std::int32_t unitType,
                                                    double firmwareDate) override;
  std::optional<std::array<double, 2>> MemMassStoreCurrentRecord(const TimeReference&, bool) override {
    return std::nullopt;
  }
  DaoStatus LoadSet0(double StartDate, double EndDate);
  DaoStatus Rebuild(const DatabaseProgress& progress, const std::string& caption);

  // The web exchange (Unit_Vexor_Channels_Web.cpp).
  ChannelsWebTarget WebTarget();
  websync::PageLoop WebPage();
  void WebLog(const std::string& line) const override { cIntervalMeterUnit::WebLog(line); }
  std::optional<ByteString> WebBuildBody(std::int32_t state, const ByteString& head,
                                         std::string& progressDate) override;
  bool WebDispatch(std::int32_t state, const ByteString& payload) override;
  [[nodiscard]] std::string WebProgressPrefix() const override {
    return ChannelsProgressPrefix(WebModel(), IdNumber());
  }
  // Between sessions the file is left alone.
  void WebSessionIdle() override { webDb_.Close(); }
  void ReleaseFile() override { webDb_.Close(); }
  void FileRepaired(bool restoreOwed, bool generalLost) override;
  DaoStatus WebEndRestore(const RestoreCounts& restored) override;
  void WebFileDamaged(const DaoStatus& status) override { (void)RepairDamageMet(status); }
  DaoStatus WebFileStatus() override { return FileStatus(); }
  bool WebSettingsProcess(const ByteString& payload);
  bool WebSyncListProcess(const ByteString& payload, int kind);
  bool WebDayProcess(const ByteString& payload);
  bool WebMonthProcess(const ByteString& payload);
  // The unit follows its row after received settings were stored.
  void WebTakeSettings(const ChannelsSettingsCheck& check);

  // The exchange's kept connection, open while a session lasts.
  SessionDatabase webDb_{SessionDatabase::Bulk{}};
  double serverHeldDate_ = 0;
  VexorPolling polling_;
  // Identity mismatch reported: not polled again until reloaded.
  bool idMismatchRaised_ = false;
  // The records of sets 0 to 3.
  std::array<std::vector<double>, 4> sets_;
  std::unique_ptr<IExportation_> exportationSource_;
};

}  // namespace vexor
