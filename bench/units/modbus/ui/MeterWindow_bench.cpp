// The Modbus meter's window over a stored day of its database: the popup of
// one bar's detail (drawn and painted), and the window opened on the day
// (built, the day read from the database into its graph, shown and painted).
// Run: bench_units_modbus_ui --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "reports/ui/RecordingDialogs.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/modbus/ui/frmUnit_ModbusMeter.h"
#include "units/registry/RegisterAllUnitTypes.h"
#include "views/barinfo/frmBarInfo.h"
#include "views/graph/xGraph.h"
// The fixture's code, compiled here: benchmarks do not link the test folders.
#include "units/modbus/meter_fixture.cpp"

namespace {

using namespace vexor;

const double kDay = DateTimeSerial(2024, 5, 17, 0, 0, 0);
const char* const kId = "00000258";

void EnsureApp() {
  static int argc = 1;
  static char name[] = "bench";
  static char* argv[] = {name, nullptr};
  if (QApplication::instance() == nullptr) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication app(argc, argv);
  }
}

// A meter database with the 96 intervals of one day (97 readings of totals).
struct StoredDay {
  StoredDay() {
    RegisterAllUnitTypes();
    barinfo::RegisterMeterBarDetails();
    if (!home.ready || !test::CreateMeterDatabase(kId, {}).ok()) return;
    auto db = DaoDatabase::Open(test::MeterDatabasePath(kId));
    if (!db || !db->BeginTrans().ok()) return;
    auto rs = db->OpenRecordset("Medições");
    for (int q = 0; rs && q <= 96; ++q) {
      (void)rs->AddNew();
      (void)rs->SetField("Data", kDay + q / 96.0);
      (void)rs->SetField("Tot Ep+", 1e6 + q * (20000.0 + 300 * (q % 7)));
      (void)rs->SetField("Tot Ep-", 0.0);
      (void)rs->SetField("Tot Eq+", 3e5 + q * (9000.0 + 200 * (q % 5)));
      (void)rs->SetField("Tot Eq-", 0.0);
      (void)rs->Update();
    }
    ready = db->CommitTrans().ok();
  }
  test::TempDir dir;
  test::DataHome home{dir.path()};
  bool ready = false;
};

StoredDay& Shared() {
  static StoredDay d;
  return d;
}

std::unique_ptr<Unit_ABB_M1M30> LoadedUnit() {
  auto unit = std::make_unique<Unit_ABB_M1M30>();
  if (!unit->LoadSettings(kId, "", 0)) return nullptr;
  return unit;
}

UnitWindowHooks Hooks(Unit_* unit) {
  UnitWindowHooks h;
  h.UnitAt = [unit](std::int32_t i) -> Unit_* { return i == 0 ? unit : nullptr; };
  h.ShowIdEnabled = [] { return true; };
  h.CreatePage = ModbusMeterPages(vexor::test::SharedReportDialogs());
  return h;
}

// A left press on an interval of the day's demand graph: the detail drawn and
// the popup painted at once.
void BM_MeterBarPopup(benchmark::State& state) {
  EnsureApp();
  if (!Shared().ready) {
    state.SkipWithError("no database");
    return;
  }
  const auto unit = LoadedUnit();
  if (!unit) {
    state.SkipWithError("unit not loaded");
    return;
  }
  frmUnit_ABB_M1M30 w(0, Hooks(unit.get()));
  w.Graph()->ShowGraph(2);
  w.Graph()->LoadGraph(2, kDay, 0, 0);
  if (w.Graph()->VarsView().RecordCount() < 96) {
    state.SkipWithError("day not loaded");
    return;
  }
  barinfo::frmBarInfo popup;
  std::int32_t bar = 0;
  for (auto _ : state) {
    if (!popup.ShowBarInfo(62, 5000, 6000, bar, *w.Graph())) state.SkipWithError("no detail");
    popup.repaint();
    benchmark::DoNotOptimize(popup.Picture().constBits());
    state.PauseTiming();
    popup.hide();
    bar = (bar + 37) % 96;
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MeterBarPopup)->Unit(benchmark::kMillisecond);

// The window opened on the stored day by a unit that has read nothing yet.
void BM_MeterWindowOpenedOnADay(benchmark::State& state) {
  EnsureApp();
  if (!Shared().ready) {
    state.SkipWithError("no database");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto unit = LoadedUnit();
    if (!unit) {
      state.SkipWithError("unit not loaded");
      break;
    }
    state.ResumeTiming();
    auto w = std::make_unique<frmUnit_ABB_M1M30>(0, Hooks(unit.get()));
    w->Graph()->LoadGraph(2, kDay, 0, 0);
    w->show();
    w->repaint();
    QApplication::processEvents();
    if (w->Graph()->VarsView().RecordCount() < 96) state.SkipWithError("day not loaded");
    state.PauseTiming();
    w.reset();
    unit.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_MeterWindowOpenedOnADay)->Unit(benchmark::kMillisecond);

}  // namespace
