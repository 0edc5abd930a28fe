/*
 * Exports the meter's stored five-minute records as a table of longer intervals. The choices are
 * checked first, then one pass over "Medições" adds the 14 counters of each record into its
 * interval, and at last a callback turns the sums into 22 scaled columns while the file is
 * written. The sums stay whole numbers until then, so scaling happens once per cell. The stamps
 * gathered in the reading go on to the checks for records that could not be read.
 */
#include "units/itron/ItronQ1000DataExport.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <vector>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/exports/IntervalExportFile.h"
#include "units/itron/ItronQ1000Answers.h"

namespace vexor::itron {

namespace {

// Sets the reason and returns the failed status, so a caller can leave with one statement.
std::int32_t Failed(std::string& ErrorDescription, const std::string& reason) {
  ErrorDescription = reason;
  return ExportationStatus::Failed;
}

// Channels 1 to 14 in the order of the record's counters.
constexpr std::size_t kChannels = kRecordCounters;

// Count is kept beside the sums because the means divide by it and an incomplete interval is
// recognised by it.
struct Interval {
  std::int64_t Count = 0;
  std::array<std::int64_t, kChannels> Sum{};
};

// The 22 value columns: the channel, what scales it and whether it is a
// mean per record (times 12 records an hour).
struct Column {
  const char* Title;
  std::size_t Channel;
  enum Scale { Energy, Voltage, Current } Kind;
  bool PerRecord;
};
// The order here is the order in the file: titles and values are both placed by index. Energy and
// power columns share a channel and differ in PerRecord.
constexpr Column kColumns[22] = {
    {"Ep d [kWh]", 0, Column::Energy, false},        {"Ep r [kWh]", 1, Column::Energy, false},
    {"Eq d [kvarh]", 2, Column::Energy, false},      {"Eq r [kvarh]", 3, Column::Energy, false},
    {"P d [kW]", 0, Column::Energy, true},           {"P r [kW]", 1, Column::Energy, true},
    {"Q d [kvar]", 2, Column::Energy, true},         {"Q r [kvar]", 3, Column::Energy, true},
    {"Vf 1 [V]", 4, Column::Voltage, true},          {"Vf 2 [V]", 5, Column::Voltage, true},
    {"Vf 3 [V]", 6, Column::Voltage, true},          {"I 1 [A]", 7, Column::Current, true},
    {"I 2 [A]", 8, Column::Current, true},           {"I 3 [A]", 9, Column::Current, true},
    {"SLC Ep d [kWh]", 10, Column::Energy, false},   {"SLC Ep r [kWh]", 11, Column::Energy, false},
    {"SLC Eq d [kvarh]", 12, Column::Energy, false}, {"SLC Eq r [kvarh]", 13, Column::Energy, false},
    {"SLC P d [kW]", 10, Column::Energy, true},      {"SLC P r [kW]", 11, Column::Energy, true},
    {"SLC Q d [kvar]", 12, Column::Energy, true},    {"SLC Q r [kvar]", 13, Column::Energy, true},
};

}  // namespace

std::int32_t ExportRecords(const std::string& DatabasePath, const std::array<double, 3>& MeterConstants,
                           const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                           const ExportationOptions& ExportationOptions, std::string& ErrorDescription) {
  return ExportRecords(exports::ReadAt(DatabasePath), MeterConstants, FileName, FileType, StartDate, EndDate,
                       ExportationOptions, ErrorDescription);
}

std::int32_t ExportRecords(const exports::PeriodRead& reading, const std::array<double, 3>& MeterConstants,
                           const std::string& FileName, std::int32_t FileType, double StartDate, double EndDate,
                           const ExportationOptions& ExportationOptions, std::string& ErrorDescription) {
  // CheckIntervalExport may replace this status; it is returned as it stands when there is no
  // valid choice.
  std::int32_t status = ExportationStatus::Failed;
  const std::optional<ExportationChoice> choice = exports::CheckIntervalExport(
      FileName, FileType, StartDate, EndDate, kExportOptions, {5, 10, 15, 30, 60, 180, 360, 720, 1440},
      ExportationOptions, status, ErrorDescription);
  if (!choice) return status;
  const std::int32_t I = choice->Interval;
  // Interval k collects the records stamped after Origin + k × I up to
  // Origin + (k + 1) × I.
  const exports::IntervalGrid grid = exports::IntervalGrid::OfFiveMinuteRecords(StartDate, EndDate, I);
  // A negative count would become a huge size in the conversion, so it is held at 0.
  const auto rows = static_cast<std::size_t>(std::max<std::int64_t>(grid.N, 0));
  std::vector<Interval> table;
  std::vector<double> stamps;
  const DaoStatus read = reading.Run([&](DaoDatabase& db) -> DaoStatus {
    // Emptied inside the reading, so a second run of this function would not add the same records
    // twice.
    table.assign(rows, Interval{});
    stamps.clear();
    auto rs = db.OpenRecordset("Medições");
    if (!rs) return rs.status();
    if (DaoStatus s = rs->SetIndex("primarykey"); !s) return s;
    const int dateAt = rs->FieldIndex("Data");
    std::array<int, kChannels> at{};
    for (std::size_t c = 0; c < kChannels; ++c) {
      at[c] = rs->FieldIndex(RecordCounterFields()[c]);
      // A missing field ends the reading with an error, since its columns could not be filled.
      if (at[c] < 0 || dateAt < 0)
        return {kDaoErrEngine,
                std::string("Campo \"") + RecordCounterFields()[c] + "\" ausente na tabela \"Medições\"."};
    }
    return exports::ReadFiveMinuteRecords(*rs, dateAt, grid, StartDate, EndDate, stamps, [&](std::int64_t k) {
      // k counts intervals from 0 and is used unchecked, so it must lie within the grid handed to
      // the reader.
      Interval& row = table[static_cast<std::size_t>(k)];
      row.Count += 1;
      for (std::size_t c = 0; c < kChannels; ++c) row.Sum[c] += rs->FieldInt64(at[c]);
    });
  });
  // A period read in part is not written: what could not be read is named.
  if (std::string unread = reading.Unread(read, stamps); !unread.empty()) return Failed(ErrorDescription, unread);

  const double K = MeterConstants[0], Kv = MeterConstants[1], Ki = MeterConstants[2];
  // One factor for the energy channels; voltage and current columns use Kv or Ki alone.
  const double F = ((K * Kv) * Ki) * 0.01;
  exports::IntervalTable out;
  out.Grid = grid;
  out.MergeDateTime = choice->MergeDateTime;
  for (const Column& c : kColumns) out.Columns.push_back({c.Title, "#,###,##0"});
  const bool insert = choice->InsertMissing;
  // Records in a complete interval: 3 for 15 minutes, 288 for a day of 1440.
  const std::int64_t expected = I / 5;
  // Captures the table and the factors by reference, so the file must be written before this
  // function returns.
  out.Line = [&](std::int64_t s, exports::IntervalLine& l) {
    // Lines count from 1, the table from 0.
    const Interval& row = table[static_cast<std::size_t>(s - 1)];
    if (row.Count == 0 && !insert) return false;
    // An empty interval that is shown divides by 1 instead of 0; its sums are 0, so its values are
    // 0 too.
    const double n = row.Count == 0 ? 1.0 : static_cast<double>(row.Count);
    for (std::size_t c = 0; c < 22; ++c) {
      const Column& col = kColumns[c];
      const double S = static_cast<double>(row.Sum[col.Channel]);
      double v = 0;
      switch (col.Kind) {
        // With 3 records in 15 minutes, S = 300 and F = 10, the energy is 300 × 10 / 1000 = 3 kWh
        // and the power 12 / 3 × 3 = 12 kW. Dividing by the records present keeps the mean right
        // when some are absent.
        case Column::Energy: v = col.PerRecord ? 12 / n * S * F / 1000 : S * F / 1000; break;
        case Column::Voltage: v = 12 / n * S * Kv / 2000; break;
        case Column::Current: v = 12 / n * S * Ki / 2000; break;
      }
      l.Values[c].Number = v;
      // Marks the values of an interval with too few or too many records, such as 2 of 3, but just
      // when missing intervals are inserted.
      l.Values[c].Red = insert && row.Count != expected;
    }
    return true;
  };
  return reading.NamingLost(exports::WriteIntervalTable(out, FileName, FileType, StartDate, EndDate, ErrorDescription),
                            stamps, ErrorDescription);
}

}  // namespace vexor::itron
