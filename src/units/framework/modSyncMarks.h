// Synchronisation marks: the CRC-16/MODBUS of the packed rows of one day or one
// month of a data table, the period numbering, and the rebuild of every mark
// of a database from its stored rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ByteString.h"
#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

// Day serial of 2000-01-01, day 0 and month 0 of the numbering.
inline constexpr double kSyncEpochSerial = 36526.0;
// A period packs into at most this many bytes.
inline constexpr std::size_t kSyncPeriodMaxBytes = 512000;

// Receives each progress line ("Sincronizando o banco de dados ... (40%) ...").
// Empty means no progress display; the GUI may let its events run in it.
using DatabaseProgress = std::function<void(const std::string& line)>;

struct SyncMark {
  std::int32_t Period = 0;  // day or month number
  std::int32_t Mark = 0;    // 0..65535
};

// The day that holds a stamp: a day runs from its window start (00:07:30
// unless the unit type's window says otherwise) to one second before the same
// time of the next day (whole seconds), so the interval that ends at midnight
// belongs to the day before. Counted from 2000-01-01 as 0.
std::int32_t SyncDayNumber(double stamp, std::int32_t windowSeconds = kSyncDayWindow15Min);
// First and last instant (whole seconds, inclusive) of a day's window.
double SyncDayFirst(std::int32_t day, std::int32_t windowSeconds = kSyncDayWindow15Min);
double SyncDayLast(std::int32_t day, std::int32_t windowSeconds = kSyncDayWindow15Min);
// The rows a day's upload carries: from just after its midnight (D < stamp)
// to the end of its mark's window (the next day's 00:07:29 unless the unit
// type's window says otherwise). A row stamped a few seconds past midnight
// thus goes up with the day it is stamped on, and also with the day before,
// whose mark covers it: a marked day is whole at the server once uploaded, and
// a unit the server feeds never takes that mark without the row. The server
// stores a row that travels with two days once, by its date.
double SyncDayUploadFirst(std::int32_t day);
double SyncDayUploadLast(std::int32_t day, std::int32_t windowSeconds = kSyncDayWindow15Min);

// The month that holds a stamp, (year - 2000) * 12 + month - 1: a month runs
// from 00:07:30 of its first day to 00:07:29 of the next month's first day,
// the same window as the days.
std::int32_t SyncMonthNumber(double stamp);
// First and last instant (whole seconds, inclusive) of a month's window.
double SyncMonthFirst(std::int32_t month);
double SyncMonthLast(std::int32_t month);

// Appends one field of a row as the marks pack it: Date 6 bytes (month, day,
// year % 100, hour, minute, second), Byte 1, Integer 2, Long 4, Single 4, the
// numbers least significant byte first; Boolean, Double, Text and Memo nothing.
void AppendSyncPacking(ByteString& out, std::int32_t fieldType, double value);

// Whether a field kind contributes to the packing.
bool IsSyncPackedType(std::int32_t fieldType);

// The mark of a period's packed rows.
std::int32_t SyncMarkOf(std::string_view packed);

// Collects the rows of a data table in key order and closes a period whenever
// a row falls outside it. One buffer serves the whole run.
class SyncMarkBuilder {
 public:
  // dayWindowSeconds: where the days start (months keep the 15-minute window).
  explicit SyncMarkBuilder(std::int32_t granularity, std::int32_t dayWindowSeconds = kSyncDayWindow15Min);
  // A unit type's own periods and mark (DatabaseTableSchema::OwnMarks).
  SyncMarkBuilder(std::function<std::int32_t(double stamp)> periodOf,
                  std::function<std::int32_t(std::string_view text)> markOf);

  // Adds one row by its stamp and packing. False when the row's period
  // would pass kSyncPeriodMaxBytes; the builder is then unusable.
  [[nodiscard]] bool Add(double stamp, std::string_view packedRow);
  // Closes the open period.
  void Finish();

  const std::vector<SyncMark>& Marks() const { return marks_; }

 private:
  std::int32_t PeriodOf(double stamp) const;

  std::int32_t granularity_;
  std::int32_t dayWindow_;
  std::function<std::int32_t(double)> periodOf_;
  std::function<std::int32_t(std::string_view)> markOf_;
  bool open_ = false;
  std::int32_t period_ = 0;
  ByteString buffer_;
  std::vector<SyncMark> marks_;
};

}  // namespace vexor
