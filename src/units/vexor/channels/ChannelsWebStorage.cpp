// The flow and quantities registrars' rows as the central server exchange
// reads and writes them.
#include "units/vexor/channels/ChannelsWebStorage.h"

#include <utility>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/ServerHeldPeriods.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/channels/ChannelsStorage.h"
#include "units/websync/WebReceived.h"
#include "units/websync/WebRows.h"

namespace vexor {

namespace {

// Moves settings, day and month rows between the unit's database and the records of the exchange,
// in both directions. Column names are built from the model in one place, so reading and writing
// share one order. The settings and row reads open the file read-only for the call, while marks,
// the stored period and writes go through webrows with target.Session. A write is one transaction
// callback, with any data before the sync dates, and returns at the first failing status. Rows and
// payload of a day or month must come from the same answer.
constexpr const char* kSettings = "Configurações gerais";

// Value columns of "Medições" in record order.
std::vector<std::string> ValueColumns(ChannelsModel model) {
  // A name's position here is its index in ChannelsDayRow::Values, so the order must stay that of
  // the wire record. Flow gives eight names and leaves slots 8 to 11 at 0; Quantities gives
  // twelve, with "Canal 2 min" at index 4. Channel numbers start at 1 here, unlike the zero-based
  // argument of ChannelColumn.
  std::vector<std::string> out;
  for (int c = 1; c <= 4; ++c) {
    const std::string n = std::to_string(c);
    if (model == ChannelsModel::Flow) {
      out.push_back("Tot+ " + n);
      out.push_back("Tot- " + n);
    } else {
      out.push_back("Canal " + n);
      out.push_back("Canal " + n + " min");
      out.push_back("Canal " + n + " max");
    }
  }
  return out;
}

// The length of the list also tells the callers whether there is a second coefficient to read or
// write.
std::vector<const char*> CoefficientFields(ChannelsModel model) {
  if (model == ChannelsModel::Flow) return {"K"};
  return {"K1", "K2"};
}

}  // namespace

DaoResult<std::optional<ChannelsSettingsRecord>> ReadChannelsSettingsRecord(const ChannelsWebTarget& target) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(target.DatabasePath, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(kSettings);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::Equal, {target.UnitId}); !s) return s;
  // A unit without a row is a successful result holding nothing, so callers must test the status
  // and then the optional.
  if (rs->NoMatch()) return std::optional<ChannelsSettingsRecord>();
  webrows::FieldReader f(*rs);
  ChannelsSettingsRecord r;
  webrows::ReadSettingsHead(f, r);
  const std::vector<const char*> coefficients = CoefficientFields(target.Model);
  for (std::size_t n = 0; n < 4; ++n) {
    ChannelSettings& c = r.Channels[n];
    c.Enabled = f.Flag(ChannelColumn(n, "habilitado"));
    c.Identification = f.Text(ChannelColumn(n, "identificação"));
    c.K1 = f.Number(ChannelColumn(n, coefficients[0])).AsDouble();
    // The flow registrar's single K is held in K1; K2 keeps its 0 for that model.
    if (coefficients.size() > 1) c.K2 = f.Number(ChannelColumn(n, coefficients[1])).AsDouble();
    c.Ymin = f.Number(ChannelColumn(n, "cota mínima")).AsDouble();
    c.Ymax = f.Number(ChannelColumn(n, "cota máxima")).AsDouble();
    c.UnitCode = f.Number(ChannelColumn(n, "unidade")).AsInt32();
    c.Decimals = f.Number(ChannelColumn(n, "casas decimais")).AsInt32();
  }
  // Asked once after all the fields: a failure at any of them discards the whole record.
  if (!f.Status().ok()) return f.Status();
  return std::optional<ChannelsSettingsRecord>(std::move(r));
}

DaoResult<std::vector<websync::SyncPair>> ReadChannelsSyncMarks(const ChannelsWebTarget& target, int kind,
                                                                std::int64_t fromKey) {
  // Any kind other than measurements selects the month marks, so the caller has to pass kind 2 or
  // 3.
  return webrows::ReadMarks(target.DatabasePath,
                            kind == websync::kKindMeasurements ? kChannelsDayMarks : kChannelsMonthMarks, kind, fromKey,
                            target.Session);
}

DaoResult<bool> ChannelsDayHeldWhole(const ChannelsWebTarget& target, std::int32_t day) {
  return webrows::HoldsWhole(target.DatabasePath, kChannelsMeasurements, SyncDayFirst(day), SyncDayLast(day),
                             2 * kSyncDayWindow15Min, target.Session);
}

