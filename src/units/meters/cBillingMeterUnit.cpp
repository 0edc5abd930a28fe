// The shared members of the energy meters that store boundary rows and bill shares.
#include "units/meters/cBillingMeterUnit.h"

#include <algorithm>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "common/ServerTime.h"
#include "facility/MemberBillings.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/moduleFileIO.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/ServerHeldPeriods.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/modSyncMarks.h"
#include "units/framework/modUnit.h"
#include "units/meters/MeterProfileFrame.h"
#include "units/meters/MeterWebRecords.h"
#include "units/vexor/Unit_Vexor.h"

namespace vexor {

namespace {

constexpr const char* kMeasurements = "Medições";
constexpr const char* kDayMarks = "Medições - sincronismos";
constexpr double kMsPerDay = 86400000.0;

}  // namespace

cBillingMeterUnit::cBillingMeterUnit() : cWebPageMeterUnit(MeterWebStates(), 5) {
  // Days only the server holds are not deleted there: the list is asked once more and the step ends.
  web_.RepeatListForServerOnly = true;
  // A web-fed meter drops the days the server no longer holds (a polled one keeps its readings).
  web_.LocalDeletesWithoutDeleteState = true;
}

// Works from the records of set 0 as they stand in memory and reads nothing from the file itself.
std::vector<double> cBillingMeterUnit::RecordedIntervalEnds() {
  const VarsSetView profile = Vars(0);
  return ProfileReadEnds(profile.Records(), profile.RecordLength());
}

cBillingMeterUnit::~cBillingMeterUnit() = default;

// The former master and its listener are dropped before the search, so whatever the result, an old
// master never survives a failed one. The first other unit with the Id decides: if it is no
// suitable registrar the search ends there.
cBillingMeterUnit::MasterSearch cBillingMeterUnit::FindMaster(const std::string& masterId) {
  masterListener_.reset();
  master_ = nullptr;
  if (masterId.empty()) return MasterSearch::NotFound;
  for (Unit_* u : LoadedUnitsNow()) {
    if (u == nullptr || u == this || u->Id(false) != masterId) continue;
    auto* registrar = dynamic_cast<Unit_Vexor*>(u);
    // Registrar meters (types -1 to 3) are the only units that keep a time reference.
    if (registrar == nullptr || u->UnitType() < -1 || u->UnitType() > 3) return MasterSearch::NotARegistrar;
    master_ = registrar;
    // Only the pointer is cleared here; the listener whose callback is running stays in place
    // until the next FindMaster or the end of this unit. From then on Master() gives null.
    masterListener_.emplace([this](ObjectEventSource&, std::int32_t code, const EventArgs&) {
      if (code != ObjectEventCode::Terminate) return;
      master_ = nullptr;
      Log("unidade master encerrada; usa a hora do servidor.");
    });
    master_->EventHandlerAdd(*masterListener_, EventGroupUnit);
    return MasterSearch::Taken;
  }
  return MasterSearch::NotFound;
}

void cBillingMeterUnit::Terminate() {
  // The last try comes before the base class terminates. Rows are kept oldest first, so the front
  // and back dates in the log give the span that was lost.
  if (!keptRows_.empty() && !StorePolledRows(std::nullopt).All) {
    const std::size_t n = keptRows_.size();
    Log((n == 1 ? std::string("1 medição não gravada perdida (")
                : std::to_string(n) + " medições não gravadas perdidas (") +
        FormatYmdHms(keptRows_.front().Date) + (n == 1 ? "" : " a " + FormatYmdHms(keptRows_.back().Date)) +
        ") ao encerrar a unidade");
    keptRows_.clear();
  }
  cWebPageMeterUnit::Terminate();
}

// Both ways start from the connection's millisecond clock and carry a known reference forward.
// Nothing is returned until a reference exists, and a master without one is not replaced by the
// server's clock: readings would otherwise be stamped by two different clocks.
std::optional<double> cBillingMeterUnit::PresentTime() const {
  const double elapsed = ConnClockMs();
  if (const Unit_Vexor* master = TimeMaster(); master != nullptr) {
    const TimeReference ref = master->MasterTimeReference();
    if (ref.TickMs == 0) return std::nullopt;
    // Adds the time gone by since the reference was taken: a UnitClock of 45000.5 at tick
    // 1,000,000 gives 45000.51 at tick 1,864,000, as 864,000 ms is 0.01 of a day.
    return ref.UnitClock + (elapsed - ref.TickMs) / kMsPerDay;
  }
  // An offset of 0 means that the server's time is not known yet. Otherwise tick plus offset is
  // the present time in milliseconds, and the division makes it a date.
  if (ServerTimeOffset == 0) return std::nullopt;
  return (elapsed + ServerTimeOffset) / kMsPerDay;
}

std::string cBillingMeterUnit::ConnGetProgressInfo() {
  if (PresentTime()) return "Lendo registradores ...";
  if (TimeMaster() != nullptr) return "Aguardando a referência temporal da unidade master ...";
  return "Aguardando a referência temporal do servidor HTTP ...";
}

// An empty text says that there is nothing to wait for.
std::string cBillingMeterUnit::ConnWaitInfo() { return PresentTime() ? std::string() : ConnGetProgressInfo(); }

void cBillingMeterUnit::ReadGraphAndSync(const RowReader& row, std::int32_t quantities) {
  vexor::VarsGraphPars& g = VarsGraphPars();
  // RedimPars takes the highest index, not the count: 3 quantities pass 2.
  g.RedimPars(quantities - 1);
  for (std::int32_t i = 0; i < quantities; ++i) {
    const std::string suffix(QuantityFieldSuffix(i));
    g.Identification(i, "");
    SetQuantityGraphPars(g, i, row.Double("Cota mínima - " + suffix), row.Double("Cota máxima - " + suffix),
                         row.Long("Casas decimais - " + suffix), row.Long("Unidade - " + suffix));
  }
  web_.AutoSync = {row.Bool("Auto-sincronismo - configurações"), row.Bool("Auto-sincronismo - dados")};
  // The order is settings, billings, measurements. Other methods reset entries 1 and 2 by index,
  // so it must stay the same here and in StartDates, whose settings entry is always 0.
  web_.LocalDates = {row.Date("Sincronismo - configurações gerais"), row.Date("Sincronismo - faturamentos"),
                     row.Date("Sincronismo - medições")};
  web_.StartDates = {0, row.Date("Início de sincronização - faturamentos"),
                     row.Date("Início de sincronização - medições")};
}

void cBillingMeterUnit::TakeQuantityGraphPars(const std::function<bool(const char* column)>& take,
                                              std::span<const double> ymin, std::span<const double> ymax,
                                              std::span<const std::int32_t> decimals,
                                              std::span<const std::int32_t> unitCodes) {
  vexor::VarsGraphPars& g = VarsGraphPars();
  // The length of ymin sets the count, so the other three spans must be at least as long.
  const auto quantities = static_cast<std::int32_t>(ymin.size());
  g.RedimPars(quantities - 1);
  for (std::int32_t i = 0; i < quantities; ++i) {
    const auto n = static_cast<std::size_t>(i);
    const std::string suffix(QuantityFieldSuffix(i));
    // A refused limit is read back from the parameters after RedimPars, so this counts on that
    // call keeping the limits already held. Decimals and unit codes are taken without asking.
    const double low = take(("Cota mínima - " + suffix).c_str()) ? ymin[n] : g.Ymin(i);
    const double high = take(("Cota máxima - " + suffix).c_str()) ? ymax[n] : g.Ymax(i);
    SetQuantityGraphPars(g, i, low, high, decimals[n], unitCodes[n]);
  }
}

// The row and the mark of its day stand or fall together: a failure at any step returns from the
// transaction with its status, and the day is returned only after success.
DaoResult<std::int32_t> cBillingMeterUnit::StoreRow(double date, const std::function<void(RowWriter& w)>& write,
                                                    bool fromServer) {
  std::int32_t day = 0;
  const DaoStatus s = sessionDb_.InTransaction(memMassName_, [&](DaoDatabase& db) -> DaoStatus {
    auto rows = sessionDb_.Table(kMeasurements);
    if (!rows) return rows.status();
    if (DaoStatus e = EditOrAdd(**rows, date); !e) return e;
    RowWriter w(**rows);
    w.Set("Data", date);
    write(w);
    // Field failures gather in the writer, so they are checked once here, before Update can store
    // an incomplete row.
    if (!w.status().ok()) return w.status();
    if (DaoStatus e = (*rows)->Update(); !e) return e;
    // The mark of the day that holds the row's own stamp, which always has this row.
    day = SyncDayNumber(date);
    // The whole day is packed again, after Update, so that the mark covers the row just written as
    // well as the others.
    DaoResult<ByteString> packed = PackedRowsBetween(**rows, SyncDayFirst(day), SyncDayLast(day));
    if (!packed) return packed.status();
    auto marks = sessionDb_.Table(kDayMarks);
    if (!marks) return marks.status();
    if (DaoStatus e = WriteSyncMark(**marks, "Dia", day, SyncMarkOf(*packed)); !e) return e;
    // A day a batch skipped a row of would go up shorter than the server's.
    return fromServer ? HoldFedPeriod(db, kDayMarks, day) : DaoStatus::Ok();
  });
  if (!s) return s;
  return day;
}

DatePair cBillingMeterUnit::RowStored(std::int32_t day, double date) {
  // A start date of 0 stands for no stored rows yet. The period is only ever widened: a late row
  // between the two dates changes neither.
  if (startDate_ == 0 || startDate_ > date) startDate_ = date;
  if (endDate_ < date) endDate_ = date;
  return {SyncDayFirst(day), SyncDayLast(day)};
}

cBillingMeterUnit::PolledRowsStored cBillingMeterUnit::StorePolledRows(std::optional<PolledRow> row) {
  // The new row joins the queue before any attempt, so a failure cannot lose it and it is stored
  // after the older ones.
  if (row) keptRows_.push_back(std::move(*row));
  PolledRowsStored out;
  if (keptRows_.empty()) return out;
  (void)StoreRepairing([&] {
    // Counts the rows stored in this attempt. The first failure ends the loop, so the refused row
    // and all newer ones stay kept in their order.
    std::size_t stored = 0;
    for (; stored < keptRows_.size(); ++stored) {
      const PolledRow& kept = keptRows_[stored];
      const DaoResult<std::int32_t> day = StoreRow(kept.Date, kept.Write);
      if (!day) {
        StoreFailed("medição não gravada", day.status());
        break;
      }
      StoreDone();
      // Called only once the row is in the file, so the unit never remembers as stored a row that
      // was refused.
      if (kept.Stored) kept.Stored();
      // The row was written under the reading's own time, but the stored period takes the quarter
      // hour it stands for.
      const DatePair window = RowStored(*day, kept.Boundary);
      // Grows to span every day stored in this pass: rows of two neighbouring days give one window
      // from the start of the first to the end of the second.
      out.Window =
          out.Window ? DatePair{std::min((*out.Window)[0], window[0]), std::max((*out.Window)[1], window[1])} : window;
    }
    // The stored rows leave the queue even when a later one failed, so a repeated attempt does not
    // write them or call their callbacks again.
    keptRows_.erase(keptRows_.begin(), keptRows_.begin() + static_cast<std::ptrdiff_t>(stored));
    return keptRows_.empty();
  });
  out.All = keptRows_.empty();
  return out;
}

void cBillingMeterUnit::ReleaseFile() {
  // The session's own connection must be closed before the base class lets go of the file.
  sessionDb_.Close();
  cWebPageMeterUnit::ReleaseFile();
}

void cBillingMeterUnit::FileRepaired(bool restoreOwed, bool generalLost) {
  cWebPageMeterUnit::FileRepaired(restoreOwed, generalLost);
  // The current values were derived from the file as it was before the repair, so they are due
  // again.
  currentOutdated_ = true;
}

void cBillingMeterUnit::SetLoadEnded(std::size_t set, const DatePair& period, const DaoStatus& status) {
  setStatus_[set] = status;
  if (!status.ok()) {
    // What an earlier period left in the set is no reading of this one.
    loaded_[set] = false;
    Log(DatabaseErrorText("variáveis não lidas", memMassName_, status));
    return;
  }
  // The period is noted only for a successful load; after a failure the old period remains, but
  // the set no longer counts as loaded.
  periods_[set] = period;
  loaded_[set] = true;
}

void cBillingMeterUnit::ReadingTaken(const std::optional<DatePair>& window, double date) {
  currentOutdated_ = true;
  if (window) {
    // The sets are invalidated before the event goes out, so that a listener reading them in
    // response does not get the old ones. Without a window no row was stored, and only the current
    // values are announced.
    VarsPeriodsInvalidate(*window);
    RaiseUnitEvent(ObjectEventCode::RecordsStored, *window);
  }
  RaiseUnitEvent(ObjectEventCode::CurrentValuesUpdated, date);
}

DaoStatus cBillingMeterUnit::MemMassSynchronize(const DatabaseProgress& progress) {
  // The kept connection is closed first, as the rebuild works on the file by its path.
  sessionDb_.Close();
  DaoStatus s;
  {
    // The guard covers the rebuild alone: SyncBusy is set back before the dates are cleared and
    // the listeners hear of the new data.
    const BusyGuard busy(syncBusy_);
    s = DatabaseSynchronize(memMassName_, Schema(), progress, {});
  }
  if (!s.ok()) {
    Log(DatabaseErrorText("banco de dados não sincronizado", memMassName_, s));
    return s;
  }
  // The rebuild touches billings and measurements, so the sync and start dates of both are
  // forgotten; those of the settings stay.
  web_.LocalDates[1] = web_.LocalDates[2] = 0;
  web_.StartDates[1] = web_.StartDates[2] = 0;
  RaiseUnitEvent(ObjectEventCode::DataStored);
  return s;
}

void cBillingMeterUnit::MemMassSynchronize(const DatabaseProgress& PicBoxProgress, const std::string&) {
  (void)MemMassSynchronize(PicBoxProgress);
}

std::optional<websync::ServerSyncRecord> cBillingMeterUnit::ParseServerSyncs(std::string_view data,
                                                                             std::size_t offset) const {
  return ParseMeterSyncRecord(data, offset);
}

void cBillingMeterUnit::WebBillingsStored(const DatePair& dates) {
  currentOutdated_ = true;
  // Every set is marked as not loaded, whatever its period, so each is read again when next asked
  // for.
  loaded_.fill(false);
  RaiseUnitEvent(ObjectEventCode::BillingStored, dates);
}

// True means that the bill is in the file, also when it was there unchanged; false is returned
// only for a failure, which is logged.
bool cBillingMeterUnit::AddBilling(double BillingDate, const std::string& BillingPars, std::int32_t BillingSync) {
  bool wrote = false;
  {
    // The database is closed at the end of this block, before the events, so that listeners may
    // open the file themselves.
    auto db = DaoDatabase::Open(memMassName_);
    DaoResult<bool> stored =
        db ? StoreFacilityBilling(*db, id_, BillingDate, BillingPars, BillingSync) : DaoResult<bool>(db.status());
    if (!stored) {
      Log(DatabaseErrorText("faturamento não gravado", memMassName_, stored.status()));
      return false;
    }
    wrote = *stored;
  }
  // An unchanged bill leaves the sync dates alone and raises no event, so storing it again does
  // not start a new synchronisation.
  if (!wrote) return true;
  web_.LocalDates[1] = 0;
  web_.StartDates[1] = 0;
  RaiseUnitEvent(ObjectEventCode::BillingSettingsChanged);
  RaiseUnitEvent(ObjectEventCode::DataStored);
  return true;
}

std::vector<ReportPeriod> cBillingMeterUnit::BillingPeriods() const {
  // A failure and a file without bills both give an empty list here; a caller that must tell them
  // apart uses ReadBillingPeriods.
  DaoResult<std::vector<ReportPeriod>> periods = ReadBillingPeriods();
  return periods ? std::move(*periods) : std::vector<ReportPeriod>();
}

DaoResult<std::vector<ReportPeriod>> cBillingMeterUnit::ReadBillingPeriods() const {
  auto db = DaoDatabase::Open(memMassName_, DaoOpenOptions{false, true});
  // The namespace is spelled out because the bare name would find this member instead of the free
  // function.
  DaoResult<std::vector<ReportPeriod>> periods =
      db ? vexor::ReadBillingPeriods(*db) : DaoResult<std::vector<ReportPeriod>>(db.status());
  if (!periods) Log(DatabaseErrorText("faturamentos não lidos", memMassName_, periods.status()));
  return periods;
}

// The text is looked up by the end date alone; the start date only comes in when the text is read.
// Nothing is returned both for a logged failure and for a bill that is not stored.
std::optional<FacilityBilling> cBillingMeterUnit::BillingReportData(double StartDate, double EndDate) const {
  auto db = DaoDatabase::Open(memMassName_, DaoOpenOptions{false, true});
  DaoResult<std::optional<std::string>> text =
      db ? ReadBillingText(*db, EndDate) : DaoResult<std::optional<std::string>>(db.status());
  if (!text) {
    Log(DatabaseErrorText("faturamento não lido", memMassName_, text.status()));
    return std::nullopt;
  }
  if (!*text) return std::nullopt;
  return ReadUnitBilling(**text, StartDate, EndDate, id_, BillTags());
}

MeterBillsReportSource& cBillingMeterUnit::ReportSource() {
  // Built on first use and then kept, so the reference stays valid as long as the unit.
  // SourceHooks is pure virtual in this class, so it could not be called from its constructor.
  if (!reportSource_) reportSource_ = std::make_unique<MeterBillsReportSource>(*this, SourceHooks());
  return *reportSource_;
}

MeterProfileExportationSource& cBillingMeterUnit::ExportationSource() {
  if (!exportationSource_) exportationSource_ = std::make_unique<MeterProfileExportationSource>(*this, SourceHooks());
  return *exportationSource_;
}

}  // namespace vexor
