// The Modbus energy meter unit core.
#include "units/modbus/ModbusMeterUnit.h"

#include <algorithm>
#include <cmath>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "common/ServerTime.h"
#include "common/Timing.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/ReadPeriodReadings.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitLoadFailures.h"
#include "units/framework/modSyncMarks.h"
#include "units/framework/modUnit.h"
#include "units/modbus/ModbusMeterSources.h"
#include "units/vexor/Unit_Vexor.h"

namespace vexor {

namespace {

// Runs one polled meter from settings to variable sets. Once LoadSettings has succeeded, replies
// enter through ConnProcessResponse, which hands a complete reading to TakeReading; that
// overwrites the shared record reading_ and gives the base class a row when a quarter-hour
// boundary was passed. GetVars loads sets 0 and 4 from the database into caches, and Vars gives
// views of what is held, so GetVars has to run first for a period. The current values are instead
// recalculated in Vars when currentOutdated_ is set.
constexpr const char* kMeasurements = "Medições";
constexpr std::int32_t kSilentIntervalMs = 667;

}  // namespace

ModbusMeterUnit::ModbusMeterUnit(const ModbusMeterModel& model) : model_(model), polling_(model) {}
ModbusMeterUnit::~ModbusMeterUnit() = default;

bool ModbusMeterUnit::LoadSettings(const std::string& Id, const std::string& MasterId, std::uint8_t Context) {
  // The loader names the unit and why, once.
  const auto failed = [&](const DaoStatus& status, const std::string& why) {
    loadStatus_ = status;
    loadError_ = why;
    return false;
  };
  loadError_.clear();
  // Starts as the caller's master and is replaced inside the row reader when the model keeps the
  // master in its own row, so FindMaster has to run after the row was read.
  std::string masterId = MasterId;
  const SettingsOpenResult opened =
      OpenSettingsRow(model_.UnitType, model_.Name, Id, [&](const RowReader& row, DaoDatabase*, const std::string&) {
        if (model_.Master == ModbusMasterRule::OwnRowMasterId) masterId = row.Text("Id master");
        connPars_.SilentInterval = kSilentIntervalMs;
        // The order K, Kv, Ki matters: Vars passes elements 1 and 2 to the calculation as Kv and
        // Ki, and WebTakeSettings writes by the same positions.
        meterFactors_ = {row.Double("K"), row.Double("Kv"), row.Double("Ki")};
        ReadGraphAndSync(row, kQuantityCount);
        vexor::VarsGraphPars& g = VarsGraphPars();
        g.PU(0, VoltagePuBase(row.Double("1 PU - tensões")));
        g.PU(1, CurrentPuBase(row.Double("1 PU - correntes")));
      });
  switch (opened.Outcome) {
    case SettingsOpen::Read: break;
    case SettingsOpen::InvalidId: return failed(DaoStatus(kDaoErrInvalidArgument, "Id inválido"), "Id inválido");
    case SettingsOpen::Unreadable:
      return failed(opened.Status, DatabaseErrorText("configurações não lidas", opened.Path, opened.Status));
    case SettingsOpen::NoRow: return failed(DaoStatus::Ok(), kNoSettingsRowText);
  }
  // While this is true TimeMaster() answers null, even when a master was found and taken.
  serverTimeOnly_ = model_.Master == ModbusMasterRule::CallerMasterIdServerTime;
  // A master not taken ends the load for CallerMasterIdServerTime alone. The other models go on,
  // and an empty id is not logged because no master was asked for.
  if (FindMaster(masterId) != MasterSearch::Taken) {
    if (model_.Master == ModbusMasterRule::CallerMasterIdServerTime)
      return failed(DaoStatus(kDaoErrInvalidArgument, "sem unidade master"),
                    "nenhum registrador \"" + masterId + "\" carregado para unidade master");
    if (!masterId.empty()) Log("nenhum registrador \"" + masterId + "\" para unidade master; usa a hora do servidor.");
  }
  if (model_.ContextBit7 == ModbusContextBit7::WebFed) ApplyContext(connPars_, Context);
  // The status is already in loadStatus_, so it is passed back unchanged and only the text is new.
  if (const auto why = AttachMemMass(opened.Path, Id)) return failed(loadStatus_, *why);
  return true;
}

void ModbusMeterUnit::ReadMemMass(DaoDatabase* db) {
  // The last stored row becomes the interval record again, so the energies since the last boundary
  // go on from it after a restart. endDate_ must already hold that row's date when this callback
  // runs.
  ReadMemMassPeriod(db, kMeasurements, [&](const RowReader& last) {
    reading_[kRecRecordDate] = endDate_;
    reading_[kRecRecordTotals] = last.Double("Tot Ep+");
    reading_[kRecRecordTotals + 1] = last.Double("Tot Ep-");
    reading_[kRecRecordTotals + 2] = last.Double("Tot Eq+");
    reading_[kRecRecordTotals + 3] = last.Double("Tot Eq-");
  });
}

bool ModbusMeterUnit::ConnPollable() const {
  if (locked_) return false;
  return cConnPars::ValidModbusAddress(connPars_.Address);
}

NextMessage ModbusMeterUnit::ConnGetNextMessage() { return ProgressTo(polling_.Next(connPars_.Address)); }

ResponseOutcome ModbusMeterUnit::ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength, bool) {
  // Without a present time the polling is told so, and no reading is taken below, because a row
  // cannot be dated.
  const std::optional<double> now = PresentTime();
  ModbusPollResult r = polling_.Process(ReplyBytes(Response, ResponseLength), now.has_value(), idNumber_);
  // Exceptions are rare and tell what the device refuses; other faults are counted only.
  if (r.Exception) Log(r.Refused);
  if (r.IdMismatch) RaiseUnitEvent(ObjectEventCode::IdMismatch, TextPair{(*r.IdMismatch)[0], (*r.IdMismatch)[1]});
  // One log line for a run of bad readings: TakeReading clears the flag when the next valid
  // reading is taken.
  if (r.NotFinite && !notFiniteLogged_) {
    notFiniteLogged_ = true;
    Log("leitura com totais inválidos descartada.");
  }
  // A row not stored fails the exchange that brought it, as a registrar's
  // unstored download does: the error count shows what the log says once.
  if (r.Reading && now && !TakeReading(*r.Reading, *now)) r.Outcome.Error = true;
  return r.Outcome;
}

