// The setup window over 1000 and 10,000 units: the load, the opening of the
// window, the save of the units alone and the whole save (units, facilities
// and menus), of the settings as loaded, of one unit changed and of every
// unit changed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "BenchApp.h"
#include "BenchSite.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "setup/ui/frmSetupUnits.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/registry/RegisterAllUnitTypes.h"

namespace {

namespace fs = std::filesystem;

// A data folder holding an empty settings database.
vexor::SetupEnvironment EmptyFolder(const fs::path& dir) {
  fs::create_directories(dir / "dados");
  vexor::SetupEnvironment env;
  env.DataFolder = (dir / "dados").string() + "/";
  env.ExportFolder = (dir / "exp").string() + "/";
  if (!vexor::DatabaseCreate(env.DataFolder + vexor::kSettingsDatabaseFileName, vexor::GetSettingsDatabaseSchema())
           .ok())
    env.DataFolder.clear();
  return env;
}

// `units` new units as "Nova unidade" adds them: registrars, flow registrars
// and meters; each new unit goes first.
bool AddNewUnits(vexor::SetupUnitsState& s, int units) {
  s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
  for (int i = 0; i < units; ++i) {
    const std::string key = vexor::UnitNodeInsert(s, "Units");
    const std::int32_t type = i % 4 == 0 ? 4 : i % 4 == 1 ? 32 : 0;
    if (vexor::UnitAddNew(s, key, {type, 100 + i, type == 0 ? 1 : 0}, {}) != vexor::UnitAddResult::Added) return false;
  }
  return true;
}

struct World {
  explicit World(int units) {
    bench::EnsureApp<QApplication>();
    vexor::RegisterAllUnitTypes();
    env = EmptyFolder(dir.path());
    vexor::SetupUnitsState s;
    ok = !env.DataFolder.empty() && AddNewUnits(s, units);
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

// One installation per size, made on first use and kept for the run.
World& TheWorld(int units = 1000) {
  static std::map<int, std::unique_ptr<World>> worlds;
  std::unique_ptr<World>& w = worlds[units];
  if (!w) w = std::make_unique<World>(units);
  return *w;
}

vexor::SetupUnitsState Loaded(int units = 1000) {
  vexor::SetupUnitsState s;
  (void)vexor::UnitsLoad(s, TheWorld(units).env);
  (void)vexor::FacilitiesLoad(s, TheWorld(units).env);
  (void)vexor::MenusLoad(s, TheWorld(units).env);
  return s;
}

void BM_Load(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  if (!TheWorld(units).ok) state.SkipWithError("no settings");
  for (auto _ : state) benchmark::DoNotOptimize(Loaded(units));
}
BENCHMARK(BM_Load)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WindowOpen(benchmark::State& state) {
  const int units = static_cast<int>(state.range(0));
  if (!TheWorld(units).ok) state.SkipWithError("no settings");
  for (auto _ : state) {
    vexor::frmSetupUnits w(nullptr, TheWorld(units).env, {});
    w.ShowForm("Units");
    QApplication::processEvents();
    benchmark::DoNotOptimize(w.LoadResult().Ok);
  }
}
BENCHMARK(BM_WindowOpen)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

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
    bench::RenameUnits(s, ++n, true);
    state.ResumeTiming();
    if (!vexor::UnitsSave(s, TheWorld().env).Ok) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_UnitsSaveEveryRowChanged)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole Salvar as the user clicks it in the window: the settings loaded
// (the window opened) outside the timing, then one unit's name changed
// (changeAll: every unit's) and everything saved, facility and menus included.
void Salvar(benchmark::State& state, bool changeAll) {
  if (!TheWorld().ok) state.SkipWithError("no settings");
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    vexor::SetupUnitsState s = Loaded();
    bench::RenameUnits(s, ++n, changeAll);
    state.ResumeTiming();
    if (!vexor::SettingsSave(s, TheWorld().env).Ok) state.SkipWithError("save failed");
  }
}
void BM_SalvarChangingOne(benchmark::State& state) { Salvar(state, false); }
void BM_SalvarChangingAll(benchmark::State& state) { Salvar(state, true); }
BENCHMARK(BM_SalvarChangingOne)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SalvarChangingAll)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole save of an installation whose units are all new: each new unit
// file is created with its row. Against the same save of the same units
// once their files exist (BM_UnitsSaveEveryRowChanged writes each row anew).
void BM_SettingsSaveCreatingUnits(benchmark::State& state) {
  bench::EnsureApp<QApplication>();
  vexor::RegisterAllUnitTypes();
  std::optional<vexor::test::TempDir> dir;
  for (auto _ : state) {
    state.PauseTiming();
    dir.reset();  // the last one's files go outside the timing
    dir.emplace();
    const vexor::SetupEnvironment env = EmptyFolder(dir->path());
    vexor::SetupUnitsState s;
    if (env.DataFolder.empty() || !AddNewUnits(s, static_cast<int>(state.range(0)))) {
      state.SkipWithError("no settings");
      return;
    }
    state.ResumeTiming();
    if (!vexor::SettingsSave(s, env).Ok) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SettingsSaveCreatingUnits)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
