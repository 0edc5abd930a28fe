// A registrar meter's rows as the central server exchange reads and writes them.
#include "units/vexor/VexorWebStorage.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/ServerHeldPeriods.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/VexorMemMass.h"
#include "units/websync/WebReceived.h"
#include "units/websync/WebRows.h"

namespace vexor {

namespace {

// Carries one meter's rows between the unit database and the records of the web exchange: general
// settings, dated settings texts, interval measurements and interruptions. The record readers open
// the file read-only and copy its fields into records. The writers run inside InTransaction,
// change the rows first and call WriteDates last, so a row that fails keeps the sync dates from
// moving on. Days and months are numbered periods whose first and last dates bound a window of
// rows in date order, while settings rows are found by a date-time key.
constexpr const char* kQuantities[3] = {"demandas", "fatores de potência", "consumos"};
// A position here is also the position in the record's arrays: with i = 1, Ymin[1] belongs to
// "Cota mínima - fatores de potência" and Exportation[1] to "Exportação - TXT". Reading and
// storing both build their column names from these arrays, so a new order would move values to
// other columns.
constexpr const char* kExportColumns[3] = {"Exportação - XLS", "Exportação - TXT", "Exportação - Plug-in"};

}  // namespace

namespace {

// The meter number is part of the table name: meter 3 has "Medidor 3 - configurações".
std::string MeasSettingsTable(std::int32_t meter) { return "Medidor " + std::to_string(meter) + " - configurações"; }

// Seconds of a stored date, the form keys and windows compare in.
std::int64_t SecondsOf(const DaoValue& v) { return SerialToSeconds(v.AsDate()); }

using webrows::DeleteWindow;
using webrows::InTransaction;

DaoStatus WriteDates(DaoDatabase& db, const VexorWebTarget& target, const std::optional<web::SyncDateWrite>& dates) {
  return webrows::WriteDates(db, target.UnitId, dates);
}

// A period without a mark counts as done, so a deletion list that names one does not fail the
// whole transaction.
DaoStatus DeleteMark(DaoRecordset& marks, std::int32_t period) {
  if (DaoStatus s = marks.Seek(DaoSeek::Equal, {period}); !s) return s;
  return marks.NoMatch() ? DaoStatus::Ok() : marks.Delete();
}

// Seeks the settings row of a date-time key (stored dates may differ from the
// key below a second).
DaoResult<bool> SeekSettingsRow(DaoRecordset& rs, std::int64_t key) {
  // Half a second below the key still catches a row stored a fraction early: for a key of 12:00:00
  // the search starts at 11:59:59.5.
  if (DaoStatus s = rs.Seek(DaoSeek::GreaterEqual, {web::DateTimeOfKey(key) - 0.5 / 86400.0}); !s) return s;
  if (rs.Eof()) return false;
  DaoResult<DaoValue> date = rs.Field("Data");
  if (!date) return date.status();
  // The seek may have landed on a later row, which this comparison refuses. When the result is
  // true the recordset stands on the row, and the callers read, edit or delete it there.
  return web::DateTimeKey(date->AsDate()) == key;
}

}  // namespace

DaoResult<std::optional<web::GeneralSettingsRecord>> ReadGeneralSettingsRecord(const VexorWebTarget& target) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(target.DatabasePath, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(kGeneralSettingsTable);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {target.UnitId}); !s) return s;
  if (rs->NoMatch()) return std::optional<web::GeneralSettingsRecord>();
  webrows::FieldReader f(*rs);
  web::GeneralSettingsRecord r;
  webrows::ReadSettingsHead(f, r);
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string q = kQuantities[i];
    r.Ymin[i] = f.Number("Cota mínima - " + q).AsDouble();
    r.Ymax[i] = f.Number("Cota máxima - " + q).AsDouble();
    r.UnitCodes[i] = f.Number("Unidade - " + q).AsInt32();
    r.DecimalPlaces[i] = f.Number("Casas decimais - " + q).AsInt32();
    r.Exportation[i] = f.Text(kExportColumns[i]);
  }
  // The reads above are not checked one by one; this status answers for them, and the record must
  // not be used before it.
  if (!f.Status().ok()) return f.Status();
  return std::optional<web::GeneralSettingsRecord>(std::move(r));
}

