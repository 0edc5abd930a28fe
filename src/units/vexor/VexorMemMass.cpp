// A registrar's unit database: interval days and interruption months written
// with their marks, only where the mark differs, each call in one transaction.
#include "units/vexor/VexorMemMass.h"

#include <algorithm>
#include <vector>

#include "common/CoerceBytes.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/ServerHeldPeriods.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/MemMassDecoder.h"

namespace vexor {

namespace {

// True when some 8-byte record is neither all 0x00 nor all 0xFF (memory
// never written or erased).
bool HasRecords(std::string_view image) {
  // Only whole records count: in a 20-byte image those at 0 and 8 are looked at and the last 4
  // bytes are ignored. A record that mixes 0x00 and 0xFF passes both tests and counts as data.
  for (std::size_t at = 0; at + 8 <= image.size(); at += 8) {
    const std::string_view r = image.substr(at, 8);
    if (r.find_first_not_of('\0') != std::string_view::npos && r.find_first_not_of('\xFF') != std::string_view::npos)
      return true;
  }
  return false;
}

// Takes an offset counted from 0 and passes on a position counted from 1. A stamp that cannot be
// converted reads as 0.
double StampAt(std::string_view rows, std::size_t offset) {
  return CoerceBytesToDateTime(rows, static_cast<int>(offset) + 1).value_or(0);
}

// Writes packed rows: a date key, the dates that follow it, then one byte per field.
DaoStatus WriteRows(DaoRecordset& rs, std::string_view rows, std::size_t rowBytes, int dates) {
  // A date takes 6 packed bytes but one field, any other field one byte: a 15-byte row with one
  // date needs 1 + 15 - 6 = 10 fields. Checked before the first row, so a table that is too narrow
  // gets nothing written.
  const int fields = dates + static_cast<int>(rowBytes) - 6 * dates;
  if (rs.FieldCount() < fields)
    return DaoStatus(kDaoErrItemNotFound, "Campos ausentes na tabela \"" + rs.Name() + "\".");
  for (std::size_t at = 0; at + rowBytes <= rows.size(); at += rowBytes) {
    if (DaoStatus s = EditOrAdd(rs, StampAt(rows, at)); !s) return s;
    int field = 0;
    for (; field < dates; ++field)
      if (DaoStatus s = rs.SetField(field, StampAt(rows, at + 6 * static_cast<std::size_t>(field))); !s) return s;
    // Field numbering runs on from the dates: with three dates, byte 18 of the row goes to field
    // 3.
    for (std::size_t k = 6 * static_cast<std::size_t>(dates); k < rowBytes; ++k, ++field)
      if (DaoStatus s = rs.SetField(field, static_cast<int>(ByteAt(rows, at + k))); !s) return s;
    if (DaoStatus s = rs.Update(); !s) return s;
  }
  return DaoStatus::Ok();
}

// The stored mark of a period, or nothing when it has none.
DaoResult<std::optional<std::int32_t>> StoredMark(DaoRecordset& marks, std::int32_t period) {
  if (DaoStatus s = marks.Seek(DaoSeek::Equal, {period}); !s) return s;
  // No mark is kept apart from a mark of 0, so a period never marked is written whatever its bytes
  // add up to.
  if (marks.NoMatch()) return std::optional<std::int32_t>();
  DaoResult<DaoValue> v = marks.Field("Sincronismo");
  if (!v) return v.status();
  return std::optional<std::int32_t>(v->AsInt32());
}

// A data table and its mark table, opened together because a stored period must update both.
struct Pair {
  DaoRecordset data, marks;
};

DaoResult<Pair> OpenPair(DaoDatabase& db, const std::string& data, const std::string& marks) {
  DaoResult<DaoRecordset> d = db.OpenRecordset(data);
  if (!d) return d.status();
  DaoResult<DaoRecordset> m = db.OpenRecordset(marks);
  if (!m) return m.status();
  return Pair{std::move(*d), std::move(*m)};
}

// Runs of consecutive rows that fall into one period; calls write(period,
// first byte, byte count) for every run whose packed bytes differ from the stored mark.
template <class PeriodOf, class Write>
DaoStatus StoreChangedGroups(const MemMassPackedRows& rows, std::size_t rowBytes, DaoRecordset& marks,
                             PeriodOf periodOf, Write write) {
  // Only neighbouring rows are grouped, so the rows must come in time order and Stamps[i] must
  // belong to packed row i. Stamps of days 5, 5, 6 give two groups, rows 0 to 1 and row 2.
  std::size_t i = 0;
  const std::size_t n = rows.Stamps.size();
  while (i < n) {
    const std::int32_t period = periodOf(rows.Stamps[i]);
    std::size_t j = i + 1;
    while (j < n && periodOf(rows.Stamps[j]) == period) ++j;
    const std::string_view group = std::string_view(rows.Rows).substr(i * rowBytes, (j - i) * rowBytes);
    DaoResult<std::optional<std::int32_t>> stored = StoredMark(marks, period);
    if (!stored) return stored.status();
    // The stored mark covers all the period's rows in the table, the group only those in the
    // image. If 96 rows are stored and the image holds 40 of them, the marks normally differ: the
    // 40 are written again and the mark is then taken over all 96.
    if (!*stored || **stored != SyncMarkOf(group))
      if (DaoStatus s = write(group); !s) return s;
    i = j;
  }
  return DaoStatus::Ok();
}

// Needs an open transaction from the caller, since it returns at the first failure with earlier
// periods already written.
DaoStatus StoreDecoded(DaoDatabase& db, const MemMassDecoded& decoded, const std::string& unitId,
                       MemMassStoreResult& result) {
  for (std::int32_t n = 1; n <= kRegistrarMeters; ++n) {
    // Meters are numbered from 1 in table names and from 0 in the array: meter 1 is Meters[0].
    const MemMassPackedRows& rows = decoded.Meters[static_cast<std::size_t>(n - 1)];
    if (rows.Empty()) continue;
    DaoResult<Pair> t = OpenPair(db, VexorMeasurementsTable(n), VexorDayMarksTable(n));
    if (!t) return t.status();
    DaoStatus s = StoreChangedGroups(
        rows, kPackedIntervalRowBytes, t->marks, [](double stamp) { return SyncDayNumber(stamp); },
        [&](std::string_view group) {
          ++result.DaysWritten;
          return StoreMeasurementsDay(t->data, t->marks, group);
        });
    if (!s) return s;
  }
  if (!decoded.Interruptions.Empty()) {
    DaoResult<Pair> t = OpenPair(db, kInterruptionsTable, kInterruptionMarksTable);
    if (!t) return t.status();
    DaoStatus s = StoreChangedGroups(decoded.Interruptions, kPackedInterruptionRowBytes, t->marks, SyncMonthNumber,
                                     [&](std::string_view group) {
                                       ++result.MonthsWritten;
                                       return StoreInterruptionsMonth(t->data, t->marks, group).status();
                                     });
    if (!s) return s;
  }
  if (result.MonthsWritten > 0) {
    // The web synchronisation then sees the interruptions as changed.
    DaoResult<DaoRecordset> settings = db.OpenRecordset(kGeneralSettingsTable);
    if (!settings) return settings.status();
    if (DaoStatus s = settings->Seek(DaoSeek::Equal, {unitId}); !s) return s;
    // A unit without a settings row is no error; the interruptions are still stored.
    if (!settings->NoMatch()) {
      if (DaoStatus s = settings->Edit(); !s) return s;
      if (DaoStatus s = settings->SetField("Sincronismo - interrupções", 0.0); !s) return s;
      if (DaoStatus s = settings->Update(); !s) return s;
    }
  }
  return DaoStatus::Ok();
}

}  // namespace

std::string VexorMeasurementsTable(std::int32_t meterNumber) {
  return "Medidor " + std::to_string(meterNumber) + " - medições";
}

std::string VexorDayMarksTable(std::int32_t meterNumber) {
  return "Medidor " + std::to_string(meterNumber) + " - sincronismos";
}

// All rows must belong to one day, as the day is taken from the first. The rows are written first
// and the mark is then computed from what the table holds. StoreChangedGroups and
// MemMassStoreCurrentRecord both come through here, so both leave the same kind of mark.
DaoStatus StoreMeasurementsDay(DaoRecordset& measurements, DaoRecordset& dayMarks, std::string_view rows) {
  // The length is given because a plain literal would end at its first zero byte. An empty group
  // or a zero first stamp succeeds without writing a row or a mark.
  if (rows.size() < kPackedIntervalRowBytes || rows.substr(0, 6) == std::string_view("\0\0\0\0\0\0", 6))
    return DaoStatus::Ok();
  const std::int32_t day = SyncDayNumber(StampAt(rows, 0));
  if (DaoStatus s = WriteRows(measurements, rows, kPackedIntervalRowBytes, 1); !s) return s;
  // Read back rather than taken from the rows passed in, which may be part of the day: a single
  // new interval must leave a mark that covers the rest too.
  DaoResult<ByteString> packed = PackedRowsBetween(measurements, SyncDayFirst(day), SyncDayLast(day));
  if (!packed) return packed.status();
  return WriteSyncMark(dayMarks, "Dia", day, SyncMarkOf(*packed));
}

// Works like StoreMeasurementsDay, but by month and with three leading dates per row. The month is
// that of the first row's first date, so all rows must share it.
DaoResult<std::int32_t> StoreInterruptionsMonth(DaoRecordset& interruptions, DaoRecordset& monthMarks,
                                                std::string_view rows) {
  // The caller is owed a mark, so no rows is an error here, while StoreMeasurementsDay accepts it.
  if (rows.size() < kPackedInterruptionRowBytes) return DaoStatus(kDaoErrInvalidArgument, "Nenhuma interrupção.");
  const std::int32_t month = SyncMonthNumber(StampAt(rows, 0));
  if (DaoStatus s = WriteRows(interruptions, rows, kPackedInterruptionRowBytes, 3); !s) return s;
  DaoResult<ByteString> packed = PackedRowsBetween(interruptions, SyncMonthFirst(month), SyncMonthLast(month));
  if (!packed) return packed.status();
  const std::int32_t mark = SyncMarkOf(*packed);
  if (DaoStatus s = WriteSyncMark(monthMarks, "Mês", month, mark); !s) return s;
  return mark;
}

// Decodes first, then opens the database, so an image without usable records never reaches the
// file. All meters and interruptions go into one transaction.
MemMassStoreResult MemMassStore(const MemMassStoreInput& input, std::string_view image) {
  MemMassStoreResult result;
  const MemMassDecoded decoded = DecodeMemMass(image, input.UnitType, input.FirmwareDate);
  result.Period = decoded.Period;
  // A zero start means nothing was decoded. Blank memory leaves here without an error, with the
  // zero period as the only sign.
  if (decoded.Period[0] == 0) {
    // Records that decode to nothing were misread: storing "nothing" would
    // report a download that lost every one of them.
    if (HasRecords(image))
      result.Status = DaoStatus(kDaoErrInvalidArgument, "A memória de massa lida não tem registros válidos.");
    return result;
  }
  DaoResult<DaoDatabase> db = DaoDatabase::Open(input.DatabasePath);
  if (!db) {
    result.Status = db.status();
    return result;
  }
  // Declared after the database so that it is destroyed first, while the database is still open.
  DaoTransaction tx(*db);
  if (DaoStatus s = tx.Begin(); !s) {
    result.Status = s;
    return result;
  }
  DaoStatus s = StoreDecoded(*db, decoded, input.UnitId, result);
  // Commits only when every group was stored; a failed commit is reported through the same status.
  if (s) s = tx.Commit();
  if (!s) {
    // Nothing of this call stays; the counts say what was attempted.
    result.Status = s;
  }
  return result;
}

// Packs one interval as the decoder does, a 6-byte stamp and 9 octets, and stores it without
// comparing marks first. The window returned is the whole day of the interval, not the interval
// itself.
DaoResult<std::array<double, 2>> MemMassStoreCurrentRecord(const std::string& databasePath, std::int32_t meterNumber,
                                                           double intervalDate,
                                                           const std::array<std::int32_t, 9>& octets, bool fromServer) {
  ByteString row = CoerceDateTimeToBytes(intervalDate);
  for (std::int32_t o : octets) {
    // Checked before the cast, which would turn 256 into 0, and before the database is opened.
    if (o < 0 || o > 255) return DaoStatus(kDaoErrOverflow, "Octeto fora da faixa 0 a 255.");
    row.push_back(static_cast<char>(o));
  }
  const std::int32_t day = SyncDayNumber(intervalDate);
  const std::array<double, 2> window{SyncDayFirst(day), SyncDayLast(day)};
  DaoResult<DaoDatabase> db = DaoDatabase::Open(databasePath);
  if (!db) return db.status();
  DaoTransaction tx(*db);
  if (DaoStatus s = tx.Begin(); !s) return s;
  {
    // The inner scope closes both recordsets before the period is held and the transaction
    // commits.
    DaoResult<Pair> t = OpenPair(*db, VexorMeasurementsTable(meterNumber), VexorDayMarksTable(meterNumber));
    if (!t) return t.status();
    if (DaoStatus s = StoreMeasurementsDay(t->data, t->marks, row); !s) return s;
  }
  // Inside the same transaction, so the row and the hold are kept or dropped together.
  if (fromServer)
    if (DaoStatus s = HoldFedPeriod(*db, VexorDayMarksTable(meterNumber), day); !s) return s;
  if (DaoStatus s = tx.Commit(); !s) return s;
  return window;
}

DaoResult<std::optional<std::array<double, 2>>> MemMassGetStoredPeriod(const std::string& databasePath,
                                                                       std::int32_t meterNumber) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(databasePath, {.readOnly = true});
  if (!db) return db.status();
  return MemMassGetStoredPeriod(*db, meterNumber);
}

