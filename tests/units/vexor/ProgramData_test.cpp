// Not run by CTest: writes a program data folder with one registrar meter and
// a month of its intervals, to look at its windows in the program.
//   VEXOR_PROGRAM_DATA=~/.local/share/Vexor/Mondrel/Memórias units_vexor_tests
//     --gtest_also_run_disabled_tests --gtest_filter='ProgramData.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/DaySerial.h"
#include "setup/SetupSettings.h"
#include "simulation/simulation_fixture.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"

namespace vexor {
namespace {

// Builds the folder in two steps: first the meter's own database with settings and intervals, then
// the settings database, filled by saving a hand-made setup state that lists the same meter.
TEST(ProgramData, DISABLED_RegistrarWithAMonthOfIntervals) {
  const char* folder = std::getenv("VEXOR_PROGRAM_DATA");
  if (folder == nullptr) GTEST_SKIP() << "VEXOR_PROGRAM_DATA not set";
  std::filesystem::create_directories(folder);
  SetupEnvironment env;
  // The trailing slash is needed because file names are appended to this string directly.
  env.DataFolder = std::string(folder) + "/";
  env.ExportFolder = std::string(folder) + "/Exportados/";
  const double start = DateSerial(2023, 9, 1);
  {
    test::SimulationDb db(env.DataFolder + "000001.mdb");
    db.AddSettings(1, DateSerial(2023, 1, 1),
                   test::SettingsText({{"K", " 1"}, {"Demanda FP", " 250"}, {"Meta segunda-feira", " 9000"}}));
    std::vector<test::IntervalRow> rows;
    // Each hour gives one call with its own quarter-hour bounds: h = 0 spans 00:15 to 01:00 on 1
    // September, and h = 719 ends at 2880/96 = 30 days, 1 October 00:00. The first pulse count
    // climbs from 40 to 155 over a day; the second repeats every 17 hours, so the days differ.
    for (int h = 0; h < 24 * 30; ++h)
      for (const test::IntervalRow& r : test::QuarterHourRows(start + (h * 4 + 1) / 96.0, start + (h * 4 + 4) / 96.0,
                                                              test::PulseOctets(40 + 5 * (h % 24), 15 + (h % 17))))
        rows.push_back(r);
    db.AddIntervals(1, rows);
  }
  const std::string settings = env.DataFolder + kSettingsDatabaseFileName;
  // A settings database left by an earlier run is kept, and the saves below go into it.
  if (!std::filesystem::exists(settings)) {
    ASSERT_TRUE(DatabaseCreate(settings, GetSettingsDatabaseSchema()).ok());
  }
  SetupUnitsState s;
  SetupVexorUnitRow reg;
  // The part before the hyphen matches the name of the database written above, 000001.mdb.
  reg.Id = "000001-1";
  reg.UnitType = 1;
  reg.Context = 0x81;
  reg.Identification = "Subestação Norte";
  reg.ConnType = 0;
  reg.Baudrate = 9600;
  reg.MaxLimit = {500, 1, 10000, 0};
  // The standard menus, which list every unit.
  s.MenuFlags = {true, false, true, false, true, false};
  s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
  ASSERT_TRUE(s.Tree.Add("Units", TreeChild, "node0", reg.Identification, "Meter"));
  s.Tree.Find("node0")->Tag = 0;
  s.UnitTreeMap.push_back({0, 1});
  s.VexorUnitRows.push_back(reg);
  // Expectations, not assertions, so the menus are still saved when saving the units fails.
  EXPECT_TRUE(UnitsSave(s, env).Ok);
  EXPECT_TRUE(MenusSave(s, env).Ok);
}

}  // namespace
}  // namespace vexor
