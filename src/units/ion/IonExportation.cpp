/*
 * Turns a meter's stored five-minute records into an interval table for the user and into CCEE
 * files as TXT or XML. The table export reads the whole period into one row of sums per interval
 * and only then writes, converting sums to energies, powers and means as each line is asked for.
 * The CCEE exports open the database themselves and hand readings to the shared writers, by month
 * for TXT and by day for XML. They return the files together with at most one error text, so files
 * and an error can come back at once.
 */
#include "units/ion/IonExportation.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/exports/IntervalExportFile.h"
#include "units/framework/modUnit.h"
#include "units/ion/Unit_PM_ION.h"
#include "units/ion/modUnit_PM_ION.h"

namespace vexor {

namespace ion {

namespace {

// The XML export adds this to a day's midnight, so its search begins at the 00:05 record and
// leaves the 00:00 one to the day before.
constexpr std::int64_t kRecordSeconds = 300;
constexpr std::size_t kQuantities = 10;
// The position in this list is the quantity's number in Interval::Sum and Column::Quantity, so a
// new order here means renumbering kColumns.
constexpr std::array<const char*, kQuantities> kFields{"Ep+", "Ep-", "Eq+", "Eq-", "Vf1",
                                                       "Vf2", "Vf3", "I1",  "I2",  "I3"};

std::int32_t Failed(std::string& ErrorDescription, const std::string& reason) {
  ErrorDescription = reason;
  return ExportationStatus::Failed;
}

// What one output row gathers while reading. Count is of records, and serves as the common divisor
// for all ten sums.
struct Interval {
  std::int64_t Count = 0;
  std::array<double, kQuantities> Sum{};
};

// The fourteen value columns: the quantity summed, and whether it is an
// energy (÷ 1000), a power (12 / n × the energy) or a mean (÷ n).
struct Column {
  const char* Title;
  std::size_t Quantity;
  enum Kind { Energy, Power, Mean } How;
};
// The four energy fields appear twice, once as energy and once as power, both from the same sum.
// The order here is the column order of the written table.
constexpr Column kColumns[14] = {
    {"Ep d [kWh]", 0, Column::Energy},   {"Ep r [kWh]", 1, Column::Energy}, {"Eq d [kvarh]", 2, Column::Energy},
    {"Eq r [kvarh]", 3, Column::Energy}, {"P d [kW]", 0, Column::Power},    {"P r [kW]", 1, Column::Power},
    {"Q d [kvar]", 2, Column::Power},    {"Q r [kvar]", 3, Column::Power},  {"Vf 1 [V]", 4, Column::Mean},
    {"Vf 2 [V]", 5, Column::Mean},       {"Vf 3 [V]", 6, Column::Mean},     {"I 1 [A]", 7, Column::Mean},
    {"I 2 [A]", 8, Column::Mean},        {"I 3 [A]", 9, Column::Mean},
};

// A stored Single as the decimal number it stands for.
std::optional<double> Decimal(const DaoRecordset& rs, int at) {
  // A field without a value stays absent instead of becoming 0.
  const std::optional<double> v = exports::CceeQuantity(rs, at);
  if (!v) return std::nullopt;
  // Widening the Single 0.1 directly would give about 0.1000000015, and such tails would pile up
  // in a month's sum.
  return SingleToDouble(static_cast<float>(*v));
}

}  // namespace

std::int32_t ExportRecords(const std::string& DatabasePath, const std::string& FileName, std::int32_t FileType,
                           double StartDate, double EndDate, const ExportationOptions& ExportationOptions,
                           std::string& ErrorDescription) {
  return ExportRecords(exports::ReadAt(DatabasePath), FileName, FileType, StartDate, EndDate, ExportationOptions,
                       ErrorDescription);
}

std::int32_t ExportRecords(const exports::PeriodRead& reading, const std::string& FileName, std::int32_t FileType,
                           double StartDate, double EndDate, const ExportationOptions& ExportationOptions,
                           std::string& ErrorDescription) {
  std::int32_t status = ExportationStatus::Failed;
  // Without a choice, the check has already set the status and the error text, and nothing has
  // been read yet.
  const std::optional<ExportationChoice> choice = exports::CheckIntervalExport(
      FileName, FileType, StartDate, EndDate, kExportOptions, {5, 10, 15, 30, 60, 180, 360, 720, 1440},
      ExportationOptions, status, ErrorDescription);
  if (!choice) return status;
  const std::int32_t I = choice->Interval;
  const exports::IntervalGrid grid = exports::IntervalGrid::OfFiveMinuteRecords(StartDate, EndDate, I);
  std::vector<Interval> table;
  std::vector<double> stamps;
  const DaoStatus read = reading.Run([&](DaoDatabase& db) -> DaoStatus {
    // Filled inside the callback so that each run starts from empty rows instead of adding to
    // earlier sums. A negative row count is cut to 0 before the cast, which would otherwise make
    // it huge.
    table.assign(static_cast<std::size_t>(std::max<std::int64_t>(grid.N, 0)), Interval{});
    stamps.clear();
    auto rs = exports::OpenCceeRecords(db);
    if (!rs) return rs.status();
    const int dateAt = rs->FieldIndex("Data");
    if (dateAt < 0) return {kDaoErrEngine, exports::CceeMissingField("Data")};
    // The positions are looked up once, before the loop over the records, and a missing field ends
    // the export with its name.
    std::array<int, kQuantities> at{};
    for (std::size_t q = 0; q < kQuantities; ++q)
      if ((at[q] = rs->FieldIndex(kFields[q])) < 0) return {kDaoErrEngine, exports::CceeMissingField(kFields[q])};
    return exports::ReadFiveMinuteRecords(*rs, dateAt, grid, StartDate, EndDate, stamps, [&](std::int64_t k) {
      Interval& row = table[static_cast<std::size_t>(k)];
      row.Count += 1;
      // A field without a value adds nothing.
      for (std::size_t q = 0; q < kQuantities; ++q) row.Sum[q] += rs->FieldOrNull(at[q]).AsDouble();
    });
  });
  // A period read in part is not written: its missing days would read as nothing measured.
  if (std::string unread = reading.Unread(read, stamps); !unread.empty()) return Failed(ErrorDescription, unread);

  exports::IntervalTable out;
  out.Grid = grid;
  out.MergeDateTime = choice->MergeDateTime;
  for (const Column& c : kColumns) out.Columns.push_back({c.Title, "#,###,##0"});
  const bool insert = choice->InsertMissing;
  // Records a complete interval holds: 3 for 15 minutes, 288 for 1440.
  const std::int64_t expected = I / 5;
  // Called by WriteIntervalTable below, and it refers to the table and the other locals, so it
  // must not outlive this function. Returning false leaves the line out.
  out.Line = [&](std::int64_t s, exports::IntervalLine& l) {
    // Lines are numbered from 1, table rows from 0.
    const Interval& row = table[static_cast<std::size_t>(s - 1)];
    if (row.Count == 0 && !insert) return false;
    // An empty interval that is to be shown divides by 1, giving zeros instead of 0 / 0.
    const double n = row.Count == 0 ? 1.0 : static_cast<double>(row.Count);
    for (std::size_t c = 0; c < std::size(kColumns); ++c) {
      const double S = row.Sum[kColumns[c].Quantity];
      switch (kColumns[c].How) {
        case Column::Energy: l.Values[c].Number = S / 1000; break;
        // Scales by the records present. In a 15-minute interval, three records adding up to 1500
        // give 1.5 kWh and 12 / 3 × 1.5 = 6 kW; with one of them missing, 1000 from two records
        // still gives 6 kW.
        case Column::Power: l.Values[c].Number = 12 / n * S / 1000; break;
        case Column::Mean: l.Values[c].Number = S / n; break;
      }
    }
    // Marks incomplete intervals, such as 2 records out of 3, but only when missing ones are
    // inserted.
    l.Red = insert && row.Count != expected;
    return true;
  };
  return reading.NamingLost(exports::WriteIntervalTable(out, FileName, FileType, StartDate, EndDate, ErrorDescription),
                            stamps, ErrorDescription);
}

exports::CceeWriteResult ExportCCEETxt_PM_ION(const std::string& DatabasePath, const OpenFolder& Folder,
                                              double StartDate, double EndDate, const std::string& AgentCode,
                                              const std::string& AssetCode, const std::string& AssetType,
                                              const std::string& Composition, bool PropagateResiduals) {
  exports::CceeWriteResult out;
  std::string reason;
  const auto checked = exports::CceeTxtNamesOf(AgentCode, AssetCode, AssetType, reason);
  const exports::CceeTxtNames names = checked.value_or(exports::CceeTxtNames{
      AgentCode.empty() ? "Agente" : AgentCode, AssetCode.empty() ? "Ativo" : AssetCode, AssetType});
  // "0" consumption, "1" generation, "2" and "3" the one less the other.
  const char* added = Composition == "1" || Composition == "3" ? "Ep-" : "Ep+";
  // Null when the composition is a single field. For "3" the result is Ep- less Ep+: 500 and 200
  // in the record count as 300.
  const char* subtracted = Composition == "2" ? "Ep-" : Composition == "3" ? "Ep+" : nullptr;
  auto db = DaoDatabase::Open(DatabasePath);
  if (!db) return {{}, db.status().description()};
  auto rs = exports::OpenCceeRecords(*db);
  if (!rs) return {{}, rs.status().description()};
  const int dateAt = rs->FieldIndex("Data");
  // -2 says that no second field is wanted, while -1 says that one was wanted and not found; the
  // checks below depend on the difference.
  const int addedAt = rs->FieldIndex(added), subtractedAt = subtracted ? rs->FieldIndex(subtracted) : -2;
  if (dateAt < 0) return {{}, exports::CceeMissingField("Data")};
  if (addedAt < 0) return {{}, exports::CceeMissingField(added)};
  if (subtractedAt == -1) return {{}, exports::CceeMissingField(subtracted)};
  bool emptyPeriod = false;
  const DaoStatus error = exports::WriteCceeTxtMonths(
      *rs, dateAt, addedAt, subtractedAt, Decimal, [](double sum) { return sum / 1000.0; }, names, checked.has_value(),
      Folder, StartDate, EndDate, PropagateResiduals, out.Files, emptyPeriod);
  // A period without data returns with no error text, even if the names were refused.
  if (emptyPeriod) return out;
  if (!checked) out.Error = reason;
  // Comes second on purpose of order: a database error replaces the complaint about the names,
  // since there is room for one text.
  if (!error) out.Error = error.description();
  return out;
}

// Writes one XML file per day with the four energies of each stored reading. An identification
// that fails its check is still used as given, and the reason is reported after the files.
exports::CceeWriteResult ExportCCEEXml_PM_ION(const std::string& DatabasePath, const OpenFolder& Folder,
                                              double StartDate, double EndDate, const std::string& MeterIdentification,
                                              const std::string& Composition, bool PropagateResiduals) {
  exports::CceeWriteResult out;
  std::string reason;
  const auto checked = exports::CceeXmlIdentificationOf(MeterIdentification, reason);
  const std::string id = checked.value_or(MeterIdentification);
  // Active in, active out, reactive in, reactive out; "1" the generator's view.
  const std::array<const char*, 4> fields = Composition == "1" ? std::array<const char*, 4>{"Ep-", "Ep+", "Eq-", "Eq+"}
                                                               : std::array<const char*, 4>{"Ep+", "Ep-", "Eq+", "Eq-"};
  auto db = DaoDatabase::Open(DatabasePath);
  if (!db) return {{}, db.status().description()};
  auto rs = exports::OpenCceeRecords(*db);
  if (!rs) return {{}, rs.status().description()};
  const int dateAt = rs->FieldIndex("Data");
  if (dateAt < 0) return {{}, exports::CceeMissingField("Data")};
  std::array<int, 4> at{};
  for (std::size_t e = 0; e < 4; ++e)
    if ((at[e] = rs->FieldIndex(fields[e])) < 0) return {{}, exports::CceeMissingField(fields[e])};
  double first = 0, last = 0;
  if (DaoStatus s = exports::CceeRecordSpan(*rs, first, last); !s) return {{}, s.description()};
  // A date of 0 leaves that end open, to be taken from the stored records. If they give 0 as well,
  // there is no range and nothing is written.
  if ((StartDate == 0 && first == 0) || (EndDate == 0 && last == 0)) return out;
  const double firstDay = DateOnly(StartDate != 0 ? StartDate : first);
  // The end day is not included: days 1 to 4 produce files for days 1, 2 and 3.
  const double endDay = DateOnly(EndDate != 0 ? EndDate : last);
  const std::string serial = exports::CceeSerialNumberOf(DatabasePath, "PM-ION-");
  // A DaoStatus is true when all went well, so the loop below runs while this one holds no error.
  DaoStatus error;
  for (double D = firstDay; D < endDay && error; D += 1) {
    // The name is built from the midnight that closes the day, not from the day's start.
    const std::string name = exports::CceeXmlFileName("", id, D + 1);
    // The callback returns no content when a read fails; the error it leaves in the outer variable
    // then ends the loop over the days.
    exports::WriteCceeFile(out.Files, Folder, name, checked.has_value(), [&]() -> std::optional<std::string> {
      exports::CceeXmlDayText day(serial, id, PropagateResiduals);
      const std::int64_t end = SerialToSeconds(D + 1);
      // Only the readings stored: the day's 00:05 to the next day's 00:00.
      if (error = rs->Seek(DaoSeek::GreaterEqual, {AddSeconds(D, kRecordSeconds)}); !error) return std::nullopt;
      while (!rs->NoMatch() && !rs->Eof()) {
        const double T = rs->FieldDouble(dateAt);
        // Compared in whole seconds, because five minutes as a fraction of a day has no exact
        // binary form and the closing midnight could be missed. That 00:00 reading still belongs
        // to this day; the first later one ends it.
        if (SerialToSeconds(T) > end) break;
        // Starts with four absent values, so a field without one reaches the day's text as absent,
        // not as 0.
        std::array<std::optional<double>, 4> v;
        // The field's own value: the seven-digit decimal is the TXT writer's sum only.
        for (std::size_t e = 0; e < 4; ++e)
          if (const auto x = exports::CceeQuantity(*rs, at[e])) v[e] = *x / 1000.0;
        day.Reading(T, v);
        if (error = rs->MoveNext(); !error) return std::nullopt;
      }
      return day.FileBytes();
    });
  }
  if (!checked) out.Error = reason;
  if (!error) out.Error = error.description();
  return out;
}

// Adapts both CCEE exports to the common writer signatures and turns their files and error into
// maintenance items.
ExportWriters IonExportWriters() {
  ExportWriters w;
  w.CCEEXml = [](const std::string& db, const OpenFolder& folder, double s, double e, const std::string& id,
                 const std::string& c, bool p) {
    return exports::CceeMaintenanceItems(ExportCCEEXml_PM_ION(db, folder, s, e, id, c, p), folder);
  };
  w.CCEETxt = [](const std::string& db, const OpenFolder& folder, double s, double e, const std::string& a,
                 const std::string& b, const std::string& t, const std::string& c, bool p) {
    return exports::CceeMaintenanceItems(ExportCCEETxt_PM_ION(db, folder, s, e, a, b, t, c, p), folder);
  };
  return w;
}

}  // namespace ion

// Keeps a reference under the meter's own type, so the unit must outlive this source.
IonExportationSource::IonExportationSource(Unit_PM_ION& unit) : UnitExportationSource(unit), unit_(unit) {}

std::string IonExportationSource::Id() const { return unit_.Key(); }

std::int32_t IonExportationSource::Export(const std::string& FileName, std::int32_t FileType, double StartDate,
                                          double EndDate, const ExportationOptions& ExportationOptions,
                                          std::string& ErrorDescription) {
  // Reads through the unit instead of a database path, and so enters the overload that does the
  // work directly.
  return ion::ExportRecords(exports::UnitRead(unit_, StartDate, EndDate), FileName, FileType, StartDate, EndDate,
                            ExportationOptions, ErrorDescription);
}

// The argument is ignored: monthly periods are offered whatever is asked for.
std::vector<ReportPeriod> IonExportationSource::GetPeriodDates(std::int32_t) { return MonthlyPeriods(); }

}  // namespace vexor
