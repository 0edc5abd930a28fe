// The shared members of the flow and quantities registrar units.
#include "units/vexor/channels/Unit_Vexor_Channels.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "common/CoerceBytes.h"
#include "common/Intervals.h"
#include "common/Timing.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modUnit.h"
#include "units/vexor/VexorMemMass.h"
#include "units/websync/WebRows.h"

namespace vexor {

namespace {

// Runs one registrar unit: loads its row and newest records, exchanges frames with the device and
// serves stored values by set and period. LoadSettings comes first, since it gives the serial
// number, connection values and file path that the other methods use. ConnGetNextMessage and
// ConnProcessResponse then take turns over the shared polling_ state, and what a reply brought is
// turned into invalidated caches and events. Stores move the known period in startDate_ and
// endDate_, and GetVars fills the sets that Vars shows.
constexpr const char* kUnitVexorChannelsSettings = "Configurações gerais";
constexpr std::int32_t kChannelsBaudrate = 115200;

// Kind code of the web synchronisation to its column name part.
const char* KindName(std::int32_t kind) {
  // The result completes the column names "Sincronismo - " and "Início de sincronização - ". Kind
  // 1 and unknown kinds give null, which SyncDatesSave turns into an error before it opens the
  // file.
  switch (kind) {
    case 0: return "configurações gerais";
    case 2: return "medições";
    case 3: return "interrupções";
    default: return nullptr;
  }
}

}  // namespace

Unit_Vexor_Channels::Unit_Vexor_Channels() : cIntervalMeterUnit(ChannelsStates(), 4) {
  // No tick yet: the first reading goes out whatever its tick.
  lastAppendedStamp_ = -1;
}
Unit_Vexor_Channels::~Unit_Vexor_Channels() = default;

bool Unit_Vexor_Channels::LoadSettings(const std::string& Id, const std::string&, std::uint8_t Context) {
  const auto failed = [&](const DaoStatus& status) {
    loadStatus_ = status;
    ApplyContext(connPars_, Context);
    return false;
  };
  const SettingsOpenResult opened =
      OpenSettingsRow(UnitType(), "Vexor", Id, [&](const RowReader& row, DaoDatabase* db, const std::string& path) {
        polling_.SerialNumber = idNumber_;
        idMismatchRaised_ = false;
        connPars_.Baudrate = ValidateBaudRate(row.Long("Baud"), kChannelsBaudrate);
        connPars_.SilentInterval = row.Long("Silêncio");
        polling_.MemMassFullReading = row.Bool("Leitura completa");
        LoadChannels(row);
        web_.AutoSync = {row.Bool("Auto-sincronismo - configurações"), row.Bool("Auto-sincronismo - dados")};
        web_.LocalDates[websync::kKindGeneral] = row.Date("Sincronismo - configurações gerais");
        web_.LocalDates[websync::kKindMeasurements] = row.Date("Sincronismo - medições");
        web_.LocalDates[websync::kKindInterruptions] = row.Date("Sincronismo - interrupções");
        web_.StartDates[websync::kKindMeasurements] = row.Date("Início de sincronização - medições");
        web_.StartDates[websync::kKindInterruptions] = row.Date("Início de sincronização - interrupções");
        // The memory's rows from the same connection: one open per load.
        loadStatus_ = DaoStatus::Ok();
        memMassName_ = path;
        ReadMemMass(db);
      });
  switch (opened.Outcome) {
    case SettingsOpen::Read: break;
    case SettingsOpen::InvalidId: return failed(DaoStatus(kDaoErrInvalidArgument, "Id inválido: " + Id));
    case SettingsOpen::Unreadable: return failed(opened.Status);
    // A missing row is a failed load without an error: the result is false while loadStatus_ is
    // Ok.
    case SettingsOpen::NoRow: return failed(DaoStatus::Ok());
  }
  // A folder that cannot be made is reported by the exportation that needs it.
  (void)MakeExportationFolders(UnitType(), Id);
  ApplyContext(connPars_, Context);
  return loadStatus_.ok();
}

void Unit_Vexor_Channels::ReadMemMass(DaoDatabase* db) {
  // The row before the newest, for its deltas.
  ReadMemMassPeriodAndPrevious(db, "Medições", [&](const RowReader& last, const std::optional<RowReader>& previous) {
    TakeNewestRow(last, previous);
  });
}

bool Unit_Vexor_Channels::ConnPollable() const {
  // The mismatch flag set in ConnProcessResponse holds until LoadSettings clears it, so a unit
  // that answered with another Id is not polled on.
  if (idMismatchRaised_ || locked_) return false;
  return !AddressRefused();
}

std::string Unit_Vexor_Channels::ConnGetProgressInfo() {
  if (ConnStatus() != ConnStatusConnected) return "-";
  return polling_.ProgressInfo();
}

NextMessage Unit_Vexor_Channels::ConnGetNextMessage() {
  NextMessage m;
  // Frames carry the address of the moment; no request at all for a wrong one.
  if (!AddressRefused()) {
    if (auto next = polling_.Next(static_cast<std::uint8_t>(connPars_.Address))) m = std::move(*next);
  }
  // Raised also when m stayed empty, be it for a refused address or because Next had nothing to
  // send.
  RaiseUnitEvent(ObjectEventCode::ConnProgress);
  return m;
}

ResponseOutcome Unit_Vexor_Channels::ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength,
                                                         bool) {
  // Nothing was sent: the pass ends at once and counts no exchange.
  if (!cConnPars::ValidModbusAddress(connPars_.Address)) return NothingSent();
  // Process is given *this, so it can call back into the unit before it returns; the results are
  // acted on only afterwards.
  const VexorPollResult r =
      polling_.Process(ReplyBytes(Response, ResponseLength), static_cast<std::uint8_t>(connPars_.Address), endDate_,
                       ElapsedMilliseconds(), *this);
  if (r.IdMismatch) {
    idMismatchRaised_ = true;
    RaiseUnitEvent(ObjectEventCode::IdMismatch, TextPair{(*r.IdMismatch)[0], (*r.IdMismatch)[1]});
  }
  // Done before the storage events, so that a handler calling GetVars does not get the sets cached
  // before this store.
  if (r.RecordsStored) VarsPeriodsInvalidate(*r.RecordsStored);
  if (r.DataStored) RaiseUnitEvent(ObjectEventCode::DataStored);
  if (r.RecordsStored) {
    RaiseUnitEvent(ObjectEventCode::RecordsStored, DatePair{(*r.RecordsStored)[0], (*r.RecordsStored)[1]});
  }
  if (r.CurrentValues) {
    currentStale_ = true;
    RaiseUnitEvent(ObjectEventCode::CurrentValuesUpdated, *r.CurrentValues);
  }
  return r.Outcome;
}

