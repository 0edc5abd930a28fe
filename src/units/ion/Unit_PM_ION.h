// The ION power meter unit (type 200): its settings and database, the
// recorder polling over Modbus RTU with its stored 5-minute records and day
// marks, and its current values.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "units/framework/VarsGraphPars.h"
#include "units/framework/cMeterUnitBase.h"
#include "units/ion/IonCurrentValues.h"
#include "units/ion/IonRecorder.h"

namespace vexor {

class Unit_PM_ION : public cMeterUnitBase {
 public:
  Unit_PM_ION();
  ~Unit_PM_ION() override;

  // Unit_ contract.
  void ConnResetProcess() override {}
  std::int32_t Protocol() const override { return 0; }
  void Protocol(std::int32_t) override {}
  std::int32_t UnitType() const override { return 200; }
  std::string ConnGetProgressInfo() override;
  void GetVars(std::int32_t VarsSet, double StartDate, double EndDate) override;
  // Reads the unit's row of its own database in DataFolder(); false (logged)
  // for an Id without eight digits, a missing row or an unreadable file.
  bool LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) override;
  void MemMassSynchronize(const DatabaseProgress& PicBoxProgress, const std::string& PicBoxProgressCaption) override;
  void Terminate() override { RaiseUnitEvent(ObjectEventCode::Terminate); }
  VarsSetView Vars(std::int32_t VarsSet) override;
  void ConnCheckDataSource(bool) override {}
  // False for an address outside 1 to 255, a locked unit and one whose meter
  // answered with another identity three times.
  [[nodiscard]] bool ConnPollable() const override;
  NextMessage ConnGetNextMessage() override;
  ResponseOutcome ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool Timeout) override;
  vexor::VarsGraphPars& VarsGraphPars() override;
  void MemMassReadAll() override { polling_.ReadAll(); }

  // Public members of the class.
  void MemMassFullReading(bool value) { polling_.FullReading(value); }
  // Rebuilds the unit database's marks by the type's day window; the web is held off meanwhile.
  DaoStatus MemMassSynchronize();
  // Writes the records of a window (those the recorder holds) into
  // "Medições" and rewrites the marks of the days they touch, in one
  // transaction; the oldest and newest date stored (0, 0 when none), or
  // nothing when the database refused them (logged).
  std::optional<DatePair> SaveRecords(const std::vector<IonRecord>& records);
  // Forgets every kept period of sets 0 to 3 that overlaps the dates.
  void VarsPeriodsInvalidate(const DatePair& dates);

  [[nodiscard]] std::int64_t IdNumber() const { return idNumber_; }
  [[nodiscard]] const IonRecorderPolling& Polling() const { return polling_; }
  [[nodiscard]] double LastRecordDate() const { return lastRecordDate_; }
  [[nodiscard]] const std::array<float, kIonQuantities>& LastRecordValues() const { return lastRecordValues_; }
  [[nodiscard]] const DatePair& VarsPeriod(std::int32_t VarsSet) const;
  [[nodiscard]] bool SyncBusy() const { return syncBusy_; }
  // The web state LoadSettings reads: automatic synchronisation of settings
  // and data; sync dates and sync starts of settings and measurements.
  [[nodiscard]] const std::array<bool, 2>& AutoSync() const { return autoSync_; }
  [[nodiscard]] const std::array<double, 2>& SyncDates() const { return syncDates_; }
  [[nodiscard]] const std::array<double, 2>& SyncStartDates() const { return syncStartDates_; }
  // Derived values computed since creation (each due record is computed once).
  [[nodiscard]] std::int64_t VarsCalculations() const { return calculations_; }
  // The millisecond clock of the readings (ElapsedMilliseconds unless a test sets another).
  void Clock(std::function<double()> elapsedMs) { clock_ = std::move(elapsedMs); }

 protected:
  double ConnClockMs() const override;

 private:
  void Log(const std::string& line) const override;
  void ReadMemMass(DaoDatabase& db) override;

  std::unique_ptr<vexor::VarsGraphPars> graphPars_;
  IonRecorderPolling polling_;
  std::function<double()> clock_;
  IonCurrentRecord current_{};
  bool currentDue_ = false;
  std::int64_t calculations_ = 0;
  double lastRecordDate_ = 0;
  std::array<float, kIonQuantities> lastRecordValues_{};
  std::array<DatePair, 4> periods_{};
  bool syncBusy_ = false;
  std::array<bool, 2> autoSync_{};
  std::array<double, 2> syncDates_{}, syncStartDates_{};
};

}  // namespace vexor
