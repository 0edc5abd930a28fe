// The condominium meter's exchange with the central server: the batch
// records of type 90, and what the meters' shared page exchange asks of the
// unit: its settings record, what the running unit takes from received
// settings, and its events.
#include "comm/WebManager.h"
#include "common/CoerceBytes.h"
#include "common/CoerceTexts.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/LoadedUnits.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/modSyncMarks.h"
#include "units/nbr14522/Unit_LandisGyr_E34A.h"
#include "units/websync/WebRows.h"
#include "units/websync/WebSyncClient.h"
#include "units/websync/WebSyncPage.h"

namespace vexor {

namespace {

// Carries the type 90 unit's data to and from the central server, in batch records and in a
// settings page. WebAppendCurrentLocalData sends reading_ and stored_ once per stamp;
// WebProcessServerRecords takes the same data from the server and writes the row before it changes
// the unit. The settings page is built from the database row by ReadSettingsRecord. A received
// page passes through the parse, check, store and take callbacks of WebSettingsReceived, which end
// in StoreSettings for the row and WebTakeSettings for the running unit.
constexpr const char* kSettings = "Configurações gerais";

std::string Suffix(std::size_t i) { return std::string(QuantityFieldSuffix(static_cast<std::int32_t>(i))); }

// Has three results: an error status, an empty optional when the unit has no row, or the record.
// WebSettingsBody needs the difference, since an error gives no body while a missing row gives the
// head alone.
DaoResult<std::optional<E34aSettingsRecord>> ReadSettingsRecord(const MeterWebTarget& target) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(target.DatabasePath, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(kSettings);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {target.UnitId}); !s) return s;
  if (rs->NoMatch()) return std::optional<E34aSettingsRecord>();
  webrows::FieldReader f(*rs);
  E34aSettingsRecord r;
  r.MasterId = TrimBlanks(f.Text("Id master"));
  webrows::ReadSettingsHead(f, r, false);
  for (std::size_t i = 0; i < 3; ++i) {
    r.Ymin[i] = f.Number("Cota mínima - " + Suffix(i)).AsDouble();
    r.Ymax[i] = f.Number("Cota máxima - " + Suffix(i)).AsDouble();
    r.UnitCodes[i] = f.Number("Unidade - " + Suffix(i)).AsInt32();
    r.Decimals[i] = f.Number("Casas decimais - " + Suffix(i)).AsInt32();
  }
  // The reader's status is tested once after all fields, so one unreadable column fails the whole
  // record instead of sending it with gaps.
  if (!f.Status().ok()) return f.Status();
  return std::optional<E34aSettingsRecord>(std::move(r));
}

// A received record (nothing: the server does not know the unit, so only
// "Identificação" changes); refused fields are not written.
DaoStatus StoreSettings(const MeterWebTarget& target, const std::optional<E34aSettingsCheck>& check,
                        const std::optional<websync::SyncDateWrite>& dates) {
  // The settings row and the sync dates share one transaction, so neither is saved without the
  // other.
  return webrows::InTransaction(target.DatabasePath, [&](DaoDatabase& db) -> DaoStatus {
    {
      // The inner block ends the recordset's life before WriteDates works on the same database.
      DaoResult<DaoRecordset> rs = db.OpenRecordset(kSettings);
      if (!rs) return rs.status();
      if (DaoStatus s = rs->Seek(DaoSeek::Equal, {target.UnitId}); !s) return s;
      // A unit without a row gets a new one, otherwise its row is edited; "Id" is among the values
      // in both cases, so a new row has its key.
      if (DaoStatus s = rs->NoMatch() ? rs->AddNew() : rs->Edit(); !s) return s;
      webrows::ColumnValues values{{"Id", target.UnitId}};
      if (!check) {
        webrows::AppendUnregisteredName(*rs, values);
      } else {
        const E34aSettingsRecord& r = check->Values;
        values.emplace_back("Id master", r.MasterId);
        webrows::AppendSettingsHead(r, values, false);
        for (std::size_t i = 0; i < 3; ++i) {
          values.emplace_back("Cota mínima - " + Suffix(i), r.Ymin[i]);
          values.emplace_back("Cota máxima - " + Suffix(i), r.Ymax[i]);
          values.emplace_back("Unidade - " + Suffix(i), r.UnitCodes[i]);
          values.emplace_back("Casas decimais - " + Suffix(i), r.Decimals[i]);
        }
      }
      // Without a check there is nothing to refuse, so each listed column is written; with one, a
      // refused column keeps what the row held.
      const auto accepted = [&](const std::string& column) { return !check || check->Accepted(column); };
      if (DaoStatus s = webrows::WriteAccepted(*rs, values, accepted); !s) return s;
    }
    return webrows::WriteDates(db, target.UnitId, dates, MeterKindWords());
  });
}

}  // namespace

// The storage kind tells the shared exchange how totals are rounded in the rows and must agree
// with the rounding in RowFields.
MeterWebTarget Unit_LandisGyr_E34A::WebTarget() const {
  return {memMassName_, id_, WebFed(), MeterTotalsStorage::LongHalfEven, E34aTotalColumns()};
}

bool Unit_LandisGyr_E34A::AccessLocked() { return WebAccessLocked(reading_.Date != 0, true); }

