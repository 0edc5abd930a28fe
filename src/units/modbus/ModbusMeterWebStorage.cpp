// A Modbus meter's rows as the central server exchange reads and writes them.
#include "units/modbus/ModbusMeterWebStorage.h"

#include <cmath>
#include <unordered_set>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/VexorMemMass.h"
#include "units/vexor/VexorWebRows.h"

namespace vexor {

namespace {

// Reads and writes the meter's tables for the exchange with the central server: its settings row,
// billings, interval readings and day marks. Readers give an empty result for a row that does not
// exist and keep the error status for real failures. Writers do their work in a function run by
// webrows::InTransaction, rows first and synchronization dates last, so a failed row returns
// before the dates move ahead of the data. Recordsets live in an inner block and are closed before
// the dates are written.
constexpr const char* kSettings = "Configurações gerais";
constexpr const char* kBillings = "Faturamentos";
constexpr const char* kMeasurements = "Medições";
constexpr const char* kDayMarks = "Medições - sincronismos";
constexpr std::array<const char*, 4> kTotals{"Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-"};
// The mark of 512,000 zero bytes, which the server gives a day without rows.
constexpr std::int32_t kEmptyDayMark = 64005;

std::string Suffix(std::size_t i) { return std::string(QuantityFieldSuffix(static_cast<std::int32_t>(i))); }

// A total as the table keeps it.
double StoredTotal(double value, ModbusTotalsStorage storage) {
  // The same rounding as the unit gives its polled rows, so a total is stored alike whether it was
  // read here or received.
  return storage == ModbusTotalsStorage::LongHalfEven ? std::nearbyint(value)
                                                      : static_cast<double>(static_cast<float>(value));
}

// Seeks the billing of a date-time key (stored dates may differ from the key
// below a second).
DaoResult<bool> SeekBilling(DaoRecordset& rs, std::int64_t key) {
  // The search starts half a second early. A billing of 10:00:00 may be stored a fraction below
  // it, and a search from the exact time would pass over that row.
  if (DaoStatus s = rs.Seek(DaoSeek::GreaterEqual, {websync::DateTimeOfKey(key) - 0.5 / 86400.0}); !s) return s;
  if (rs.Eof()) return false;
  DaoResult<DaoValue> date = rs.Field(0);
  if (!date) return date.status();
  // The row found is merely the first one from there on and may be a later billing, so its key has
  // to be equal.
  return websync::DateTimeKey(date->AsDate()) == key;
}

DaoStatus WriteDates(DaoDatabase& db, const MeterWebTarget& target,
                     const std::optional<websync::SyncDateWrite>& dates) {
  return webrows::WriteDates(db, target.UnitId, dates, ModbusMeterKindWords());
}

}  // namespace

std::span<const char* const> ModbusMeterTotalColumns() { return kTotals; }

std::int32_t MeterDayMark(std::string_view packed) { return packed.empty() ? kEmptyDayMark : SyncMarkOf(packed); }

DaoResult<std::optional<ModbusSettingsRecord>> ReadMeterSettingsRecord(const MeterWebTarget& target) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(target.DatabasePath, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(kSettings);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {target.UnitId}); !s) return s;
  // A missing row is a successful read without a record; WebSettingsBody then sends only its head.
  if (rs->NoMatch()) return std::optional<ModbusSettingsRecord>();
  // The reader holds a failure in its status, so the fields are read in one go and checked once,
  // before the record is handed out.
  webrows::FieldReader f(*rs);
  ModbusSettingsRecord r;
  webrows::ReadSettingsHead(f, r, false);
  r.K = f.Number("K").AsDouble();
  r.Kv = f.Number("Kv").AsDouble();
  r.Ki = f.Number("Ki").AsDouble();
  // Each of the five quantities has four columns whose names end in its suffix; StoreMeterSettings
  // builds the same names when it writes.
  for (std::size_t i = 0; i < 5; ++i) {
    r.Ymin[i] = f.Number("Cota mínima - " + Suffix(i)).AsDouble();
    r.Ymax[i] = f.Number("Cota máxima - " + Suffix(i)).AsDouble();
    r.UnitCodes[i] = f.Number("Unidade - " + Suffix(i)).AsInt32();
    r.Decimals[i] = f.Number("Casas decimais - " + Suffix(i)).AsInt32();
  }
  r.PuVoltage = f.Number("1 PU - tensões").AsDouble();
  r.PuCurrent = f.Number("1 PU - correntes").AsDouble();
  if (!f.Status().ok()) return f.Status();
  return std::optional<ModbusSettingsRecord>(std::move(r));
}

