// A meter's rows as the central server exchange reads and writes them.
#include "units/meters/MeterWebStorage.h"

#include <cmath>
#include <unordered_set>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/modSyncMarks.h"
#include "units/meters/MeterWebRows.h"
#include "units/websync/WebRows.h"

namespace vexor {

namespace {

// The table behind every billing read, write and delete here; SeekBilling finds its rows by date.
constexpr const char* kBillings = "Faturamentos";
// The position in this list is the position in MeterDayRow::Totals: values are paired with columns
// by index alone, so a changed order would store totals under the wrong names.
constexpr std::array<const char*, 4> kTotals{"Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-"};
// The mark of 512,000 zero bytes, which the server gives a day without rows.
constexpr std::int32_t kEmptyDayMark = 64005;

// A total as the table keeps it.
double StoredTotal(double value, MeterTotalsStorage storage) {
  // With LongHalfEven a tie goes to the even neighbour under the default rounding mode: 2.5
  // becomes 2 and 3.5 becomes 4. Otherwise the value is narrowed to single precision, where
  // 16777217 becomes 16777216.
  return storage == MeterTotalsStorage::LongHalfEven ? std::nearbyint(value)
                                                     : static_cast<double>(static_cast<float>(value));
}

// Seeks the billing of a date-time key (stored dates may differ from the key
// below a second).
DaoResult<bool> SeekBilling(DaoRecordset& rs, std::int64_t key) {
  // The seek starts half a second early and takes the first row from there on, so the row found
  // may be a later billing. Only the key comparison below decides: for a key of 10:00:00 a row of
  // 10:15:00 is found by the seek but answered with false. On true the recordset stays on the
  // matching row, which the callers then read, edit or delete.
  if (DaoStatus s = rs.Seek(DaoSeek::GreaterEqual, {websync::DateTimeOfKey(key) - 0.5 / 86400.0}); !s) return s;
  if (rs.Eof()) return false;
  DaoResult<DaoValue> date = rs.Field(0);
  if (!date) return date.status();
  return websync::DateTimeKey(date->AsDate()) == key;
}

// The "Medições" columns of the totals a row carries.
std::span<const char* const> Totals(const MeterWebTarget& target) {
  // Cut to the size of the row's array, so that copying or indexing by column cannot run past it.
  // With fewer columns than that, the remaining totals of a row read stay zero.
  return target.TotalColumns.first(std::min(target.TotalColumns.size(), MeterDayRow{}.Totals.size()));
}

// Runs inside the caller's transaction, after the rows, so that new sync dates are committed only
// together with the data they describe.
DaoStatus WriteDates(DaoDatabase& db, const MeterWebTarget& target,
                     const std::optional<websync::SyncDateWrite>& dates) {
  return webrows::WriteDates(db, target.UnitId, dates, MeterKindWords());
}

}  // namespace

std::span<const char* const> MeterTotalColumns() { return kTotals; }

std::int32_t MeterDayMark(std::string_view packed) { return packed.empty() ? kEmptyDayMark : SyncMarkOf(packed); }

// Three outcomes: a failed status, an empty optional when the unit has no row, or the filled
// record. The callback fills the local record while the row is open, and that record is handed out
// only once the row was found.
DaoResult<std::optional<ModbusSettingsRecord>> ReadMeterSettingsRecord(const MeterWebTarget& target) {
  ModbusSettingsRecord r;
  DaoResult<bool> found = ReadMeterSettingsRow(target.DatabasePath, target.UnitId, [&](webrows::FieldReader& f) {
    webrows::ReadSettingsHead(f, r, false);
    r.K = f.Number("K").AsDouble();
    r.Kv = f.Number("Kv").AsDouble();
    r.Ki = f.Number("Ki").AsDouble();
    ReadGraphLimits(f, r.Ymin, r.Ymax, r.UnitCodes, r.Decimals);
    r.PuVoltage = f.Number("1 PU - tensões").AsDouble();
    r.PuCurrent = f.Number("1 PU - correntes").AsDouble();
  });
  if (!found) return found.status();
  if (!*found) return std::optional<ModbusSettingsRecord>();
  return std::optional<ModbusSettingsRecord>(std::move(r));
}

DaoResult<std::vector<websync::SyncPair>> ReadMeterSyncMarks(const MeterWebTarget& target, int kind,
                                                             std::int64_t fromKey) {
  // Any kind other than days reads the billings table, so the caller must pass one of the two
  // kinds.
  return webrows::ReadMarks(target.DatabasePath, kind == kMeterKindDays ? kMeterDayMarks : kBillings, kind, fromKey,
                            target.Session);
}

DaoResult<std::vector<MeterDayRow>> ReadMeterDayRows(const MeterWebTarget& target, std::int32_t day) {
  std::vector<MeterDayRow> rows;
  if (DaoStatus s = ReadDayUploadRows(target.DatabasePath, day, kSyncDayWindow15Min, Totals(target),
                                      [&](double stamp, std::span<const double> totals) {
                                        // Each row starts with zeroed totals and takes as many as
                                        // the read delivers. If the read fails partway, the rows
                                        // gathered so far are dropped with the failure.
                                        MeterDayRow& row = rows.emplace_back(MeterDayRow{stamp, {}});
                                        std::copy(totals.begin(), totals.end(), row.Totals.begin());
                                      });
      !s)
    return s;
  return rows;
}

DaoResult<std::optional<MeterBilling>> ReadMeterBilling(const MeterWebTarget& target, std::int64_t key) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(target.DatabasePath, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(kBillings);
  if (!rs) return rs.status();
  DaoResult<bool> found = SeekBilling(*rs, key);
  if (!found) return found.status();
  if (!*found) return std::optional<MeterBilling>();
  webrows::FieldReader f(*rs);
  MeterBilling b;
  b.Date = f.Number("Data").AsDate();
  b.Text = f.Text("Faturamento");
  // Only the low 16 bits make the mark, so a column holding -1531 gives 64005, the same as one
  // holding 64005.
  b.Mark = f.Number("Sincronismo").AsInt32() & 0xFFFF;
  // One check covers the three fields read above; the billing must not be returned before it.
  if (!f.Status().ok()) return f.Status();
  return std::optional<MeterBilling>(std::move(b));
}

DaoResult<std::array<double, 2>> ReadMeterStoredPeriod(const MeterWebTarget& target) {
  return webrows::ReadStoredPeriod(target.DatabasePath, kMeterMeasurements, target.Session);
}

DaoStatus StoreMeterSyncDates(const MeterWebTarget& target, const std::optional<websync::SyncDateWrite>& dates) {
  // Without dates there is nothing to write, so no transaction is opened.
  if (!dates) return DaoStatus::Ok();
  return webrows::InTransaction(target.DatabasePath, target.Session,
                                [&](DaoDatabase& db) { return WriteDates(db, target, dates); });
}

DaoStatus StoreMeterSettings(const MeterWebTarget& target, const std::optional<ModbusSettingsCheck>& check,
                             const std::optional<websync::SyncDateWrite>& dates, bool& factorsChanged) {
  // Cleared first, so every early failure leaves it false. It is set while the values are being
  // gathered, before the write has ended, so it means something only when the returned status is
  // ok.
  factorsChanged = false;
  static constexpr std::array<const char*, 3> kFactors{"K", "Kv", "Ki"};
  bool added = false;
  std::array<double, 3> held{};
  MeterSettingsWrite write;
  write.Received = check.has_value();
  // Notes the factors the row holds before new ones go in, for the comparison in Values. A Null
  // factor counts as 0, so a received 0 over it is no change.
  write.Before = [&](DaoRecordset& rs, bool isNew) -> DaoStatus {
    added = isNew;
    if (added) return DaoStatus::Ok();
    for (std::size_t k = 0; k < 3; ++k) {
      DaoResult<DaoValue> v = rs.Field(kFactors[k]);
      if (!v) return v.status();
      held[k] = v->IsNull() ? 0 : v->AsDouble();
    }
    return DaoStatus::Ok();
  };
  // Here and in Accepted the check is dereferenced without a test; both count on being called only
  // when Received is true.
  write.Values = [&](webrows::ColumnValues& values) {
    const ModbusSettingsRecord& r = check->Values;
    webrows::AppendSettingsHead(r, values, false);
    values.insert(
        values.end(),
        {{"K", r.K}, {"Kv", r.Kv}, {"Ki", r.Ki}, {"1 PU - tensões", r.PuVoltage}, {"1 PU - correntes", r.PuCurrent}});
    AppendGraphLimits(values, r.Ymin, r.Ymax, r.UnitCodes, r.Decimals);
    // A factor counts as changed only if its field was accepted: with K held as 1 and received as
    // 40 the flag is set, but a refused K leaves it alone.
    const std::array<double, 3> received{r.K, r.Kv, r.Ki};
    // A row just added has no factors of its own: any received ones are new.
    for (std::size_t k = 0; k < 3; ++k)
      if (check->Accepted(kFactors[k]) && (added || received[k] != held[k])) factorsChanged = true;
  };
  write.Accepted = [&](const std::string& column) { return check->Accepted(column); };
  return StoreMeterSettingsRow(target.DatabasePath, target.Session, target.UnitId, write, dates, MeterKindWords());
}

// Describes the day to StoreReceivedDay through callbacks that read the caller's rows in place.
// They capture by reference, so the description must not outlive this call.
DaoStatus StoreMeterDayAnswer(const MeterWebTarget& target, std::int32_t day, std::int32_t listedMark,
                              const std::vector<MeterDayRow>& rows, const std::optional<websync::SyncDateWrite>& dates,
                              bool keepHeld, std::string_view payload) {
  ReceivedDay d;
  d.Day = day;
  d.First = SyncDayFirst(day);
  d.Last = SyncDayLast(day);
  d.ListedMark = listedMark;
  d.MarkOf = MeterDayMark;
  d.Columns = Totals(target);
  d.Rows = rows.size();
  d.Stamp = [&](std::size_t r) { return rows[r].Stamp; };
  d.Value = [&](std::size_t r, std::size_t t) { return StoredTotal(rows[r].Totals[t], target.Totals); };
  d.KeepHeld = keepHeld;
  // The answer's records, whole after its date (the parse saw to it).
  if (!rows.empty() && payload.size() > 6) {
    // The payload is six bytes and then equal records: 86 bytes with 2 rows give 40 bytes each,
    // and row 1 starts at byte 46. The condition above keeps the division from a zero count and
    // the subtraction from wrapping. The view is copied, but its bytes stay the caller's.
    const std::size_t size = (payload.size() - 6) / rows.size();
    d.Wire = [payload, size](std::size_t r) { return payload.substr(6 + r * size, size); };
  }
  return StoreReceivedDay(target.DatabasePath, target.Session, target.UnitId, target.WebFed, d, dates,
                          MeterKindWords());
}

DaoStatus StoreMeterBillingAnswer(const MeterWebTarget& target, const MeterBilling& billing,
                                  const std::optional<websync::SyncDateWrite>& dates, bool keepHeld) {
  return webrows::InTransaction(target.DatabasePath, target.Session, [&](DaoDatabase& db) -> DaoStatus {
    {
      // The recordset lives only in this block, so it is closed before the dates are written.
      DaoResult<DaoRecordset> rs = db.OpenRecordset(kBillings);
      if (!rs) return rs.status();
      DaoResult<bool> found = SeekBilling(*rs, websync::DateTimeKey(billing.Date));
      if (!found) return found.status();
      // A bill stored here since the list was asked is the facility's newest.
      if (*found && keepHeld) return WriteDates(db, target, dates);
      // SeekBilling left the recordset on the row to edit. The date is written in either case, so
      // an edited row takes the received date even where the two differ below a second.
      if (DaoStatus s = *found ? rs->Edit() : rs->AddNew(); !s) return s;
      if (DaoStatus s = rs->SetField("Data", billing.Date); !s) return s;
      if (DaoStatus s = rs->SetField("Faturamento", billing.Text); !s) return s;
      if (DaoStatus s = rs->SetField("Sincronismo", billing.Mark & 0xFFFF); !s) return s;
      if (DaoStatus s = rs->Update(); !s) return s;
    }
    return WriteDates(db, target, dates);
  });
}

DaoStatus DeleteMeterLocal(const MeterWebTarget& target, int kind, std::string_view keys,
                           const std::optional<websync::SyncDateWrite>& dates) {
  return webrows::InTransaction(target.DatabasePath, target.Session, [&](DaoDatabase& db) -> DaoStatus {
    const std::size_t size = websync::KeySize(kind);
    if (kind == kMeterKindBillings) {
      DaoResult<DaoRecordset> rs = db.OpenRecordset(kBillings);
      if (!rs) return rs.status();
      // Walks whole keys only; a shorter remainder at the end is ignored. A key that cannot be
      // read, or one without a billing, is passed over and does not fail the transaction.
      for (std::size_t at = 0; at + size <= keys.size(); at += size) {
        const auto key = websync::HeadKey(keys.substr(at, size), kind);
        if (!key) continue;
        DaoResult<bool> found = SeekBilling(*rs, *key);
        if (!found) return found.status();
        if (*found)
          if (DaoStatus s = rs->Delete(); !s) return s;
      }
    } else if (kind == kMeterKindDays && target.WebFed) {
      // A meter polled here keeps every reading it took.
      DaoResult<DaoRecordset> data = db.OpenRecordset(kMeterMeasurements);
      if (!data) return data.status();
      DaoResult<DaoRecordset> marks = db.OpenRecordset(kMeterDayMarks);
      if (!marks) return marks.status();
      for (std::size_t at = 0; at + size <= keys.size(); at += size) {
        // The day is an unsigned 16-bit number, high byte first: bytes B2 00 give 45568.
        const auto day = static_cast<std::int32_t>(GetU16BE(keys, at));
        // The day's rows and its mark go in the same transaction, so no mark is left behind for
        // rows that are gone.
        if (DaoStatus s = webrows::DeleteWindow(*data, SyncDayFirst(day), SyncDayLast(day), {}); !s) return s;
        if (DaoStatus s = marks->Seek(DaoSeek::Equal, {day}); !s) return s;
        if (!marks->NoMatch())
          if (DaoStatus s = marks->Delete(); !s) return s;
      }
    }
    // Also reached when nothing was deleted, as for the days of a polled meter: the dates are
    // still written.
    return WriteDates(db, target, dates);
  });
}

}  // namespace vexor
