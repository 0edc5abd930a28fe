// What the energy meters that store the reading nearest each 15-minute
// boundary share (the Modbus meter core and the condominium meter): the
// clock of a registrar master or of the server, the boundary row with its
// day's mark, the rebuild of the marks, the facility's bill shares and the
// sources of their report and exportation, and the events of their page on
// the meters' shared web exchange.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/EventHandler.h"
#include "facility/FacilityBilling.h"
#include "facility/UnitBillingText.h"
#include "reports/IReport_.h"
#include "units/framework/DatabaseTableSchema.h"
#include "units/framework/IFacilityUnit_.h"
#include "units/framework/PeriodReadings.h"
#include "units/framework/SessionDatabase.h"
#include "units/meters/MeterPeriods.h"
#include "units/meters/MeterSources.h"
#include "units/meters/cWebPageMeterUnit.h"

namespace vexor {

class RowReader;
class RowWriter;
class Unit_Vexor;

class cBillingMeterUnit : public cWebPageMeterUnit, public IFacilityUnit_ {
 public:
  ~cBillingMeterUnit() override;

  // The boundary rows still kept get a last try; any the file still refuses
  // is named in the log, then the unit goes.
  void Terminate() override;
  std::string ConnGetProgressInfo() override;
  // Without its time reference the unit polls but drops every answer.
  std::string ConnWaitInfo() override;
  void MemMassSynchronize(const DatabaseProgress& PicBoxProgress, const std::string& PicBoxProgressCaption) override;
  // Rebuilds the marks of the unit database; the web is held off meanwhile.
  DaoStatus MemMassSynchronize(const DatabaseProgress& progress = {});

  // Stores a facility's bill share; a new or changed one clears the billing
  // sync state and raises BillingSettingsChanged, then DataStored.
  [[nodiscard]] bool AddBilling(double BillingDate, const std::string& BillingPars, std::int32_t BillingSync) override;
  // Set 4 as its last GetVars loaded it.
  [[nodiscard]] const PeriodReadings& PeriodReadingsSet() const override { return periodReadings_; }
  // The load profile fills in intervals across a gap between readings: those
  // stand for no record, a day a loss took stays named however it is drawn.
  [[nodiscard]] std::vector<double> RecordedIntervalEnds() override;
  // The stored billing periods in key order (none when unreadable, logged).
  [[nodiscard]] std::vector<ReportPeriod> BillingPeriods() const;
  // The same, with why they could not be read (logged too).
  [[nodiscard]] DaoResult<std::vector<ReportPeriod>> ReadBillingPeriods() const;
  // The stored bill of exactly that period, as the bills report reads it.
  [[nodiscard]] std::optional<FacilityBilling> BillingReportData(double StartDate, double EndDate) const;
  MeterBillsReportSource& ReportSource();
  MeterProfileExportationSource& ExportationSource();

  // Settings, billings, measurements.
  [[nodiscard]] std::array<double, 3> SyncDates() const {
    return {web_.LocalDates[0], web_.LocalDates[1], web_.LocalDates[2]};
  }
  [[nodiscard]] std::array<double, 3> SyncStartDates() const { return {0, web_.StartDates[1], web_.StartDates[2]}; }
  [[nodiscard]] bool SyncBusy() const { return syncBusy_; }
  // The present time by the master's clock or the server's; nothing without either.
  [[nodiscard]] std::optional<double> PresentTime() const;
  // The registrar FindMaster took, until it terminates.
  [[nodiscard]] const Unit_Vexor* Master() const { return master_; }

 protected:
  cBillingMeterUnit();

  // The tags of the unit's share in a facility's bill.
  [[nodiscard]] virtual std::span<const MeterBillTag> BillTags() const = 0;
  [[nodiscard]] virtual DatabaseSchema Schema() const = 0;
  // The registrar whose clock stamps the readings (none: the server's clock).
  [[nodiscard]] virtual const Unit_Vexor* TimeMaster() const = 0;