bool ModbusMeterUnit::TakeReading(const ReadingRecord& values, double now) {
  notFiniteLogged_ = false;
  // The former date and totals are saved before the loop overwrites them, because the boundary row
  // may have to be written from them.
  const double previousDate = reading_[kRecReadingDate];
  const MeterTotals previous{reading_[kRecEpPos], reading_[kRecEpNeg], reading_[kRecEqPos], reading_[kRecEqNeg]};
  // Copies fields 3 to 49. Stamp and date are set here, and fields 50 to 54 keep the last interval
  // record, which changes only when a row's callback runs.
  for (std::size_t i = kRecEpPos; i < kRecRecordDate; ++i) reading_[i] = values[i];
  reading_[kRecStamp] = ConnClockMs();
  reading_[kRecReadingDate] = now;
  const MeterTotals fresh{reading_[kRecEpPos], reading_[kRecEpNeg], reading_[kRecEqPos], reading_[kRecEqNeg]};
  std::optional<PolledRow> row;
  if (const BoundaryRow choice = BoundaryRowOf(previousDate, now); choice != BoundaryRow::None) {
    // The row keeps the reading nearer the boundary, with that reading's own time.
    const bool takePrevious = choice == BoundaryRow::Previous;
    const double rowDate = takePrevious ? previousDate : now;
    const MeterTotals rowTotals = takePrevious ? previous : fresh;
    // The callback moves the interval record to this row. Date and totals are captured by value
    // because a row that could not be stored is kept and may be stored after this call has
    // returned.
    row = PolledRow{rowDate, RoundDateToInterval(now, 4), RowFields(rowTotals), [this, rowDate, rowTotals] {
                      reading_[kRecRecordDate] = rowDate;
                      for (std::size_t k = 0; k < 4; ++k) reading_[kRecRecordTotals + k] = rowTotals[k];
                    }};
  }
  // Called for a reading without a boundary row too, with row empty. Its All becomes the return
  // value, which ConnProcessResponse turns into the exchange's error.
  const PolledRowsStored stored = StorePolledRows(std::move(row));
  ReadingTaken(stored.Window, now);
  return stored.All;
}

