// Registrar unit databases written through the storage layer, settings texts
// and a plain unit for the simulation to read.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "units/vexor/simulation/SimulationUnit.h"

namespace vexor::test {

// A quarter-hour interval in days.
inline constexpr double kQuarter = 1.0 / 96;

// Equal to a relative `rel`; near zero, to `floor`.
inline void ExpectRel(double expected, double actual, double floor, double rel = 1e-12) {
  EXPECT_NEAR(expected, actual, std::fabs(expected) * rel + floor);
}

using IntervalOctets = std::array<std::int32_t, 9>;

// "Octeto 1" to "Octeto 9" of an interval with these pulse counts and flag bytes.
IntervalOctets PulseOctets(std::int32_t active, std::int32_t reactive, std::int32_t octet2 = 0,
                           std::int32_t octet3 = 0);

struct IntervalRow {
  double Date = 0;
  IntervalOctets Octets{};
};

// Every interval ending from `first` to `last` (both ends of 15-minute intervals), each with `octets`.
std::vector<IntervalRow> QuarterHourRows(double first, double last, const IntervalOctets& octets);

class SimulationDb {
 public:
  // A registrar database (or a virtual unit's with "Simulações") at `path`.
  explicit SimulationDb(std::string path, bool virtualUnit = false);
  // The registrar database the setup already wrote at `path`.
  static SimulationDb Existing(std::string path) { return SimulationDb(std::move(path), Opened{}); }

  const std::string& Path() const { return path_; }
  // Through the day writer of the mass-memory store, in one transaction.
  void AddIntervals(std::int32_t meter, const std::vector<IntervalRow>& rows);
  void AddInterruption(double start, double end, double ssuDate, const std::array<std::int32_t, 6>& ssuOctets);
  // Interruptions (start, end) without SSU, each month's in one store, in one transaction.
  void AddInterruptions(const std::vector<std::array<double, 2>>& spans);
  // A settings row of a meter (0: the virtual unit's own table).
  void AddSettings(std::int32_t meter, double date, const std::string& text);

 private:
  struct Opened {};
  SimulationDb(std::string path, Opened) : path_(std::move(path)) {}
  std::string path_;
};

// A settings text of tagged values.
std::string SettingsText(const std::vector<std::pair<std::string, std::string>>& tags);

class TestSimulationUnit : public SimulationUnit {
 public:
  TestSimulationUnit(std::string database, std::int32_t meter) : database_(std::move(database)), meter_(meter) {}
  std::string SimulationDatabase() const override { return database_; }
  std::int32_t SimulationMeter() const override { return meter_; }
  bool SimulationIsVirtual() const override { return meter_ == 0; }
  std::vector<SimulationMember> SimulationMembers() const override { return members; }
  std::string SimulationIdentification() const override { return "Unidade de teste"; }
  std::vector<SimulationMember> members;

 private:
  std::string database_;
  std::int32_t meter_;
};

// Runs /usr/bin/python3 with a script over the database; its printed output.
std::string PythonSqlite(const std::string& databasePath, const std::string& script);

}  // namespace vexor::test
