// Builds registrar mass-memory images record by record, oldest first, laid out
// as the device keeps them (newest record at the start, the rest zero).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/ByteString.h"

namespace vexor::test {

using Octets = std::array<std::uint8_t, 6>;

class MemMassImageBuilder {
 public:
  // unitType -1 (legacy layout and kinds) or 0 to 3.
  explicit MemMassImageBuilder(std::int32_t unitType) : unitType_(unitType) {}

  MemMassImageBuilder& Day(double date);
  MemMassImageBuilder& Start(double date);
  MemMassImageBuilder& SsuDate(double date);
  MemMassImageBuilder& SsuOctets(const Octets& wire);
  MemMassImageBuilder& End(double date);
  // meter 1 to 4; wire: record bytes 2 to 7 as the device sends them.
  MemMassImageBuilder& Interval(int meter, int minute, const Octets& wire = {}, bool flag = false);
  // Intervals of every quarter hour of a day: 00:15 .. 24:00 (96 rows).
  MemMassImageBuilder& QuarterHours(int meter, double day, std::uint8_t seed = 0);
  MemMassImageBuilder& Raw(const ByteString& record);

  // Full-size image for the unit type (130,560 or 128,000 bytes) unless size is given.
  [[nodiscard]] ByteString Image(std::size_t size = 0) const;
  [[nodiscard]] std::size_t RecordCount() const { return records_.size(); }

  // Marker record bytes of a date in the type's layout.
  [[nodiscard]] ByteString Marker(std::uint8_t kind, double date) const;

 private:
  std::int32_t unitType_;
  std::vector<ByteString> records_;
};

// The six stored octets ("Octeto 2" to "Octeto 7") of wire bytes 2 to 7.
Octets StoredOrder(const Octets& wire);

}  // namespace vexor::test