// The path for rows from the server. Polled rows go through StorePolledRows with the same
// RowFields, so both are rounded alike.
DaoResult<std::int32_t> ModbusMeterUnit::StoreRow(double date, const MeterTotals& totals, bool fromServer) {
  return cBillingMeterUnit::StoreRow(date, RowFields(totals), fromServer);
}

std::function<void(RowWriter&)> ModbusMeterUnit::RowFields(const MeterTotals& totals) const {
  // The totals are captured by value since the writer may run later, but this is a plain pointer:
  // the writer must not outlive the unit.
  return [this, totals](RowWriter& w) {
    static constexpr const char* kFields[] = {"Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-"};
    // As long totals 2.5 and 3.5 become 2 and 4. As single totals 16777217 becomes 16777216,
    // because a float keeps 24 significant bits.
    for (std::size_t k = 0; k < 4; ++k) {
      // Long totals round half to even (the default rounding mode), as the server does.
      const double v = model_.Totals == MeterTotalsStorage::LongHalfEven
                           ? std::nearbyint(totals[k])
                           : static_cast<double>(static_cast<float>(totals[k]));
      w.Set(kFields[k], v);
    }
  };
}

// A reading date of 0 is the record's initial state, before a reading was polled or received.
bool ModbusMeterUnit::AccessLocked() { return WebAccessLocked(reading_[kRecReadingDate] != 0, true); }

void ModbusMeterUnit::GetVars(std::int32_t VarsSet, double StartDate, double EndDate) {
  if (VarsSet < 0 || VarsSet > 4) return;
  const auto s = static_cast<std::size_t>(VarsSet);
  const std::array<double, 2> period{StartDate, EndDate};
  // A model whose set 4 keeps no period reads it at every request.
  if (loaded_[s] && periods_[s] == period && (VarsSet != 4 || model_.Set4Cached)) return;
  const DaoStatus status = ReadRepairing([&]() -> DaoStatus {
    if (VarsSet == 0) {
      auto db = DaoDatabase::Open(memMassName_, DaoOpenOptions{false, true});
      if (!db) return db.status();
      ++varsLoads_;
      // The old rows and the old set are moved in to lend their storage and come back with the
      // results. When the read fails, set0_ still holds the former period's records, and
      // SetLoadEnded below is told the status.
      auto rows = ReadLoadProfileRows(*db, StartDate, EndDate, std::move(profileRows_));
      if (!rows) return rows.status();
      set0_ = LoadProfile(StartDate, EndDate, *rows, model_.Combination, model_.CounterRollOver, std::move(set0_));
      profileRows_ = std::move(*rows);
    } else if (VarsSet == 4) {
      auto db = DaoDatabase::Open(memMassName_, DaoOpenOptions{false, true});
      return db ? ReadPeriodReadings(*db, StartDate, EndDate, periodReadings_, model_.CounterRollOver) : db.status();
    }
    return DaoStatus::Ok();
  });
  SetLoadEnded(s, period, status);
}

VarsSetView ModbusMeterUnit::Vars(std::int32_t VarsSet) {
  const std::span<const std::int32_t> map = ModbusMeterVarsMap(VarsSet);
  // A set without a map leaves here, before its number is used as an index; a negative number
  // other than -1 would become a huge one.
  if (map.empty()) return {};
  if (VarsSet == -1) {
    if (currentOutdated_) {
      currentOutdated_ = false;
      // reading_ keeps the values as polled and the factors are applied to a copy, so the
      // calculation can be repeated after a factor changes without scaling twice.
      current_ = VarsCalculate(reading_, meterFactors_[1], meterFactors_[2], model_);
    }
    return VarsSetView(map, current_, kReadingFields, true);
  }
  const auto s = static_cast<std::size_t>(VarsSet);
  if (VarsSet == 0) return VarsSetView(map, set0_, kLoadProfileFields, loaded_[s]);
  // Sets 1 to 3 keep their period only; set 4 is PeriodReadingsSet().
  return VarsSetView(map, {}, map.size(), loaded_[s]);
}

MeterSourceHooks ModbusMeterUnit::SourceHooks() { return ModbusMeterSourceHooks(*this); }

}  // namespace vexor