DaoResult<std::vector<websync::SyncPair>> ReadMeterSyncMarks(const MeterWebTarget& target, int kind,
                                                             std::int64_t fromKey) {
  // Any kind other than days reads the marks of the billings.
  return webrows::ReadMarks(target.DatabasePath, kind == kMeterKindDays ? kDayMarks : kBillings, kind, fromKey,
                            target.Session);
}

DaoResult<std::vector<MeterDayRow>> ReadMeterDayRows(const MeterWebTarget& target, std::int32_t day) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(target.DatabasePath, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(kMeasurements);
  if (!rs) return rs.status();
  // Starts at the first row of the day's upload window; a day without rows ends the loop at once
  // and gives an empty list.
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {SyncDayUploadFirst(day)}); !s) return s;
  // The end is compared in whole seconds, so a tiny fraction in a stored date does not shut out
  // the window's last row.
  const std::int64_t last = SerialToSeconds(SyncDayUploadLast(day));
  std::vector<MeterDayRow> rows;
  while (!rs->Eof()) {
    DaoResult<DaoValue> stamp = rs->Field(0);
    if (!stamp) return stamp.status();
    // The rows come in date order, so the first one past the window ends the read.
    if (SerialToSeconds(stamp->AsDate()) > last) break;
    MeterDayRow row{stamp->AsDate(), {}};
    // Both limits are checked because the column list comes with the target while the row has a
    // fixed number of totals.
    for (std::size_t t = 0; t < target.TotalColumns.size() && t < row.Totals.size(); ++t) {
      // An unreadable or empty total fails the whole day, including the rows gathered so far, so
      // the caller never gets part of a day as if it were complete.
      DaoResult<DaoValue> value = rs->Field(target.TotalColumns[t]);
      if (!value) return value.status();
      // A row that cannot travel whole is never sent cut.
      if (value->IsNull())
        return DaoStatus(kDaoErrTypeMismatch, std::string("O campo \"") + target.TotalColumns[t] + "\" está vazio.");
      row.Totals[t] = value->AsDouble();
    }
    rows.push_back(row);
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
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
  // Marks are 16-bit values. The mask drops the sign extension of a stored negative number: -1
  // reads as 65535.
  b.Mark = f.Number("Sincronismo").AsInt32() & 0xFFFF;
  if (!f.Status().ok()) return f.Status();
  return std::optional<MeterBilling>(std::move(b));
}

DaoResult<std::array<double, 2>> ReadMeterStoredPeriod(const MeterWebTarget& target) {
  return webrows::ReadStoredPeriod(target.DatabasePath, kMeasurements, target.Session);
}

DaoStatus StoreMeterSyncDates(const MeterWebTarget& target, const std::optional<websync::SyncDateWrite>& dates) {
  // Nothing to write is a success, and no transaction is opened for it.
  if (!dates) return DaoStatus::Ok();
  return webrows::InTransaction(target.DatabasePath, target.Session,
                                [&](DaoDatabase& db) { return WriteDates(db, target, dates); });
}