namespace {

// Settings rows carry their mark in their own table, while days have a marks table per meter and
// interruptions one without a meter number. A kind other than the first two ends at the
// interruption marks, so callers must pass a valid one.
std::string SyncMarksTable(const VexorWebTarget& target, int kind) {
  return kind == web::kKindMeasSettings   ? MeasSettingsTable(target.Meter)
         : kind == web::kKindMeasurements ? VexorDayMarksTable(target.Meter)
                                          : std::string(kInterruptionMarksTable);
}

}  // namespace

DaoResult<std::vector<web::SyncPair>> ReadSyncMarks(const VexorWebTarget& target, int kind, std::int64_t fromKey) {
  return webrows::ReadMarks(target.DatabasePath, SyncMarksTable(target, kind), kind, fromKey, target.Session);
}

DaoResult<ByteString> WholeSendBody(const VexorWebTarget& target, int kind, std::int32_t period, ByteString body,
                                    std::size_t headSize) {
  // The kind picks both the marks table and the record size. Whatever is not a measurement is
  // sized as an interruption record, so only days and months may be passed.
  const bool days = kind == web::kKindMeasurements;
  return webrows::WithServerCopy(target.DatabasePath, target.Session, SyncMarksTable(target, kind), period,
                                 std::move(body),
                                 {headSize + 4, days ? web::kIntervalRecordSize : web::kInterruptionRecordSize, 6});
}

DaoResult<bool> DayHeldWhole(const VexorWebTarget& target, std::int32_t day) {
  // These are the same bounds that ReadDayRecords walks, so both speak of the same rows.
  return webrows::HoldsWhole(target.DatabasePath, VexorMeasurementsTable(target.Meter), SyncDayFirst(day),
                             SyncDayLast(day), 2 * kSyncDayWindow15Min, target.Session);
}

// Seeks the first row at or after the day's start and walks forward until a stamp passes the day's
// last one. A day without rows gives an empty vector, not a failure.
DaoResult<std::vector<web::IntervalRecord>> ReadDayRecords(const VexorWebTarget& target, std::int32_t day) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(target.DatabasePath, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(VexorMeasurementsTable(target.Meter));
  if (!rs) return rs.status();
  // Fields are read by position, the stamp at 0 and the octets at 1 to 9, so ten columns are the
  // least the table may have.
  if (rs->FieldCount() < 10) return DaoStatus(kDaoErrItemNotFound, "Campos ausentes na tabela \"" + rs->Name() + "\".");
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {SyncDayFirst(day)}); !s) return s;
  // The limit is compared in whole seconds, so two dates that convert to the same second count as
  // equal whatever their last digits as doubles.
  const std::int64_t last = SerialToSeconds(SyncDayLast(day));
  std::vector<web::IntervalRecord> records;
  while (!rs->Eof()) {
    DaoResult<DaoValue> stamp = rs->Field(0);
    if (!stamp) return stamp.status();
    // The rows come in date order, so the first one past the limit ends the day; without this the
    // loop would run through the rest of the table.
    if (SecondsOf(*stamp) > last) break;
    web::IntervalRecord r;
    r.Stamp = stamp->AsDate();
    for (int i = 0; i < 9; ++i) {
      DaoResult<DaoValue> o = rs->Field(1 + i);
      if (!o) return o.status();
      // A Null octet goes out as 0, so the record cannot tell the two apart.
      r.Octets[static_cast<std::size_t>(i)] = o->IsNull() ? 0 : o->AsByte();
    }
    records.push_back(r);
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  return records;
}

// Works like ReadDayRecords, with an interruption placed by its start: one that begins on the
// month's last day and ends in the next month belongs to the month it began in.
DaoResult<std::vector<web::InterruptionRecord>> ReadMonthRecords(const VexorWebTarget& target, std::int32_t month) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(target.DatabasePath, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(kInterruptionsTable);
  if (!rs) return rs.status();
  if (rs->FieldCount() < 9) return DaoStatus(kDaoErrItemNotFound, "Campos ausentes na tabela \"" + rs->Name() + "\".");
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {SyncMonthFirst(month)}); !s) return s;
  const std::int64_t last = SerialToSeconds(SyncMonthLast(month));
  std::vector<web::InterruptionRecord> records;
  while (!rs->Eof()) {
    // The columns are start, end, SsuDate and six octets, so v[3 + i] with i from 0 to 5 covers
    // positions 3 to 8.
    std::array<DaoValue, 9> v;
    for (int i = 0; i < 9; ++i) {
      DaoResult<DaoValue> f = rs->Field(i);
      if (!f) return f.status();
      v[static_cast<std::size_t>(i)] = *f;
    }
    if (SecondsOf(v[0]) > last) break;
    web::InterruptionRecord r;
    r.Start = v[0].AsDate();
    // A Null end or SsuDate becomes the date 0 in the record.
    r.End = v[1].IsNull() ? 0 : v[1].AsDate();
    r.SsuDate = v[2].IsNull() ? 0 : v[2].AsDate();
    for (std::size_t i = 0; i < 6; ++i) r.Octets[i] = v[3 + i].IsNull() ? 0 : v[3 + i].AsByte();
    records.push_back(r);
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  return records;
}

