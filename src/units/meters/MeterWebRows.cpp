/*
 * Moves a meter's settings and day rows between its database file and the web exchange. The two
 * row readers open the file read-only, while the stores run inside webrows::InTransaction and
 * write the rows first and the sync dates last. What differs between meters arrives as callbacks
 * or column lists, so this code fixes only the sequence of steps. A failed database step returns
 * its status at once, and in a store that happens before the dates are written.
 */
#include "units/meters/MeterWebRows.h"

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/modSyncMarks.h"
#include "units/websync/WebReceived.h"

namespace vexor {

namespace {

constexpr const char* kSettings = "Configurações gerais";

}  // namespace

DaoResult<bool> ReadMeterSettingsRow(const std::string& path, const std::string& unitId,
                                     const std::function<void(webrows::FieldReader&)>& read) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(kSettings);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {unitId}); !s) return s;
  if (rs->NoMatch()) return false;
  webrows::FieldReader f(*rs);
  read(f);
  // The reader's status is looked at only after the callback has finished, so the callback may
  // have filled its target from a bad field. Its results count only when this function returns
  // true.
  if (!f.Status().ok()) return f.Status();
  return true;
}

DaoStatus StoreMeterSettingsRow(const std::string& path, SessionDatabase* session, const std::string& unitId,
                                const MeterSettingsWrite& write, const std::optional<websync::SyncDateWrite>& dates,
                                std::span<const char* const> kindWords) {
  return webrows::InTransaction(path, session, [&](DaoDatabase& db) -> DaoStatus {
    {
      DaoResult<DaoRecordset> rs = db.OpenRecordset(kSettings);
      if (!rs) return rs.status();
      if (DaoStatus s = rs->Seek(DaoSeek::Equal, {unitId}); !s) return s;
      const bool added = rs->NoMatch();
      // The hook runs ahead of AddNew or Edit, so it can still read the old values, and a failure
      // from it stops the write. When added is true the seek matched nothing and there is no
      // current row to read.
      if (write.Before)
        if (DaoStatus s = write.Before(*rs, added); !s) return s;
      if (DaoStatus s = added ? rs->AddNew() : rs->Edit(); !s) return s;
      // "Id" goes in first, so an added row gets its key whichever branch fills the rest.
      webrows::ColumnValues values{{"Id", unitId}};
      if (!write.Received)
        webrows::AppendUnregisteredName(*rs, values);
      else
        write.Values(values);
      if (DaoStatus s = webrows::WriteAccepted(*rs, values, write.Received ? write.Accepted : nullptr); !s) return s;
    }
    // The recordset's scope has ended by now. Sharing the transaction ties the dates to the row
    // they describe.
    return webrows::WriteDates(db, unitId, dates, kindWords);
  });
}

void ReadGraphLimits(webrows::FieldReader& f, std::span<double> ymin, std::span<double> ymax,
                     std::span<std::int32_t> unitCodes, std::span<std::int32_t> decimals, LimitQuantity quantity) {
  // The size of ymin drives the loop and the other spans are not checked, so each must be at least
  // as long. Read failures stay in f for the caller to find.
  for (std::size_t i = 0; i < ymin.size(); ++i) {
    const std::string suffix(QuantityFieldSuffix(quantity(i)));
    ymin[i] = f.Number("Cota mínima - " + suffix).AsDouble();
    ymax[i] = f.Number("Cota máxima - " + suffix).AsDouble();
    unitCodes[i] = f.Number("Unidade - " + suffix).AsInt32();
    decimals[i] = f.Number("Casas decimais - " + suffix).AsInt32();
  }
}

void AppendGraphLimits(webrows::ColumnValues& values, std::span<const double> ymin, std::span<const double> ymax,
                       std::span<const std::int32_t> unitCodes, std::span<const std::int32_t> decimals,
                       LimitQuantity quantity) {
  for (std::size_t i = 0; i < ymin.size(); ++i) {
    // The suffix follows quantity(i), not i itself, so the caller must pass the same mapping here
    // as to ReadGraphLimits; otherwise a limit lands in another quantity's column.
    const std::string suffix(QuantityFieldSuffix(quantity(i)));
    values.emplace_back("Cota mínima - " + suffix, ymin[i]);
    values.emplace_back("Cota máxima - " + suffix, ymax[i]);
    values.emplace_back("Unidade - " + suffix, unitCodes[i]);
    values.emplace_back("Casas decimais - " + suffix, decimals[i]);
  }
}

