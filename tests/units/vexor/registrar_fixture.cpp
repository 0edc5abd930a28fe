// Register maps and the simulator process for registrar tests.
#include "units/vexor/registrar_fixture.h"

#include <cstdlib>
#include <fstream>

#include <sys/wait.h>
#include <sstream>
#include "support/UnitTypesRegistered.h"

#include "common/moduleCRC16.h"
#include "support/SourcePath.h"

namespace vexor::test {

namespace {
// Masking both halves makes a value above 255 wrap within its byte instead of spilling into the
// other.
std::uint16_t Word(int hi, int lo) { return static_cast<std::uint16_t>(((hi & 0xFF) << 8) | (lo & 0xFF)); }
// The start counts registers while MassSize counts bytes, so loops over registers halve the size.
// Both layouts end before register 65408: 0x0080 + 65280 and 0x0580 + 64000.
std::size_t MassStart(std::int32_t type) { return type == -1 ? 0x0080 : 0x0580; }
std::size_t MassSize(std::int32_t type) { return type == -1 ? 130560 : 128000; }
}  // namespace

// The first eleven registers are cleared, so that nothing of an earlier type remains. Type -1
// keeps only the low 16 bits of the serial number and ignores the firmware date.
void RegistrarMap::SetInfo(std::int32_t type, std::int64_t serial, int fwYear, int fwMonth, int fwDay) {
  for (std::size_t r = 0; r < 11; ++r) regs_[r] = 0;
  if (type == -1) {
    regs_[2] = static_cast<std::uint16_t>(serial);
    return;
  }
  const char* sig = "VEXOR";
  for (std::size_t r = 0; r < 5; ++r) regs_[r] = static_cast<std::uint8_t>(sig[r]);
  regs_[5] = static_cast<std::uint16_t>(type);
  // Year and month share the high byte, four bits each: 2006-03-07 becomes 0x6307. Only the years
  // 2000 to 2015 fit.
  regs_[8] = Word(((fwYear - 2000) << 4) | fwMonth, fwDay);
  // The serial number is split with its low word first, as in the instantaneous blocks.
  regs_[9] = static_cast<std::uint16_t>(serial & 0xFFFF);
  regs_[10] = static_cast<std::uint16_t>((serial >> 16) & 0xFFFF);
}

// Fills three registers. The byte pairs are the same for both layouts, but type -1 starts with
// minute and second, the others with year and month; 2024-05 is 0x1805 in either.
void RegistrarMap::PutClock(std::size_t reg, std::int32_t type, const ClockBytes& c) {
  if (type == -1) {
    regs_[reg] = Word(c.minute, c.second);
    regs_[reg + 1] = Word(c.day, c.hour);
    regs_[reg + 2] = Word(c.year, c.month);
  } else {
    regs_[reg] = Word(c.year, c.month);
    regs_[reg + 1] = Word(c.day, c.hour);
    regs_[reg + 2] = Word(c.minute, c.second);
  }
}

// Nine octets take five registers. Base 1 gives 0x0201, 0x0403, 0x0605, 0x0807 and 0xEE09.
void RegistrarMap::PutOctets(std::size_t reg, std::uint8_t base) {
  // Octet 2k low byte, 2k + 1 high byte: octet i holds base + i.
  for (std::size_t k = 0; k < 4; ++k) regs_[reg + k] = Word(base + 2 * k + 1, base + 2 * k);
  regs_[reg + 4] = Word(0xEE, base + 8);  // the high byte is not an octet
}

void RegistrarMap::SetInstant(std::int32_t type, std::int64_t serial, std::uint16_t counter, const ClockBytes& clock,
                              const ClockBytes& now, const ClockBytes& interval, std::uint8_t octetBase, int meter) {
  if (type == -1) {
    regs_[60] = counter;
    PutClock(61, type, clock);
    // Each meter of type -1 has 16 registers of its own, so meter 2 starts at 80. The parts
    // written at b, b + 5, b + 8 and b + 13 fill them without a gap. The other types have a single
    // block and ignore `meter`.
    const std::size_t b = 64 + 16 * static_cast<std::size_t>(meter - 1);
    PutOctets(b, octetBase);
    PutClock(b + 5, type, now);
    // The second set of octets lies 100 above the first, so a reader that mixes up the two sets
    // gets visibly different values.
    PutOctets(b + 8, static_cast<std::uint8_t>(octetBase + 100));
    PutClock(b + 13, type, interval);
    return;
  }
  regs_[0x0500] = static_cast<std::uint16_t>(serial & 0xFFFF);
  regs_[0x0501] = static_cast<std::uint16_t>((serial >> 16) & 0xFFFF);
  regs_[0x0502] = counter;
  PutClock(0x0503, type, clock);
  PutOctets(0x0506, octetBase);
  PutClock(0x050B, type, now);
  PutOctets(0x050E, static_cast<std::uint8_t>(octetBase + 100));
  PutClock(0x0513, type, interval);
}

void RegistrarMap::SetFlowInstant(std::int64_t serial, std::uint16_t counter, const ClockBytes& clock,
                                  const ClockBytes& newest, const std::array<std::uint32_t, 8>& newestTotals) {
  for (std::size_t r = 0x0500; r < 0x0500 + 77; ++r) regs_[r] = 0;
  regs_[0x0500] = static_cast<std::uint16_t>(serial & 0xFFFF);
  regs_[0x0501] = static_cast<std::uint16_t>((serial >> 16) & 0xFFFF);
  regs_[0x0502] = counter;
  // Type 4 matters here only as a type other than -1: it selects the clock order that starts with
  // the year.
  PutClock(0x0503, 4, clock);
  PutClock(0x0500 + 42, 4, newest);
  for (std::size_t n = 0; n < 4; ++n) {
    for (std::size_t dir = 0; dir < 2; ++dir) {
      // Totals come in pairs, so n = 1 and dir = 0 reads newestTotals[2]. That value goes to
      // registers 22 and 57 of the block, each with the register after it; the other four
      // registers of each group of eight stay zero.
      const std::uint32_t v = newestTotals[2 * n + dir];
      // The counts of the interval in progress follow the newest totals.
      const std::size_t nowReg = 0x0500 + 14 + 8 * n + 2 * dir;
      const std::size_t newestReg = 0x0500 + 49 + 8 * n + 2 * dir;
      for (std::size_t reg : {nowReg, newestReg}) {
        regs_[reg] = static_cast<std::uint16_t>(v & 0xFFFF);
        // The low word comes first, and the top bit is dropped: a total of 0x80000001 is stored as
        // 1.
        regs_[reg + 1] = static_cast<std::uint16_t>((v >> 16) & 0x7FFF);
      }
    }
  }
}

void RegistrarMap::SetQuantitiesInstant(std::int64_t serial, std::uint16_t counter, const ClockBytes& clock,
                                        const ClockBytes& newest, const std::array<std::uint16_t, 12>& last) {
  for (std::size_t r = 0x0500; r < 0x0500 + 41; ++r) regs_[r] = 0;
  regs_[0x0500] = static_cast<std::uint16_t>(serial & 0xFFFF);
  regs_[0x0501] = static_cast<std::uint16_t>((serial >> 16) & 0xFFFF);
  regs_[0x0502] = counter;
  PutClock(0x0503, 5, clock);
  PutClock(0x0500 + 26, 5, newest);
  // The twelve values fill offsets 29 to 40, right after the stamp at 26 to 28, and so end the
  // block of 41 registers.
  for (std::size_t i = 0; i < 12; ++i) regs_[0x0500 + 29 + i] = last[i];
  for (std::size_t c = 0; c < 4; ++c) {
    // A channel's group has four registers: its first value of `last`, then all three. Channel 3
    // takes offsets 22 to 25, just below the stamp.
    regs_[0x0500 + 10 + 4 * c] = last[3 * c];
    for (std::size_t j = 0; j < 3; ++j) regs_[0x0500 + 11 + 4 * c + j] = last[3 * c + j];
  }
}

// The whole area is written each time, so nothing of a longer earlier image survives. Bytes beyond
// the area are dropped, and an odd last byte gets a zero low half.
void RegistrarMap::SetMassMemory(std::int32_t type, const ByteString& image) {
  const std::size_t start = MassStart(type);
  const std::size_t size = MassSize(type);
  for (std::size_t i = 0; i < size / 2; ++i) {
    const int hi = 2 * i < image.size() ? static_cast<std::uint8_t>(image[2 * i]) : 0;
    const int lo = 2 * i + 1 < image.size() ? static_cast<std::uint8_t>(image[2 * i + 1]) : 0;
    regs_[start + i] = Word(hi, lo);
  }
}

// Undoes the packing of SetMassMemory, high byte first, and includes the zero bytes after a short
// image.
ByteString RegistrarMap::MassMemory(std::int32_t type) const {
  ByteString out;
  const std::size_t start = MassStart(type);
  for (std::size_t i = 0; i < MassSize(type) / 2; ++i) PutU16BE(out, regs_[start + i]);
  return out;
}

// Each day takes 97 records or 776 bytes. `days` must not exceed 17, as the day number counts down
// from 17. The empty records are not part of the result; SetMassMemory supplies them as zeros.
ByteString RegistrarMap::SampleImage(std::int32_t type, int days) {
  ByteString image;
  const int marker = type == -1 ? 0xC0 : 0x80;
  // Newest day first; each day a marker, then its 96 intervals of meter 1 newest first.
  for (int d = 0; d < days; ++d) {
    const int day = 17 - d;
    ByteString dayRecords;
    for (int i = 96; i >= 1; --i) {
      const int minute = i * 15;
      PutU8(dayRecords, static_cast<std::uint8_t>((minute >> 8) & 7));
      PutU8(dayRecords, static_cast<std::uint8_t>(minute & 0xFF));
      for (int o = 0; o < 6; ++o) PutU8(dayRecords, static_cast<std::uint8_t>(d + i + o));
    }
    // With the newest record first, a day's marker comes after its intervals, though it was
    // recorded before them.
    image += dayRecords;
    PutU8(image, static_cast<std::uint8_t>(marker));
    PutU8(image, 0);
    if (type == -1) {
      image += Bytes({0, 0, day, 0, 24, 5});
    } else {
      image += Bytes({24, 5, day, 0, 0, 0});
    }
  }
  return image;
}

// Two intervals put minute 30, minute 15 and the day marker before the image, which moves it by 24
// bytes. The result is longer than `image`; SetMassMemory cuts off what no longer fits. The first
// octet, 200 + i, tells the gained records from one another.
ByteString RegistrarMap::GainIntervals(std::int32_t type, const ByteString& image, int intervals, int day) {
  ByteString gained;
  for (int i = intervals; i >= 1; --i) {
    const int minute = i * 15;
    gained += Bytes({(minute >> 8) & 7, minute & 0xFF, 200 + i, 1, 2, 3, 4, 5});
  }
  gained += type == -1 ? Bytes({0xC0, 0, 0, 0, day, 0, 24, 5}) : Bytes({0x80, 0, 24, 5, day, 0, 0, 0});
  return gained + image;
}

void RegistrarMap::Write(const std::filesystem::path& file) const {
  ByteString raw;
  raw.reserve(regs_.size() * 2);
  for (std::uint16_t r : regs_) PutU16BE(raw, r);
  // The map is written beside its target and then renamed over it, so a reader finds either the
  // old file or the new one and no half-written one. The inner block closes the stream before the
  // rename.
  const auto tmp = file.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary);
    out.write(raw.data(), static_cast<std::streamsize>(raw.size()));
  }
  std::filesystem::rename(tmp, file);
}

