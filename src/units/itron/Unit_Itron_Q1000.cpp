// The Itron Q1000 unit: settings, contract members and its database.
#include "units/itron/Unit_Itron_Q1000.h"

#include <algorithm>

#include "common/CoerceBytes.h"
#include "common/CoerceTexts.h"
#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "platform/moduleFileIO.h"
#include "reports/ExportationSettings.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitLogName.h"
#include "units/framework/modUnit.h"
#include "units/itron/ItronQ1000DataExport.h"
#include "units/itron/ItronQ1000Files.h"

namespace vexor {

namespace {

// Joins the meter session to the unit framework and to the unit's own database. LoadSettings fills
// the session and the graph parameters from the settings row; after that ConnGetNextMessage and
// ConnProcessResponse take turns over the same session. The unit passes itself as the session's
// storage, so StoreRecords and CheckMeterSettings run inside ConnProcessResponse. The stored
// period links the two sides: StoreRecords moves endDate_ after a successful transaction, and the
// session is given it again on the next call.
constexpr const char* kSettings = "Configurações gerais";
constexpr const char* kRecords = "Medições";
constexpr std::int32_t kItronBaudrate = 115200;

// Graph groups: 0 voltages, 1 currents, 2 demands, 3 power factors, and the
// framework's quantity whose prefix rules each follows.
struct GraphGroup {
  // Completes the column names of the settings row: "Unidade - " with "tensões" gives "Unidade -
  // tensões". It must match the database letter for letter.
  const char* suffix;
  std::int32_t quantity;
};
// The position is the graph group and the number beside it the framework's quantity, so demands
// are group 2 but follow quantity 0. LoadSettings walks exactly four entries.
constexpr GraphGroup kGroups[] = {{"tensões", 3}, {"correntes", 4}, {"demandas", 0}, {"fatores de potência", 1}};

}  // namespace

Unit_Itron_Q1000::Unit_Itron_Q1000() = default;
Unit_Itron_Q1000::~Unit_Itron_Q1000() = default;

void Unit_Itron_Q1000::Log(const std::string& line) const {
  // Diagnostics only: a log that cannot be written changes nothing.
  (void)WriteLog(UnitLogLine(*this, line));
}

bool Unit_Itron_Q1000::LoadSettings(const std::string& Id, const std::string&, std::uint8_t Context) {
  // The context is applied on failure too, so a unit that did not load still has its connection
  // parameters adjusted for the caller.
  const auto failed = [&](const DaoStatus& status) {
    loadStatus_ = status;
    ApplyContext(connPars_, Context);
    return false;
  };
  const SettingsOpenResult opened =
      OpenSettingsRow(kUnitType, "Itron-Q1000", Id, [&](const RowReader& row, DaoDatabase*, const std::string&) {
        // The session gets a copy, so idNumber_ has to be set before this callback runs.
        session_.IdNumber = idNumber_;
        connPars_.Baudrate = ValidateBaudRate(row.Long("Baud"), kItronBaudrate);
        connPars_.SilentInterval = 0;
        session_.MeasuringSet = row.Long("Conjunto de medição");
        session_.MeterConstants = {row.Double("K"), row.Double("Kv"), row.Double("Ki")};
        vexor::VarsGraphPars& g = VarsGraphPars();
        g.RedimPars(3);
        for (std::int32_t i = 0; i < 4; ++i) {
          const std::string suffix = kGroups[i].suffix;
          // The unit chosen in the row decides both the prefix shown and the factor that goes with
          // it; taking them from one result keeps them consistent.
          const GraphPrefix p = QuantityPrefix(kGroups[i].quantity, row.Long("Unidade - " + suffix));
          g.Ymin(i, row.Double("Cota mínima - " + suffix));
          g.Ymax(i, row.Double("Cota máxima - " + suffix));
          g.Format(i, GraphFormat(row.Long("Casas decimais - " + suffix)));
          g.Prefix(i, p.prefix);
          g.PrefixFactor(i, p.factor);
        }
        g.PU(0, VoltagePuBase(row.Double("1 PU - tensões")));
        g.PU(1, CurrentPuBase(row.Double("1 PU - correntes")));
        syncDates_ = {row.Date("Sincronismo - configurações gerais"), row.Date("Sincronismo - medições")};
        // Only the records have a start date in the row; the general settings keep 0 in the first
        // place, in the same order as syncDates_.
        syncStartDates_ = {0, row.Date("Início de sincronização - medições")};
      });
  switch (opened.Outcome) {
    case SettingsOpen::Read: break;
    case SettingsOpen::InvalidId:
      (void)WriteLog("Unidade Itron-Q1000-" + Id + ": Id inválido; a unidade não é carregada.");
      return failed(DaoStatus(kDaoErrInvalidArgument, "Id inválido: " + Id));
    case SettingsOpen::Unreadable: return failed(opened.Status);
    // A missing row returns false with an Ok status, which lets the caller tell it from a database
    // that could not be read.
    case SettingsOpen::NoRow: return failed(DaoStatus::Ok());
  }
  // Loading again is what lifts the polling stop that ConnPollable applies after a mismatch.
  idMismatchRaised_ = false;
  loadStatus_ = DaoStatus::Ok();
  session_.Address = static_cast<std::uint8_t>(connPars_.Address);
  // loadStatus_ is cleared before this call and read after it, so a failure noted while the file
  // is taken over still reaches the return value.
  MemMassName(opened.Path);
  // A folder that cannot be made is reported by the exportation that needs it.
  (void)MakeExportationFolders(kUnitType, Id);
  ApplyContext(connPars_, Context);
  return loadStatus_.ok();
}

void Unit_Itron_Q1000::MemMassName(const std::string& strNewValue) {
  // A session's open handle must not outlive the file it was opened on.
  sessionDb_.Close();
  cMeterUnitBase::MemMassName(strNewValue);
}

void Unit_Itron_Q1000::ReadMemMass(DaoDatabase* db) { ReadMemMassPeriod(db, kRecords); }

bool Unit_Itron_Q1000::ConnPollable() const {
  if (idMismatchRaised_ || locked_) return false;
  return !AddressRefused();
}

std::string Unit_Itron_Q1000::ConnGetProgressInfo() {
  if (ConnStatus() != ConnStatusConnected) return "-";
  return session_.ProgressInfo(endDate_);
}

NextMessage Unit_Itron_Q1000::ConnGetNextMessage() {
  if (AddressRefused()) return {};
  // Frames carry the address of the moment.
  session_.Address = static_cast<std::uint8_t>(connPars_.Address);
  // Read before Next, which may change the link state. Turns that begin in any state other than 0
  // or 2 raise no progress event.
  const bool step = session_.LinkState() == 0 || session_.LinkState() == 2;
  NextMessage m = session_.Next(endDate_);
  if (step) RaiseUnitEvent(ObjectEventCode::ConnProgress);
  return m;
}

ResponseOutcome Unit_Itron_Q1000::ConnProcessResponse(const ByteString& Response, std::int32_t ResponseLength,
                                                      bool Timeout) {
  // Nothing was sent: the turn ends at once and counts no exchange.
  if (!cConnPars::ValidModbusAddress(connPars_.Address)) return NothingSent();
  // endDate_ goes in by value: records stored during this call move the member, but the session
  // sees the new date only on its next call.
  const itron::SessionResult r = session_.Process(Response, ResponseLength, Timeout, endDate_, *this);
  // Between turns the file is left alone (the window, a rebuild or a copy may use it).
  if (r.Outcome.Finished) sessionDb_.Close();
  for (const std::string& line : r.Log) Log(line);
  if (r.ErrorStatus) connPars_.ErrorStatus = *r.ErrorStatus;
  if (r.IdMismatch) {
    // Set before the event, so a handler that asks ConnPollable already gets false.
    idMismatchRaised_ = true;
    RaiseUnitEvent(ObjectEventCode::IdMismatch, TextPair{(*r.IdMismatch)[0], (*r.IdMismatch)[1]});
  }
  if (r.CurrentValues) RaiseUnitEvent(ObjectEventCode::CurrentValuesUpdated, std::int32_t{0});
  if (r.RunExportation)
    (autoExportation_ != nullptr ? *autoExportation_ : itron::ProgramExportation()).RunAutomaticExportation(*this);
  if (r.RecordsStored) RaiseUnitEvent(ObjectEventCode::RecordsStored, std::int32_t{0});
  return r.Outcome;
}

// Merges the block into keptRecords_ and then writes the whole list, so records left by a failed
// store go along with the new ones. If five records failed and the next block brings five, one of
// them for the same second, nine are written and the count can be 9. A record for a second already
// kept replaces the older copy.
std::optional<std::int32_t> Unit_Itron_Q1000::StoreRecords(const std::vector<itron::Record>& records) {
  for (const itron::Record& rec : records) {
    const auto at = std::find_if(keptRecords_.begin(), keptRecords_.end(),
                                 [&](const itron::Record& k) { return SameSecond(k.Date, rec.Date); });
    if (at != keptRecords_.end()) {
      *at = rec;
    } else {
      keptRecords_.push_back(rec);
    }
  }
  std::int32_t count = 0;
  double first = startDate_, last = endDate_;
  const bool stored = StoreRepairing([&] {
    // The body can run again after a repair. Without this reset, an attempt that had counted five
    // rows before failing would make the next one report ten, and the dates would carry over from
    // rows that were never committed.
    count = 0;
    first = startDate_;
    last = endDate_;
    const DaoStatus s = sessionDb_.InTransaction(memMassName_, [&](DaoDatabase& db) -> DaoStatus {
      auto rs = OpenTable(db, kRecords);
      if (!rs) return rs.status();
      for (const itron::Record& rec : keptRecords_) {
        if (DaoStatus e = rs->Seek(DaoSeek::Equal, {DaoValue(rec.Date)}); !e) return e;
        // Must be taken from the Seek before AddNew or Edit. A row already there is rewritten and
        // left out of the count.
        const bool isNew = rs->NoMatch();
        if (DaoStatus e = isNew ? rs->AddNew() : rs->Edit(); !e) return e;
        RowWriter w(*rs);
        w.Set("Data", DaoValue(rec.Date));
        for (std::size_t k = 0; k < itron::kRecordCounters; ++k)
          w.Set(itron::RecordCounterFields()[k], DaoValue(rec.Counters[k]));
        // One check covers all the fields set above, and it stands before Update so that an
        // incomplete row is not written.
        if (!w.status().ok()) return w.status();
        if (DaoStatus e = rs->Update(); !e) return e;
        // A first of 0 means nothing is stored yet, so any date replaces it; last needs no such
        // test because real dates exceed 0. With a period from 45000.25 to 45000.5, a record at
        // 44999.75 moves first back and leaves last alone.
        if (first == 0 || rec.Date < first) first = rec.Date;
        if (rec.Date > last) last = rec.Date;
        count += isNew ? 1 : 0;
      }
      return DaoStatus::Ok();
    });
    if (!s) StoreFailed("registros não gravados", s);
    return s.ok();
  });
  // The kept records and the stored period stay as they were, so the next block tries again.
  if (!stored) return std::nullopt;
  StoreDone();
  keptRecords_.clear();
  // The stored period moves only with what the database now holds.
  startDate_ = first;
  endDate_ = last;
  // Can be 0 when every record was already there, which is a success, unlike the empty result
  // above.
  return count;
}

// Settles which constants apply and gathers the changes to the row, so that constants and export
// setting share one Edit and one Update. Each database failure is logged and gives an empty
// result.
std::optional<std::array<double, 3>> Unit_Itron_Q1000::CheckMeterSettings(const std::string& identification,
                                                                          const std::array<double, 3>& meterConstants) {
  const auto failed = [&](const DaoStatus& s) -> std::optional<std::array<double, 3>> {
    Log("configurações do medidor não verificadas (erro " + std::to_string(s.number()) + ": " + s.description() + ")");
    return std::nullopt;
  };
  auto db = DaoDatabase::Open(memMassName_);
  if (!db) return failed(db.status());
  auto rs = OpenTable(*db, kSettings);
  if (!rs) return failed(rs.status());
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {id_}); !s) return failed(s);
  // With no row there is nothing to compare or update, and the meter's own constants apply.
  if (rs->NoMatch()) return meterConstants;
  std::array<double, 3> constants;
  bool rowChanged = false;
  {
    const RowReader row(*rs);
    const std::array<double, 3> stored{row.Double("K"), row.Double("Kv"), row.Double("Ki")};
    // A constant that is no number cannot be stored and would fail every
    // session here: the meter's are refused and the configured ones kept.
    const bool sound = std::ranges::all_of(meterConstants, [](double c) { return FiniteSingle(c).has_value(); });
    const bool asked = row.Bool("K do medidor");
    if (asked && !sound)
      Log("constantes K, Kv e Ki do medidor recusadas (uma delas não é um número); mantidas as configuradas");
    // The three constants are replaced together: stored 1, 2, 3 against 1, 2, 4 from the meter
    // rewrites all of them, while an equal set causes no write.
    const bool fromMeter = asked && sound && stored != meterConstants;
    constants = fromMeter ? meterConstants : stored;
    std::vector<std::string> fields = ReadExportationFields(row.Text("Exportação - CCEE-XML"), ExportFormat::CCEEXml);
    std::optional<std::string> xml;
    // Field 5 is the flag that asks for the meter's identification and field 6 holds it. When they
    // already agree, xml stays empty and the setting is not rewritten.
    if (ExportationFlag(ExportFieldAt(fields, 5)) && ExportFieldAt(fields, 6) != identification) {
      fields[6] = identification;
      // The identification becomes part of file names and of the tagged
      // text of the files: taken only when the setting stays sound with it.
      const bool tagged = identification.find_first_of("<>") != std::string::npos;
      // An identification such as "A<1" is refused here. Only the export setting is left as it
      // was; new constants are still written below.
      if (tagged || !CheckExportationFields(fields, ExportFormat::CCEEXml).Ok()) {
        Log("identificação do medidor \"" + identification + "\" recusada para a exportação CCEE-XML");
      } else {
        xml = JoinExportationFields(fields);
      }
    }
    if (fromMeter || xml) {
      if (DaoStatus s = rs->Edit(); !s) return failed(s);
      RowWriter w(*rs);
      if (fromMeter) {
        w.Set("K", DaoValue(meterConstants[0]));
        w.Set("Kv", DaoValue(meterConstants[1]));
        w.Set("Ki", DaoValue(meterConstants[2]));
      }
      if (xml) w.Set("Exportação - CCEE-XML", DaoValue(*xml));
      if (!w.status().ok()) return failed(w.status());
      rowChanged = true;
    }
  }
  // Update needs the Edit made above, so a row without changes is never touched.
  if (rowChanged) {
    if (DaoStatus s = rs->Update(); !s) return failed(s);
  }
  return constants;
}

