// Mass-memory records of the flow and quantities registrars, and images built
// from them oldest first (the device keeps the newest at offset 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/ByteString.h"

namespace vexor::test {

// A time mark (128), interruption start (129) or end (130).
inline ByteString ChannelsMark(int kind, int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
  return Bytes({kind, 0, year - 2000, month, day, hour, minute, second});
}

// A flow total: slot, channel 0 to 3, direction 0 forward 1 reverse; the
// value's low half first, each half high byte first.
inline ByteString FlowRecord(int slot, int channel, int direction, std::uint32_t value) {
  return Bytes({slot, channel, 0, direction, static_cast<int>((value >> 8) & 0xFF), static_cast<int>(value & 0xFF),
                static_cast<int>((value >> 24) & 0xFF), static_cast<int>((value >> 16) & 0xFF)});
}

// A quantities interval: slot, channel, mean, minimum, maximum (raw).
inline ByteString QuantitiesRecord(int slot, int channel, int mean, int minimum, int maximum) {
  return Bytes({slot, channel, mean >> 8, mean & 0xFF, minimum >> 8, minimum & 0xFF, maximum >> 8, maximum & 0xFF});
}

// Records oldest first into an image of `size` bytes (newest at offset 0).
inline ByteString ChannelsImageOf(const std::vector<ByteString>& oldestFirst, std::size_t size = 128000) {
  ByteString image;
  for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it) image += *it;
  image.resize(size, '\0');
  return image;
}

}  // namespace vexor::test

namespace vexor::test {

// The totals FlowDays writes.
inline std::uint32_t FlowDayTotal(int d, int slot, int which) {
  return which == 0 ? static_cast<std::uint32_t>(100000 + 1000 * d + 10 * slot)
                    : static_cast<std::uint32_t>(5000 + 100 * d + slot);
}

// Whole days of a flow registrar, oldest first: for each day a time mark at
// its midnight, then slots 0 to 95, each with channel 1's forward total and
// channel 2's reverse total (the totals grow with the day and the slot).
inline std::vector<ByteString> FlowDays(int year, int month, int firstDay, int days) {
  std::vector<ByteString> out;
  for (int d = 0; d < days; ++d) {
    out.push_back(ChannelsMark(128, year, month, firstDay + d));
    for (int slot = 0; slot < 96; ++slot) {
      out.push_back(FlowRecord(slot, 0, 0, FlowDayTotal(d, slot, 0)));
      out.push_back(FlowRecord(slot, 1, 1, FlowDayTotal(d, slot, 1)));
    }
  }
  return out;
}

// Whole days of a quantities registrar, oldest first: a mark, then slots 0 to
// 95 of channels 1 and 3; channel 3 misses every tenth reading (65535).
inline std::vector<ByteString> QuantitiesDays(int year, int month, int firstDay, int days) {
  std::vector<ByteString> out;
  for (int d = 0; d < days; ++d) {
    out.push_back(ChannelsMark(128, year, month, firstDay + d));
    for (int slot = 0; slot < 96; ++slot) {
      out.push_back(QuantitiesRecord(slot, 0, 600 + slot, 590 + slot, 610 + slot + d));
      const int v = slot % 10 == 0 ? 0xFFFF : 300 + slot;
      out.push_back(QuantitiesRecord(slot, 2, v, v, v));
    }
  }
  return out;
}

}  // namespace vexor::test