// Runs a store through StoreRepairing and gives the range it covered, or nothing when it failed.
// The lambda's return value reports the outcome, and range and the unit's dates are set only on
// success.
std::optional<std::array<double, 2>> Unit_Vexor_Channels::Stored(
    const std::function<DaoResult<ChannelsStored>()>& store, const char* what) {
  std::optional<std::array<double, 2>> range;
  (void)StoreRepairing([&] {
    const DaoResult<ChannelsStored> stored = store();
    if (!stored) {
      StoreFailed(what, stored.status());
      return false;
    }
    StoreDone();
    // Stored moves the unit's known period, while Range only goes back to the caller. A last date
    // of 0 leaves the period in memory as it was.
    if (stored->Stored[1] != 0) {
      startDate_ = stored->Stored[0];
      endDate_ = stored->Stored[1];
    }
    range = stored->Range;
    return true;
  });
  return range;
}

std::optional<std::array<double, 2>> Unit_Vexor_Channels::MemMassStore(const ByteString& image, std::int32_t, double) {
  return Stored([&] { return StoreImage(image); }, "memória de massa não gravada");
}

void Unit_Vexor_Channels::FileRepaired(bool restoreOwed, bool generalLost) {
  cIntervalMeterUnit::FileRepaired(restoreOwed, generalLost);
  currentStale_ = true;
}

DaoStatus Unit_Vexor_Channels::MemMassUpdateConnSettings() {
  // The qualification is needed: inside the class the plain name would find the member, not the
  // free function.
  return vexor::MemMassUpdateConnSettings(memMassName_, connPars_);
}

void Unit_Vexor_Channels::MemMassSynchronize(const DatabaseProgress& PicBoxProgress,
                                             const std::string& PicBoxProgressCaption) {
  if (DaoStatus s = Rebuild(PicBoxProgress, PicBoxProgressCaption); !s.ok())
    Log("banco de dados não sincronizado (" + s.description() + ")");
}

DaoStatus Unit_Vexor_Channels::MemMassSynchronize() { return Rebuild({}, {}); }

DaoStatus Unit_Vexor_Channels::Rebuild(const DatabaseProgress& progress, const std::string& caption) {
  DaoStatus s;
  {
    // Cleared on every path: a failed rebuild must not keep the web away until a reload.
    const BusyGuard busy(syncBusy_);
    // The block ends the busy state before DataStored is raised, so a handler finds the unit free
    // again.
    s = DatabaseSynchronize(memMassName_, Schema(), progress, caption);
  }
  // The database is left as it was on failure, so the dates in memory stay too.
  if (!s.ok()) return s;
  web_.LocalDates[websync::kKindMeasurements] = web_.LocalDates[websync::kKindInterruptions] = 0;
  web_.StartDates[websync::kKindMeasurements] = web_.StartDates[websync::kKindInterruptions] = 0;
  RaiseUnitEvent(ObjectEventCode::DataStored);
  return s;
}

