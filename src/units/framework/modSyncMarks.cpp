// Synchronisation marks: packing, period numbering and the per-period CRC.
#include "units/framework/modSyncMarks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/moduleCRC16.h"

namespace vexor {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Months start half a 15-minute interval after midnight.
constexpr std::int64_t kWindowOffsetSeconds = kSyncDayWindow15Min;

// C++ division truncates toward zero, so -1 / 86400 would give 0; stepping the quotient down gives
// -1 and keeps a stamp before serial 0 in its own day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

void PutLE(ByteString& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::int32_t SyncDayNumber(double stamp, std::int32_t windowSeconds) {
  // Moving the stamp back by the window start lets plain midnight division find the day. With a
  // 450 second window, 2000-01-02 00:07:29 becomes 2000-01-01 23:59:59 and counts as day 0, while
  // 00:07:30 becomes midnight and counts as day 1.
  const std::int64_t s = SerialToSeconds(stamp) - windowSeconds;
  return static_cast<std::int32_t>(FloorDiv(s, kSecondsPerDay) - static_cast<std::int64_t>(kSyncEpochSerial));
}

double SyncDayFirst(std::int32_t day, std::int32_t windowSeconds) {
  return SecondsToSerial((static_cast<std::int64_t>(kSyncEpochSerial) + day) * kSecondsPerDay + windowSeconds);
}

double SyncDayLast(std::int32_t day, std::int32_t windowSeconds) {
  // One second before the next day's first instant, so consecutive windows neither overlap nor
  // leave a whole second uncovered.
  return SecondsToSerial((static_cast<std::int64_t>(kSyncEpochSerial) + day + 1) * kSecondsPerDay + windowSeconds - 1);
}

// A window of 1 second starts the upload at 00:00:01, leaving the row stamped exactly at midnight
// to the day before.
double SyncDayUploadFirst(std::int32_t day) { return SyncDayFirst(day, 1); }

// With a window of 0, SyncDayLast would stop at 23:59:59 and the midnight row would go up with no
// day, because SyncDayUploadFirst skips it too. Raising the window to 1 ends the range at
// 00:00:00.
double SyncDayUploadLast(std::int32_t day, std::int32_t windowSeconds) {
  // Never before the next midnight, whatever the window.
  return SyncDayLast(day, std::max<std::int32_t>(windowSeconds, 1));
}

std::int32_t SyncMonthNumber(double stamp) {
  // The shift comes before the split, so 2001-03-01 00:07:29 falls back to February and gives 1 *
  // 12 + 2 - 1 = 13.
  const DateParts p = SplitDate(SecondsToSerial(SerialToSeconds(stamp) - kWindowOffsetSeconds));
  return (p.year - 2000) * 12 + p.month - 1;
}

double SyncMonthFirst(std::int32_t month) {
  // Undoes SyncMonthNumber by letting DayNumber carry months past December: month 13 asks for
  // month 14 of 2000, which is February 2001.
  const std::int64_t first = DayNumber(2000, 1 + month, 1) * kSecondsPerDay + kWindowOffsetSeconds;
  return SecondsToSerial(first);
}

double SyncMonthLast(std::int32_t month) { return SecondsToSerial(SerialToSeconds(SyncMonthFirst(month + 1)) - 1); }

// Must accept the same kinds as the switch in AppendSyncPacking.
bool IsSyncPackedType(std::int32_t fieldType) {
  switch (fieldType) {
    case SchemaType::Date:
    case SchemaType::Byte:
    case SchemaType::Integer:
    case SchemaType::Long:
    case SchemaType::Single: return true;
    default: return false;
  }
}

// Whole numbers are rounded, then cut to their field's width, so -1 in an Integer packs as FF FF.
// Any change to widths or byte order changes every mark computed from these bytes.
void AppendSyncPacking(ByteString& out, std::int32_t fieldType, double value) {
  switch (fieldType) {
    case SchemaType::Date: out += CoerceDateTimeToBytes(value); break;
    case SchemaType::Byte:
      PutLE(out, static_cast<std::uint32_t>(static_cast<std::int64_t>(std::llround(value))), 1);
      break;
    case SchemaType::Integer:
      PutLE(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::llround(value))), 2);
      break;
    case SchemaType::Long:
      PutLE(out, static_cast<std::uint32_t>(static_cast<std::int32_t>(std::llround(value))), 4);
      break;
    case SchemaType::Single: PutLE(out, std::bit_cast<std::uint32_t>(static_cast<float>(value)), 4); break;
    default: break;
  }
}

std::int32_t SyncMarkOf(std::string_view packed) { return Crc16Modbus(packed, 0, -1, 255); }

SyncMarkBuilder::SyncMarkBuilder(std::int32_t granularity, std::int32_t dayWindowSeconds)
    : granularity_(granularity), dayWindow_(dayWindowSeconds) {
  buffer_.reserve(kSyncPeriodMaxBytes);
  marks_.reserve(granularity == kSyncMonths ? 120 : 1825);
}

SyncMarkBuilder::SyncMarkBuilder(std::function<std::int32_t(double stamp)> periodOf,
                                 std::function<std::int32_t(std::string_view text)> markOf)
    : granularity_(kSyncNone),
      dayWindow_(kSyncDayWindow15Min),
      periodOf_(std::move(periodOf)),
      markOf_(std::move(markOf)) {
  buffer_.reserve(kSyncPeriodMaxBytes);
  marks_.reserve(120);
}

std::int32_t SyncMarkBuilder::PeriodOf(double stamp) const {
  if (periodOf_) return periodOf_(stamp);
  return granularity_ == kSyncMonths ? SyncMonthNumber(stamp) : SyncDayNumber(stamp, dayWindow_);
}

// Rows must arrive grouped by period: one that returns to a closed period opens it again and
// yields a second mark with the same number. The last period gets its mark only when the caller
// runs Finish after the final row.
bool SyncMarkBuilder::Add(double stamp, std::string_view packedRow) {
  const std::int32_t period = PeriodOf(stamp);
  if (!open_ || period != period_) {
    Finish();
    open_ = true;
    period_ = period;
  }
  if (buffer_.size() + packedRow.size() > kSyncPeriodMaxBytes) return false;
  buffer_.append(packedRow);
  return true;
}

void SyncMarkBuilder::Finish() {
  // A period whose rows packed to no bytes gets no mark at all.
  if (open_ && !buffer_.empty()) marks_.push_back({period_, markOf_ ? markOf_(buffer_) : SyncMarkOf(buffer_)});
  open_ = false;
  buffer_.clear();
}

}  // namespace vexor
