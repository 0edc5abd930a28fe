// From the application settings to every unit loaded, filed with the web
// manager, handed to the transports and in the menus, for an installation of
// web-fed registrar meters (four per registrar) and for a mixed one made by
// the setup save (registrar meters, flow registrars and Modbus meters, each
// file new and so owing the server a restore). Reports the time per unit,
// the loading thread's own CPU time per unit (the window's thread in the
// program: what the units cost there once the check's workers are done), the
// full check and the peak memory per unit. Each timed start begins as a
// new process does, knowing nothing of the checks before.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "BenchApp.h"
#include "BenchSite.h"
#include "app/load/AppSettingsLoad.h"
#include "app/load/UnitCheckMemo.h"
#include "app/load/frmLoadSettings.h"
#include "comm/xConnection.h"
#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/Unit_.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/registry/RegisterAllUnitTypes.h"

namespace {

using namespace vexor;
namespace fs = std::filesystem;

struct Installation {
  fs::path root;
  std::string data;

  explicit Installation(int meters) {
    char tmpl[] = "/tmp/load_bench_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    root = tmpl;
    const fs::path program = root / "program";
    for (const char* sub : {"Memórias", "Exportados", "Plug-ins"}) fs::create_directories(program / sub);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    if (!SetupSystemFolders(program.string())) abort();
    data = DataFolder();
    const std::string settings = data + kSettingsDatabaseFileName;
    if (!DatabaseCreate(settings, GetSettingsDatabaseSchema()).ok()) abort();
    const std::string model = data + "model.mdb";
    if (!DatabaseCreate(model, GetUnitDatabaseSchema(0)).ok()) abort();
    DaoResult<DaoDatabase> s = DaoDatabase::Open(settings);
    DaoResult<DaoRecordset> listed = OpenTable(*s, "Unidades remotas Vexor");
    (void)s->BeginTrans();
    for (int r = 0; r * 4 < meters; ++r) {
      char serial[16];
      std::snprintf(serial, sizeof serial, "%06d", r + 1);
      const std::string file = data + serial + ".mdb";
      fs::copy_file(model, file);
      DaoResult<DaoDatabase> db = DaoDatabase::Open(file);
      DaoResult<DaoRecordset> general = OpenTable(*db, "Configurações gerais");
      (void)db->BeginTrans();
      for (int m = 1; m <= 4 && r * 4 + m <= meters; ++m) {
        const std::string id = std::string(serial) + "-" + std::to_string(m);
        (void)general->AddNew();
        RowWriter w(*general);
        w.Set("Id", id);
        w.Set("Índice", r * 4 + m - 1);
        w.Set("Habilitado", true);
        w.Set("Identificação", "Medidor " + id);
        w.Set("Conexão", 2);
        w.Set("Baud", 9600);
        (void)general->Update();
        (void)listed->AddNew();
        RowWriter l(*listed);
        l.Set("Id", id);
        l.Set("Tipo", 0);
        l.Set("Contexto", m);
        (void)listed->Update();
      }
      (void)db->CommitTrans();
    }
    (void)s->CommitTrans();
    fs::remove(model);
  }
  ~Installation() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// The setup save's installation of `units` off-line units of the types a
// mixed site has, as bench_make_installation makes it for the program, with
// a facility of every Modbus meter (250 of 1000 units).
struct MixedInstallation {
  fs::path root;
  std::optional<bench::NewSite> site;
  bool ok = false;