// Reads only the first and last rows, so it relies on the table being ordered by date. A table
// with one row gives the same date twice; an empty one gives no period.
DaoResult<std::optional<std::array<double, 2>>> MemMassGetStoredPeriod(DaoDatabase& db, std::int32_t meterNumber) {
  DaoResult<DaoRecordset> rs = db.OpenRecordset(VexorMeasurementsTable(meterNumber));
  if (!rs) return rs.status();
  if (rs->Eof()) return std::optional<std::array<double, 2>>();
  // Taken before MoveLast, which leaves the recordset on the last row.
  DaoResult<DaoValue> first = rs->Field(0);
  if (!first) return first.status();
  if (DaoStatus s = rs->MoveLast(); !s) return s;
  DaoResult<DaoValue> last = rs->Field(0);
  if (!last) return last.status();
  return std::optional<std::array<double, 2>>(std::array<double, 2>{first->AsDate(), last->AsDate()});
}

DaoStatus MemMassUpdateConnSettings(const std::string& databasePath, const cConnPars& pars) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(databasePath);
  if (!db) return db.status();
  DaoTransaction tx(*db);
  if (DaoStatus s = tx.Begin(); !s) return s;
  {
    DaoResult<DaoRecordset> rs = db->OpenRecordset(kGeneralSettingsTable);
    if (!rs) return rs.status();
    // These two are written for every connection type; the switch adds only the fields that type
    // uses and leaves the others as stored. Serial writes four fields, modem five, an unlisted
    // type just these two.
    std::vector<std::pair<const char*, DaoValue>> values{{"Conexão", pars.ConnType}, {"Endereço Modbus", pars.Address}};
    switch (pars.ConnType) {
      case ConnTypeSerial: values.insert(values.end(), {{"Porta", pars.Port}, {"Baud", pars.Baudrate}}); break;
      case ConnTypeTcpClient:
      case ConnTypeTcpServer:
        values.insert(values.end(), {{"Endereço IP", pars.IpAddress}, {"Porta", pars.Port}});
        break;
      case ConnTypeModem:
        values.insert(values.end(),
                      {{"Porta", pars.Port}, {"Baud", pars.Baudrate}, {"Número de telefone", pars.PhoneNumber}});
        break;
      default: break;
    }
    // Every row gets the settings, with no lookup by unit id. A failure midway returns before the
    // commit, so rows are not left half updated.
    while (!rs->Eof()) {
      if (DaoStatus s = rs->Edit(); !s) return s;
      for (const auto& [field, value] : values)
        if (DaoStatus s = rs->SetField(field, value); !s) return s;
      if (DaoStatus s = rs->Update(); !s) return s;
      if (DaoStatus s = rs->MoveNext(); !s) return s;
    }
  }
  return tx.Commit();
}

}  // namespace vexor
