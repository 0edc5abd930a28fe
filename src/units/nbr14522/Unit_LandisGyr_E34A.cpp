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
#include "units/framework/LoadedUnits.h"
#include "units/framework/ReadPeriodReadings.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modUnit.h"
#include "units/modbus/ModbusMeterBilling.h"
#include "units/nbr14522/E34aSources.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/VexorMemMass.h"

namespace vexor {

namespace {

constexpr const char* kMeasurements = "Medições";
constexpr const char* kDayMarks = "Medições - sincronismos";
constexpr std::int32_t kSilentIntervalMs = 667;
constexpr double kMsPerDay = 86400000.0;

struct BusyGuard {
  bool& flag;
  explicit BusyGuard(bool& f) : flag(f) { flag = true; }
  ~BusyGuard() { flag = false; }
  BusyGuard(const BusyGuard&) = delete;
  BusyGuard& operator=(const BusyGuard&) = delete;
};

// Registrar meters, the only units that keep a time reference.
bool IsRegistrarMeter(const Unit_& u) { return u.UnitType() >= -1 && u.UnitType() <= 3; }

}  // namespace

Unit_LandisGyr_E34A::Unit_LandisGyr_E34A() {
  // Days only the server holds are not deleted there: the list is asked once more and the step ends.
  web_.RepeatListForServerOnly = true;
  // A web-fed meter drops the days the server no longer holds (a polled one keeps its readings).
  web_.LocalDeletesWithoutDeleteState = true;
  masterListener_.SetObjectEvent([this](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    if (code == ObjectEventCode::Terminate) {
      master_ = nullptr;
      Log("unidade master encerrada; usa a hora do servidor.");
    }
  });
}

Unit_LandisGyr_E34A::~Unit_LandisGyr_E34A() { DropMaster(); }

void Unit_LandisGyr_E34A::Log(const std::string& line) const {
  // Diagnostics only: a log that cannot be written changes nothing.
  (void)WriteLog("Landis+Gyr-E34A " + id_ + ": " + line);
}

double Unit_LandisGyr_E34A::ConnClockMs() const { return clock_ ? clock_() : ElapsedMilliseconds(); }

void Unit_LandisGyr_E34A::DropMaster() {
  if (master_ != nullptr) master_->EventHandlerRemove(masterListener_, EventGroupUnit);
  master_ = nullptr;
}

void Unit_LandisGyr_E34A::FindMaster(const std::string& masterId) {
  DropMaster();
  if (masterId.empty()) return;
  for (Unit_* u : LoadedUnitsNow()) {
    if (u == nullptr || u == this || u->Id(false) != masterId) continue;
    auto* registrar = dynamic_cast<Unit_Vexor*>(u);
    if (registrar == nullptr || !IsRegistrarMeter(*u)) {
      Log("a unidade master \"" + masterId + "\" não é um registrador; usa a hora do servidor.");
      return;
    }
    master_ = registrar;
    master_->EventHandlerAdd(masterListener_, EventGroupUnit);
    return;
  }
  Log("nenhuma unidade \"" + masterId + "\" criada antes desta para unidade master; usa a hora do servidor.");
}

bool Unit_LandisGyr_E34A::LoadSettings(const std::string& Id, const std::string&, std::uint8_t Context) {
  const auto failed = [&](const DaoStatus& status, const std::string& why) {
    loadStatus_ = status;
    (void)WriteLog("Landis+Gyr-E34A " + Id + ": " + why);
    return false;
  };
  std::string masterId;
  const SettingsOpenResult opened =
      OpenSettingsRow(90, "Landis+Gyr-E34A", Id, [&](const RowReader& row, DaoDatabase&, const std::string&) {
        masterId = row.Text("Id master");
        connPars_.SilentInterval = kSilentIntervalMs;
        vexor::VarsGraphPars& g = VarsGraphPars();
        g.RedimPars(2);
        for (std::int32_t i = 0; i < 3; ++i) {
          const std::string suffix(QuantityFieldSuffix(i));
          g.Identification(i, "");
          SetQuantityGraphPars(g, i, row.Double("Cota mínima - " + suffix), row.Double("Cota máxima - " + suffix),
                               row.Long("Casas decimais - " + suffix), row.Long("Unidade - " + suffix));
        }
        web_.AutoSync = {row.Bool("Auto-sincronismo - configurações"), row.Bool("Auto-sincronismo - dados")};
        web_.LocalDates = {row.Date("Sincronismo - configurações gerais"), row.Date("Sincronismo - faturamentos"),
                      row.Date("Sincronismo - medições")};
        web_.StartDates = {0, row.Date("Início de sincronização - faturamentos"),
                           row.Date("Início de sincronização - medições")};
      });
  switch (opened.Outcome) {
    case SettingsOpen::Read: break;
    case SettingsOpen::InvalidId:
      return failed(DaoStatus(kDaoErrInvalidArgument, "Id inválido"), "Id inválido; a unidade não foi carregada.");
    case SettingsOpen::Unreadable:
      return failed(opened.Status, DatabaseErrorText("configurações não lidas", opened.Path, opened.Status));
    case SettingsOpen::NoRow: return failed(DaoStatus::Ok(), "sem configurações; a unidade não foi carregada.");
  }
  // A new serial addresses new requests and starts a fresh identity check.
  request_.clear();
  session_.Close();
  check_.Reset();
  FindMaster(masterId);
  ApplyContext(connPars_, Context);
  loadStatus_ = DaoStatus::Ok();
  MemMassName(opened.Path);
  if (!loadStatus_.ok()) {
    Log(DatabaseErrorText("banco de dados não lido", opened.Path, loadStatus_));
    return false;
  }
  // A folder that cannot be made is reported by the exportation that needs it.
  (void)CreateExportationFolders(ExportFolder(), 90, Id);
  return true;
}

void Unit_LandisGyr_E34A::ReadMemMass(DaoDatabase& db) {
  ReadMemMassPeriod(db, kMeasurements, [&](const RowReader& last) {
    stored_ = {endDate_, {last.Double("Tot Ep+"), last.Double("Tot Eq+"), last.Double("Tot Eq-")}};
  });
}

bool Unit_LandisGyr_E34A::ConnPollable() const { return !locked_ && !check_.Refused(); }

std::optional<double> Unit_LandisGyr_E34A::PresentTime() const {
  const double elapsed = ConnClockMs();
  if (master_ != nullptr) {
    const TimeReference ref = master_->MasterTimeReference();
    if (ref.TickMs == 0) return std::nullopt;
    return ref.UnitClock + (elapsed - ref.TickMs) / kMsPerDay;
  }
  if (ServerTimeOffset == 0) return std::nullopt;
  return (elapsed + ServerTimeOffset) / kMsPerDay;
}

std::string Unit_LandisGyr_E34A::ConnGetProgressInfo() {
  if (PresentTime()) return "Lendo registradores ...";
  if (master_ != nullptr) return "Aguardando a referência temporal da unidade master ...";
  return "Aguardando a referência temporal do servidor HTTP ...";
}

// Without its time reference the unit polls but drops every answer.
std::string Unit_LandisGyr_E34A::ConnWaitInfo() { return PresentTime() ? std::string() : ConnGetProgressInfo(); }

NextMessage Unit_LandisGyr_E34A::ConnGetNextMessage() {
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
  RaiseUnitEvent(ObjectEventCode::ConnProgress);
  return m;
}

ResponseOutcome Unit_LandisGyr_E34A::ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength,
                                                         bool) {
  ResponseOutcome out;
  const std::size_t length =
      std::min(Response.size(), static_cast<std::size_t>(std::max<std::int32_t>(ResponseLength, 0)));
  const E34aAnswer a = check_.Check(std::string_view(Response).substr(0, length), static_cast<std::uint32_t>(idNumber_));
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
      out.Finished = true;
      return out;
    case E34aAnswerKind::Valid: break;
  }
  out.Finished = true;
  if (const std::optional<double> now = PresentTime()) TakeReading(*now, a.Totals);
  return out;
}

