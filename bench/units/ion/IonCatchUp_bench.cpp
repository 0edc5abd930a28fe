// An ION meter catching up one day of its recorder (288 records, 96 windows
// of three) over a pseudo-terminal from the meter simulator pacing its line:
// through xConnection and the unit, and through a plain libmodbus client
// issuing the same requests to the same simulator, pausing after each
// exchange as the transport does.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <cstdint>
#include <memory>

#include "BenchApp.h"
#include "LibmodbusRtu.h"
#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/TransportPause.h"
#include "units/ion/Unit_PM_ION.h"
#include "units/registry/RegisterAllUnitTypes.h"
// The fixture's code, compiled here: benchmarks do not link the test folders.
#include "units/ion/ion_fixture.cpp"

namespace {

using namespace vexor;

constexpr std::int32_t kPort = 26;
constexpr const char* kId = "00004321";
constexpr int kDayRecords = 288;
constexpr int kBaud = 19200;

struct Bench {
  Bench() {
    bench::EnsureApp();
    RegisterAllUnitTypes();
    sim = std::make_unique<test::IonSim>(dir.path(), 1, 4321);
    if (!sim->SkipReason().empty() || !sim->Failure().empty() || !home.ready) return;
    SetSerialPortPath(kPort, sim->A());
    sim->Command("recorder 1 3");
    ready = sim->Failure().empty();
  }
  // Both clients catch up the same day: the recorder grows by one before each.
  void GrowOneDay() {
    sim->Command("grow " + std::to_string(kDayRecords));
    newest += kDayRecords;
  }
  test::TempDir dir;
  test::DataHome home{dir.path()};
  std::unique_ptr<test::IonSim> sim;
  bool ready = false;
  std::int32_t newest = 3;
};

Bench& Shared() {
  static Bench b;
  return b;
}

// One pass of the unit through the transport, to its end.
void Pass(xConnection& conn, Unit_PM_ION& unit) {
  conn.AddClient(unit, false, true);
  while (conn.FindClient(unit)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void BM_IonDayThroughXConnection(benchmark::State& state) {
  Bench& b = Shared();
  if (!b.ready) {
    state.SkipWithError("simulator not available");
    return;
  }
  b.sim->Command("linetime 0");
  xConnection conn;
  Unit_PM_ION unit;
  const std::string path = test::IonDatabasePath(kId);
  std::filesystem::remove(path);
  if (!test::CreateIonDatabase(kId, {{"Porta", kPort}, {"Baud", 115200}, {"Timeout", 1000}}).ok() ||
      !unit.LoadSettings(kId, "", 0)) {
    state.SkipWithError("no unit");
    return;
  }
  // The recorder read to its end once (a long one may take more than one
  // pass): each pass then catches up one day.
  for (int i = 0; i < 10 && unit.Polling().RecorderPosition() != b.newest; ++i) Pass(conn, unit);
  std::size_t rows = test::IonStoredRows(path).size();
  b.sim->Command("linetime " + std::to_string(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    b.GrowOneDay();
    (void)b.sim->Lines();
    state.ResumeTiming();
    Pass(conn, unit);
    state.PauseTiming();
    const std::size_t now = test::IonStoredRows(path).size();
    const std::int32_t position = unit.Polling().RecorderPosition();
    const bool caughtUp = now == rows + kDayRecords && position == b.newest;
    const std::string why = "catch-up incomplete: " + std::to_string(now - rows) + " rows, position " +
                            std::to_string(position) + " of " + std::to_string(b.newest);
    rows = now;
    state.ResumeTiming();
    if (!caughtUp) {
      state.SkipWithError(why.c_str());
      break;
    }
  }
  state.counters["rows"] = static_cast<double>(rows);
  conn.Terminate();
}
// Argument: the line speed the simulator paces at (0: none, to see what the
// pass costs beyond the line).
BENCHMARK(BM_IonDayThroughXConnection)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(5)
    ->Arg(kBaud);
BENCHMARK(BM_IonDayThroughXConnection)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(5)
    ->Arg(0);

// The requests of the same pass: block, offset, status refresh and read,
// handles, the window before the newest that checks the estimate, then each
// window from the record after the newest stored, its position written first.
bool LibmodbusPass(bench::LibmodbusRtu& client, std::int32_t newest) {
  const auto exchange = [](bool ok) {
    test::PauseAsTheTransport();
    return ok;
  };
  const auto position = [&](std::int32_t record) {
    const auto u = static_cast<std::uint32_t>(record);
    return exchange(client.WriteHolding(3001, {static_cast<std::uint16_t>(u >> 16), static_cast<std::uint16_t>(u)}));
  };
  const auto window = [&] { return exchange(client.ReadHolding(3011, 78)); };
  bool ok = exchange(client.ReadHolding(500, 78)) && exchange(client.ReadHolding(7116, 2)) &&
            exchange(client.WriteHolding(3000, {1})) && exchange(client.ReadHolding(3000, 11)) &&
            exchange(client.ReadHolding(3137, 16)) && position(newest - 2) && window();
  for (std::int32_t first = newest - kDayRecords + 1; ok && first <= newest; first += 3)
    ok = position(first) && window();
  return ok;
}

void BM_IonDayThroughLibmodbus(benchmark::State& state) {
  Bench& b = Shared();
  if (!b.ready) {
    state.SkipWithError("simulator not available");
    return;
  }
  b.sim->Command("linetime " + std::to_string(state.range(0)));
  bench::LibmodbusRtu client(state, b.sim->A());
  if (!client) return;
  for (auto _ : state) {
    state.PauseTiming();
    b.GrowOneDay();
    (void)b.sim->Lines();
    state.ResumeTiming();
    if (!LibmodbusPass(client, b.newest)) {
      state.SkipWithError("libmodbus exchange failed");
      break;
    }
  }
}
BENCHMARK(BM_IonDayThroughLibmodbus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(5)
    ->Arg(kBaud);
BENCHMARK(BM_IonDayThroughLibmodbus)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(5)
    ->Arg(0);

}  // namespace