bool Unit_Vexor_Channels::AccessLocked() {
  // Without an accepted server address there is no page to ask.
  return httpServerUrl_.empty() || WebAccessLocked(ClockRead(), polling_.MassMemoryStored);
}

// An absent date leaves its column untouched: kind 2 with only date given writes "Sincronismo -
// medições" alone. A unit without a row gives Ok and nothing is written.
DaoStatus Unit_Vexor_Channels::SyncDatesSave(std::int32_t kind, std::optional<double> date,
                                             std::optional<double> startDate) {
  const char* name = KindName(kind);
  if (name == nullptr) return DaoStatus(kDaoErrInvalidArgument, "Tipo de sincronismo inválido.");
  auto db = DaoDatabase::Open(memMassName_);
  if (!db) return db.status();
  auto rs = OpenTable(*db, kUnitVexorChannelsSettings);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {VexorPolling::SixDigits(polling_.SerialNumber)}); !s) return s;
  if (rs->NoMatch()) return DaoStatus::Ok();
  if (DaoStatus s = rs->Edit(); !s) return s;
  RowWriter w(*rs);
  if (date) w.Set(std::string("Sincronismo - ") + name, *date);
  if (startDate) w.Set(std::string("Início de sincronização - ") + name, *startDate);
  // Checked before Update: when a field fails the edit is not committed, so the two dates go in
  // together or not at all.
  if (!w.status().ok()) return w.status();
  return rs->Update();
}

DaoStatus Unit_Vexor_Channels::LoadSet0(double StartDate, double EndDate) {
  if (loaded_[0] && periods_[0] == std::array<double, 2>{StartDate, EndDate}) return DaoStatus::Ok();
  // Dropped before the file is opened, so a failure leaves set 0 empty and not loaded instead of
  // showing the old period's rows.
  loaded_[0] = false;
  sets_[0].clear();
  auto db = DaoDatabase::Open(memMassName_, DaoOpenOptions{false, true});
  if (!db) return db.status();
  ++varsLoads_;
  auto records = ReadIntervals(*db, StartDate, EndDate);
  if (!records) return records.status();
  sets_[0] = std::move(*records);
  // The period is kept only now: a failed load is read again next time.
  periods_[0] = {StartDate, EndDate};
  loaded_[0] = true;
  return DaoStatus::Ok();
}

// Set 0 is read from the file, set 1 is built from set 0, and sets 2 and 3 only take note of the
// period. Asking set 1 for another period therefore replaces set 0 as well.
void Unit_Vexor_Channels::GetVars(std::int32_t VarsSet, double StartDate, double EndDate) {
  if (VarsSet < 0 || VarsSet > 3) return;
  const auto s = static_cast<std::size_t>(VarsSet);
  const std::array<double, 2> period{StartDate, EndDate};
  if (loaded_[s] && periods_[s] == period) return;
  if (VarsSet >= 2) {
    periods_[s] = period;
    loaded_[s] = true;
    return;
  }
  // For set 1 this makes sure of set 0 first. When set 0 already holds the period LoadSet0 returns
  // at once, so GetVars(0, a, b) followed by GetVars(1, a, b) reads the intervals once.
  setStatus_[s] = ReadRepairing([&] { return LoadSet0(StartDate, EndDate); });
  if (VarsSet == 0) return;
  // Emptied before the status is tested, so a failed read leaves no days of an earlier period
  // behind.
  loaded_[1] = false;
  sets_[1].clear();
  if (!setStatus_[1].ok()) return;
  sets_[1] = BuildDays(sets_[0]);
  periods_[1] = period;
  loaded_[1] = true;
}

VarsSetView Unit_Vexor_Channels::Vars(std::int32_t VarsSet) {
  // A set number without a map gives an empty view. The array index below relies on VarsMap giving
  // null for anything outside -1 to 3.
  const std::vector<std::int32_t>* map = VarsMap(VarsSet);
  if (map == nullptr) return {};
  if (VarsSet == -1) {
    const std::vector<double>& current = CurrentVars();
    return VarsSetView(*map, current, current.size(), true);
  }
  const auto s = static_cast<std::size_t>(VarsSet);
  return VarsSetView(*map, sets_[s], RecordLength(VarsSet), loaded_[s]);
}

}  // namespace vexor