void Unit_LandisGyr_E34A::TakeReading(double now, const E34aTotals& totals) {
  const E34aRow fresh{now, totals};
  std::optional<DatePair> window;
  const BoundaryRow choice = BoundaryRowOf(reading_.Date, now);
  if (choice != BoundaryRow::None) {
    const double boundary = RoundDateToInterval(now, 4);
    const E34aRow row = choice == BoundaryRow::Previous ? reading_ : fresh;
    const DaoResult<std::int32_t> day = StoreRow(row);
    if (day) {
      stored_ = row;
      if (startDate_ == 0 || startDate_ > boundary) startDate_ = boundary;
      if (endDate_ < boundary) endDate_ = boundary;
      window = DatePair{SyncDayFirst(*day), SyncDayLast(*day)};
    } else {
      // The reading stays current; the next boundary stores again.
      Log(DatabaseErrorText("medição não gravada", memMassName_, day.status()));
    }
  }
  reading_ = fresh;
  currentStamp_ = ConnClockMs();
  currentOutdated_ = true;
  if (window) {
    VarsPeriodsInvalidate(*window);
    RaiseUnitEvent(ObjectEventCode::RecordsStored, *window);
  }
  RaiseUnitEvent(ObjectEventCode::CurrentValuesUpdated, now);
}

