// The all-units window with a thousand registrars: opening it (rows made,
// bound and laid out) and a reload that binds them to new units.
// Run with QT_QPA_PLATFORM=offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <vector>

#include "BenchApp.h"
#include "facility/ui/frmUnitsOperation.h"
#include "views/panels/panel_unit_fixture.h"

namespace {

using vexor::panels::test::PanelUnit;

struct Units {
  std::vector<std::unique_ptr<PanelUnit>> list;
  explicit Units(int n) {
    for (int i = 0; i < n; ++i) {
      list.push_back(std::make_unique<PanelUnit>());
      list.back()->unitType = i % 4;
      list.back()->identification = "Registrador " + std::to_string(i);
    }
  }
  vexor::OperationWindowHooks Hooks() {
    vexor::OperationWindowHooks h;
    h.Units = [this] {
      std::vector<vexor::Unit_*> v;
      for (auto& u : list) v.push_back(u.get());
      return v;
    };
    return h;
  }
};

void BM_OpenWithRows(benchmark::State& state) {
  bench::EnsureApp<QApplication>();
  {
    // Fonts and the platform's first window are the program's start-up cost.
    Units one(1);
    vexor::frmUnitsOperation w(one.Hooks());
    w.show();
    QApplication::processEvents();
  }
  Units units(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    vexor::frmUnitsOperation w(units.Hooks());
    w.resize(1300, 700);
    w.show();
    QApplication::processEvents();
    benchmark::DoNotOptimize(w.Rows().size());
  }
}
BENCHMARK(BM_OpenWithRows)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ReloadRows(benchmark::State& state) {
  bench::EnsureApp<QApplication>();
  auto units = std::make_unique<Units>(static_cast<int>(state.range(0)));
  vexor::frmUnitsOperation w(units->Hooks());
  w.resize(1300, 700);
  w.show();
  QApplication::processEvents();
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& u : units->list) u->Terminate();
    auto next = std::make_unique<Units>(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    // The window reads the units through the hooks it was given: swap in place.
    units->list.swap(next->list);
    w.Reload();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ReloadRows)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
