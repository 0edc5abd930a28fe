// Makes an installation for start_program.sh as the setup window's save makes
// one: under <root>/share (XDG_DATA_HOME), with <units> off-line units added
// as "Nova unidade" adds them, of the types a mixed site has; with
// "facility", also a facility of every meter among them.
// Usage: bench_make_installation <root> <units> [facility]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "BenchSite.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "facility")) {
    std::fprintf(stderr, "usage: %s <root> <units> [facility]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  const int units = std::atoi(argv[2]);
  std::optional<bench::NewSite> site = bench::MakeNewSite(root);
  if (!site) return 1;
  const vexor::SetupEnvironment& env = site->Env;
  vexor::SetupUnitsState& s = site->Units;
  // Registrar meters, flow registrars and Modbus meters.
  for (int i = 0; i < units; ++i) {
    const std::string key = vexor::UnitNodeInsert(s, "Units");
    const std::int32_t type = i % 4 == 0 ? 4 : i % 4 == 1 ? 32 : 0;
    if (vexor::UnitAddNew(s, key, {type, 100 + i, type == 0 ? 1 : 0}, {}) != vexor::UnitAddResult::Added) return 1;
  }
  for (auto& row : s.VexorUnitRows) row.Enabled = false;
  for (auto& row : s.MeterUnitRows) row.Enabled = false;
  if (argc == 4) bench::AddMeterFacility(*site);
  const vexor::SetupResult saved = vexor::SettingsSave(s, env);
  if (!saved.Ok) std::fprintf(stderr, "%s\n", saved.Message.c_str());
  return saved.Ok ? 0 : 1;
}
