// The ION power meter unit (type 200): its settings and database, the
// recorder polling over Modbus RTU with its stored 5-minute records and day
// marks, its current values and its exchange with the central server.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "units/framework/SessionDatabase.h"
#include "units/ion/IonCurrentValues.h"
#include "units/ion/IonRecorder.h"
#include "units/ion/IonWebRecords.h"
#include "units/ion/IonWebStorage.h"
#include "units/meters/cWebPageMeterUnit.h"
#include "units/websync/WebSyncSession.h"

namespace vexor {

class Unit_PM_ION : public cWebPageMeterUnit {
 public:
  Unit_PM_ION();
  ~Unit_PM_ION() override;

  // Unit_ contract.
  void ConnResetProcess() override {}
  std::int32_t UnitType() const override { return 200; }
  std::string ConnGetProgressInfo() override;
  void GetVars(std::int32_t VarsSet, double StartDate, double EndDate) override;
  // Reads the unit's row of its own database in DataFolder(); false (logged)
  // for an Id without eight digits, a missing row or an unreadable file.
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  void MemMassSynchronize(const DatabaseProgress& PicBoxProgress, const std::string& PicBoxProgressCaption) override;
  VarsSetView Vars(std::int32_t VarsSet) override;
  // False for an address outside 1 to 255, a locked unit and one whose meter
  // answered with another identity three times.
  [[nodiscard]] bool ConnPollable() const override;
  NextMessage ConnGetNextMessage() override;
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override;
  void MemMassReadAll() override { polling_.ReadAll(); }
  [[nodiscard]] bool MemMassReadingAll() const override { return polling_.FullReading(); }

  // IWebClient_ contract: the batch records and the unit's own page
  // (Unit_PM_ION_Web.cpp).
  bool AccessLocked() override;
  void WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) override;
  void WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) override;

  // Public members of the class.
  void MemMassFullReading(bool value) { polling_.FullReading(value); }
  // Rebuilds the unit database's marks by the type's day window; the web is held off meanwhile.
  DaoStatus MemMassSynchronize();
  // Writes the records of a window (those the recorder holds) into
  // "Medições" and rewrites the marks of the days they touch, in one
  // transaction; the oldest and newest date stored (0, 0 when none), or
  // nothing when the database refused them (logged). fromServer: the row of
  // the server's batch record, for a meter the server feeds; its day is held
  // as the server's (HoldFedPeriod) in the same transaction.
  std::optional<DatePair> SaveRecords(const std::vector<IonRecord>& records, bool fromServer = false);
  [[nodiscard]] std::int64_t IdNumber() const { return idNumber_; }
  [[nodiscard]] const IonRecorderPolling& Polling() const { return polling_; }
  [[nodiscard]] double LastRecordDate() const { return lastRecordDate_; }
  [[nodiscard]] const std::array<float, kIonQuantities>& LastRecordValues() const { return lastRecordValues_; }
  [[nodiscard]] bool SyncBusy() const { return syncBusy_; }
  // The web state LoadSettings reads: sync dates and sync starts of settings
  // and measurements.
  [[nodiscard]] std::array<double, 2> SyncDates() const {
    return {web_.LocalDates[kIonKindSettings], web_.LocalDates[kIonKindDays]};
  }
  [[nodiscard]] std::array<double, 2> SyncStartDates() const { return {0, web_.StartDates[kIonKindDays]}; }
  // The current values as read or received (set -1 before its derived values).
  [[nodiscard]] const IonCurrentRecord& CurrentValues() const { return current_; }
  // Derived values computed since creation (each due record is computed once).
  [[nodiscard]] std::int64_t VarsCalculations() const { return calculations_; }

 private:
  void ReadMemMass(DaoDatabase* db) override;

  // The web exchange (Unit_PM_ION_Web.cpp): the meters' exchange with the
  // ION's settings and day records.
  [[nodiscard]] MeterWebPage WebPage() const override;
  [[nodiscard]] std::optional<websync::ServerSyncRecord> ParseServerSyncs(std::string_view data,
                                                                          std::size_t offset) const override {
    return ParseIonSyncRecord(data, offset);
  }
  IonWebTarget WebTarget() const override;
  void WebLog(const std::string& line) const override;
  std::optional<ByteString> WebSettingsBody(const ByteString& head) override;
  bool WebSettingsReceived(const ByteString& payload, const std::optional<websync::SyncDateWrite>& dates,
                           const std::function<void()>& commit,
                           const std::function<void(const std::string& why)>& end) override;
  void WebBillingsStored(const DatePair&) override {}
  std::optional<ByteString> WebDayBody(const ByteString& head, std::int32_t day, std::int32_t serverMark,
                                       const MeterTotalsLayout& totals) override;
  std::optional<MeterDayReceived> WebDayAnswer(const ByteString& payload, std::int32_t day, std::int32_t serverMark,
                                               const MeterTotalsLayout& totals) override;
  [[nodiscard]] std::size_t WebDayRecordSize(const MeterTotalsLayout&) const override { return kIonDayRowSize; }
  // The running unit follows the accepted fields of received settings.
  void WebTakeSettings(const IonSettingsCheck& check);

  void ReleaseFile() override;

  IonRecorderPolling polling_;
  IonCurrentRecord current_{};
  bool currentDue_ = false;
  std::int64_t calculations_ = 0;
  double lastRecordDate_ = 0;
  std::array<float, kIonQuantities> lastRecordValues_{};
  bool noValueLogged_ = false;
  // The unit database from a pass's first window to the end of the pass.
  SessionDatabase sessionDb_;
};

}  // namespace vexor