  enum class MasterSearch : std::uint8_t { Taken, NotFound, NotARegistrar };
  // Takes the loaded registrar meter named masterId (never the unit itself)
  // as the master, or none (NotFound for an empty Id). A controller or a
  // flow or quantities registrar keeps no time reference, so it is refused.
  // The master is let go when it terminates (logged), so that it is never
  // reached dangling; the family logs why none was taken.
  MasterSearch FindMaster(const std::string& masterId);
  // What the report and the exportation ask of the family.
  virtual MeterSourceHooks SourceHooks() = 0;

  // The graph limits of the first `quantities` quantities and the web
  // synchronisation fields of the settings row.
  void ReadGraphAndSync(const RowReader& row, std::int32_t quantities);
  // Received graph limits of the quantities; a refused limit keeps the one shown.
  void TakeQuantityGraphPars(const std::function<bool(const char* column)>& take, std::span<const double> ymin,
                             std::span<const double> ymax, std::span<const std::int32_t> decimals,
                             std::span<const std::int32_t> unitCodes);
  // Writes the row of a boundary (its fields through write) and its day's
  // mark in one transaction; the day.
  // fromServer: a row of the server's batch record, for a unit the server
  // feeds; its day is then held as the server's (HoldFedPeriod).
  DaoResult<std::int32_t> StoreRow(double date, const std::function<void(RowWriter& w)>& write,
                                   bool fromServer = false);
  // A boundary row stored for day: the stored period takes date; the day's window.
  DatePair RowStored(std::int32_t day, double date);
  // A polled reading's boundary row: the reading's own time, the quarter
  // hour it stands for, its fields, and what the unit keeps of the newest
  // row stored once this one is.
  struct PolledRow {
    double Date = 0;
    double Boundary = 0;
    std::function<void(RowWriter& w)> Write;
    std::function<void()> Stored;
  };
  struct PolledRowsStored {
    std::optional<DatePair> Window;  // of the days stored, for the events
    bool All = true;                 // false: some stay kept
  };
  // Stores the boundary rows that earlier passes could not store, oldest
  // first, then `row` when a boundary was passed. A row the file refuses
  // (held by another program, a full disk) is kept with its own time and
  // totals, and so is every newer one, for the next pass: the meter cannot
  // be asked for it again. A failure is shown on the connection page and
  // logged once a run, until a pass stores them all.
  // A file met damaged is repaired first, and one met damaged by the store
  // is repaired at once (cUnitBase::RepairDamagedFile); the rows wait for it.
  PolledRowsStored StorePolledRows(std::optional<PolledRow> row);
  // The repair of the unit's file while it runs.
  [[nodiscard]] DatabaseSchema RepairSchema() const override { return Schema(); }
  void ReleaseFile() override;
  void FileRepaired(bool restoreOwed, bool generalLost) override;
  // The end of a set's load over period (made through ReadRepairing): kept
  // only once it loaded, so that a failed load is read again next time and
  // the set of another period is not handed out for it; a failure is logged.
  void SetLoadEnded(std::size_t set, const DatePair& period, const DaoStatus& status);
  // A reading taken: the current values are due again, the window of a
  // stored row goes out, then the reading's date.
  void ReadingTaken(const std::optional<DatePair>& window, double date);

  // The meters' sync record.
  [[nodiscard]] std::optional<websync::ServerSyncRecord> ParseServerSyncs(std::string_view data,
                                                                          std::size_t offset) const override;
  // MeterWebHost: the sets derived with the bills follow them.
  void WebBillingsStored(const DatePair& dates) override;

  // Open from the first stored row on, across passes: an idle connection
  // holds no lock on the file, and a rebuilt or replaced file is opened afresh.
  SessionDatabase sessionDb_;
  std::vector<double> set0_;
  PeriodReadings periodReadings_;
  bool currentOutdated_ = false;

 private:
  std::vector<PolledRow> keptRows_;
  std::unique_ptr<MeterBillsReportSource> reportSource_;
  std::unique_ptr<MeterProfileExportationSource> exportationSource_;
  Unit_Vexor* master_ = nullptr;
  // Listens to master_ only; dropping it stops listening without reaching
  // the master, which may be gone already.
  std::optional<EventHandler> masterListener_;
};

}  // namespace vexor