// ---- batch records ----

void Unit_LandisGyr_E34A::WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) {
  // Equal stamps mean this reading went out already. A position below 1 is no place in the
  // request, which shows that positions count from 1.
  if (currentStamp_ == lastAppendedStamp_ || RequestPtr < 1) return;
  MeterCurrentData d;
  d.ReadingDate = reading_.Date;
  d.RecordDate = stored_.Date;
  for (std::size_t k = 0; k < 3; ++k) {
    d.ReadingTotals[k] = reading_.Totals[k];
    d.RecordTotals[k] = stored_.Totals[k];
  }
  const ByteString record = BuildMeterCurrentRecord(webId_, d, E34aWebPage().Totals);
  // The stamp is remembered only after the record has found room, so a reading that did not fit is
  // offered again with the next batch.
  if (!websync::PutRecordAt(Request, RequestPtr, record)) return;
  lastAppendedStamp_ = currentStamp_;
}

void Unit_LandisGyr_E34A::WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) {
  const auto record = TakeableServerRecord(*this, ServerData, Start, E34aWebPage().Totals, currentStamp_);
  if (!record) return;
  const MeterCurrentData& d = record->Data;
  const E34aRow reading{d.ReadingDate, {d.ReadingTotals[0], d.ReadingTotals[1], d.ReadingTotals[2]}};
  const E34aRow stored{d.RecordDate, {d.RecordTotals[0], d.RecordTotals[1], d.RecordTotals[2]}};
  // The row first: a record that cannot be stored leaves the unit as it was,
  // so the same record is taken again with the next batch.
  std::optional<DatePair> window;
  // Writes a row only when the record's date differs from the last stored one and both dates reach
  // the sync epoch. A batch that repeats the same record therefore adds no row.
  if (d.ReadingDate >= kSyncEpochSerial && d.RecordDate != stored_.Date && d.RecordDate >= kSyncEpochSerial) {
    const DaoResult<std::int32_t> day = StoreRow(stored, true);
    if (!day) {
      StoreFailed("medição do servidor não gravada", day.status());
      return;
    }
    StoreDone();
    window = RowStored(*day, d.RecordDate);
  }
  // The record's stamp is in days and the polled path's in milliseconds, hence the factor: half a
  // day becomes 43200000.
  currentStamp_ = record->Stamp * 86400000.0;
  reading_ = reading;
  // A reading dated before the epoch still replaces reading_, but it leaves stored_ alone and is
  // not announced through ReadingTaken.
  if (d.ReadingDate < kSyncEpochSerial) return;
  // Also reached when no row was written because the record's own date lies before the epoch;
  // stored_ then follows the server without a row.
  if (d.RecordDate != stored_.Date) stored_ = stored;
  ReadingTaken(window, d.ReadingDate);
}

// ---- the unit's page ----

std::optional<ByteString> Unit_LandisGyr_E34A::WebSettingsBody(const ByteString& head) {
  auto record = ReadSettingsRecord(WebTarget());
  if (!record) return std::nullopt;
  if (!*record) return head;
  return BuildE34aSettingsBody(head, **record);
}

bool Unit_LandisGyr_E34A::WebSettingsReceived(const ByteString& payload,
                                              const std::optional<websync::SyncDateWrite>& dates,
                                              const std::function<void()>& commit,
                                              const std::function<void(const std::string&)>& end) {
  // A master is a loaded registrar.
  const auto registrar = [this](const std::string& id) {
    // The first other unit with that id decides, even when its type is outside -1 to 3. The unit
    // itself is passed over, so it cannot become its own master.
    for (Unit_* u : LoadedUnitsNow())
      if (u != nullptr && u != this && u->Id(false) == id) return u->UnitType() >= -1 && u->UnitType() <= 3;
    return false;
  };
  // The callbacks divide the work: parse, check, write the row, change the running unit. When the
  // exchange does not take the page, the method returns before the event, so SettingsLoaded is
  // raised only for settings that were taken.
  if (!TakeReceivedSettings(
          payload, commit, end, [](const ByteString& p) { return ParseE34aSettings(p); },
          [&](const E34aSettingsRecord& r) { return CheckReceivedE34aSettings(r, registrar); },
          [&](const std::optional<E34aSettingsCheck>& c) { return StoreSettings(WebTarget(), c, dates); },
          [this](const E34aSettingsCheck& c) { WebTakeSettings(c); }))
    return false;
  RaiseUnitEvent(ObjectEventCode::SettingsLoaded);
  return true;
}

void Unit_LandisGyr_E34A::WebTakeSettings(const E34aSettingsCheck& check) {
  const E34aSettingsRecord& r = check.Values;
  // The same acceptance test as in StoreSettings, so a refused column keeps its old value in the
  // running unit as well as in the row.
  const auto take = [&](const char* column) { return check.Accepted(column); };
  // "Id master" reaches the row only: the master changes with the next load.
  if (take("Identificação")) identification_ = r.Identification;
  websync::TakeConnSettings(r, take, connPars_);
  TakeQuantityGraphPars(take, r.Ymin, r.Ymax, r.Decimals, r.UnitCodes);
}

}  // namespace vexor
