// One pass over a registrar's mass-memory image, oldest record first.
#include "units/vexor/MemMassDecoder.h"

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"

namespace vexor {

namespace {

// Turns a mass-memory image into packed interval rows per meter, packed interruption rows and the
// period they span. DecodeMemMass cuts the image into 8-byte records and feeds them, last one
// first, to a Walk, which dispatches on byte 0. Markers leave state for the records after them:
// the current day dates the intervals, while an interruption's start, SSU date and octets wait in
// open_ until an end marker writes the row. The order is therefore essential, and an interval met
// before any dated marker is dropped.
constexpr std::size_t kRecordBytes = 8;
// Marker dates count only when later than 2000-01-01 00:00:00.
constexpr double kEarliestCounted = 36526.0;

struct Kinds {
  std::uint8_t lastInterval;
  int start, ssuDate, ssuOctets, end, day;  // -1: the type has no such marker
};

// The legacy layout has no octets marker: -1 equals no byte value, so its interruption rows keep
// six zero octets.
constexpr Kinds kLegacyKinds{0x3F, 0x40, 0xFF, -1, 0x80, 0xC0};
constexpr Kinds kKinds{0x7F, 0x81, 0x82, 0x83, 0x84, 0x80};

// MemMassMarkerDate gives 0 for an impossible date, so this one test rejects bad markers as well
// as early ones.
bool Counts(double date) { return CompareSeconds(date, kEarliestCounted) > 0; }

// Each register's low byte first: bytes 3, 2, 5, 4, 7, 6.
void AppendOctets(ByteString& out, std::string_view record) {
  for (std::size_t k : {3, 2, 5, 4, 7, 6}) out.push_back(record[k]);
}

// A start of 0 means that no interruption is open.
struct OpenInterruption {
  double start = 0, end = 0, ssuDate = 0;
  ByteString octets = ByteString(6, '\0');
};

class Walk {
 public:
  Walk(std::int32_t unitType, double firmwareDate, std::size_t records)
      : kinds_(unitType == -1 ? kLegacyKinds : kKinds),
        unitType_(unitType),
        midnightFix_(unitType == 3 && SameSecond(firmwareDate, kMidnightFirmwareDate)) {
    for (auto& m : out_.Meters) {
      m.Rows.reserve(records * kPackedIntervalRowBytes / 4);
      m.Stamps.reserve(records / 4);
    }
  }

  void Record(std::string_view r) {
    const std::uint8_t kind = ByteAt(r, 0);
    if (kind <= kinds_.lastInterval) return Interval(r, kind);
    if (kind == kinds_.start) {
      const double d = MemMassMarkerDate(r, unitType_);
      if (!Counts(d)) return;
      // A start marker also dates the interval records that follow it.
      day_ = DateOnly(d);
      open_.start = d;
    } else if (kind == kinds_.ssuDate) {
      const double d = MemMassMarkerDate(r, unitType_);
      if (Counts(d)) open_.ssuDate = d;
    } else if (kind == kinds_.ssuOctets) {
      // Octets are taken only after a counted SSU date, and closing an interruption clears that
      // date again.
      if (!Counts(open_.ssuDate)) return;
      open_.octets.clear();
      AppendOctets(open_.octets, r);
    } else if (kind == kinds_.end) {
      const double d = MemMassMarkerDate(r, unitType_);
      if (!Counts(d)) return;
      // The day moves on even when no interruption is open; only the row is skipped then.
      day_ = DateOnly(d);
      if (open_.start == 0) return;
      open_.end = d;
      CloseInterruption();
    } else if (kind == kinds_.day) {
      const double d = MemMassMarkerDate(r, unitType_);
      if (Counts(d)) day_ = DateOnly(d);
    }
  }

  MemMassDecoded Result() && { return std::move(out_); }