DaoResult<std::int32_t> Unit_LandisGyr_E34A::StoreRow(const E34aRow& row) {
  std::int32_t day = 0;
  const DaoStatus s = session_.InTransaction(memMassName_, [&](DaoDatabase& db) -> DaoStatus {
    auto rows = OpenTable(db, kMeasurements);
    if (!rows) return rows.status();
    if (DaoStatus e = EditOrAdd(*rows, row.Date); !e) return e;
    RowWriter w(*rows);
    w.Set("Data", row.Date);
    static constexpr const char* kFields[] = {"Tot Ep+", "Tot Eq+", "Tot Eq-"};
    for (std::size_t k = 0; k < 3; ++k) w.Set(kFields[k], std::nearbyint(row.Totals[k]));
    if (!w.status().ok()) return w.status();
    if (DaoStatus e = rows->Update(); !e) return e;
    // The mark of the day that holds the row's own stamp, which always has this row.
    day = SyncDayNumber(row.Date);
    DaoResult<ByteString> packed = PackedRowsBetween(*rows, SyncDayFirst(day), SyncDayLast(day));
    if (!packed) return packed.status();
    auto marks = OpenTable(db, kDayMarks);
    if (!marks) return marks.status();
    return WriteSyncMark(*marks, "Dia", day, SyncMarkOf(*packed));
  });
  if (!s) return s;
  return day;
}

DaoStatus Unit_LandisGyr_E34A::MemMassSynchronize(const DatabaseProgress& progress) {
  session_.Close();
  DaoStatus s;
  {
    const BusyGuard busy(syncBusy_);
    s = DatabaseSynchronize(memMassName_, GetLandisGyrE34ADatabaseSchema(), progress, {});
  }
  if (!s.ok()) {
    Log(DatabaseErrorText("banco de dados não sincronizado", memMassName_, s));
    return s;
  }
  web_.LocalDates[1] = web_.LocalDates[2] = 0;
  web_.StartDates[1] = web_.StartDates[2] = 0;
  RaiseUnitEvent(ObjectEventCode::DataStored);
  return s;
}

void Unit_LandisGyr_E34A::MemMassSynchronize(const DatabaseProgress& PicBoxProgress, const std::string&) {
  (void)MemMassSynchronize(PicBoxProgress);
}

void Unit_LandisGyr_E34A::VarsPeriodsInvalidate(const std::array<double, 2>& Period) {
  for (auto& p : periods_) {
    if (p[1] > Period[0] && p[0] < Period[1]) p[0] = 0;
  }
}

const std::array<double, 2>& Unit_LandisGyr_E34A::VarsPeriod(std::int32_t VarsSet) const {
  static const std::array<double, 2> none{};
  return VarsSet >= 0 && VarsSet <= 4 ? periods_[static_cast<std::size_t>(VarsSet)] : none;
}

void Unit_LandisGyr_E34A::GetVars(std::int32_t VarsSet, double StartDate, double EndDate) {
  if (VarsSet < 0 || VarsSet > 4) return;
  const auto s = static_cast<std::size_t>(VarsSet);
  const std::array<double, 2> period{StartDate, EndDate};
  if (loaded_[s] && periods_[s] == period) return;
  DaoStatus status;
  if (VarsSet == 0 || VarsSet == 4) {
    auto db = session_.Get(memMassName_);
    if (!db) {
      status = db.status();
    } else if (VarsSet == 0) {
      auto rows = E34aReadProfileRows(**db, StartDate, EndDate);
      if (rows) {
        set0_ = E34aMemMassCalculate(StartDate, EndDate, *rows);
      } else {
        status = rows.status();
      }
    } else {
      status = ReadPeriodReadings(**db, StartDate, EndDate, periodReadings_, kE34aRollOver);
    }
    if (!status.ok()) session_.Close();
  }
  // The period is kept only once its load succeeded: a failed one is read again next time.
  if (!status.ok()) {
    Log(DatabaseErrorText("variáveis não lidas", memMassName_, status));
    return;
  }
  periods_[s] = period;
  loaded_[s] = true;
}

