// A whole mass-memory download over a pseudo-terminal from the registrar
// simulator: through xConnection and the registrar unit, and through a plain
// libmodbus client reading the same blocks from the same simulator.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>

#include "BenchApp.h"
#include "LibmodbusRtu.h"
#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "support/TempDir.h"
#include "support/TransportPause.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/registrar_fixture.h"
#include "units/vexor/storage_fixture.h"
// The fixture's code, compiled here: benchmarks do not link the test folders.
#include "units/vexor/registrar_fixture.cpp"

namespace {

using namespace vexor;

constexpr std::int32_t kPort = 21;

struct Bench {
  Bench() {
    bench::EnsureApp();
    sim = std::make_unique<test::RegistrarSim>(dir.path(), 1);
    if (!sim->SkipReason().empty() || !sim->Failure().empty()) return;
    sim->Map().SetInfo(0, 42);
    sim->Map().SetInstant(0, 42, 100, test::ClockBytes{24, 5, 17, 10, 3, 0}, test::ClockBytes{24, 5, 17, 10, 0, 0},
                          test::ClockBytes{24, 5, 17, 9, 59, 50});
    sim->Map().SetMassMemory(0, test::RegistrarMap::SampleImage(0, 400));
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

void BM_DownloadThroughXConnection(benchmark::State& state) {
  Bench& b = Shared();
  if (!b.ready) {
    state.SkipWithError("simulator not available");
    return;
  }
  b.sim->LineTime(static_cast<int>(state.range(0)));
  xConnection conn;
  std::size_t bytes = 0;
  for (auto _ : state) {
    Unit_Vexor unit;
    test::RecordingStorage storage;
    unit.SetStorage(&storage);
    VexorSettingsRow row;
    row.Address = 1;
    row.Baudrate = 115200;
    row.Port = kPort;
    row.LeituraCompleta = true;  // Delay and Silêncio stay 0
    unit.LoadSettingsFrom("000042-1", row, {}, {}, b.dir.path().string() + "/");
    conn.AddClient(unit, false, true);
    while (conn.xConnComm(0).ClientCount() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (storage.images.size() != 1) state.SkipWithError("download incomplete");
    bytes += static_cast<std::size_t>(unit.ConnStats().BytesReceived);
    // The simulator logs every request: read its pipe so that it never blocks.
    state.PauseTiming();
    (void)b.sim->Answers();
    state.ResumeTiming();
  }
  conn.Terminate();
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
// Argument: the line speed whose byte time the simulator waits before each
// answer (0: none, the pseudo-terminal's own speed).
BENCHMARK(BM_DownloadThroughXConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Arg(0);
BENCHMARK(BM_DownloadThroughXConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(115200);

void BM_DownloadThroughLibmodbus(benchmark::State& state) {
  Bench& b = Shared();
  if (!b.ready) {
    state.SkipWithError("simulator not available");
    return;
  }
  b.sim->LineTime(static_cast<int>(state.range(0)));
  bench::LibmodbusRtu client(state, b.sim->A());
  if (!client) return;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The same requests as a full pass: information, instantaneous, the
    // blocks, the last block, information and instantaneous again.
    // Each followed by the pause the transport makes between exchanges.
    const auto read = [&](int first, int count) {
      const bool done = client.ReadHolding(first, count);
      test::PauseAsTheTransport();
      return done;
    };
    bool ok = read(0, 11) && read(0x0500, 30);
    for (int s = 2; s <= 517 && ok; ++s) ok = read(124 * s + 1160, 124);
    ok = ok && read(0xFF70, 16) && read(0, 11) && read(0x0500, 30);
    if (!ok) state.SkipWithError("libmodbus read failed");
    bytes += 27 + 65 + 516 * 253 + 37 + 27 + 65;
    state.PauseTiming();
    (void)b.sim->Answers();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_DownloadThroughLibmodbus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Arg(0);
BENCHMARK(BM_DownloadThroughLibmodbus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(115200);

}  // namespace