DaoResult<std::vector<ChannelsDayRow>> ReadChannelsDayRows(const ChannelsWebTarget& target, std::int32_t day) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(target.DatabasePath, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(kChannelsMeasurements);
  if (!rs) return rs.status();
  const std::vector<std::string> columns = ValueColumns(target.Model);
  // The walk relies on rows coming in ascending stamp order: it starts at the first one not before
  // the window and ends at the first one past it. A day without rows gives an empty vector, not a
  // failure.
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {SyncDayFirst(day)}); !s) return s;
  const std::int64_t last = SerialToSeconds(SyncDayLast(day));
  std::vector<ChannelsDayRow> rows;
  while (!rs->Eof()) {
    DaoResult<DaoValue> stamp = rs->Field(0);
    if (!stamp) return stamp.status();
    // The window's end is inclusive and compared in whole seconds, not as fractional days.
    if (SerialToSeconds(stamp->AsDate()) > last) break;
    ChannelsDayRow row;
    row.Stamp = stamp->AsDate();
    for (std::size_t v = 0; v < columns.size(); ++v) {
      DaoResult<DaoValue> value = rs->Field(columns[v]);
      if (!value) return value.status();
      // A row that cannot travel whole is never sent cut.
      if (value->IsNull()) return DaoStatus(kDaoErrTypeMismatch, "O campo \"" + columns[v] + "\" está vazio.");
      row.Values[v] = value->AsInt32();
    }
    rows.push_back(row);
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  return rows;
}

// Walks the interruptions as ReadChannelsDayRows walks the intervals. The start alone decides the
// month, so an interruption that begins in this month and ends in the next is returned here whole.
DaoResult<std::vector<ChannelsMonthRow>> ReadChannelsMonthRows(const ChannelsWebTarget& target, std::int32_t month) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(target.DatabasePath, {.readOnly = true});
  if (!db) return db.status();
  DaoResult<DaoRecordset> rs = db->OpenRecordset(kChannelsInterruptions);
  if (!rs) return rs.status();
  if (DaoStatus s = rs->Seek(DaoSeek::GreaterEqual, {SyncMonthFirst(month)}); !s) return s;
  const std::int64_t last = SerialToSeconds(SyncMonthLast(month));
  std::vector<ChannelsMonthRow> rows;
  while (!rs->Eof()) {
    DaoResult<DaoValue> start = rs->Field(0);
    if (!start) return start.status();
    if (SerialToSeconds(start->AsDate()) > last) break;
    DaoResult<DaoValue> end = rs->Field(1);
    if (!end) return end.status();
    // An interruption without an end gets End 0; unlike a Null value in a day row, this is no
    // failure.
    rows.push_back({start->AsDate(), end->IsNull() ? 0 : end->AsDate()});
    if (DaoStatus s = rs->MoveNext(); !s) return s;
  }
  return rows;
}

DaoResult<std::array<double, 2>> ReadChannelsStoredPeriod(const ChannelsWebTarget& target) {
  return webrows::ReadStoredPeriod(target.DatabasePath, kChannelsMeasurements, target.Session);
}

DaoStatus StoreChannelsSyncDates(const ChannelsWebTarget& target, const std::optional<websync::SyncDateWrite>& dates) {
  if (!dates) return DaoStatus::Ok();
  return webrows::InTransaction(target.DatabasePath, target.Session,
                                [&](DaoDatabase& db) { return webrows::WriteDates(db, target.UnitId, dates); });
}

DaoStatus StoreChannelsSettings(const ChannelsWebTarget& target, const std::optional<ChannelsSettingsCheck>& check,
                                const std::optional<websync::SyncDateWrite>& dates) {
  return webrows::InTransaction(target.DatabasePath, target.Session, [&](DaoDatabase& db) -> DaoStatus {
    {
      // The inner block releases the recordset before WriteDates works on the same database within
      // the same transaction. The day and month writers do likewise.
      DaoResult<DaoRecordset> rs = db.OpenRecordset(kSettings);
      if (!rs) return rs.status();
      if (DaoStatus s = EditOrAdd(*rs, target.UnitId); !s) return s;
      // The Id is among the values because EditOrAdd may have begun a new row, which needs its
      // key.
      webrows::ColumnValues values{{"Id", target.UnitId}};
      if (!check) {
        webrows::AppendUnregisteredName(*rs, values);
      } else {
        const ChannelsSettingsRecord& r = check->Values;
        webrows::AppendSettingsHead(r, values);
        const std::vector<const char*> coefficients = CoefficientFields(target.Model);
        for (std::size_t n = 0; n < 4; ++n) {
          const ChannelSettings& c = r.Channels[n];
          values.emplace_back(ChannelColumn(n, "habilitado"), c.Enabled);
          values.emplace_back(ChannelColumn(n, "identificação"), c.Identification);
          values.emplace_back(ChannelColumn(n, coefficients[0]), c.K1);
          if (coefficients.size() > 1) values.emplace_back(ChannelColumn(n, coefficients[1]), c.K2);
          values.emplace_back(ChannelColumn(n, "cota mínima"), c.Ymin);
          values.emplace_back(ChannelColumn(n, "cota máxima"), c.Ymax);
          // The row keeps the byte as it came; only its two low bits are shown.
          values.emplace_back(ChannelColumn(n, "unidade"), c.UnitCode);
          values.emplace_back(ChannelColumn(n, "casas decimais"), c.Decimals);
        }
      }
      // Without a check, whatever was collected above may be written, which is then the Id and
      // what AppendUnregisteredName added. With one, a column it does not accept is passed over
      // and the row's own value stays.
      const auto accepted = [&](const std::string& column) { return !check || check->Accepted(column); };
      if (DaoStatus s = webrows::WriteAccepted(*rs, values, accepted); !s) return s;
    }
    return webrows::WriteDates(db, target.UnitId, dates);
  });
}

