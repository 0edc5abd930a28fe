// A registrar's register map for tests, and the simulator process that serves it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/ByteString.h"
#include "support/PtySimulator.h"

namespace vexor::test {

struct ClockBytes {
  int year = 24, month = 5, day = 17, hour = 10, minute = 0, second = 0;
};

// 65536 holding registers laid out as the registrar keeps them.
class RegistrarMap {
 public:
  RegistrarMap() : regs_(65536, 0) {}

  // Information block: the signature, type, firmware date and serial number
  // (type -1: no signature, serial number in register 2).
  void SetInfo(std::int32_t type, std::int64_t serial, int fwYear = 2006, int fwMonth = 3, int fwDay = 7);
  // Instantaneous block of types 0 to 3 at 0x0500, or of type -1 at 60 for `meter`.
  void SetInstant(std::int32_t type, std::int64_t serial, std::uint16_t counter, const ClockBytes& clock,
                  const ClockBytes& now, const ClockBytes& interval, std::uint8_t octetBase = 1, int meter = 1);
  // Instantaneous block of the flow registrar (77 registers at 0x0500): the
  // newest record's date and totals ("Tot+ 1", "Tot- 1", ... order).
  void SetFlowInstant(std::int64_t serial, std::uint16_t counter, const ClockBytes& clock, const ClockBytes& newest,
                      const std::array<std::uint32_t, 8>& newestTotals);
  // Instantaneous block of the quantities registrar (41 registers at 0x0500):
  // the last interval's stamp and its mean, minimum, maximum per channel.
  void SetQuantitiesInstant(std::int64_t serial, std::uint16_t counter, const ClockBytes& clock,
                            const ClockBytes& newest, const std::array<std::uint16_t, 12>& last);
  // The mass memory: `image` from the first mass-memory register on (shorter: rest 0).
  void SetMassMemory(std::int32_t type, const ByteString& image);
  // The mass memory as the unit should download it (the full image size).
  [[nodiscard]] ByteString MassMemory(std::int32_t type) const;

  [[nodiscard]] std::uint16_t& operator[](std::size_t r) { return regs_[r]; }
  void Write(const std::filesystem::path& file) const;
  // A read-holding answer built from the map (CRC by our codec's rules).
  [[nodiscard]] ByteString Answer(std::uint8_t address, std::uint16_t first, std::uint16_t count) const;

  // A plausible image for `type`: day markers and interval records, newest
  // first, for `days` days ending on 2024-05-17, then empty records.
  static ByteString SampleImage(std::int32_t type, int days);
  // `image` after the registrar has recorded `intervals` more records of
  // meter 1 on May `day` 2024 (with that day's marker): every record moves on.
  static ByteString GainIntervals(std::int32_t type, const ByteString& image, int intervals, int day);

 private:
  void PutClock(std::size_t reg, std::int32_t type, const ClockBytes& c);
  void PutOctets(std::size_t reg, std::uint8_t base);
  std::vector<std::uint16_t> regs_;
};

// The simulator on one end of a socat pair; the unit opens A().
class RegistrarSim {
 public:
  RegistrarSim(const std::filesystem::path& dir, std::uint8_t address);

  // Empty when it runs; otherwise why the test must skip.
  [[nodiscard]] const std::string& SkipReason() const { return sim_.SkipReason(); }
  // Empty when it runs; otherwise why it failed although its tools are there.
  [[nodiscard]] const std::string& Failure() const { return sim_.Failure(); }
  [[nodiscard]] std::string A() const { return sim_.A(); }
  RegistrarMap& Map() { return map_; }
  // Writes the map and makes the simulator read it again.
  void Publish();
  // The next `count` answers get fault kind: crc, short, silence, address.
  void Fault(const std::string& kind, int count);
  // Waits the line time of each answer at this speed before sending it (0: not at all).
  void LineTime(int baud);
  // "except FN REG CODE", "mute FN REG", "unmute FN REG": taken before it returns.
  void Control(const std::string& line) { sim_.Command(line); }
  // "req ADDRESS FIRST COUNT" lines so far.
  std::vector<std::array<int, 3>> Requests();
  // "wr ADDRESS REGISTER VALUE" lines so far.
  std::vector<std::array<int, 3>> Writes();
  // Every line the simulator wrote so far.
  std::vector<std::string> Lines() { return sim_.Lines(); }
  // The registers `first` to `first + count - 1` as pymodbus's own client
  // reads them over `device` (the line must be free); empty on failure.
  static std::vector<int> ReadIndependently(const std::string& device, int address, int first, int count);
  std::vector<std::string> Answers() { return sim_.LinesAfter("ans "); }

  static constexpr const char* kPython = PtySimulator::kPython;

 private:
  std::filesystem::path mapFile_;
  RegistrarMap map_;
  PtySimulator sim_;

  // Writes the map file; its path.
  std::string WriteMap();
};

}  // namespace vexor::test
