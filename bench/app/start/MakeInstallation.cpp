// Makes an installation for start_program.sh as the setup window's save makes
// one: under <root>/share (XDG_DATA_HOME), with <units> off-line units added
// as "Nova unidade" adds them, of the types a mixed site has.
// Usage: bench_make_installation <root> <units>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/SystemFolders.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/registry/RegisterAllUnitTypes.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <root> <units>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const int units = std::atoi(argv[2]);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
  vexor::RegisterAllUnitTypes();
  // No program folder of its own: the folders go under XDG_DATA_HOME, where
  // the program started from its build folder finds them.
  if (!vexor::SetupSystemFolders((root / "no-program").string())) return 1;
  vexor::SetupEnvironment env;
  env.DataFolder = vexor::DataFolder();
  env.ExportFolder = vexor::ExportFolder();
  const std::string settings = env.DataFolder + vexor::kSettingsDatabaseFileName;
  if (!std::filesystem::exists(settings) && !vexor::DatabaseCreate(settings, vexor::GetSettingsDatabaseSchema()).ok())
    return 1;
  vexor::SetupUnitsState s;
  s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
  // Registrar meters, flow registrars and Modbus meters.
  for (int i = 0; i < units; ++i) {
    const std::string key = vexor::UnitNodeInsert(s, "Units");
    const std::int32_t type = i % 4 == 0 ? 4 : i % 4 == 1 ? 32 : 0;
    if (vexor::UnitAddNew(s, key, {type, 100 + i, type == 0 ? 1 : 0}, {}) != vexor::UnitAddResult::Added) return 1;
  }
  for (auto& row : s.VexorUnitRows) row.Enabled = false;
  for (auto& row : s.MeterUnitRows) row.Enabled = false;
  const vexor::SetupResult saved = vexor::SettingsSave(s, env);
  if (!saved.Ok) std::fprintf(stderr, "%s\n", saved.Message.c_str());
  return saved.Ok ? 0 : 1;
}
