// Answers of a Modbus meter built in the test's own thread, unit databases in a
// test data folder, and the meter simulator on a pseudo-terminal.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/ByteString.h"
#include "common/DaySerial.h"
#include "common/EventHandler.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoStatus.h"
#include "support/PtySimulator.h"
#include "units/modbus/ModbusMeterModel.h"
#include "units/vexor/Unit_Vexor.h"

namespace vexor::test {

// The day the meters' tests poll and store on, and an instant of it.
inline const double kMeterTestDay = DateTimeSerial(2024, 5, 17, 0, 0, 0);
inline double MeterTestAt(int hour, int minute, int second = 0) {
  return kMeterTestDay + (hour * 3600 + minute * 60 + second) / 86400.0;
}

// A read answer: address, function, byte count, data, CRC.
ByteString MeterAnswer(std::uint8_t address, std::uint8_t function, const ByteString& data);
// The M1M30's serial-number answer for the ten data bytes given.
ByteString M1M30SerialAnswer(std::uint8_t address, const ByteString& tenBytes);
// The M1M30's totals answer for totals in Wh and varh (Ep+, Ep-, Eq+, Eq-).
ByteString M1M30TotalsAnswer(std::uint8_t address, const std::array<double, 4>& totals);
// The IDM96's answer (registers 100 to 154) with the given registers set.
ByteString IDM96Answer(std::uint8_t address, const std::map<int, std::uint16_t>& registers);
// The MultK's answer: the serial number and singles (least significant byte
// first) at the given registers.
ByteString MultKAnswer(std::uint8_t address, std::int32_t serial, const std::map<int, float>& singles);
// The PM1200's answer to the read from `first` (3700 or 3900): singles at the
// given registers, low word first, each word high byte first.
ByteString PM1200Answer(std::uint8_t address, int first, const std::map<int, float>& singles);
// The MMW03's answer: eight 32-bit integers, high byte first (registers 470 to 485).
ByteString MMW03Answer(std::uint8_t address, const std::array<std::int32_t, 8>& counts);
// The PM2100's serial-number answer and its energies answer: six singles,
// high byte first (registers 2699 to 2710).
ByteString PM2100SerialAnswer(std::uint8_t address, std::int32_t serial);
ByteString PM2100EnergiesAnswer(std::uint8_t address, const std::array<float, 6>& singles);

// Events raised by a unit, with their arguments.
struct MeterEvents {
  std::vector<std::pair<std::int32_t, EventArgs>> events;
  EventHandler handler{
      [this](ObjectEventSource&, std::int32_t code, const EventArgs& args) { events.emplace_back(code, args); }};
  [[nodiscard]] int Count(std::int32_t code) const {
    int n = 0;
    for (const auto& e : events) n += e.first == code;
    return n;
  }
  // Arguments of the events of a code, in order.
  template <class T>
  [[nodiscard]] std::vector<T> Args(std::int32_t code) const {
    std::vector<T> out;
    for (const auto& [c, a] : events)
      if (c == code) out.push_back(std::get<T>(a));
    return out;
  }
};

using SettingsValues = std::map<std::string, DaoValue>;

// Every number of the settings row set, as the setup writes them, with both
// automatic synchronisations on: what a web exchange reads whole.
SettingsValues CompleteMeterSettings(std::int32_t connType);

// DataFolder()/<model name>-<id>.mdb with one settings row: Id, enabled, address
// 1, serial port 9, then `values` over them.
DaoStatus CreateMeterDatabase(const std::string& id, const SettingsValues& values,
                              const ModbusMeterModel& model = kABBM1M30Model);
std::string MeterDatabasePath(const std::string& id, const ModbusMeterModel& model = kABBM1M30Model);
// The same through the setup's save, as the user adds a meter: the settings
// database of DataFolder() gets its list row and the unit database its row.
// Empty when it worked, else the setup's message.
std::string SaveMeterThroughSetup(const std::string& id, std::int32_t port, std::int32_t timeoutMs);

// The registrar database of a registrar meter's Id ("001234-1" in
// DataFolder()/001234.mdb) with that meter's settings row.
DaoStatus CreateRegistrarDatabase(const std::string& meterId);

// That registrar meter loaded from its new database, and the loaded units
// while it lives: what an IDM96 needs to load under it.
struct LoadedRegistrarMeter {
  explicit LoadedRegistrarMeter(const std::string& meterId);
  ~LoadedRegistrarMeter();
  LoadedRegistrarMeter(const LoadedRegistrarMeter&) = delete;
  LoadedRegistrarMeter& operator=(const LoadedRegistrarMeter&) = delete;
  Unit_Vexor unit;
  bool ready = false;
};

// The independent check of a simulated run (sim/meter_check.py): "ok ..." or
// the differences. Readings every `stepSeconds` from `start`, the totals
// `initial` + n × `delta` (four numbers each, blank-separated).
std::string CheckMeterRun(const std::string& path, const std::string& start, int stepSeconds, int count,
                          const std::string& initial, const std::string& delta, const std::string& encoding = "m1m30");

// "Medições" rows: date and the four totals.
std::vector<std::array<double, 5>> StoredRows(const std::string& path);
// "Medições - sincronismos": day and mark.
std::vector<std::array<std::int64_t, 2>> StoredMarks(const std::string& path);

// The simulator on one end of a socat pair; the unit opens A().
class MeterSim {
 public:
  MeterSim(const std::filesystem::path& dir, const std::string& model, std::uint8_t address);

  [[nodiscard]] const std::string& SkipReason() const { return sim_.SkipReason(); }
  [[nodiscard]] const std::string& Failure() const { return sim_.Failure(); }
  [[nodiscard]] std::string A() const { return sim_.A(); }
  [[nodiscard]] std::string B() const { return sim_.B(); }
  // "serial TEXT", "totals ...", "step ...", "fault KIND N": taken before it returns.
  void Command(const std::string& line) { sim_.Command(line); }
  // "req ..." lines so far, as (function, first register).
  std::vector<std::array<int, 2>> Requests();
  std::vector<std::string> Lines() { return sim_.Lines(); }

  static constexpr const char* kPython = PtySimulator::kPython;

 private:
  PtySimulator sim_;
};

}  // namespace vexor::test