DaoResult<std::optional<MeasSettingsRow>> ReadMeasSettingsRow(const VexorWebTarget& target, std::int64_t key) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(target.DatabasePath, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(MeasSettingsTable(target.Meter));
  if (!rs) return rs.status();
  DaoResult<bool> found = SeekSettingsRow(*rs, key);
  if (!found) return found.status();
  if (!*found) return std::optional<MeasSettingsRow>();
  webrows::FieldReader f(*rs);
  MeasSettingsRow row;
  // The date is rebuilt from the key, not copied from the field, so a fraction of a second in the
  // stored date does not reach the caller.
  row.Date = web::DateTimeOfKey(key);
  row.Text = f.Text("Configurações");
  const DaoValue mark = f.Number("Sincronismo");
  if (!f.Status().ok()) return f.Status();
  // Only the low 16 bits count as the mark: a stored -1 reads as 65535. The conversion waits until
  // the field status is known to be good.
  row.Mark = mark.AsInt32() & 0xFFFF;
  return std::optional<MeasSettingsRow>(std::move(row));
}

DaoStatus StoreSyncDates(const VexorWebTarget& target, const std::optional<web::SyncDateWrite>& dates) {
  // Without dates there is nothing to write, so no transaction is started.
  if (!dates) return DaoStatus::Ok();
  return InTransaction(target.DatabasePath, target.Session,
                       [&](DaoDatabase& db) { return WriteDates(db, target, dates); });
}

DaoStatus StoreGeneralSettings(const VexorWebTarget& target, const std::optional<web::GeneralSettingsCheck>& check,
                               const std::optional<web::SyncDateWrite>& dates) {
  return InTransaction(target.DatabasePath, target.Session, [&](DaoDatabase& db) -> DaoStatus {
    {
      // The recordset lives in an inner block and is gone before WriteDates works on the same
      // database.
      DaoResult<DaoRecordset> rs = db.OpenRecordset(kGeneralSettingsTable);
      if (!rs) return rs.status();
      if (DaoStatus s = EditOrAdd(*rs, target.UnitId); !s) return s;
      // A newly added row has no Id yet; on an existing row this writes the same value again.
      if (DaoStatus s = rs->SetField("Id", target.UnitId); !s) return s;
      webrows::ColumnValues values;
      if (!check) {
        webrows::AppendUnregisteredName(*rs, values);
      } else {
        const web::GeneralSettingsRecord& r = check->Values;
        webrows::AppendSettingsHead(r, values);
        for (std::size_t i = 0; i < 3; ++i) {
          const std::string q = kQuantities[i];
          // These names must stay equal to those in ReadGeneralSettingsRecord, and they are also
          // what Accepted is asked about.
          values.emplace_back("Cota mínima - " + q, r.Ymin[i]);
          values.emplace_back("Cota máxima - " + q, r.Ymax[i]);
          values.emplace_back("Unidade - " + q, r.UnitCodes[i]);
          values.emplace_back("Casas decimais - " + q, r.DecimalPlaces[i]);
          values.emplace_back(kExportColumns[i], r.Exportation[i]);
        }
      }
      // Without a check there are no refusals to look up, and testing for it first keeps the empty
      // optional from being dereferenced.
      const auto accepted = [&](const std::string& column) { return !check || check->Accepted(column); };
      if (DaoStatus s = webrows::WriteAccepted(*rs, values, accepted); !s) return s;
    }
    return WriteDates(db, target, dates);
  });
}