// The byte count is a single byte, so `count` may be at most 127. Register numbers wrap from 65535
// to 0. The CRC covers the frame as it stands before the CRC is appended.
ByteString RegistrarMap::Answer(std::uint8_t address, std::uint16_t first, std::uint16_t count) const {
  ByteString frame;
  PutU8(frame, address);
  PutU8(frame, 3);
  PutU8(frame, static_cast<std::uint8_t>(2 * count));
  for (std::size_t i = 0; i < count; ++i) PutU16BE(frame, regs_[(first + i) & 0xFFFF]);
  PutU16BE(frame, static_cast<std::uint16_t>(Crc16Modbus(frame)));
  return frame;
}

// WriteMap runs while sim_ is being constructed, so that the map file exists when the simulator
// starts. It uses mapFile_ and map_, which must therefore stay declared before sim_.
RegistrarSim::RegistrarSim(const std::filesystem::path& dir, std::uint8_t address)
    : mapFile_(dir / "registers.bin"),
      sim_(dir, (TestSourceDir(__FILE__) / "sim" / "registrar_sim.py").string(),
           {"--map", WriteMap(), "--address", std::to_string(address)}, "pymodbus") {}

std::string RegistrarSim::WriteMap() {
  map_.Write(mapFile_);
  return mapFile_.string();
}

