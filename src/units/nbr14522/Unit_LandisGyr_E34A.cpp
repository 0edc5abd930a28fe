// The condominium meter unit: settings, master, polling, storage and sets.
#include "units/nbr14522/Unit_LandisGyr_E34A.h"

#include <algorithm>
#include <cmath>

#include "common/CoerceBytes.h"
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
#include "units/framework/modUnit.h"
#include "units/nbr14522/E34aSources.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"
#include "units/vexor/Unit_Vexor.h"

namespace vexor {

namespace {

// Runs the type 90 unit: loads its settings, polls the meter with a single request, stores
// boundary readings and serves the var sets. LoadSettings comes first, since it attaches the
// database and clears what belonged to an earlier serial. A poll goes from ConnGetNextMessage to
// ConnProcessResponse, where check_ judges the answer and TakeReading replaces reading_ and hands
// over a row to store. stored_ follows the last row written, and set -1 is calculated from the
// two. The other sets are loaded by GetVars for a period and then handed out by Vars.
constexpr const char* kMeasurements = "Medições";
constexpr std::int32_t kSilentIntervalMs = 667;

}  // namespace

Unit_LandisGyr_E34A::Unit_LandisGyr_E34A() = default;

Unit_LandisGyr_E34A::~Unit_LandisGyr_E34A() = default;

// Fails only when the row cannot be read or the stored data cannot be attached. A master that is
// missing or of the wrong type is just logged, and the unit goes on with the server's time.
bool Unit_LandisGyr_E34A::LoadSettings(const std::string& Id, const std::string&, std::uint8_t Context) {
  std::string masterId;
  const SettingsOpenResult opened =
      OpenSettingsRow(90, "Landis+Gyr-E34A", Id, [&](const RowReader& row, DaoDatabase*, const std::string&) {
        masterId = row.Text("Id master");
        connPars_.SilentInterval = kSilentIntervalMs;
        ReadGraphAndSync(row, 3);
      });
  if (const auto failed = SettingsNotRead(opened)) {
    loadStatus_ = failed->first;
    (void)WriteLog("Landis+Gyr-E34A " + Id + ": " + failed->second);
    return false;
  }
  // A new serial addresses new requests and starts a fresh identity check.
  request_.clear();
  // The session handle may belong to the database of the previous settings; the next GetVars opens
  // it again by memMassName_.
  sessionDb_.Close();
  check_.Reset();
  switch (FindMaster(masterId)) {
    case MasterSearch::Taken: break;
    case MasterSearch::NotARegistrar:
      Log("a unidade master \"" + masterId + "\" não é um registrador; usa a hora do servidor.");
      break;
    case MasterSearch::NotFound:
      if (!masterId.empty())
        Log("nenhuma unidade \"" + masterId + "\" criada antes desta para unidade master; usa a hora do servidor.");
      break;
  }
  // Comes after the row has filled connPars_, since the row's values would otherwise overwrite
  // what the context sets.
  ApplyContext(connPars_, Context);
  if (const auto why = AttachMemMass(opened.Path, Id)) {
    Log(*why);
    return false;
  }
  return true;
}

// Restores stored_ from the newest row, so that after a restart the current values are calculated
// against the last stored totals instead of zeros. The callback relies on endDate_ being that
// row's date by the time it runs.
void Unit_LandisGyr_E34A::ReadMemMass(DaoDatabase* db) {
  ReadMemMassPeriod(db, kMeasurements, [&](const RowReader& last) {
    stored_ = {endDate_, {last.Double("Tot Ep+"), last.Double("Tot Eq+"), last.Double("Tot Eq-")}};
  });
}

bool Unit_LandisGyr_E34A::ConnPollable() const { return !locked_ && !check_.Refused(); }

NextMessage Unit_LandisGyr_E34A::ConnGetNextMessage() {
  // Built once and sent again on each poll. Whatever changes the serial or the reader must clear
  // request_, as LoadSettings and ReaderSerial do.
  if (request_.empty()) {
    nbr14522::ReaderSerial reader{};
    if (readerSerial_) {
      reader = *readerSerial_;
    } else {
      ByteString serial(3, '\0');
      (void)nbr14522::PutReaderSerial(serial, 0, nbr14522::ProgramVolumeSerial);
      reader = {ByteAt(serial, 0), ByteAt(serial, 1), ByteAt(serial, 2)};
    }
    request_ = E34aRequest(static_cast<std::uint32_t>(idNumber_), reader);
  }
  NextMessage m;
  m.Message = request_;
  m.ResponseLength = kE34aAnswerLength;
  m.MessageDelay = 0;
  return ProgressTo(std::move(m));
}

// Judges one answer. Only Valid goes on to a reading; Invalid ends the exchange with an error, and
// Retry returns with neither flag set, so the exchange stays open.
ResponseOutcome Unit_LandisGyr_E34A::ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength,
                                                         bool) {
  ResponseOutcome out;
  const E34aAnswer a = check_.Check(ReplyBytes(Response, ResponseLength), static_cast<std::uint32_t>(idNumber_));
  switch (a.Kind) {
    case E34aAnswerKind::Invalid:
      out.Error = true;
      out.Finished = true;
      return out;
    case E34aAnswerKind::Retry: return out;
    case E34aAnswerKind::Mismatch:
      Log("identificação divergente: esperada " + a.Serials[0] + ", recebida " + a.Serials[1] +
          "; a unidade não é mais lida.");
      RaiseUnitEvent(ObjectEventCode::IdMismatch, TextPair{a.Serials[0], a.Serials[1]});
      // Ends the exchange without an error; from here on ConnPollable keeps the unit out through
      // check_.Refused().
      out.Finished = true;
      return out;
    case E34aAnswerKind::Valid: break;
  }
  out.Finished = true;
  // A row not stored fails the exchange: the error count shows what the log says once.
  if (const std::optional<double> now = PresentTime(); now && !TakeReading(*now, a.Totals)) out.Error = true;
  return out;
}

