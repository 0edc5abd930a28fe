// The setup window over 1000 units: the load, the opening of the window, the
// save of the units alone and the whole save (units, facilities and menus).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchApp.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "setup/ui/frmSetupUnits.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/registry/RegisterAllUnitTypes.h"

namespace {

namespace fs = std::filesystem;

struct World {
  World() {
    bench::EnsureApp<QApplication>();
    vexor::RegisterAllUnitTypes();
    fs::create_directories(dir / "dados");
    env.DataFolder = (dir / "dados").string() + "/";
    env.ExportFolder = (dir / "exp").string() + "/";
    ok = vexor::DatabaseCreate(env.DataFolder + vexor::kSettingsDatabaseFileName, vexor::GetSettingsDatabaseSchema())
             .ok();
    vexor::SetupUnitsState s;
    s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
    // Registrars, flow registrars and meters; each new unit goes first.
    for (int i = 0; i < 1000; ++i) {
      const std::string key = vexor::UnitNodeInsert(s, "Units");
      const std::int32_t type = i % 4 == 0 ? 4 : i % 4 == 1 ? 32 : 0;
      ok = ok && vexor::UnitAddNew(s, key, {type, 100 + i, type == 0 ? 1 : 0}, {}) == vexor::UnitAddResult::Added;
    }
    vexor::SetupFacilityRow f;
    f.Id = "000001";
    f.Name = "Condomínio";
    for (int m = 0; m < 50; ++m) {
      char index[8];
      std::snprintf(index, sizeof index, ".%04d", m + 1);
      f.Members.push_back({index, "Kron-MultK-" + s.MeterUnitRows[m].Id, "", "Loja", 0.01, 2});
    }
    s.Facilities = {f};
    s.MenuFlags = {true, false, true, false, true, false};
    ok = ok && vexor::SettingsSave(s, env).Ok;
  }
  vexor::test::TempDir dir;
  vexor::SetupEnvironment env;
  bool ok = false;
};

World& TheWorld() {
  static World* w = new World;
  return *w;
}

vexor::SetupUnitsState Loaded() {
  vexor::SetupUnitsState s;
  (void)vexor::UnitsLoad(s, TheWorld().env);
  (void)vexor::FacilitiesLoad(s, TheWorld().env);
  (void)vexor::MenusLoad(s, TheWorld().env);
  return s;
}

void BM_Load(benchmark::State& state) {
  if (!TheWorld().ok) state.SkipWithError("no settings");
  for (auto _ : state) benchmark::DoNotOptimize(Loaded());
}
BENCHMARK(BM_Load)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WindowOpen(benchmark::State& state) {
  if (!TheWorld().ok) state.SkipWithError("no settings");
  for (auto _ : state) {
    vexor::frmSetupUnits w(nullptr, TheWorld().env, {});
    w.ShowForm("Units");
    QApplication::processEvents();
    benchmark::DoNotOptimize(w.LoadResult().Ok);
  }
}
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole save first: the units save alone leaves the facilities list empty.
void BM_SettingsSave(benchmark::State& state) {
  if (!TheWorld().ok) state.SkipWithError("no settings");
  for (auto _ : state) {
    state.PauseTiming();
    vexor::SetupUnitsState s = Loaded();
    state.ResumeTiming();
    if (!vexor::SettingsSave(s, TheWorld().env).Ok) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UnitsSave(benchmark::State& state) {
  if (!TheWorld().ok) state.SkipWithError("no settings");
  for (auto _ : state) {
    state.PauseTiming();
    vexor::SetupUnitsState s = Loaded();
    state.ResumeTiming();
    if (!vexor::UnitsSave(s, TheWorld().env).Ok) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_UnitsSave)->Unit(benchmark::kMillisecond)->Iterations(3);

// The units save when every unit's row changes (as when a unit is put first
// and every position moves): one commit per unit.
void BM_UnitsSaveEveryRowChanged(benchmark::State& state) {
  if (!TheWorld().ok) state.SkipWithError("no settings");
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vexor::SetupUnitsState s = Loaded();
    const std::string suffix = " " + std::to_string(++n);
    for (auto& row : s.VexorUnitRows) row.Identification += suffix;
    for (auto& row : s.MeterUnitRows) row.Identification += suffix;
    state.ResumeTiming();
    if (!vexor::UnitsSave(s, TheWorld().env).Ok) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_UnitsSaveEveryRowChanged)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
