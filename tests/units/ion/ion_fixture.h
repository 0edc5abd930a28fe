// Answers of an ION meter built in the test's own thread, unit databases in a
// test data folder, and the ION meter simulator on a pseudo-terminal.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/ByteString.h"
#include "common/EventHandler.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoStatus.h"
#include "support/PtySimulator.h"

namespace vexor::test {

// A read answer (function 3) with its data; a write answer echoing first and count.
ByteString IonReadAnswer(std::uint8_t address, const ByteString& data);
ByteString IonWriteAnswer(std::uint8_t address, std::uint16_t first, std::uint16_t count);

// The 78 registers at 500.
struct IonBlockValues {
  bool Signature = true;
  std::int32_t Identity = 0;
  std::array<int, 6> Clock{2020, 10, 14, 10, 0, 0};                      // year, month, day, hour, minute, second
  std::int32_t Frequency = 60000;                                        // × 1000
  std::array<std::int32_t, 3> V{}, VAngles{}, I{}, IAngles{}, P{}, Q{};  // × 1000, except P and Q
  std::int32_t Code85 = 0;
};
ByteString IonBlockAnswer(std::uint8_t address, const IonBlockValues& v);
ByteString IonOffsetAnswer(std::uint8_t address, std::int32_t seconds);
ByteString IonStatusAnswer(std::uint8_t address, std::int16_t inputs, std::int32_t oldest, std::int32_t newest);
ByteString IonHandlesAnswer(std::uint8_t address, const std::vector<std::int16_t>& handles);

struct IonSimRecord {
  std::int32_t Number = 0;
  std::int64_t Unix = 0;  // seconds since 1970; -1: none
  std::vector<float> Inputs;
};
// A window of three records of `inputs` inputs each (missing values 0).
ByteString IonWindowAnswer(std::uint8_t address, std::int32_t inputs, const std::vector<IonSimRecord>& records);
// Unix seconds of a wall-clock time (no zone).
std::int64_t UnixOf(int year, int month, int day, int hour, int minute, int second);

// The ten handles in "Medições" order, as inputs 0 to 9.
std::vector<std::int16_t> IonAllHandles();

// Events raised by a unit, with their arguments.
struct IonEvents {
  std::vector<std::pair<std::int32_t, EventArgs>> events;
  EventHandler handler{
      [this](ObjectEventSource&, std::int32_t code, const EventArgs& args) { events.emplace_back(code, args); }};
  [[nodiscard]] int Count(std::int32_t code) const {
    int n = 0;
    for (const auto& e : events) n += e.first == code;
    return n;
  }
};

using IonSettings = std::map<std::string, DaoValue>;
// DataFolder()/PM-ION-<id>.mdb with one settings row: Id, enabled, address 1,
// serial port 9, 9600 baud, then `values` over them.
DaoStatus CreateIonDatabase(const std::string& id, const IonSettings& values);
std::string IonDatabasePath(const std::string& id);
// "Medições" rows: date and the ten values.
std::vector<std::array<double, 11>> IonStoredRows(const std::string& path);
// "Medições - sincronismos": day and mark.
std::vector<std::array<std::int64_t, 2>> IonStoredMarks(const std::string& path);
// The marks the framework's rebuild gives a copy of the database.
std::vector<std::array<std::int64_t, 2>> IonRebuiltMarks(const std::string& path, const std::filesystem::path& dir);

// The simulator on one end of a socat pair; the unit opens A().
class IonSim {
 public:
  IonSim(const std::filesystem::path& dir, std::uint8_t address, std::int32_t identity);

  [[nodiscard]] const std::string& SkipReason() const { return sim_.SkipReason(); }
  [[nodiscard]] const std::string& Failure() const { return sim_.Failure(); }
  [[nodiscard]] std::string A() const { return sim_.A(); }
  void Command(const std::string& line) { sim_.Command(line); }
  // "req ..." lines so far, as (function, first register).
  std::vector<std::array<int, 2>> Requests();
  std::vector<std::string> Lines() { return sim_.Lines(); }

 private:
  PtySimulator sim_;
};

}  // namespace vexor::test
