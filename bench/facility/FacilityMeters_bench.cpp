// A month for 300 meters read from their own databases: the first run
// (every meter reads its period, every share is stored) and a rerun of the
// same period, which reads and writes nothing new; the goal of the rerun is
// below one second. A rerun after a reload (new meter objects) reads every
// period again but still writes nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "common/DaySerial.h"
#include "facility/Facility.h"
#include "facility/database_meter_fixture.h"
#include "facility/modFacility.h"
#include "platform/DaoDatabase.h"
#include "reports/ReportTextMeter.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/registry/RegisterAllUnitTypes.h"

namespace vexor {
namespace {

const double kMay = DateSerial(2026, 5, 1);
// May has 31 days of 96 quarter hours, 2976 intervals, the bound of the row loop below.
const double kJune = DateSerial(2026, 6, 1);
constexpr std::size_t kMeters = 300;

// The file name, the member row's Id and the loaded meter are all built from this one id, so a
// change here keeps the three in step.
std::string MeterId(std::size_t i) { return std::to_string(10000000 + i); }

// Writes one database per meter and one facility database into a temporary folder. paths[i]
// belongs to MeterId(i), an order Loaded relies on. The folder lives as long as this object, so a
// Site must outlive each Loaded made from it.
struct Site {
  test::TempDir dir;
  std::string folder;
  std::vector<std::string> paths;

  Site() {
    RegisterAllUnitTypes();
    folder = dir.path().string() + "/";
    const DatabaseSchema schema = GetABBM1M30DatabaseSchema();
    for (std::size_t i = 0; i < kMeters; ++i) {
      const std::string path = folder + UnitDatabaseFileName(62, MeterId(i));
      if (!DatabaseCreate(path, schema)) std::abort();
      DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
      (void)db->BeginTrans();
      DaoResult<DaoRecordset> rs = db->OpenRecordset("Medições");
      double reading = 1000.0 * static_cast<double>(i);
      // Runs one hour past both ends of the month, so that readings exist at and around both
      // boundaries: q = -4 is 23:00 on 30 April, q = 0 midnight on 1 May, q = 2976 midnight on 1
      // June and q = 2980 01:00 that day, 2985 rows in all.
      for (int q = -4; q <= 2976 + 4; ++q) {
        (void)rs->AddNew();
        (void)rs->SetField(0, DaoValue(kMay + q / 96.0));
        (void)rs->SetField(1, DaoValue(reading));
        // The column is a running register, raised by 0 to 49 after each row and so never falling.
        // Meter 1 starts at 1000, then stores 1007 and 1015.
        reading += static_cast<double>((i * 7 + static_cast<std::size_t>(q + 4)) % 50);
        if (!rs->Update()) std::abort();
      }
      rs->Close();
      (void)db->CommitTrans();
      paths.push_back(path);
    }
    // The number 1 must match the one Loaded passes to LoadSettings.
    const std::string path = FacilityDatabaseName(folder, 1);
    (void)DatabaseCreate(path, GetFacilityDatabaseSchema());
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    (void)db->BeginTrans();
    const auto add = [&](const char* table, const std::vector<std::pair<const char*, DaoValue>>& fields) {
      DaoResult<DaoRecordset> rs = db->OpenRecordset(table);
      (void)rs->AddNew();
      for (const auto& [name, value] : fields) (void)rs->SetField(name, value);
      (void)rs->Update();
    };
    add("Configurações gerais", {{"Id", DaoValue("000001")}, {"Índice", DaoValue(0)}});
    for (std::size_t i = 0; i < kMeters; ++i) {
      // The five-digit part has a fixed width, so text order equals numeric order. The K shares
      // add up to 1, and the first two members get billing types 0 and 1, the rest type 2.
      add("Unidades", {{"Índice", DaoValue("." + std::to_string(10000 + i))},
                       {"Id", DaoValue(UnitKey(62, MeterId(i)))},
                       {"K", DaoValue(1.0 / static_cast<double>(kMeters))},
                       {"Tipo de faturamento", DaoValue(static_cast<std::int32_t>(i < 2 ? i : 2))}});
    }
    // One row for each end of the period; the dates must be the same two values the reports are
    // asked for.
    for (double date : {kMay, kJune}) {
      add("Faturamentos", {{"Data", DaoValue(date)},
                           {"Consumo total kWh", DaoValue(50000.0)},
                           {"Tarifa", DaoValue("B3")},
                           {"Tarifa R$/kWh", DaoValue(0.8)},
                           {"Geração R$", DaoValue(100.0)},
                           {"Parcela adicional R$", DaoValue(20.0)},
                           {"Faturamento da área comum", DaoValue(true)}});
    }
    (void)db->CommitTrans();
  }
};

// Owns the meters and hands the facility plain pointers to them. The meters are declared first so
// that the facility is destroyed before them, and each sits in its own allocation, so growth of
// the vector does not move it.
struct Loaded {
  std::vector<std::unique_ptr<test::DatabaseMeter>> meters;
  Facility facility;
  explicit Loaded(const Site& site) {
    std::vector<Unit_*> list;
    for (std::size_t i = 0; i < kMeters; ++i) {
      meters.push_back(std::make_unique<test::DatabaseMeter>(62, MeterId(i), "Unidade", site.paths[i]));
      list.push_back(meters.back().get());
    }
    if (!facility.LoadSettings(1, site.folder, list)) std::abort();
  }
  // Sums counts that run from the creation of the meters, so the writes of a single run are a
  // difference of two calls.
  int Writes() const {
    int n = 0;
    for (const auto& m : meters) n += m->writes;
    return n;
  }
};

double Seconds(const std::function<void()>& run) {
  const auto t0 = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Month300MetersFirstRunAndRerun(benchmark::State& state) {
  Site site;
  const FixedReportTextMeter screen;
  const ReportAssemblyOptions options = std::vector<std::int32_t>{-1, -1};
  double first = 0, rerun = 0, reloaded = 0;
  int firstWrites = 0, laterWrites = 0;
  for (auto _ : state) {
    // Made outside Seconds, so loading the settings is in none of the three reported times. The
    // run order matters: the rerun uses the same objects, and b starts on databases the first run
    // has already filled.
    Loaded a(site);
    first = Seconds([&] { (void)a.facility.AssemblyReports(kMay, kJune, screen, options); });
    firstWrites = a.Writes();
    rerun = Seconds([&] { (void)a.facility.AssemblyReports(kMay, kJune, screen, options); });
    Loaded b(site);
    reloaded = Seconds([&] { (void)b.facility.AssemblyReports(kMay, kJune, screen, options); });
    // The writes of a's second run plus all of b's, whose counts start at zero. If a stands at 300
    // after both runs and b at 0, the result is 0.
    laterWrites = a.Writes() - firstWrites + b.Writes();
  }
  state.counters["first_run_s"] = first;
  state.counters["rerun_s"] = rerun;
  state.counters["rerun_after_reload_s"] = reloaded;
  state.counters["first_run_writes"] = firstWrites;
  state.counters["later_writes"] = laterWrites;
}
// Held to one iteration because the Site is built before the loop: a second pass would find the
// shares already stored and would no longer measure a first run. The counters also keep just the
// last pass.
BENCHMARK(BM_Month300MetersFirstRunAndRerun)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vexor