DaoStatus StoreMeterSettings(const MeterWebTarget& target, const std::optional<ModbusSettingsCheck>& check,
                             const std::optional<websync::SyncDateWrite>& dates, bool& factorsChanged) {
  // Cleared first so that the caller has a defined value when the transaction fails early. It may
  // already be true when a later step fails, so it counts only together with a successful status.
  factorsChanged = false;
  return webrows::InTransaction(target.DatabasePath, target.Session, [&](DaoDatabase& db) -> DaoStatus {
    {
      // The recordset ends with this block, before WriteDates goes to the same unit's row.
      DaoResult<DaoRecordset> rs = db.OpenRecordset(kSettings);
      if (!rs) return rs.status();
      if (DaoStatus s = rs->Seek(DaoSeek::Equal, {target.UnitId}); !s) return s;
      const bool added = rs->NoMatch();
      // The factors are read before the edit overwrites them, as the comparison below needs the
      // former values. An empty field counts as 0.
      std::array<double, 3> held{};
      if (!added) {
        static constexpr std::array<const char*, 3> kFactors{"K", "Kv", "Ki"};
        for (std::size_t k = 0; k < 3; ++k) {
          DaoResult<DaoValue> v = rs->Field(kFactors[k]);
          if (!v) return v.status();
          held[k] = v->IsNull() ? 0 : v->AsDouble();
        }
      }
      // A unit without a row gets one, so settings can arrive before the unit was ever stored.
      if (DaoStatus s = added ? rs->AddNew() : rs->Edit(); !s) return s;
      std::vector<std::pair<std::string, DaoValue>> values{{"Id", target.UnitId}};
      // Without a check only the Id and a placeholder identification are written. The other
      // columns of an existing row stay, and factorsChanged remains false.
      if (!check) {
        values.emplace_back("Identificação", "Unidade não cadastrada");
      } else {
        const ModbusSettingsRecord& r = check->Values;
        const auto head = webrows::SettingsHeadValues(r, false);
        values.insert(values.end(), head.begin(), head.end());
        values.insert(values.end(), {{"K", r.K},
                                     {"Kv", r.Kv},
                                     {"Ki", r.Ki},
                                     {"1 PU - tensões", r.PuVoltage},
                                     {"1 PU - correntes", r.PuCurrent}});
        for (std::size_t i = 0; i < 5; ++i) {
          values.emplace_back("Cota mínima - " + Suffix(i), r.Ymin[i]);
          values.emplace_back("Cota máxima - " + Suffix(i), r.Ymax[i]);
          // The row keeps the byte as it came; the views mask what they show.
          values.emplace_back("Unidade - " + Suffix(i), r.UnitCodes[i]);
          values.emplace_back("Casas decimais - " + Suffix(i), r.Decimals[i]);
        }
        // Only an accepted factor with a different value counts: a Kv of 100 received over a held
        // 100 leaves the loaded sets valid.
        const std::array<double, 3> received{r.K, r.Kv, r.Ki};
        static constexpr std::array<const char*, 3> kFactors{"K", "Kv", "Ki"};
        // A row just added has no factors of its own: any received ones are new.
        for (std::size_t k = 0; k < 3; ++k)
          if (check->Accepted(kFactors[k]) && (added || received[k] != held[k])) factorsChanged = true;
      }
      for (const auto& [field, value] : values) {
        // A refused column is skipped and keeps its stored value. The Id passes through this
        // filter too, so the check has to accept it for an added row to get its key.
        if (check && !check->Accepted(field)) continue;
        if (DaoStatus s = rs->SetField(field, value); !s) return s;
      }
      if (DaoStatus s = rs->Update(); !s) return s;
    }
    return WriteDates(db, target, dates);
  });
}

DaoStatus StoreMeterDayAnswer(const MeterWebTarget& target, std::int32_t day, std::int32_t listedMark,
                              const std::vector<MeterDayRow>& rows,
                              const std::optional<websync::SyncDateWrite>& dates) {
  return webrows::InTransaction(target.DatabasePath, target.Session, [&](DaoDatabase& db) -> DaoStatus {
    {
      DaoResult<DaoRecordset> data = db.OpenRecordset(kMeasurements);
      if (!data) return data.status();
      // For a unit fed by the server the answer is the whole day, so stored rows that it does not
      // list are removed. A meter polled here keeps its own rows, and the answer only adds to or
      // updates them.
      if (target.WebFed) {
        std::unordered_set<std::int64_t> keep;
        // Stamps are matched by whole seconds, so a stored date that differs by a tiny fraction
        // still counts as listed.
        for (const MeterDayRow& r : rows) keep.insert(SerialToSeconds(r.Stamp));
        if (DaoStatus s = webrows::DeleteWindow(*data, SyncDayFirst(day), SyncDayLast(day), keep); !s) return s;
      }
      for (const MeterDayRow& r : rows) {
        if (DaoStatus s = webrows::EditOrAdd(*data, r.Stamp); !s) return s;
        // The stamp is written for an edited row as well, so the row ends with exactly the date of
        // the answer.
        if (DaoStatus s = data->SetField(0, r.Stamp); !s) return s;
        for (std::size_t t = 0; t < target.TotalColumns.size() && t < r.Totals.size(); ++t)
          if (DaoStatus s = data->SetField(target.TotalColumns[t], StoredTotal(r.Totals[t], target.Totals)); !s)
            return s;
        if (DaoStatus s = data->Update(); !s) return s;
      }
      DaoResult<DaoRecordset> marks = db.OpenRecordset(kDayMarks);
      if (!marks) return marks.status();
      // Follows the rows because it is given the readings and the day's limits: a mark formed from
      // them has to see the new content.
      if (DaoStatus s = webrows::WriteReceivedMark(*data, *marks, "Dia", day, SyncDayFirst(day), SyncDayLast(day),
                                                   listedMark, target.WebFed, MeterDayMark);
          !s)
        return s;
    }
    return WriteDates(db, target, dates);
  });
}

