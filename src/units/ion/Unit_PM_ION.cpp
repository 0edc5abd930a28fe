// The ION power meter unit: settings, database, polling and storage.
#include "units/ion/Unit_PM_ION.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "common/Timing.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/ServerHeldPeriods.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modSyncMarks.h"
#include "units/framework/modUnit.h"
#include "units/ion/modUnit_PM_ION.h"

namespace vexor {

namespace {

constexpr const char* kMeasurements = "Medições";
constexpr const char* kDayMarks = "Medições - sincronismos";
// The order is that of IonRecord::Values and lastRecordValues_: index q means the same quantity in
// the table, in a record and in the unit's memory.
constexpr std::array<const char*, kIonQuantities> kQuantityFields{"Ep+", "Ep-", "Eq+", "Eq-", "Vf1",
                                                                  "Vf2", "Vf3", "I1",  "I2",  "I3"};
constexpr std::int32_t kDefaultBaudrate = 115200;
// Windows of a pass are stored together every few seconds: a durable commit
// per window costs a busy disk about a third of the window's line time. What
// is kept is lost only to a crash, and the rows stored then say where the next
// pass resumes, so the meter is asked for it again.
constexpr double kKeepWindowsMs = 5000;

// Seconds are dropped: 5 March 2024 at 14:07:30 gives "2024.03.05  14:07", with two spaces before
// the hour.
std::string FormatProgressDate(double date) {
  const DateParts p = SplitDate(date);
  char text[32];
  std::snprintf(text, sizeof text, "%04d.%02d.%02d  %02d:%02d", p.year, p.month, p.day, p.hour, p.minute);
  return text;
}

}  // namespace

Unit_PM_ION::Unit_PM_ION() : cWebPageMeterUnit(IonWebStates(), 4) {}
Unit_PM_ION::~Unit_PM_ION() = default;

// The row fills the connection, graph and web state inside the callback, then the context is
// applied, and the stored measurements are attached last. A failure at either the row or the
// attachment returns false.
bool Unit_PM_ION::LoadSettings(const std::string& Id, const std::string&, std::uint8_t Context) {
  const SettingsOpenResult opened =
      OpenSettingsRow(UnitType(), "PM-ION", Id, [&](const RowReader& row, DaoDatabase*, const std::string&) {
        connPars_.Baudrate = ValidateBaudRate(row.Long("Baud"), kDefaultBaudrate);
        connPars_.SilentInterval = 0;
        polling_.FullReading(row.Bool("Leitura completa"));
        vexor::VarsGraphPars& g = VarsGraphPars();
        // Sized before the loop, which writes parameters 0 to 3.
        g.RedimPars(3);
        for (std::int32_t i = 0; i < 4; ++i) {
          const std::int32_t q = IonGraphQuantity(static_cast<std::size_t>(i));
          const std::string suffix(QuantityFieldSuffix(q));
          // The prefix text and its factor both come from one unit code and must be set together,
          // or the axis label would not match the scaled values.
          GraphPrefix prefix = QuantityPrefix(q, row.Long("Unidade - " + suffix));
          g.Ymin(i, row.Double("Cota mínima - " + suffix));
          g.Ymax(i, row.Double("Cota máxima - " + suffix));
          g.Format(i, GraphFormat(row.Long("Casas decimais - " + suffix)));
          g.Prefix(i, std::move(prefix.prefix));
          g.PrefixFactor(i, prefix.factor);
        }
        // Indexes 0 and 1 are the graph parameters for voltages and currents. Demands and power
        // factors get no per-unit base here.
        g.PU(0, VoltagePuBase(row.Double("1 PU - tensões")));
        g.PU(1, CurrentPuBase(row.Double("1 PU - correntes")));
        web_.AutoSync = {row.Bool("Auto-sincronismo - configurações"), row.Bool("Auto-sincronismo - dados")};
        web_.LocalDates[kIonKindSettings] = row.Date("Sincronismo - configurações gerais");
        web_.LocalDates[kIonKindDays] = row.Date("Sincronismo - medições");
        // Only the days have a sync start in the row; SyncStartDates reports 0 for the settings.
        web_.StartDates[kIonKindDays] = row.Date("Início de sincronização - medições");
      });
  if (const auto failed = SettingsNotRead(opened)) {
    loadStatus_ = failed->first;
    (void)WriteLog("PM-ION " + Id + ": " + failed->second);
    // The context is applied on this path too, so the connection parameters follow it even when
    // the row was not read.
    ApplyContext(connPars_, Context);
    return false;
  }
  ApplyContext(connPars_, Context);
  if (const auto why = AttachMemMass(opened.Path, Id)) {
    Log(*why);
    return false;
  }
  return true;
}

void Unit_PM_ION::ReadMemMass(DaoDatabase* db) {
  // The callback takes endDate_ as the date of the last row, so it depends on ReadMemMassPeriod
  // having set the period before calling it.
  ReadMemMassPeriod(db, kMeasurements, [&](const RowReader& last) {
    lastRecordDate_ = endDate_;
    for (std::size_t q = 0; q < kIonQuantities; ++q)
      lastRecordValues_[q] = static_cast<float>(last.Double(kQuantityFields[q]));
  });
}

bool Unit_PM_ION::ConnPollable() const {
  if (locked_ || polling_.IdentityRefused()) return false;
  return !AddressRefused();
}

std::string Unit_PM_ION::ConnGetProgressInfo() {
  if (ConnStatus() != ConnStatusConnected) return "-";
  // States 0 and 1 read the current values, 2 to 5 check the recorder, and later ones fetch
  // records. The date is added only above state 7 and once some record is known, so an empty
  // database never shows a zero date.
  const std::int32_t s = polling_.State();
  if (s <= 1) return "Lendo grandezas instantâneas ...";
  if (s <= 5) return "Verificando a memória de massa ...";
  if (s <= 7 || lastRecordDate_ <= 0) return "Obtendo registros ...";
  return "Obtendo registros ...  " + FormatProgressDate(lastRecordDate_);
}

NextMessage Unit_PM_ION::ConnGetNextMessage() { return ProgressTo(polling_.Next(connPars_.Address)); }

ResponseOutcome Unit_PM_ION::ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool) {
  // current_ still holds the previous reading here, because it is replaced only after Process
  // returns.
  const IonRecorderPolling::Context context{idNumber_, endDate_, current_[ion::kClock], kKeepWindowsMs, ConnClockMs()};
  const IonPollResult r =
      polling_.Process(ReplyBytes(Response, ResponseLength), context,
                       [this](const std::vector<IonRecord>& records) { return SaveRecords(records); });
  // Between passes the file is left alone (the window, a rebuild or a copy may use it).
  if (r.Outcome.Finished) sessionDb_.Close();
  if (!r.Note.empty()) Log(r.Note);
  if (r.IdMismatch) RaiseUnitEvent(ObjectEventCode::IdMismatch, *r.IdMismatch);
  if (r.Current) {
    // The whole record is replaced, which also drops the derived values, so the stamp has to be
    // set after the copy and currentDue_ must ask Vars for a new calculation. All this precedes
    // the events, so a handler that calls Vars sees the new reading.
    current_ = r.Current->Values;
    current_[ion::kStamp] = ConnClockMs();
    currentDue_ = true;
  }
  if (r.FirstCompletion) RaiseUnitEvent(ObjectEventCode::DataStored);
  if (r.Stored) {
    // Invalidated before the event is raised, so that a handler reloading a period does not get
    // one from before this store.
    VarsPeriodsInvalidate(*r.Stored);
    RaiseUnitEvent(ObjectEventCode::RecordsStored, *r.Stored);
  }
  if (r.Current) RaiseUnitEvent(ObjectEventCode::CurrentValuesUpdated, r.Current->Clock);
  return r.Outcome;
}

