// A simulated day of an ABB M1M30 (a reading every 7.5 minutes, 193 cycles of
// two requests) over a pseudo-terminal from the meter simulator: through
// xConnection and the unit, and through a plain libmodbus client reading the
// same two blocks from the same simulator, pausing after each exchange as the
// transport does.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <memory>

#include "BenchApp.h"
#include "LibmodbusRtu.h"
#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/TransportPause.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/registry/RegisterAllUnitTypes.h"
// The fixture's code, compiled here: benchmarks do not link the test folders.
#include "units/modbus/meter_fixture.cpp"

namespace {

using namespace vexor;

constexpr std::int32_t kPort = 24;
constexpr int kCycles = 193;

struct Bench {
  Bench() {
    bench::EnsureApp();
    RegisterAllUnitTypes();
    sim = std::make_unique<test::MeterSim>(dir.path(), "ABB-M1M30", 1);
    if (!sim->SkipReason().empty() || !sim->Failure().empty() || !home.ready) return;
    sim->Command("serial 00123456");
    sim->Command("totals 1000000 0 500000 0");
    sim->Command("step 2500 0 1000 0");
    SetSerialPortPath(kPort, sim->A());
    ready = true;
  }
  test::TempDir dir;
  test::DataHome home{dir.path()};
  std::unique_ptr<test::MeterSim> sim;
  bool ready = false;
};

Bench& Shared() {
  static Bench b;
  return b;
}

void BM_MeterDayThroughXConnection(benchmark::State& state) {
  Bench& b = Shared();
  if (!b.ready) {
    state.SkipWithError("simulator not available");
    return;
  }
  xConnection conn;
  const std::string path = test::MeterDatabasePath("00123456");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    std::string error;
    if (!test::CreateMeterDatabase("00123456", {{"Porta", kPort}, {"Baud", 115200}}).ok()) error = "no database";
    Unit_ABB_M1M30 unit;
    test::MeterEvents log;
    if (error.empty() && !unit.LoadSettings("00123456", "", 0)) error = "load failed";
    unit.ConnPars().SilentInterval = 0;
    unit.EventHandlerAdd(log.handler, EventGroupData);
    ServerTimeOffset = DateTimeSerial(2024, 5, 16, 23, 58, 0) * 86400000.0 - 1000;
    unit.Clock([&] { return 1000 + log.Count(ObjectEventCode::CurrentValuesUpdated) * 450000.0; });
    state.ResumeTiming();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    conn.AddClient(unit, false, false);
    while (log.Count(ObjectEventCode::CurrentValuesUpdated) < kCycles)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    conn.RemoveClient(unit);
    state.PauseTiming();
    state.counters["rows"] = static_cast<double>(test::StoredRows(path).size());
    state.ResumeTiming();
  }
  conn.Terminate();
  ServerTimeOffset = 0;
}
BENCHMARK(BM_MeterDayThroughXConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_MeterDayThroughLibmodbus(benchmark::State& state) {
  Bench& b = Shared();
  if (!b.ready) {
    state.SkipWithError("simulator not available");
    return;
  }
  bench::LibmodbusRtu client(state, b.sim->A());
  if (!client) return;
  for (auto _ : state) {
    bool ok = true;
    for (int i = 0; i < kCycles; ++i) {
      ok = ok && client.ReadHolding(0x8900, 5);
      test::PauseAsTheTransport();
      ok = ok && client.ReadHolding(0x5000, 20);
      test::PauseAsTheTransport();
    }
    if (!ok) state.SkipWithError("libmodbus read failed");
  }
}
BENCHMARK(BM_MeterDayThroughLibmodbus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
