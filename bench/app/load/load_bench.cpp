// From the application settings to every unit loaded, filed with the web
// manager, handed to the transports and in the menus, for an installation of
// web-fed registrar meters (four per registrar). Reports the time per unit,
// the full check and the peak memory per unit.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <string>

#include "BenchApp.h"
#include "app/load/AppSettingsLoad.h"
#include "app/load/frmLoadSettings.h"
#include "comm/xConnection.h"
#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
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

class NoMenus : public IMenuSink_ {
 public:
  void ApplyMenus(const MenusModel& m) override { benchmark::DoNotOptimize(m.Kinds[0].Popup.size()); }
};

void Load(benchmark::State& state, bool fullCheck, bool withUnits = true) {
  bench::EnsureApp();
  RegisterAllUnitTypes();
  const int meters = static_cast<int>(state.range(0));
  Installation inst(meters);
  xConnection connections;
  NoMenus menus;
  for (auto _ : state) {
    LoadedObjects objects;
    LoaderShell shell;
    shell.Connections = &connections;
    shell.ProcessEvents = [] {};
    shell.Log = [](const std::string&) {};
    // Without units: the loader's own database pass alone.
    if (!withUnits) shell.CreateUnit = [](std::int32_t) { return std::unique_ptr<Unit_>(); };
    frmLoadSettings loader(objects, shell);
    LoadAppSettings();
    bool logged = false;
    if (!loader.LoadDatabases(fullCheck, {}, logged)) state.SkipWithError("load failed");
    for (const auto& unit : objects.Units) connections.AddClient(*unit, false, false);
    loader.LoadMenus(menus);
    if (withUnits && objects.UnitsCount() != meters) state.SkipWithError("units missing");
    state.PauseTiming();
    for (const auto& unit : objects.Units) connections.RemoveClient(*unit);
    state.ResumeTiming();
  }
  if (meters == 0) return;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["per_unit_ms"] = benchmark::Counter(
      static_cast<double>(meters), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["peak_rss_kib_per_unit"] = static_cast<double>(usage.ru_maxrss) / meters;
}

void BM_StartUpLoad(benchmark::State& state) { Load(state, false); }
void BM_StartUpLoadFullCheck(benchmark::State& state) { Load(state, true); }
void BM_DatabasePassWithoutUnits(benchmark::State& state) { Load(state, false, false); }

// The empty start (0) is what the other sizes are read against.
BENCHMARK(BM_StartUpLoad)->Arg(0)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartUpLoadFullCheck)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_DatabasePassWithoutUnits)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