bool Unit_LandisGyr_E34A::TakeReading(double now, const E34aTotals& totals) {
  const E34aRow fresh{now, totals};
  std::optional<PolledRow> row;
  // Has to run before reading_ is replaced: when the previous reading is the choice for the
  // boundary, it is the old reading_ that gets stored.
  if (const BoundaryRow choice = BoundaryRowOf(reading_.Date, now); choice != BoundaryRow::None) {
    const E34aRow taken = choice == BoundaryRow::Previous ? reading_ : fresh;
    // The callback holds its own copy of the row, so stored_ receives the row that was written
    // even if newer readings have arrived while it waited.
    row = PolledRow{taken.Date, RoundDateToInterval(now, 4), RowFields(taken), [this, taken] { stored_ = taken; }};
  }
  reading_ = fresh;
  // A new stamp tells WebAppendCurrentLocalData that there is a reading not yet sent.
  currentStamp_ = ConnClockMs();
  const PolledRowsStored stored = StorePolledRows(std::move(row));
  ReadingTaken(stored.Window, now);
  return stored.All;
}

DaoResult<std::int32_t> Unit_LandisGyr_E34A::StoreRow(const E34aRow& row, bool fromServer) {
  return cBillingMeterUnit::StoreRow(row.Date, RowFields(row), fromServer);
}

std::function<void(RowWriter&)> Unit_LandisGyr_E34A::RowFields(const E34aRow& row) {
  // The totals are captured by value because the writer can run after the caller's row is gone.
  return [totals = row.Totals](RowWriter& w) {
    static constexpr const char* kFields[] = {"Tot Ep+", "Tot Eq+", "Tot Eq-"};
    // In the default rounding mode halves go to the even number, 2.5 to 2 and 3.5 to 4, which
    // matches the LongHalfEven storage WebTarget names.
    for (std::size_t k = 0; k < 3; ++k) w.Set(kFields[k], std::nearbyint(totals[k]));
  };
}

DatabaseSchema Unit_LandisGyr_E34A::Schema() const { return GetLandisGyrE34ADatabaseSchema(); }

void Unit_LandisGyr_E34A::GetVars(std::int32_t VarsSet, double StartDate, double EndDate) {
  // Keeps the index into loaded_ and periods_ in range; set -1 needs no load, as Vars calculates
  // it.
  if (VarsSet < 0 || VarsSet > 4) return;
  const auto s = static_cast<std::size_t>(VarsSet);
  const std::array<double, 2> period{StartDate, EndDate};
  if (loaded_[s] && periods_[s] == period) return;
  const DaoStatus status = ReadRepairing([&]() -> DaoStatus {
    // Sets 1 to 3 read nothing and report success, so they count as loaded without rows.
    if (VarsSet != 0 && VarsSet != 4) return DaoStatus::Ok();
    DaoStatus read;
    auto db = sessionDb_.Get(memMassName_);
    if (!db) {
      read = db.status();
    } else if (VarsSet == 0) {
      auto rows = E34aReadProfileRows(**db, StartDate, EndDate);
      if (rows) {
        set0_ = E34aMemMassCalculate(StartDate, EndDate, *rows);
      } else {
        read = rows.status();
      }
    } else {
      read = ReadPeriodReadings(**db, StartDate, EndDate, periodReadings_, kE34aRollOver);
    }
    // The handle is given up before ReadRepairing sees the failure, and a further attempt opens
    // the file anew.
    if (!read.ok()) sessionDb_.Close();
    return read;
  });
  SetLoadEnded(s, period, status);
}

VarsSetView Unit_LandisGyr_E34A::Vars(std::int32_t VarsSet) {
  const std::span<const std::int32_t> map = E34aVarsMap(VarsSet);
  // Must precede the cast of VarsSet to an index: a set without a map leaves here with an empty
  // view.
  if (map.empty()) return {};
  if (VarsSet == -1) {
    if (currentOutdated_) {
      // The calculation is put off until someone asks, and repeated only after the flag is set
      // again.
      currentOutdated_ = false;
      current_ = E34aVarsCalculate(reading_, stored_);
    }
    return VarsSetView(map, current_, kE34aCurrentFields, true);
  }
  const auto s = static_cast<std::size_t>(VarsSet);
  if (VarsSet == 0) return VarsSetView(map, set0_, kE34aProfileFields, loaded_[s]);
  return VarsSetView(map, {}, map.size(), loaded_[s]);
}

std::vector<ReportPeriod> Unit_LandisGyr_E34A::UnitBillingPeriodsGet(std::int32_t Mode) const {
  if (Mode == 0) return BillingPeriods();
  if (Mode == 1) return ExportationPeriods(BillingPeriods(), startDate_, endDate_);
  return {};
}

MeterSourceHooks Unit_LandisGyr_E34A::SourceHooks() { return E34aSourceHooks(*this); }

}  // namespace vexor
