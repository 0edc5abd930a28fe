// An ION meter's rows as the central server exchange reads and writes them.
#include "units/ion/IonWebStorage.h"

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/VarsGraphPars.h"
#include "units/framework/modSyncMarks.h"
#include "units/ion/modUnit_PM_ION.h"
#include "units/meters/MeterWebRows.h"
#include "units/websync/WebRows.h"

namespace vexor {

namespace {

// Position q here is Values[q] of a day row, both when rows are read for upload and when a
// received day is stored, so moving one name would put readings into another quantity's column.
constexpr std::array<const char*, kIonRecordValues> kValueFields{"Ep+", "Ep-", "Eq+", "Eq-", "Vf1",
                                                                 "Vf2", "Vf3", "I1",  "I2",  "I3"};

// Works on a database the caller has already opened in a transaction, so the dates are committed
// or undone together with whatever else that transaction writes.
DaoStatus WriteDates(DaoDatabase& db, const IonWebTarget& target, const std::optional<websync::SyncDateWrite>& dates) {
  return webrows::WriteDates(db, target.UnitId, dates, IonKindWords());
}

}  // namespace

// There are three results: a failed status when the row could not be read, an empty optional when
// the unit has no row, and the filled record otherwise. Callers must test the status before the
// optional, since a missing row counts as success.
DaoResult<std::optional<IonSettingsRecord>> ReadIonSettingsRecord(const IonWebTarget& target) {
  IonSettingsRecord r;
  DaoResult<bool> found = ReadMeterSettingsRow(target.DatabasePath, target.UnitId, [&](webrows::FieldReader& f) {
    webrows::ReadSettingsHead(f, r, true);
    r.PuVoltage = f.Number("1 PU - tensões").AsDouble();
    r.PuCurrent = f.Number("1 PU - correntes").AsDouble();
    // IonGraphQuantity turns graph parameter 0 to 3 into the quantity that names the columns.
    // StoreIonSettings passes the same function, so a limit is written back to the column it was
    // read from.
    ReadGraphLimits(f, r.Ymin, r.Ymax, r.UnitCodes, r.Decimals, IonGraphQuantity);
    const auto columns = IonExportationColumns();
    for (std::size_t i = 0; i < r.Exportation.size(); ++i) r.Exportation[i] = f.Text(columns[i]);
  });
  if (!found) return found.status();
  if (!*found) return std::optional<IonSettingsRecord>();
  return std::optional<IonSettingsRecord>(std::move(r));
}

DaoResult<std::vector<IonDayRow>> ReadIonDayRows(const IonWebTarget& target, std::int32_t day) {
  std::vector<IonDayRow> rows;
  if (DaoStatus s = ReadDayUploadRows(target.DatabasePath, day, kPMIONDayWindowSeconds, kValueFields,
                                      [&](double stamp, std::span<const double> values) {
                                        // Each row starts with zeroed values and the loop then
                                        // fills all ten. They are narrowed to float, the width
                                        // IonDayRow holds and StoreIonDayAnswer widens again.
                                        IonDayRow& row = rows.emplace_back(IonDayRow{stamp, {}});
                                        for (std::size_t q = 0; q < kIonRecordValues; ++q)
                                          row.Values[q] = static_cast<float>(values[q]);
                                      });
      !s)
    return s;
  return rows;
}

DaoStatus StoreIonSyncDates(const IonWebTarget& target, const std::optional<websync::SyncDateWrite>& dates) {
  // Without dates there is nothing to write, so no transaction is opened and the database file is
  // not touched.
  if (!dates) return DaoStatus::Ok();
  return webrows::InTransaction(target.DatabasePath, [&](DaoDatabase& db) { return WriteDates(db, target, dates); });
}

DaoStatus StoreIonSettings(const IonWebTarget& target, const std::optional<IonSettingsCheck>& check,
                           const std::optional<websync::SyncDateWrite>& dates) {
  MeterSettingsWrite write;
  // Both lambdas below dereference check, so they may run only when Received is true. With an
  // empty check they must stay uncalled.
  write.Received = check.has_value();
  write.Values = [&](webrows::ColumnValues& values) {
    const IonSettingsRecord& r = check->Values;
    webrows::AppendSettingsHead(r, values, true);
    values.emplace_back("1 PU - tensões", r.PuVoltage);
    values.emplace_back("1 PU - correntes", r.PuCurrent);
    AppendGraphLimits(values, r.Ymin, r.Ymax, r.UnitCodes, r.Decimals, IonGraphQuantity);
    const auto columns = IonExportationColumns();
    for (std::size_t i = 0; i < r.Exportation.size(); ++i) values.emplace_back(columns[i], r.Exportation[i]);
  };
  // Asked by column name, so the names appended above must be spelled exactly as the check knows
  // them.
  write.Accepted = [&](const std::string& column) { return check->Accepted(column); };
  return StoreMeterSettingsRow(target.DatabasePath, nullptr, target.UnitId, write, dates, IonKindWords());
}

DaoStatus StoreIonDayAnswer(const IonWebTarget& target, std::int32_t day, std::int32_t serverMark,
                            const std::vector<IonDayRow>& rows, const std::optional<websync::SyncDateWrite>& dates,
                            bool keepHeld, std::string_view payload) {
  // The lambdas put into d refer to rows and serverMark by reference and d.Wire keeps a view of
  // payload, so d is good only for the length of this call.
  ReceivedDay d;
  d.Day = day;
  // The bounds use the same window constant as ReadIonDayRows and as the marks in
  // Unit_PM_ION::SaveRecords. A different window here would make the mark cover other rows than
  // those uploaded.
  d.First = SyncDayFirst(day, kPMIONDayWindowSeconds);
  d.Last = SyncDayLast(day, kPMIONDayWindowSeconds);
  d.ListedMark = serverMark;
  // A polled window left empty keeps the server's mark.
  d.MarkOf = [&](std::string_view packed) { return packed.empty() ? serverMark : SyncMarkOf(packed); };
  d.Columns = kValueFields;
  d.Rows = rows.size();
  d.Stamp = [&](std::size_t r) { return rows[r].Stamp; };
  d.Value = [&](std::size_t r, std::size_t q) { return static_cast<double>(rows[r].Values[q]); };
  d.KeepHeld = keepHeld;
  // The answer's records, whole after its date (the parse saw to it).
  if (!rows.empty() && payload.size() > 6) {
    // Two rows in a 98-byte payload give (98 - 6) / 2 = 46, so row 1 starts at 6 + 46 = 52. This
    // holds only when rows contains every record of the payload in its order; a caller that
    // dropped some must leave payload empty, and then no Wire is set.
    const std::size_t size = (payload.size() - 6) / rows.size();
    d.Wire = [payload, size](std::size_t r) { return payload.substr(6 + r * size, size); };
  }
  return StoreReceivedDay(target.DatabasePath, nullptr, target.UnitId, target.WebFed, d, dates, IonKindWords());
}

}  // namespace vexor
