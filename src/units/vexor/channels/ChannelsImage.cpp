// The two registrars share the record kinds and the walk; they differ in what
// an interval record holds and in when a skipped record still moves the date.
#include "units/vexor/channels/ChannelsImage.h"

#include "common/ByteString.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"

namespace vexor {

namespace {

// Both models write their dates year first, as type 4 reads them.
double RecordDate(std::string_view record) { return CoerceArrayToDateTime(4, record, 2); }

// The end of slot `slot` of the running date's day, in whole seconds.
double SlotDate(double running, int slot) { return DateOnly(running) + TimeSerial(slot / 4, (slot % 4) * 15, 0); }

// Visits the records from the oldest to the newest, handling the marks and the
// interruptions; interval records go to `interval(record, running)`, which
// returns the new running date.
template <class Interval>
std::vector<ChannelsInterruption> Walk(std::string_view image, Interval interval) {
  std::vector<ChannelsInterruption> interruptions;
  const std::size_t records = image.size() / kChannelsRecordBytes;
  double running = 0;
  for (std::size_t i = records; i-- > 0;) {
    const std::string_view record = image.substr(i * kChannelsRecordBytes, kChannelsRecordBytes);
    const std::uint8_t kind = ByteAt(record, 0);
    if (kind == kChannelsTimeMark || kind == kChannelsInterruptionEnd) {
      running = RecordDate(record);
    } else if (kind == kChannelsInterruptionStart) {
      const double start = RecordDate(record);
      running = start;
      if (i == 0) continue;
      const std::string_view newer = image.substr((i - 1) * kChannelsRecordBytes, kChannelsRecordBytes);
      if (ByteAt(newer, 0) != kChannelsInterruptionEnd) continue;
      --i;  // the end goes with its start
      const double end = RecordDate(newer);
      if (start > 0 && CompareSeconds(start, end) < 0) {
        interruptions.push_back({start, end});
      } else {
        running = end;
      }
    } else if (kind < kChannelsSlots) {
      running = interval(record, running);
    }
  }
  return interruptions;
}

}  // namespace

FlowImageDecoded DecodeFlowImage(std::string_view image) {
  FlowImageDecoded out;
  out.Interruptions = Walk(image, [&](std::string_view record, double running) {
    const int channel = ByteAt(record, 1);
    const int direction = ByteAt(record, 3);
    // A record with no valid day before it, or for a channel or direction
    // the registrar does not have, leaves the running date alone.
    if (static_cast<std::int64_t>(running) == 0 || channel > 3 || direction > 1) return running;
    const double date = SlotDate(running, ByteAt(record, 0));
    const std::int32_t low = GetU16BE(record, 4);
    const std::int32_t high = GetU16BE(record, 6) & 0x7FFF;
    out.Measurements.push_back({date, 2 * channel + direction, high * 65536 + low});
    return date;
  });
  return out;
}

QuantitiesImageDecoded DecodeQuantitiesImage(std::string_view image) {
  QuantitiesImageDecoded out;
  out.Interruptions = Walk(image, [&](std::string_view record, double running) {
    if (static_cast<std::int64_t>(running) == 0) return running;
    // The slot moves the date even for a channel the registrar does not have.
    const double date = SlotDate(running, ByteAt(record, 0));
    const int channel = ByteAt(record, 1);
    if (channel > 3) return date;
    QuantitiesMeasurement m{date, channel, {}};
    for (std::size_t k = 0; k < 3; ++k) m.Values[k] = static_cast<std::int16_t>(GetU16BE(record, 2 + 2 * k));
    out.Measurements.push_back(m);
    return date;
  });
  return out;
}

}  // namespace vexor