 private:
  void Interval(std::string_view r, std::uint8_t kind) {
    if (!Counts(day_)) return;
    // Bits 3 and 4 hold the meter, bits 0 to 2 the high part of the minute. Kind 0x0B with byte 1
    // = 0x84 is meter index 1 and minute 3 * 256 + 132 = 900, which is 15:00.
    const int meter = (kind >> 3) & 3;
    const int minute = (kind & 7) * 256 + ByteAt(r, 1);
    double stamp = AddSeconds(day_, std::int64_t{minute} * 60);
    // With this firmware, midnight after 23:45 still carries the old day and would step back to
    // 00:00 of that day, so it gets one day more. previous_ is shared by the meters and keeps the
    // corrected stamp, so the same midnight of the next meter is moved too.
    if (midnightFix_ && minute == 0 && CompareSeconds(previous_, stamp) > 0) stamp = AddDays(stamp, 1);
    previous_ = stamp;
    MemMassPackedRows& rows = out_.Meters[static_cast<std::size_t>(meter)];
    // The first midnight record of a meter closes a day whose other records
    // are not in the image.
    if (rows.Empty() && minute == 0) return;
    const bool flag = (kind & 0x20) != 0;
    rows.Rows += CoerceDateTimeToBytes(stamp);
    rows.Rows.push_back('\0');
    const std::size_t first = rows.Rows.size();
    AppendOctets(rows.Rows, r);
    std::uint8_t x = 0;
    for (std::size_t k = first; k < rows.Rows.size(); ++k) x ^= static_cast<std::uint8_t>(rows.Rows[k]);
    // The check octet makes the XOR of the six octets and itself 255: octets 1, 2, 4, 0, 0, 0 give
    // x = 7 and a check of 248. A flagged row has 255 in both closing octets instead. The row is 6
    // + 1 + 6 + 2 = 15 bytes.
    rows.Rows.push_back(static_cast<char>(flag ? 255 : 255 ^ x));
    rows.Rows.push_back(static_cast<char>(flag ? 255 : 0));
    rows.Stamps.push_back(stamp);
    Widen(stamp, stamp);
  }

  void CloseInterruption() {
    MemMassPackedRows& rows = out_.Interruptions;
    rows.Rows += CoerceDateTimeToBytes(open_.start);
    rows.Rows += CoerceDateTimeToBytes(open_.end);
    rows.Rows += CoerceDateTimeToBytes(open_.ssuDate);
    rows.Rows += open_.octets;
    rows.Stamps.push_back(open_.start);
    Widen(open_.start, open_.end);
    // Back to start 0, so a further end marker without a new start writes no row.
    open_ = OpenInterruption{};
  }

  void Widen(double first, double last) {
    auto& p = out_.Period;
    // 0 means not set yet, which no real stamp can be, since only dates after kEarliestCounted get
    // here.
    if (p[0] == 0 || first < p[0]) p[0] = first;
    if (p[1] == 0 || last > p[1]) p[1] = last;
  }

  Kinds kinds_;
  std::int32_t unitType_;
  bool midnightFix_;
  double day_ = 0;
  double previous_ = 0;
  OpenInterruption open_;
  MemMassDecoded out_;
};

}  // namespace

double MemMassMarkerDate(std::string_view record, std::int32_t unitType) {
  if (record.size() < kRecordBytes) return 0;
  const auto b = [&](std::size_t k) { return static_cast<int>(ByteAt(record, k)); };
  int year, month, day, hour, minute, second;
  if (unitType == -1) {
    minute = b(2), second = b(3), day = b(4), hour = b(5), year = b(6), month = b(7);
  } else if (unitType >= 0 && unitType <= 3) {
    year = b(2), month = b(3), day = b(4), hour = b(5), minute = b(6), second = b(7);
  } else {
    return 0;
  }
  // The month must be in range before DaysInMonth is asked. The values come from unsigned bytes,
  // so only month and day need a lower bound.
  if (year > 99 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 59) return 0;
  // The registrar counts years from 2000, as every other date it sends.
  year += 2000;
  if (day < 1 || day > DaysInMonth(year, month)) return 0;
  return DateTimeSerial(year, month, day, hour, minute, second);
}

MemMassDecoded DecodeMemMass(std::string_view image, std::int32_t unitType, double firmwareDate) {
  const std::size_t records = image.size() / kRecordBytes;
  if (unitType < -1 || unitType > 3) return {};
  Walk walk(unitType, firmwareDate, records);
  // The index is unsigned: testing before the decrement lets record 0 be walked last and an empty
  // image run no pass.
  for (std::size_t r = records; r-- > 0;) walk.Record(image.substr(r * kRecordBytes, kRecordBytes));
  return std::move(walk).Result();
}

}  // namespace vexor
