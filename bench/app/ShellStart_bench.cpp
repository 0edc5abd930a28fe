// The start-up sequence from ShowForm to MsgBoxEnable with the pacing off,
// over no units (what the others are read against), 1000 and 10,000
// off-line units, each in a file of its own, and the opening of the
// 1000-entry units menu.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMenu>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>

#include "BenchApp.h"
#include "app/shell/ProgramValues.h"
#include "app/ui/MdiFrmMain.h"
#include "app/ui/frmSplash.h"
#include "common/AppInfo.h"
#include "platform/MemorySecretBackend.h"
#include "platform/SecretStore.h"
#include "platform/SystemFolders.h"
#include "platform/moduleRegistry.h"
#include "setup/SetupRecords.h"
#include "setup/SetupSettings.h"
#include "support/TempDir.h"
#include "units/registry/RegisterAllUnitTypes.h"

namespace {

namespace fs = std::filesystem;

struct World {
  explicit World(int units) {
    bench::EnsureApp<QApplication>();
    vexor::RegisterAllUnitTypes();
    program = (dir / "program").string();
    for (const char* sub : {"Memórias", "Exportados", "Plug-ins"}) fs::create_directories(dir / "program" / sub);
    vexor::SetSecretBackends(std::make_unique<vexor::MemorySecretBackend>(),
                             std::make_unique<vexor::MemorySecretBackend>());
    Use();
    vexor::SetupUnitsState s;
    s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
    for (int i = 0; i < units; ++i) {
      vexor::SetupVexorUnitRow row;
      char id[16];
      std::snprintf(id, sizeof id, "%06d-1", 100 + i);
      row.Id = id;
      row.Context = 1;
      row.Identification = std::string("Medidor ") + id;
      row.Enabled = false;  // off-line: nothing polls them
      row.ConnType = 2;
      row.Baudrate = 9600;
      const std::string key = "node" + std::to_string(i);
      s.Tree.Add("Units", vexor::TreeChild, key, row.Identification, "Vexor");
      s.Tree.Find(key)->Tag = i;
      s.UnitTreeMap.push_back({i, 0});
      s.VexorUnitRows.push_back(row);
    }
    vexor::SetupEnvironment env;
    env.DataFolder = vexor::DataFolder();
    env.ExportFolder = vexor::ExportFolder();
    ok = vexor::UnitsSave(s, env).Ok;
  }
  // The program's folders and settings are this installation's.
  void Use() const {
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    vexor::SetupSystemFolders(program);
  }
  vexor::test::TempDir dir;
  std::string program;
  bool ok = false;
};

// Never destroyed: the application must outlive everything Qt tears down at exit.
World& TheWorld(int units) {
  static std::map<int, World*> worlds;
  World*& w = worlds[units];
  if (w == nullptr) w = new World(units);
  w->Use();
  return *w;
}

struct Started {
  std::unique_ptr<vexor::MdiFrmMain> main;
  std::unique_ptr<vexor::frmLoadSettings> loader;
};

Started Start(const World& world) {
  Started s;
  vexor::QuitState = 0;
  s.main = std::make_unique<vexor::MdiFrmMain>();
  vexor::LoaderShell shell;
  shell.MainEventHandler = &s.main->mEventHandler();
  shell.Connections = &s.main->xConnection;
  shell.Log = [](const std::string&) {};
  shell.DeleteLog = [] {};
  s.loader = std::make_unique<vexor::frmLoadSettings>(vexor::ProgramObjects(), shell);
  vexor::frmSplash splash(*s.main, *s.loader, world.program);
  splash.SetFrameInterval(0);
  splash.ShowForm();
  return s;
}

// lastRunClean: the ordinary start after a clean quit of this version;
// otherwise the first start of a version, with the full database check.
void StartRepeatedly(benchmark::State& state, bool lastRunClean) {
  const int units = static_cast<int>(state.range(0));
  const World& world = TheWorld(units);
  if (!world.ok) {
    state.SkipWithError("settings not saved");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    vexor::RegistrySetValue(vexor::RegRoot::CurrentUser, "VexorMondrelVersion",
                            lastRunClean ? vexor::kVersionText : std::string_view("0.0.0"));
    vexor::SetShutDownOk(lastRunClean);
    state.ResumeTiming();
    Started s = Start(world);
    if (vexor::ProgramObjects().UnitsCount() != units || !s.main->MsgBoxes().MsgBoxEnabled()) {
      state.SkipWithError("start-up did not load the units");
      return;
    }
    state.PauseTiming();
    s.main.reset();
    s.loader.reset();
    state.ResumeTiming();
  }
}

void BM_ShowFormToUnits(benchmark::State& state) { StartRepeatedly(state, true); }
void BM_ShowFormToUnitsFullCheck(benchmark::State& state) { StartRepeatedly(state, false); }
BENCHMARK(BM_ShowFormToUnits)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShowFormToUnitsFullCheck)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

// One opening of the units menu with its 1000 entries; `relayout` how the
// menu gets there: 0 opened before (its layout kept), 1 one entry renamed
// (a unit's settings loaded again), 2 the menus built anew (a reload).
void OpenUnitsMenu(benchmark::State& state, int relayout) {
  const World& world = TheWorld(1000);
  if (!world.ok) {
    state.SkipWithError("settings not saved");
    return;
  }
  Started s = Start(world);
  QMenu* menu = s.main->UnitsMenu();
  if (menu->actions().size() < 1000) {
    state.SkipWithError("menu not built");
    return;
  }
  const vexor::MenusModel model = s.loader->BuildMenusModel();
  menu->popup(QPoint(0, 0));
  QCoreApplication::processEvents();
  menu->hide();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (relayout == 1) {
      QAction* last = menu->actions().back();
      last->setText(QStringLiteral("Medidor %1").arg(++n));
    } else if (relayout == 2) {
      s.main->ApplyMenus(model);
      menu = s.main->UnitsMenu();
    }
    state.ResumeTiming();
    menu->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    state.PauseTiming();
    menu->hide();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

void BM_Open1000EntryUnitsMenu(benchmark::State& state) { OpenUnitsMenu(state, 0); }
void BM_Open1000EntryUnitsMenuAfterRename(benchmark::State& state) { OpenUnitsMenu(state, 1); }
void BM_Open1000EntryUnitsMenuRebuilt(benchmark::State& state) { OpenUnitsMenu(state, 2); }
BENCHMARK(BM_Open1000EntryUnitsMenu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open1000EntryUnitsMenuAfterRename)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open1000EntryUnitsMenuRebuilt)->Unit(benchmark::kMillisecond);

}  // namespace