// Changes made through Map() reach the simulator only by this call; until then it serves the map
// it read before.
void RegistrarSim::Publish() {
  WriteMap();
  sim_.Command("reload", "reloaded");
}

void RegistrarSim::Fault(const std::string& kind, int count) {
  sim_.Command("fault " + kind + " " + std::to_string(count));
}

void RegistrarSim::LineTime(int baud) { sim_.Command("linetime " + std::to_string(baud)); }

// Picks the request lines out of everything the simulator has printed since its start. The list is
// not emptied by reading, so a test that wants only new requests must compare with an earlier
// count.
std::vector<std::array<int, 3>> RegistrarSim::Requests() {
  std::vector<std::array<int, 3>> out;
  for (const auto& l : Lines()) {
    if (l.rfind("req ", 0) != 0) continue;
    std::istringstream in(l.substr(4));
    std::array<int, 3> r{};
    in >> r[0] >> r[1] >> r[2];
    out.push_back(r);
  }
  return out;
}

std::vector<std::array<int, 3>> RegistrarSim::Writes() {
  std::vector<std::array<int, 3>> out;
  for (const auto& l : Lines()) {
    if (l.rfind("wr ", 0) != 0) continue;
    std::istringstream in(l.substr(3));
    std::array<int, 3> r{};
    in >> r[0] >> r[1] >> r[2];
    out.push_back(r);
  }
  return out;
}

// Starts a separate Python process and polls its output until a line begins with "FIRST:", then
// takes the numbers after it. Without such a line the call waits the full 120 seconds before it
// returns an empty list.
std::vector<int> RegistrarSim::ReadIndependently(const std::string& device, int address, int first, int count) {
  const std::string script = (vexor::test::TestSourceDir(__FILE__) / "sim" / "read_registers.py").string();
  ChildProcess reader({kPython, script, "--device", device, "--address", std::to_string(address),
                       std::to_string(first) + ":" + std::to_string(count)});
  const std::string prefix = std::to_string(first) + ":";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < end) {
    for (const auto& l : reader.Lines()) {
      if (l.rfind(prefix, 0) != 0) continue;
      std::vector<int> values;
      std::istringstream in(l.substr(prefix.size()));
      for (int v = 0; in >> v;) values.push_back(v);
      return values;
    }
    // Ten milliseconds between polls, so that waiting does not keep a processor busy.
    struct timespec ts {
      0, 10000000
    };
    nanosleep(&ts, nullptr);
  }
  return {};
}

}  // namespace vexor::test