DaoStatus StoreMeterBillingAnswer(const MeterWebTarget& target, const MeterBilling& billing,
                                  const std::optional<websync::SyncDateWrite>& dates) {
  return webrows::InTransaction(target.DatabasePath, target.Session, [&](DaoDatabase& db) -> DaoStatus {
    {
      DaoResult<DaoRecordset> rs = db.OpenRecordset(kBillings);
      if (!rs) return rs.status();
      // The billing is looked up by its date to the second, so the same answer received twice
      // edits one row instead of adding another.
      DaoResult<bool> found = SeekBilling(*rs, websync::DateTimeKey(billing.Date));
      if (!found) return found.status();
      if (DaoStatus s = *found ? rs->Edit() : rs->AddNew(); !s) return s;
      if (DaoStatus s = rs->SetField("Data", billing.Date); !s) return s;
      if (DaoStatus s = rs->SetField("Faturamento", billing.Text); !s) return s;
      // Masked as on reading, so a mark goes out again as the same 16-bit value.
      if (DaoStatus s = rs->SetField("Sincronismo", billing.Mark & 0xFFFF); !s) return s;
      if (DaoStatus s = rs->Update(); !s) return s;
    }
    return WriteDates(db, target, dates);
  });
}

DaoStatus DeleteMeterLocal(const MeterWebTarget& target, int kind, std::string_view keys,
                           const std::optional<websync::SyncDateWrite>& dates) {
  return webrows::InTransaction(target.DatabasePath, target.Session, [&](DaoDatabase& db) -> DaoStatus {
    // The keys lie back to back without separators, and the kind alone fixes their length.
    const std::size_t size = websync::KeySize(kind);
    if (kind == kMeterKindBillings) {
      DaoResult<DaoRecordset> rs = db.OpenRecordset(kBillings);
      if (!rs) return rs.status();
      // The condition admits whole keys only: with a size of 2, five bytes give keys at 0 and 2,
      // and the last byte is ignored.
      for (std::size_t at = 0; at + size <= keys.size(); at += size) {
        const auto key = websync::HeadKey(keys.substr(at, size), kind);
        // A key that cannot be read is passed over, and so is a billing that is not stored, so one
        // such key does not stop the rest.
        if (!key) continue;
        DaoResult<bool> found = SeekBilling(*rs, *key);
        if (!found) return found.status();
        if (*found)
          if (DaoStatus s = rs->Delete(); !s) return s;
      }
    } else if (kind == kMeterKindDays && target.WebFed) {
      // A meter polled here keeps every reading it took.
      DaoResult<DaoRecordset> data = db.OpenRecordset(kMeasurements);
      if (!data) return data.status();
      DaoResult<DaoRecordset> marks = db.OpenRecordset(kDayMarks);
      if (!marks) return marks.status();
      for (std::size_t at = 0; at + size <= keys.size(); at += size) {
        // The day number has its high byte first: the bytes 1 and 2 give 258.
        const auto day = static_cast<std::int32_t>(GetU16BE(keys, at));
        // The empty list of stamps to keep removes every reading of the day.
        if (DaoStatus s = webrows::DeleteWindow(*data, SyncDayFirst(day), SyncDayLast(day), {}); !s) return s;
        // The day's mark goes with its readings; left behind, it would still be listed by
        // ReadMeterSyncMarks for a day without data.
        if (DaoStatus s = marks->Seek(DaoSeek::Equal, {day}); !s) return s;
        if (!marks->NoMatch())
          if (DaoStatus s = marks->Delete(); !s) return s;
      }
    }
    // Reached also when nothing was deleted, as for the days of a meter polled here, so the dates
    // are still written.
    return WriteDates(db, target, dates);
  });
}

}  // namespace vexor
