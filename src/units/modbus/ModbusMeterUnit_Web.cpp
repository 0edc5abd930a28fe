// A Modbus meter's exchange with the central server: the batch records, and
// what the meters' shared page exchange asks of the unit: its settings record,
// what the running unit takes from received settings, and its events.
#include <cmath>

#include "comm/WebManager.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modSyncMarks.h"
#include "units/modbus/ModbusMeterUnit.h"
#include "units/websync/WebSyncClient.h"
#include "units/websync/WebSyncPage.h"

namespace vexor {

namespace {

// Exchanges the meter's current record with the central server and applies the settings that
// arrive from it. The batch methods share reading_ with the polling: one appends it when its stamp
// is new, the other overwrites it from a server record, after that record's row is stored.
// Received settings go to the database and reach the running unit through a callback with the
// accepted columns. When a factor changed, the values derived from it are marked for
// recalculation.
constexpr double kMsPerDay = 86400000.0;

}  // namespace

MeterWebTarget ModbusMeterUnit::WebTarget() const { return {memMassName_, id_, WebFed(), model_.Totals}; }

DaoStatus ModbusMeterUnit::SyncDatesSave(std::int32_t kind, std::optional<double> date,
                                         std::optional<double> startDate) {
  return StoreMeterSyncDates(WebTarget(), websync::SyncDateWrite{kind, date, startDate});
}

// ---- batch records ----

void ModbusMeterUnit::WebAppendCurrentLocalData(ByteString& Request, std::int32_t& RequestPtr) {
  const double stamp = reading_[kRecStamp];
  // The stamp tells whether this reading was already sent, so an unchanged one adds nothing to the
  // batch.
  if (stamp == lastAppendedStamp_ || RequestPtr < 1) return;
  MeterCurrentData d;
  d.ReadingDate = reading_[kRecReadingDate];
  d.RecordDate = reading_[kRecRecordDate];
  for (std::size_t k = 0; k < 4; ++k) {
    d.ReadingTotals[k] = reading_[kRecEpPos + k];
    d.RecordTotals[k] = reading_[kRecRecordTotals + k];
  }
  const ByteString record = BuildMeterCurrentRecord(webId_, d, model_.WebTotals);
  // When the record is not put into the request, lastAppendedStamp_ stays as it was and the next
  // batch tries the same reading again.
  if (!websync::PutRecordAt(Request, RequestPtr, record)) return;
  lastAppendedStamp_ = stamp;
}

void ModbusMeterUnit::WebProcessServerRecords(const ByteString& ServerData, std::int32_t Start) {
  const auto record = TakeableServerRecord(*this, ServerData, Start, model_.WebTotals, reading_[kRecStamp]);
  if (!record) return;
  // The record carries its stamp in days, reading_ holds milliseconds: 0.5 becomes 43,200,000.
  const double stamp = record->Stamp * kMsPerDay;
  const MeterCurrentData& d = record->Data;
  // The row first: a record that cannot be stored leaves the unit as it was,
  // so the same record is taken again with the next batch.
  std::optional<DatePair> window;
  // A row is written only when both dates reach the epoch and the interval date differs from the
  // held one. The same interval sent again with a newer reading therefore updates the reading
  // without another write.
  const bool newRecord =
      d.ReadingDate >= kSyncEpochSerial && d.RecordDate != reading_[kRecRecordDate] && d.RecordDate >= kSyncEpochSerial;
  if (newRecord) {
    const DaoResult<std::int32_t> day =
        StoreRow(d.RecordDate, {d.RecordTotals[0], d.RecordTotals[1], d.RecordTotals[2], d.RecordTotals[3]}, true);
    if (!day) {
      StoreFailed("medição do servidor não gravada", day.status());
      return;
    }
    StoreDone();
    window = RowStored(*day, d.RecordDate);
  }
  // This stamp is what the next TakeableServerRecord call gets, so it moves only once the row is
  // stored.
  reading_[kRecStamp] = stamp;
  reading_[kRecReadingDate] = d.ReadingDate;
  for (std::size_t k = 0; k < 4; ++k) reading_[kRecEpPos + k] = d.ReadingTotals[k];
  // With a reading date before the epoch, the stamp, date and totals are kept, but the interval
  // record stays and ReadingTaken is not called.
  if (d.ReadingDate < kSyncEpochSerial) return;
  if (d.RecordDate != reading_[kRecRecordDate]) {
    reading_[kRecRecordDate] = d.RecordDate;
    for (std::size_t k = 0; k < 4; ++k) reading_[kRecRecordTotals + k] = d.RecordTotals[k];
  }
  ReadingTaken(window, d.ReadingDate);
}

// ---- the unit's page ----

MeterWebPage ModbusMeterUnit::WebPage() const {
  return {model_.WebPage, model_.WebStatusPrefix, MeterTotalsLayout(model_.WebTotals)};
}

std::optional<ByteString> ModbusMeterUnit::WebSettingsBody(const ByteString& head) {
  // Three outcomes: no value when the read failed, the bare head when the unit has no settings
  // row, and the head with the settings otherwise.
  auto record = ReadMeterSettingsRecord(WebTarget());
  if (!record) return std::nullopt;
  if (!*record) return head;
  return BuildMeterSettingsBody(head, **record);
}

bool ModbusMeterUnit::WebSettingsReceived(const ByteString& payload, const std::optional<websync::SyncDateWrite>& dates,
                                          const std::function<void()>& commit,
                                          const std::function<void(const std::string&)>& end) {
  // Set by the store callback through the reference, and read only after TakeReceivedSettings has
  // succeeded.
  bool factorsChanged = false;
  if (!TakeReceivedSettings(
          payload, commit, end, [](const ByteString& p) { return ParseMeterSettings(p); },
          [](const ModbusSettingsRecord& r) { return CheckReceivedMeterSettings(r); },
          [&](const std::optional<ModbusSettingsCheck>& c) {
            return StoreMeterSettings(WebTarget(), c, dates, factorsChanged);
          },
          [this](const ModbusSettingsCheck& c) { WebTakeSettings(c); }))
    return false;
  if (factorsChanged) {
    // The current values and the sets derived with the factors follow them;
    // set 4 holds readings only.
    currentOutdated_ = true;
    // Clearing the flags makes the next GetVars read again even for an unchanged period, which it
    // would otherwise skip.
    for (std::size_t s = 0; s < 4; ++s) loaded_[s] = false;
  }
  RaiseUnitEvent(ObjectEventCode::SettingsLoaded);
  return true;
}

void ModbusMeterUnit::WebTakeSettings(const ModbusSettingsCheck& check) {
  const ModbusSettingsRecord& r = check.Values;
  const auto take = [&](const char* column) { return check.Accepted(column); };
  // Columns that the check did not accept keep their running value. The names asked for here must
  // be spelled as StoreMeterSettings spells them, or the unit and its row would follow different
  // fields.
  if (take("Identificação")) identification_ = r.Identification;
  // The next request frame carries the new address.
  websync::TakeConnSettings(r, take, connPars_);
  if (take("K")) meterFactors_[0] = r.K;
  if (take("Kv")) meterFactors_[1] = r.Kv;
  if (take("Ki")) meterFactors_[2] = r.Ki;
  TakeQuantityGraphPars(take, r.Ymin, r.Ymax, r.Decimals, r.UnitCodes);
  vexor::VarsGraphPars& g = VarsGraphPars();
  // The same conversions as in LoadSettings, so the bases are equal after a reload from the stored
  // row.
  if (take("1 PU - tensões")) g.PU(0, VoltagePuBase(r.PuVoltage));
  if (take("1 PU - correntes")) g.PU(1, CurrentPuBase(r.PuCurrent));
}

}  // namespace vexor