DaoResult<double> StoreMeasSettingsAnswer(const VexorWebTarget& target, const web::MeasSettingsAnswer& answer,
                                          const std::optional<web::SyncDateWrite>& dates) {
  // Filled from inside the transaction; it stays 0 when no later row exists.
  double next = 0;
  DaoStatus status = InTransaction(target.DatabasePath, target.Session, [&](DaoDatabase& db) -> DaoStatus {
    {
      DaoResult<DaoRecordset> rs = db.OpenRecordset(MeasSettingsTable(target.Meter));
      if (!rs) return rs.status();
      const std::int64_t key = web::DateTimeKey(answer.Date);
      // Starting half a second after the key keeps the row about to be replaced from being taken
      // for its own successor. For a key of 10:00:00 the search starts at 10:00:00.5, and a row at
      // 10:15:00 would be the next one.
      if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {web::DateTimeOfKey(key) + 0.5 / 86400.0}); !s) return s;
      if (!rs->Eof()) {
        DaoResult<DaoValue> d = rs->Field("Data");
        if (!d) return d.status();
        next = d->AsDate();
      }
      // This second seek is needed because the recordset may now stand on the later row, and Edit
      // would change that one.
      DaoResult<bool> found = SeekSettingsRow(*rs, key);
      if (!found) return found.status();
      if (DaoStatus s = *found ? rs->Edit() : rs->AddNew(); !s) return s;
      // The date is written on an edit too, so a stored date that was a fraction off takes the
      // answer's value.
      if (DaoStatus s = rs->SetField("Data", answer.Date); !s) return s;
      if (DaoStatus s = rs->SetField("Configurações", answer.Text); !s) return s;
      if (DaoStatus s = rs->SetField("Sincronismo", answer.Mark & 0xFFFF); !s) return s;
      if (DaoStatus s = rs->Update(); !s) return s;
    }
    return WriteDates(db, target, dates);
  });
  // The date found may already be set when a later step fails, so the status goes first.
  if (!status) return status;
  return next;
}

// Describes the received day as a ReceivedPeriod, whose callbacks give row r its stamp, its bytes
// as sent and its fields, and leaves the writing to StoreReceivedPeriod.
DaoStatus StoreDayAnswer(const VexorWebTarget& target, std::int32_t day, std::int32_t serverMark,
                         const std::vector<web::IntervalRecord>& records, std::string_view payload,
                         const std::optional<web::SyncDateWrite>& dates) {
  return InTransaction(target.DatabasePath, target.Session, [&](DaoDatabase& db) -> DaoStatus {
    {
      DaoResult<DaoRecordset> data = db.OpenRecordset(VexorMeasurementsTable(target.Meter));
      if (!data) return data.status();
      DaoResult<DaoRecordset> marks = db.OpenRecordset(VexorDayMarksTable(target.Meter));
      if (!marks) return marks.status();
      if (data->FieldCount() < 10)
        return DaoStatus(kDaoErrItemNotFound, "Campos ausentes na tabela \"" + data->Name() + "\".");
      webrows::ReceivedPeriod p = webrows::ReceivedSyncPeriod(web::kKindMeasurements, day, serverMark);
      p.KeepHeld = target.KeepHeld;
      p.Rows = records.size();
      // The callbacks hold references to records and payload, which is enough because the period
      // is used up before this block ends.
      p.Stamp = [&](std::size_t r) { return records[r].Stamp; };
      // Row r starts 6 bytes in plus r whole records, so row 2 starts at 6 + 2 *
      // kIntervalRecordSize. The records must be in payload order; substr throws std::out_of_range
      // when a start lies past the payload's end.
      p.Wire = [&](std::size_t r) {
        return payload.substr(6 + r * web::kIntervalRecordSize, web::kIntervalRecordSize);
      };
      // Sets positions 1 onwards only; the stamp at position 0 is handed over through Stamp.
      p.Fields = [&](DaoRecordset& rs, std::size_t r) -> DaoStatus {
        for (std::size_t i = 0; i < records[r].Octets.size(); ++i)
          if (DaoStatus s = rs.SetField(static_cast<int>(1 + i), static_cast<int>(records[r].Octets[i])); !s) return s;
        return DaoStatus::Ok();
      };
      if (DaoStatus s = webrows::StoreReceivedPeriod(db, *data, *marks, p, target.WebFed); !s) return s;
    }
    return WriteDates(db, target, dates);
  });
}

