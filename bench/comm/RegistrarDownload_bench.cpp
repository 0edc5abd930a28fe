// A whole mass-memory download over a pseudo-terminal from the registrar
// simulator: through xConnection and the registrar unit, and through a plain
// libmodbus client reading the same blocks from the same simulator.
#include <benchmark/benchmark.h>
#include <modbus.h>

#include <QCoreApplication>
#include <memory>

#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "support/TempDir.h"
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
    static int argc = 1;
    static char name[] = "bench_comm";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QCoreApplication>(argc, argv);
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
  std::unique_ptr<QCoreApplication> app;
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
  modbus_t* ctx = modbus_new_rtu(b.sim->A().c_str(), 115200, 'N', 8, 1);
  modbus_set_slave(ctx, 1);
  if (std::getenv("VEXOR_BENCH_DEBUG")) modbus_set_debug(ctx, TRUE);
  if (modbus_connect(ctx) != 0) {
    state.SkipWithError("libmodbus could not open the port");
    modbus_free(ctx);
    return;
  }
  std::uint16_t regs[125];
  std::size_t bytes = 0;
  for (auto _ : state) {
    // The same requests as a full pass: information, instantaneous, the
    // blocks, the last block, information and instantaneous again.
    bool ok = modbus_read_registers(ctx, 0, 11, regs) == 11 && modbus_read_registers(ctx, 0x0500, 30, regs) == 30;
    for (int s = 2; s <= 517 && ok; ++s) ok = modbus_read_registers(ctx, 124 * s + 1160, 124, regs) == 124;
    ok = ok && modbus_read_registers(ctx, 0xFF70, 16, regs) == 16 && modbus_read_registers(ctx, 0, 11, regs) == 11 &&
         modbus_read_registers(ctx, 0x0500, 30, regs) == 30;
    if (!ok) state.SkipWithError("libmodbus read failed");
    bytes += 27 + 65 + 516 * 253 + 37 + 27 + 65;
    state.PauseTiming();
    (void)b.sim->Answers();
    state.ResumeTiming();
  }
  modbus_close(ctx);
  modbus_free(ctx);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_DownloadThroughLibmodbus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5)->Arg(0);
BENCHMARK(BM_DownloadThroughLibmodbus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(115200);

}  // namespace