  explicit MixedInstallation(int units) {
    char tmpl[] = "/tmp/load_bench_mixed_XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    root = tmpl;
    site = bench::MakeNewSite(root);
    if (!site) return;
    for (int i = 0; i < units; ++i) {
      const std::string key = UnitNodeInsert(site->Units, "Units");
      const std::int32_t type = i % 4 == 0 ? 4 : i % 4 == 1 ? 32 : 0;
      if (UnitAddNew(site->Units, key, {type, 100 + i, type == 0 ? 1 : 0}, {}) != UnitAddResult::Added) return;
    }
    for (auto& row : site->Units.VexorUnitRows) row.Enabled = false;
    for (auto& row : site->Units.MeterUnitRows) row.Enabled = false;
    bench::AddMeterFacility(*site);
    ok = SettingsSave(site->Units, site->Env).Ok;
  }
  ~MixedInstallation() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Sets the times of every unit file of the program's data folder to now.
void TouchUnitFiles() {
  for (const fs::directory_entry& e : fs::directory_iterator(DataFolder())) {
    const std::string name = e.path().filename().string();
    if (name.ends_with(".mdb") && name != kSettingsDatabaseFileName)
      ::utimensat(AT_FDCWD, e.path().c_str(), nullptr, 0);
  }
}

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

class NoMenus : public IMenuSink_ {
 public:
  void ApplyMenus(const MenusModel& m) override { benchmark::DoNotOptimize(m.Kinds[0].Popup.size()); }
};

// What a clean close leaves for the next start, and that start's arming of it
// in a new process, which knows nothing of this one's checks otherwise.
void CloseCleanlyAndRestart() {
  const std::string cache = DataFolder() + kKeptChecksFileName;
  if (!SaveKeptUnitChecks(cache)) abort();
  ForgetKeptUnitChecks();
  ArmKeptUnitChecks(cache, true);
}

// reload: each timed load replaces the units of the load before, as the
// reload after a Salvar does (the first load is not timed). cached: each
// start follows a clean close, whose kept checks it reads.
void Load(benchmark::State& state, bool fullCheck, bool withUnits = true, bool mixed = false, bool reload = false,
          bool cached = false) {
  bench::EnsureApp();
  RegisterAllUnitTypes();
  const int meters = static_cast<int>(state.range(0));
  std::optional<Installation> registrars;
  std::optional<MixedInstallation> site;
  if (mixed) {
    if (!site.emplace(meters).ok) {
      state.SkipWithError("installation not saved");
      return;
    }
  } else {
    registrars.emplace(meters);
  }
  xConnection connections;
  NoMenus menus;
  double threadMs = 0;
  LoaderShell shell;
  shell.Connections = &connections;
  shell.ProcessEvents = [] {};
  shell.Log = [](const std::string&) {};
  // Without units: the loader's own database pass alone.
  if (!withUnits) shell.CreateUnit = [](std::int32_t) { return std::unique_ptr<Unit_>(); };
  std::optional<LoadedObjects> kept;
  std::optional<frmLoadSettings> reloader;
  if (reload) {
    reloader.emplace(kept.emplace(), shell);
    LoadAppSettings();
    bool logged = false;
    if (!reloader->LoadDatabases(fullCheck, {}, logged)) state.SkipWithError("load failed");
  }
  if (cached) {
    {
      LoadedObjects objects;
      frmLoadSettings loader(objects, shell);
      LoadAppSettings();
      bool logged = false;
      if (!loader.LoadDatabases(fullCheck, {}, logged)) state.SkipWithError("load failed");
    }
    CloseCleanlyAndRestart();
  }
  for (auto _ : state) {
    const double threadFrom = ThreadCpuMs();
    std::optional<LoadedObjects> fresh;
    std::optional<frmLoadSettings> once;
    LoadedObjects& objects = reload ? *kept : fresh.emplace();
    frmLoadSettings& loader = reload ? *reloader : once.emplace(objects, shell);
    LoadAppSettings();
    bool logged = false;
    if (!loader.LoadDatabases(fullCheck, {}, logged)) state.SkipWithError("load failed");
    for (const auto& unit : objects.Units) connections.AddClient(*unit, false, false);
    loader.LoadMenus(menus);
    if (withUnits && objects.UnitsCount() != meters) state.SkipWithError("units missing");
    threadMs += ThreadCpuMs() - threadFrom;
    state.PauseTiming();
    for (const auto& unit : objects.Units) connections.RemoveClient(*unit);
    if (cached) {
      once.reset();
      fresh.reset();
      CloseCleanlyAndRestart();
    } else if (!reload) {
      // A start is a new process, which knows nothing of an earlier check:
      // every unit file changes its times, so none is taken as already checked.
      TouchUnitFiles();
    }
    state.ResumeTiming();
  }
  if (meters == 0) return;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["per_unit_ms"] = benchmark::Counter(
      static_cast<double>(meters), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_rss_kib_per_unit"] = static_cast<double>(usage.ru_maxrss) / meters;
  state.counters["thread_cpu_ms_per_unit"] = threadMs / static_cast<double>(state.iterations()) / meters;
}

// What the user waits for after clicking "Salvar" in the setup window of the
// mixed installation (its settings loaded outside the timing, as the window
// opened): the save, then the reload of every unit, with one unit's name
// changed (changeAll: every unit's).
void SalvarAndReload(benchmark::State& state, bool changeAll) {
  bench::EnsureApp();
  RegisterAllUnitTypes();
  const int units = static_cast<int>(state.range(0));
  MixedInstallation installation(units);
  if (!installation.ok) {
    state.SkipWithError("installation not saved");
    return;
  }
  const SetupEnvironment& env = installation.site->Env;
  xConnection connections;
  NoMenus menus;
  LoaderShell shell;
  shell.Connections = &connections;
  shell.ProcessEvents = [] {};
  shell.Log = [](const std::string&) {};
  LoadedObjects objects;
  frmLoadSettings loader(objects, shell);
  LoadAppSettings();
  bool logged = false;
  if (!loader.LoadDatabases(false, {}, logged)) state.SkipWithError("load failed");
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SetupUnitsState s;
    (void)UnitsLoad(s, env);
    (void)FacilitiesLoad(s, env);
    (void)MenusLoad(s, env);
    bench::RenameUnits(s, ++n, changeAll);
    state.ResumeTiming();
    if (!SettingsSave(s, env).Ok) state.SkipWithError("save failed");
    LoadAppSettings();
    if (!loader.LoadDatabases(false, {}, logged)) state.SkipWithError("reload failed");
    loader.LoadMenus(menus);
    if (objects.UnitsCount() != units) state.SkipWithError("units missing");
  }
}

void BM_StartUpLoad(benchmark::State& state) { Load(state, false); }
void BM_StartUpLoadFullCheck(benchmark::State& state) { Load(state, true); }
void BM_StartUpLoadAfterCleanClose(benchmark::State& state) { Load(state, false, true, false, false, true); }
void BM_DatabasePassWithoutUnits(benchmark::State& state) { Load(state, false, false); }
void BM_StartUpLoadMixed(benchmark::State& state) { Load(state, false, true, true); }
void BM_ReloadMixed(benchmark::State& state) { Load(state, false, true, true, true); }
void BM_SalvarAndReloadChangingOne(benchmark::State& state) { SalvarAndReload(state, false); }
void BM_SalvarAndReloadChangingAll(benchmark::State& state) { SalvarAndReload(state, true); }

// The empty start (0) is what the other sizes are read against.
BENCHMARK(BM_StartUpLoad)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartUpLoadAfterCleanClose)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartUpLoadFullCheck)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DatabasePassWithoutUnits)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartUpLoadMixed)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReloadMixed)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SalvarAndReloadChangingOne)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SalvarAndReloadChangingAll)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