// The same scheme as StoreDayAnswer, on the interruption tables, which have no meter number in
// their names.
DaoStatus StoreMonthAnswer(const VexorWebTarget& target, std::int32_t month, std::int32_t serverMark,
                           const std::vector<web::InterruptionRecord>& records, std::string_view payload,
                           const std::optional<web::SyncDateWrite>& dates) {
  return InTransaction(target.DatabasePath, target.Session, [&](DaoDatabase& db) -> DaoStatus {
    {
      DaoResult<DaoRecordset> data = db.OpenRecordset(kInterruptionsTable);
      if (!data) return data.status();
      DaoResult<DaoRecordset> marks = db.OpenRecordset(kInterruptionMarksTable);
      if (!marks) return marks.status();
      if (data->FieldCount() < 9)
        return DaoStatus(kDaoErrItemNotFound, "Campos ausentes na tabela \"" + data->Name() + "\".");
      webrows::ReceivedPeriod p = webrows::ReceivedSyncPeriod(web::kKindInterruptions, month, serverMark);
      p.KeepHeld = target.KeepHeld;
      p.Rows = records.size();
      // The start is the row's date, matching how ReadMonthRecords assigns a row to its month.
      p.Stamp = [&](std::size_t r) { return records[r].Start; };
      p.Wire = [&](std::size_t r) {
        return payload.substr(6 + r * web::kInterruptionRecordSize, web::kInterruptionRecordSize);
      };
      p.Fields = [&](DaoRecordset& rs, std::size_t r) -> DaoStatus {
        const web::InterruptionRecord& record = records[r];
        // An end of 0 is stored as 0, not as Null; ReadMonthRecords gives 0 for both.
        if (DaoStatus s = rs.SetField(1, record.End); !s) return s;
        if (DaoStatus s = rs.SetField(2, record.SsuDate); !s) return s;
        for (std::size_t i = 0; i < record.Octets.size(); ++i)
          if (DaoStatus s = rs.SetField(static_cast<int>(3 + i), static_cast<int>(record.Octets[i])); !s) return s;
        return DaoStatus::Ok();
      };
      if (DaoStatus s = webrows::StoreReceivedPeriod(db, *data, *marks, p, target.WebFed); !s) return s;
    }
    return WriteDates(db, target, dates);
  });
}

DaoStatus DeleteLocalKeys(const VexorWebTarget& target, int kind, std::string_view keys,
                          const std::optional<web::SyncDateWrite>& dates) {
  return InTransaction(target.DatabasePath, target.Session, [&](DaoDatabase& db) -> DaoStatus {
    const std::size_t size = web::KeySize(kind);
    if (kind == web::kKindMeasSettings) {
      DaoResult<DaoRecordset> rs = db.OpenRecordset(MeasSettingsTable(target.Meter));
      if (!rs) return rs.status();
      // Stops before an incomplete last key: with a key size of 2, five bytes give two keys and
      // the fifth is ignored.
      for (std::size_t at = 0; at + size <= keys.size(); at += size) {
        const auto key = web::HeadKey(keys.substr(at, size), kind);
        // A key that cannot be read is passed over, and the rest of the list still counts.
        if (!key) continue;
        // Each key is sought afresh, so the list may come in any order, and a row already gone is
        // no failure.
        DaoResult<bool> found = SeekSettingsRow(*rs, *key);
        if (!found) return found.status();
        if (*found)
          if (DaoStatus s = rs->Delete(); !s) return s;
      }
    } else if (target.WebFed) {
      // A polled meter enters neither branch for days and months: its rows stay, and just the
      // dates below are written.
      const bool days = kind == web::kKindMeasurements;
      DaoResult<DaoRecordset> data =
          db.OpenRecordset(days ? VexorMeasurementsTable(target.Meter) : std::string(kInterruptionsTable));
      if (!data) return data.status();
      DaoResult<DaoRecordset> marks =
          db.OpenRecordset(days ? VexorDayMarksTable(target.Meter) : std::string(kInterruptionMarksTable));
      if (!marks) return marks.status();
      for (std::size_t at = 0; at + size <= keys.size(); at += size) {
        // The period is an unsigned number with its high byte first: bytes 1 and 2 give 258.
        const auto period = static_cast<std::int32_t>(GetU16BE(keys, at));
        // The mark and the rows of a period go in the same transaction, so neither is left without
        // the other when a step fails.
        if (DaoStatus s = DeleteMark(*marks, period); !s) return s;
        const double first = days ? SyncDayFirst(period) : SyncMonthFirst(period);
        const double last = days ? SyncDayLast(period) : SyncMonthLast(period);
        if (DaoStatus s = DeleteWindow(*data, first, last, {}); !s) return s;
      }
    }
    return WriteDates(db, target, dates);
  });
}

DaoResult<std::array<double, 2>> StoredPeriod(const VexorWebTarget& target) {
  DaoResult<std::optional<std::array<double, 2>>> period = MemMassGetStoredPeriod(target.DatabasePath, target.Meter);
  if (!period) return period.status();
  // A failed read has already returned its status, so the zeros stand only for a meter with no
  // stored period.
  return period->value_or(std::array<double, 2>{0, 0});
}

}  // namespace vexor
