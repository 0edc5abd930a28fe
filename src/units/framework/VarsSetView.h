// A checked look at one of a unit's variable sets: the windows, panels and the
// billing code read records by variable id through it and never by address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vexor {

class VarsSetView {
 public:
  VarsSetView() = default;
  // Map: the variable id at each position of a record. Records: RecordLength
  // values per record, back to back. A map longer than a record names
  // positions that record does not have.
  VarsSetView(std::span<const std::int32_t> Map, std::span<const double> Records, std::size_t RecordLength, bool Loaded)
      : map_(Map), records_(Records), recordLength_(RecordLength), loaded_(Loaded) {}

  std::span<const std::int32_t> Map() const { return map_; }
  std::span<const double> Records() const { return records_; }
  std::size_t RecordLength() const { return recordLength_; }
  std::size_t RecordCount() const { return recordLength_ == 0 ? 0 : records_.size() / recordLength_; }
  // Whether the last load of the set succeeded.
  bool Loaded() const { return loaded_; }
  bool Empty() const { return RecordCount() == 0; }

  // First and last position of a variable id in the map, among the positions
  // a record has.
  std::optional<std::size_t> Position(std::int32_t varId) const {
    const std::size_t n = UsablePositions();
    for (std::size_t i = 0; i < n; ++i)
      if (map_[i] == varId) return i;
    return std::nullopt;
  }
  std::optional<std::size_t> LastPosition(std::int32_t varId) const {
    for (std::size_t i = UsablePositions(); i-- > 0;)
      if (map_[i] == varId) return i;
    return std::nullopt;
  }

  // Record -1 is the newest (for the current-values set, its only record).
  std::optional<double> Value(std::int32_t record, std::int32_t varId) const {
    const auto pos = Position(varId);
    if (!pos) return std::nullopt;
    return At(record, *pos);
  }
  // The value at a map position of a record; absent outside the set.
  std::optional<double> At(std::int32_t record, std::size_t position) const {
    const std::size_t count = RecordCount();
    if (count == 0 || position >= recordLength_) return std::nullopt;
    std::size_t r;
    if (record == -1) {
      r = count - 1;
    } else {
      if (record < 0 || static_cast<std::size_t>(record) >= count) return std::nullopt;
      r = static_cast<std::size_t>(record);
    }
    return records_[r * recordLength_ + position];
  }

 private:
  std::size_t UsablePositions() const { return map_.size() < recordLength_ ? map_.size() : recordLength_; }

  std::span<const std::int32_t> map_;
  std::span<const double> records_;
  std::size_t recordLength_ = 0;
  bool loaded_ = false;
};

}  // namespace vexor