// Three stages: find the span of the dated records, store rows and day marks in one transaction,
// then update the unit's memory. Dates of 45000.25, 0 and 45000.5 give the span 45000.25 to
// 45000.5, the undated record being skipped throughout.
std::optional<DatePair> Unit_PM_ION::SaveRecords(const std::vector<IonRecord>& records, bool fromServer) {
  DatePair span{0, 0};
  for (const IonRecord& r : records) {
    if (r.Date <= 0) continue;
    if (span[0] == 0 || span[0] > r.Date) span[0] = r.Date;
    if (span[1] == 0 || span[1] < r.Date) span[1] = r.Date;
  }
  // Nothing dated means nothing to store: the pair 0, 0 is a success, unlike the empty optional
  // returned when the database refuses the rows.
  if (span[0] == 0) return span;
  // A damaged file is repaired first, or at once when this store meets it.
  const bool stored = StoreRepairing([&] {
    const DaoStatus s = sessionDb_.InTransaction(memMassName_, [&](DaoDatabase& db) -> DaoStatus {
      auto rows = OpenTable(db, kMeasurements);
      if (!rows) return rows.status();
      for (const IonRecord& r : records) {
        if (r.Date <= 0) continue;
        // A date already stored is edited rather than added twice, and if a batch repeats a date
        // its later record wins.
        if (DaoStatus s = EditOrAdd(*rows, r.Date); !s) return s;
        RowWriter w(*rows);
        w.Set("Data", r.Date);
        for (std::size_t q = 0; q < kIonQuantities; ++q) {
          if (w.SetReading(kQuantityFields[q], static_cast<double>(r.Values[q])) || noValueLogged_) continue;
          // Once per unit: a meter that keeps sending it would fill the log.
          noValueLogged_ = true;
          Log("registro de " + FormatYmdHms(r.Date) + " com \"" + kQuantityFields[q] +
              "\" não numérico; gravado sem esse valor");
        }
        // Field errors gather in the writer and are tested before Update, so a row that failed to
        // fill ends the transaction instead of being saved. A reading that is not a number is no
        // such error; the row is kept without it.
        if (!w.status().ok()) return w.status();
        if (DaoStatus s = rows->Update(); !s) return s;
      }
      auto marks = OpenTable(db, kDayMarks);
      if (!marks) return marks.status();
      const std::int32_t window = kPMIONDayWindowSeconds;
      // The marks come after the rows because each is computed from what the table now holds,
      // including the rows just written. Days between the oldest and newest date are redone as
      // well, even if no record of this batch falls in them.
      for (std::int32_t day = SyncDayNumber(span[0], window); day <= SyncDayNumber(span[1], window); ++day) {
        DaoResult<ByteString> packed = PackedRowsBetween(*rows, SyncDayFirst(day, window), SyncDayLast(day, window));
        if (!packed) return packed.status();
        // A day without rows has no mark, as the rebuild leaves it.
        if (packed->empty()) {
          // Finding no mark is not an error; only a failed seek or delete stops the store.
          if (DaoStatus s = marks->Seek(DaoSeek::Equal, {DaoValue(day)}); !s) return s;
          if (!marks->NoMatch())
            if (DaoStatus s = marks->Delete(); !s) return s;
          continue;
        }
        if (DaoStatus s = WriteSyncMark(*marks, "Dia", day, SyncMarkOf(*packed)); !s) return s;
        // A day a batch skipped a record of would go up shorter than the server's.
        if (fromServer)
          if (DaoStatus s = HoldFedPeriod(db, kDayMarks, day); !s) return s;
      }
      return DaoStatus::Ok();
    });
    if (!s) StoreFailed("registros não gravados", s);
    return s.ok();
  });
  // Returning here leaves the last record and the period as they were, so memory never runs ahead
  // of the database.
  if (!stored) return std::nullopt;
  StoreDone();
  for (const IonRecord& r : records) {
    if (r.Date <= 0) continue;
    // The last dated record in list order stays, not the newest by date, so the order of the batch
    // decides what is shown.
    lastRecordDate_ = r.Date;
    // As the row reads back: no value is 0.
    for (std::size_t q = 0; q < kIonQuantities; ++q)
      lastRecordValues_[q] = std::isfinite(r.Values[q]) ? r.Values[q] : 0.0f;
  }
  // A startDate_ of 0 means no period yet and needs its own test. endDate_ needs none, since 0 is
  // below any stored date.
  if (startDate_ == 0 || startDate_ > span[0]) startDate_ = span[0];
  if (endDate_ < span[1]) endDate_ = span[1];
  return span;
}

