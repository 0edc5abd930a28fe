// Registrar mass-memory image builder for the storage tests.
#include "units/vexor/memmass_fixture.h"

#include "common/DaySerial.h"

namespace vexor::test {

namespace {

// The first byte that tells each non-interval record apart. The same value can mean different
// records in the two sets: 0x80 ends an interruption-style pair for type -1 but marks a day for
// the other types, so a kind is looked up by unit type.
struct Kinds {
  std::uint8_t start, ssuDate, ssuOctets, end, day;
};

Kinds KindsOf(std::int32_t unitType) {
  if (unitType == -1) return {0x40, 0xFF, 0x00, 0x80, 0xC0};
  return {0x81, 0x82, 0x83, 0x84, 0x80};
}

}  // namespace

// Both layouts begin with the kind and a zero byte; only the order of the six date bytes differs.
// The year keeps two digits, so 2024 is stored as 24.
ByteString MemMassImageBuilder::Marker(std::uint8_t kind, double date) const {
  const DateParts p = SplitDate(date);
  const auto y = static_cast<std::uint8_t>(p.year % 100);
  const auto b = [](int v) { return static_cast<int>(v); };
  if (unitType_ == -1) return Bytes({kind, 0, b(p.minute), b(p.second), b(p.day), b(p.hour), y, b(p.month)});
  return Bytes({kind, 0, y, b(p.month), b(p.day), b(p.hour), b(p.minute), b(p.second)});
}

MemMassImageBuilder& MemMassImageBuilder::Day(double date) { return Raw(Marker(KindsOf(unitType_).day, date)); }
MemMassImageBuilder& MemMassImageBuilder::Start(double date) { return Raw(Marker(KindsOf(unitType_).start, date)); }
MemMassImageBuilder& MemMassImageBuilder::SsuDate(double date) { return Raw(Marker(KindsOf(unitType_).ssuDate, date)); }
MemMassImageBuilder& MemMassImageBuilder::End(double date) { return Raw(Marker(KindsOf(unitType_).end, date)); }

MemMassImageBuilder& MemMassImageBuilder::SsuOctets(const Octets& wire) {
  ByteString r = Bytes({KindsOf(unitType_).ssuOctets, 0});
  for (auto o : wire) r.push_back(static_cast<char>(o));
  return Raw(r);
}

MemMassImageBuilder& MemMassImageBuilder::Interval(int meter, int minute, const Octets& wire, bool flag) {
  // The minute needs eleven bits, and its top three share the kind byte with the meter and the
  // flag. Meter 2 at minute 300 without the flag gives 0x09 and 0x2C.
  const int kind = (flag ? 0x20 : 0) | ((meter - 1) << 3) | ((minute >> 8) & 7);
  ByteString r = Bytes({kind, minute & 0xFF});
  for (auto o : wire) r.push_back(static_cast<char>(o));
  return Raw(r);
}

MemMassImageBuilder& MemMassImageBuilder::QuarterHours(int meter, double day, std::uint8_t seed) {
  Day(day);
  // The last row has minute 1440, so 24:00 stays under its own day's marker.
  for (int q = 1; q <= 96; ++q) {
    const auto v = static_cast<std::uint8_t>(seed + q);
    Interval(meter, q * 15, {v, static_cast<std::uint8_t>(v + 1), 0, 7, static_cast<std::uint8_t>(meter), 9});
  }
  return *this;
}

// A record must be exactly 8 bytes long, because Image replaces 8 bytes at a time and another
// length would shift the rest.
MemMassImageBuilder& MemMassImageBuilder::Raw(const ByteString& record) {
  records_.push_back(record);
  return *this;
}

ByteString MemMassImageBuilder::Image(std::size_t size) const {
  if (size == 0) size = unitType_ == -1 ? 130560 : 128000;
  ByteString image(size, '\0');
  std::size_t at = 0;
  // Walking backwards puts the newest record first; when the image is full, the oldest records are
  // left out.
  for (auto it = records_.rbegin(); it != records_.rend() && at + 8 <= size; ++it, at += 8) image.replace(at, 8, *it);
  return image;
}

Octets StoredOrder(const Octets& w) { return {w[1], w[0], w[3], w[2], w[5], w[4]}; }

}  // namespace vexor::test