DaoStatus ReadDayUploadRows(const std::string& path, std::int32_t day, std::int32_t windowSeconds,
                            std::span<const char* const> columns,
                            const std::function<void(double stamp, std::span<const double> values)>& row) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(kMeterMeasurements);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {SyncDayUploadFirst(day)}); !s) return s;
  // The end of the window is compared in whole seconds, so a tiny fraction in a stored date does
  // not decide whether the last row belongs to the day.
  const std::int64_t last = SerialToSeconds(SyncDayUploadLast(day, windowSeconds));
  // One buffer serves all the rows, so the span handed to the callback is valid only during that
  // call; a callback that keeps the values has to copy them.
  std::vector<double> values(columns.size());
  while (!rs->Eof()) {
    DaoResult<DaoValue> stamp = rs->Field(0);
    if (!stamp) return stamp.status();
    // Stopping at the first later stamp relies on the rows coming in key order.
    if (SerialToSeconds(stamp->AsDate()) > last) break;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      DaoResult<DaoValue> value = rs->Field(columns[c]);
      if (!value) return value.status();
      // Earlier rows have already gone to the callback when a Null turns up, so on failure the
      // caller must discard what it collected.
      if (value->IsNull())
        return DaoStatus(kDaoErrTypeMismatch, std::string("O campo \"") + columns[c] + "\" está vazio.");
      values[c] = value->AsDouble();
    }
    row(stamp->AsDate(), values);
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  return DaoStatus::Ok();
}

DaoResult<bool> DayHeldWhole(const std::string& path, SessionDatabase* session, std::int32_t day,
                             std::int32_t windowSeconds) {
  // These bounds come from SyncDayFirst and SyncDayLast, not from the pair ReadDayUploadRows uses,
  // so a change to one window does not carry over to the other.
  return webrows::HoldsWhole(path, kMeterMeasurements, SyncDayFirst(day, windowSeconds), SyncDayLast(day, windowSeconds),
                             2 * windowSeconds, session);
}

DaoStatus StoreReceivedDay(const std::string& path, SessionDatabase* session, const std::string& unitId, bool webFed,
                           const ReceivedDay& day, const std::optional<websync::SyncDateWrite>& dates,
                           std::span<const char* const> kindWords) {
  return webrows::InTransaction(path, session, [&](DaoDatabase& db) -> DaoStatus {
    {
      // Both tables are opened before anything is written, so a missing marks table fails the
      // store with the day's rows untouched.
      DaoResult<DaoRecordset> data = db.OpenRecordset(kMeterMeasurements);
      if (!data) return data.status();
      DaoResult<DaoRecordset> marks = db.OpenRecordset(kMeterDayMarks);
      if (!marks) return marks.status();
      webrows::ReceivedPeriod p;
      p.Period = day.Day;
      p.First = day.First;
      p.Last = day.Last;
      p.ListedMark = day.ListedMark;
      p.Rows = day.Rows;
      p.Stamp = day.Stamp;
      p.Wire = day.Wire;
      // Column c of Value goes to Columns[c], so the two must share one order. The lambda holds
      // day by reference, which works because the period is stored before this function returns.
      p.Fields = [&](DaoRecordset& rs, std::size_t r) -> DaoStatus {
        for (std::size_t c = 0; c < day.Columns.size(); ++c)
          if (DaoStatus s = rs.SetField(day.Columns[c], day.Value(r, c)); !s) return s;
        return DaoStatus::Ok();
      };
      p.PolledMark = webrows::PackedMark(day.MarkOf);
      p.KeepHeld = day.KeepHeld;
      if (DaoStatus s = webrows::StoreReceivedPeriod(db, *data, *marks, p, webFed); !s) return s;
    }
    return webrows::WriteDates(db, unitId, dates, kindWords);
  });
}

DaoResult<ByteString> WholeDayBody(const std::string& path, SessionDatabase* session, std::int32_t day, ByteString body,
                                   std::size_t headSize, std::size_t recordSize) {
  // The rows begin after the head plus the 4 bytes of day and mark that BuildMeterDayBody writes.
  // recordSize must match the layout the body was built with, 22 for four totals, or the rows
  // would be split at the wrong bytes.
  return webrows::WithServerCopy(path, session, kMeterDayMarks, day, std::move(body), {headSize + 4, recordSize, 6});
}

}  // namespace vexor
