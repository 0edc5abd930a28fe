// The device setup window's register download (531 requests) over a
// pseudo-terminal from the registrar simulator: through xConnection and the
// exchange, and through a plain libmodbus client reading the same blocks
// from the same simulator. The ratio of the two is the figure of interest.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>

#include "BenchApp.h"
#include "LibmodbusRtu.h"
#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "support/TempDir.h"
#include "support/TransportPause.h"
#include "units/vexor/device_setup/DeviceSetupExchange.h"
#include "units/vexor/registrar_fixture.h"
// The fixture's code, compiled here: benchmarks do not link the test folders.
#include "units/vexor/registrar_fixture.cpp"

namespace {

using namespace vexor;

constexpr std::int32_t kPort = 22;

struct Bench {
  Bench() {
    bench::EnsureApp();
    sim = std::make_unique<test::RegistrarSim>(dir.path(), 1);
    if (!sim->SkipReason().empty() || !sim->Failure().empty()) return;
    sim->Map().SetInfo(0, 42);
    sim->Map().SetMassMemory(0, test::RegistrarMap::SampleImage(0, 100));
    sim->Publish();
    SetSerialPortPath(kPort, sim->A());
    ready = true;
  }
  test::TempDir dir;
  std::unique_ptr<test::RegistrarSim> sim;
  bool ready = false;
};

Bench& Shared() {
  static Bench b;
  return b;
}

struct Finished : IDeviceSetupObserver {
  bool done = false;
  bool good = false;
  void DownloadFinished(const std::string& message, const std::optional<std::filesystem::path>&) override {
    done = true;
    // No data folder: a good download ends in the "could not save" message.
    good = message == "Não foi possível salvar a memória de massa.";
  }
};

void BM_DeviceSetupDownloadThroughXConnection(benchmark::State& state) {
  Bench& b = Shared();
  if (!b.ready) {
    state.SkipWithError("simulator not available");
    return;
  }
  b.sim->LineTime(static_cast<int>(state.range(0)));
  xConnection conn;
  for (auto _ : state) {
    Finished seen;
    DeviceSetupExchange ex(seen);
    ex.Id = 42;
    ex.UnitType = 0;
    ex.ConnPars().Port = kPort;
    ex.StartDownload();
    conn.AddClient(ex, true, false);
    while (!seen.done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    conn.RemoveClient(ex);
    if (!seen.good) state.SkipWithError("download incomplete");
    // The simulator logs every request: read its pipe so that it never blocks.
    state.PauseTiming();
    (void)b.sim->Answers();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  conn.Terminate();
}
// Argument: the line speed whose byte time the simulator waits before each
// answer (0: none, the pseudo-terminal's own speed).
BENCHMARK(BM_DeviceSetupDownloadThroughXConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Arg(0);
BENCHMARK(BM_DeviceSetupDownloadThroughXConnection)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Arg(115200);

void BM_DeviceSetupDownloadThroughLibmodbus(benchmark::State& state) {
  Bench& b = Shared();
  if (!b.ready) {
    state.SkipWithError("simulator not available");
    return;
  }
  b.sim->LineTime(static_cast<int>(state.range(0)));
  bench::LibmodbusRtu client(state, b.sim->A());
  if (!client) return;
  for (auto _ : state) {
    bool ok = true;
    // The same 531 requests: identification, the 529 blocks, identification.
    for (int s = 0; s <= 530 && ok; ++s) {
      const DeviceCommand c = DeviceSetupExchange::DownloadCommand(0, s);
      ok = client.ReadHolding(c.Register, c.Value);
      test::PauseAsTheTransport();
    }
    if (!ok) state.SkipWithError("libmodbus read failed");
    state.PauseTiming();
    (void)b.sim->Answers();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DeviceSetupDownloadThroughLibmodbus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Arg(0);
BENCHMARK(BM_DeviceSetupDownloadThroughLibmodbus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(115200);

}  // namespace