void Unit_Itron_Q1000::Terminate() { RaiseUnitEvent(ObjectEventCode::Terminate); }

VarsSetView Unit_Itron_Q1000::Vars(std::int32_t VarsSet) {
  if (VarsSet != -1) return {};
  const auto& values = session_.Values().Values;
  return VarsSetView(itron::VarsMap(), values, values.size(), true);
}

// Created on first use and then kept, so LoadSettings and later callers work on the same object.
// The method hides the type of the same name inside the class, hence the vexor:: qualifier.
vexor::VarsGraphPars& Unit_Itron_Q1000::VarsGraphPars() {
  if (!graphPars_) graphPars_ = std::make_unique<vexor::VarsGraphPars>();
  return *graphPars_;
}

// Built as a member of the very unit it refers to, before that unit is complete, so the
// constructor should only keep the reference and not call into the unit.
ItronQ1000ExportationSource::ItronQ1000ExportationSource(Unit_Itron_Q1000& unit)
    : UnitExportationSource(unit), unit_(unit) {}

std::string ItronQ1000ExportationSource::Id() const { return unit_.Key(); }

std::int32_t ItronQ1000ExportationSource::Export(const std::string& FileName, std::int32_t FileType, double StartDate,
                                                 double EndDate, const ExportationOptions& ExportationOptions,
                                                 std::string& ErrorDescription) {
  // The constants are those the session holds at the moment of the export, whatever they were when
  // the records were stored.
  return itron::ExportRecords(exports::UnitRead(unit_, StartDate, EndDate), unit_.MeterConstants(), FileName, FileType,
                              StartDate, EndDate, ExportationOptions, ErrorDescription);
}

// The argument is ignored: the periods are monthly whatever is asked.
std::vector<ReportPeriod> ItronQ1000ExportationSource::GetPeriodDates(std::int32_t) { return MonthlyPeriods(); }

}  // namespace vexor