// Describes the day to StoreReceivedPeriod through callbacks: Stamp gives the date of row r, Wire
// its raw bytes, and Fields writes its values. They hold references to rows, payload and locals,
// so p must not outlive this call.
DaoStatus StoreChannelsDayAnswer(const ChannelsWebTarget& target, std::int32_t day, std::int32_t serverMark,
                                 const std::vector<ChannelsDayRow>& rows, std::string_view payload,
                                 const std::optional<websync::SyncDateWrite>& dates) {
  return webrows::InTransaction(target.DatabasePath, target.Session, [&](DaoDatabase& db) -> DaoStatus {
    {
      DaoResult<DaoRecordset> data = db.OpenRecordset(kChannelsMeasurements);
      if (!data) return data.status();
      DaoResult<DaoRecordset> marks = db.OpenRecordset(kChannelsDayMarks);
      if (!marks) return marks.status();
      const std::vector<std::string> columns = ValueColumns(target.Model);
      webrows::ReceivedPeriod p = webrows::ReceivedSyncPeriod(websync::kKindMeasurements, day, serverMark);
      p.Rows = rows.size();
      p.Stamp = [&](std::size_t r) { return rows[r].Stamp; };
      const std::size_t size = ChannelsDayRecordSize(target.Model);
      // Row r follows the 6 leading bytes: r = 2 starts at 6 + 2 * 38 = 82 for Flow and at 6 + 2 *
      // 30 = 66 for Quantities. A payload parsed for the other model would pair values with the
      // wrong bytes.
      p.Wire = [&](std::size_t r) { return payload.substr(6 + r * size, size); };
      p.Fields = [&](DaoRecordset& rs, std::size_t r) -> DaoStatus {
        for (std::size_t v = 0; v < columns.size(); ++v)
          if (DaoStatus s = rs.SetField(columns[v], rows[r].Values[v]); !s) return s;
        return DaoStatus::Ok();
      };
      // The comma operator sets KeepHeld before the call that is given p; in the other order the
      // target's choice would come too late.
      if (DaoStatus s = (p.KeepHeld = target.KeepHeld, webrows::StoreReceivedPeriod(db, *data, *marks, p, target.WebFed));
          !s)
        return s;
    }
    return webrows::WriteDates(db, target.UnitId, dates);
  });
}

DaoStatus StoreChannelsMonthAnswer(const ChannelsWebTarget& target, std::int32_t month, std::int32_t serverMark,
                                   const std::vector<ChannelsMonthRow>& rows, std::string_view payload,
                                   const std::optional<websync::SyncDateWrite>& dates) {
  return webrows::InTransaction(target.DatabasePath, target.Session, [&](DaoDatabase& db) -> DaoStatus {
    {
      DaoResult<DaoRecordset> data = db.OpenRecordset(kChannelsInterruptions);
      if (!data) return data.status();
      DaoResult<DaoRecordset> marks = db.OpenRecordset(kChannelsMonthMarks);
      if (!marks) return marks.status();
      webrows::ReceivedPeriod p = webrows::ReceivedSyncPeriod(websync::kKindInterruptions, month, serverMark);
      p.Rows = rows.size();
      p.Stamp = [&](std::size_t r) { return rows[r].Start; };
      p.Wire = [&](std::size_t r) {
        // The month record has one size for both models: r = 3 starts at 6 + 3 * 12 = 42.
        return payload.substr(6 + r * kChannelsMonthRecordSize, kChannelsMonthRecordSize);
      };
      // Only the end is set here, by position; the start is the row's stamp and is handed over
      // through p.Stamp.
      p.Fields = [&](DaoRecordset& rs, std::size_t r) { return rs.SetField(1, rows[r].End); };
      if (DaoStatus s = (p.KeepHeld = target.KeepHeld, webrows::StoreReceivedPeriod(db, *data, *marks, p, target.WebFed));
          !s)
        return s;
    }
    return webrows::WriteDates(db, target.UnitId, dates);
  });
}

DaoResult<ByteString> ChannelsWholeSendBody(const ChannelsWebTarget& target, int kind, std::int32_t period,
                                            ByteString body, std::size_t headSize) {
  const bool days = kind == websync::kKindMeasurements;
  // The kind picks the marks table and the record size together, and the two must match. headSize
  // has to be the length of the head this body was built with, since the offset passed on is
  // counted from it.
  return webrows::WithServerCopy(
      target.DatabasePath, target.Session, days ? kChannelsDayMarks : kChannelsMonthMarks, period, std::move(body),
      {headSize + 4, days ? ChannelsDayRecordSize(target.Model) : kChannelsMonthRecordSize, 6});
}

}  // namespace vexor