void Unit_PM_ION::ReleaseFile() {
  // The unit's own session is closed first, so that it no longer holds the file when the base
  // class releases it.
  sessionDb_.Close();
  cWebPageMeterUnit::ReleaseFile();
}

DaoStatus Unit_PM_ION::MemMassSynchronize() {
  // The rebuild must not run while this unit still has a session open on the same file.
  sessionDb_.Close();
  DaoStatus s;
  {
    // The guard covers only the rebuild. Its block ends before the log and the event, so a handler
    // of DataStored finds SyncBusy false again.
    const BusyGuard busy(syncBusy_);
    s = DatabaseSynchronize(memMassName_, GetPMIONDatabaseSchema());
  }
  if (!s.ok()) {
    Log(DatabaseErrorText("banco de dados não sincronizado", memMassName_, s));
    return s;
  }
  // Reached only after a successful rebuild; a failed one keeps the day dates. The settings date
  // is not touched, as the rebuild concerns the measurements.
  web_.LocalDates[kIonKindDays] = 0;
  web_.StartDates[kIonKindDays] = 0;
  RaiseUnitEvent(ObjectEventCode::DataStored);
  return s;
}

// Progress is not shown and the status is dropped; a failure has already been logged by the other
// overload.
void Unit_PM_ION::MemMassSynchronize(const DatabaseProgress&, const std::string&) { (void)MemMassSynchronize(); }

void Unit_PM_ION::GetVars(std::int32_t VarsSet, double StartDate, double EndDate) {
  // The driver draws no graph: a set keeps its period only.
  if (VarsSet < 0 || VarsSet > 3) return;
  periods_[static_cast<std::size_t>(VarsSet)] = {StartDate, EndDate};
}

VarsSetView Unit_PM_ION::Vars(std::int32_t VarsSet) {
  const std::span<const std::int32_t> map = IonVarsMap(VarsSet);
  if (map.empty()) return {};
  if (VarsSet == -1) {
    // The derived values are computed in place on first demand. Three readings followed by one
    // call cost one calculation, and further calls reuse it until ConnProcessResponse or another
    // writer sets the flag again.
    if (currentDue_) {
      currentDue_ = false;
      IonVarsCalculate(current_, ReferenceTangent());
      ++calculations_;
    }
    return VarsSetView(map, current_, kIonCurrentValues, true);
  }
  // The other sets have a map but no values, in keeping with GetVars, which stores just their
  // period.
  return VarsSetView(map, {}, map.size(), true);
}

}  // namespace vexor