VarsSetView Unit_LandisGyr_E34A::Vars(std::int32_t VarsSet) {
  const std::span<const std::int32_t> map = E34aVarsMap(VarsSet);
  if (map.empty()) return {};
  if (VarsSet == -1) {
    if (currentOutdated_) {
      currentOutdated_ = false;
      current_ = E34aVarsCalculate(reading_, stored_);
    }
    return VarsSetView(map, current_, kE34aCurrentFields, true);
  }
  const auto s = static_cast<std::size_t>(VarsSet);
  if (VarsSet == 0) return VarsSetView(map, set0_, kE34aProfileFields, loaded_[s]);
  return VarsSetView(map, {}, map.size(), loaded_[s]);
}

vexor::VarsGraphPars& Unit_LandisGyr_E34A::VarsGraphPars() {
  if (!graphPars_) graphPars_ = std::make_unique<vexor::VarsGraphPars>();
  return *graphPars_;
}

bool Unit_LandisGyr_E34A::AddBilling(double BillingDate, const std::string& BillingPars, std::int32_t BillingSync) {
  bool wrote = false;
  {
    auto db = DaoDatabase::Open(memMassName_);
    DaoResult<bool> stored = db ? StoreFacilityBilling(*db, id_, BillingDate, BillingPars, BillingSync)
                                : DaoResult<bool>(db.status());
    if (!stored) {
      Log(DatabaseErrorText("faturamento não gravado", memMassName_, stored.status()));
      return false;
    }
    wrote = *stored;
  }
  if (!wrote) return true;
  web_.LocalDates[1] = 0;
  web_.StartDates[1] = 0;
  RaiseUnitEvent(ObjectEventCode::BillingSettingsChanged);
  RaiseUnitEvent(ObjectEventCode::DataStored);
  return true;
}

std::vector<ReportPeriod> Unit_LandisGyr_E34A::BillingPeriods() const {
  auto db = DaoDatabase::Open(memMassName_, DaoOpenOptions{false, true});
  DaoResult<std::vector<ReportPeriod>> periods =
      db ? ReadBillingPeriods(*db) : DaoResult<std::vector<ReportPeriod>>(db.status());
  if (!periods) {
    Log(DatabaseErrorText("faturamentos não lidos", memMassName_, periods.status()));
    return {};
  }
  return std::move(*periods);
}

std::vector<ReportPeriod> Unit_LandisGyr_E34A::UnitBillingPeriodsGet(std::int32_t Mode) const {
  if (Mode == 0) return BillingPeriods();
  if (Mode == 1) return ExportationPeriods(BillingPeriods(), startDate_, endDate_);
  return {};
}

std::optional<FacilityBilling> Unit_LandisGyr_E34A::UnitBillingLoad(double StartDate, double EndDate) const {
  auto db = DaoDatabase::Open(memMassName_, DaoOpenOptions{false, true});
  DaoResult<std::optional<std::string>> text =
      db ? ReadBillingText(*db, EndDate) : DaoResult<std::optional<std::string>>(db.status());
  if (!text) {
    Log(DatabaseErrorText("faturamento não lido", memMassName_, text.status()));
    return std::nullopt;
  }
  if (!*text) return std::nullopt;
  return ReadUnitBilling(**text, StartDate, EndDate, id_, MeterBillTags());
}

MeterBillsReportSource& Unit_LandisGyr_E34A::ReportSource() {
  if (!reportSource_) reportSource_ = std::make_unique<MeterBillsReportSource>(*this, E34aSourceHooks(*this));
  return *reportSource_;
}

MeterProfileExportationSource& Unit_LandisGyr_E34A::ExportationSource() {
  if (!exportationSource_)
    exportationSource_ = std::make_unique<MeterProfileExportationSource>(*this, E34aSourceHooks(*this));
  return *exportationSource_;
}

}  // namespace vexor
