// A full flow-registrar download over a pseudo-terminal from the registrar
// simulator: through xConnection and the unit, and through a plain libmodbus
// client sending the very requests the unit sent, to the same simulator and
// pausing after each exchange as the transport does.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>

#include "BenchApp.h"
#include "LibmodbusRtu.h"
#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "platform/DaoDatabase.h"
#include "support/TransportPause.h"
#include "units/registry/RegisterAllUnitTypes.h"
#include "units/vexor/channels/channels_fixture.h"
#include "units/vexor/channels/channels_unit_fixture.h"
// The fixture's code, compiled here: benchmarks do not link the test folders.
#include "units/vexor/registrar_fixture.cpp"

namespace {

using namespace vexor;

constexpr std::int32_t kPort = 23;
constexpr int kBlock2 = 0x0580;

// A full memory: whole days, the newest at its start; the oldest day cut
// short where the memory ends, as when it has wrapped.
ByteString FullFlowMemory() {
  std::vector<ByteString> days = test::FlowDays(2024, 1, 1, 31);
  for (auto [month, count] : {std::pair{2, 29}, std::pair{3, 23}}) {
    std::vector<ByteString> more = test::FlowDays(2024, month, 1, count);
    days.insert(days.end(), more.begin(), more.end());
  }
  return test::ChannelsImageOf(days);
}

struct Bench {
  Bench() {
    bench::EnsureApp();
    RegisterAllUnitTypes();
    sim = std::make_unique<test::RegistrarSim>(dir.path(), 1);
    if (!sim->SkipReason().empty() || !sim->Failure().empty() || !home.ready) return;
    sim->Map().SetInfo(4, 5306);
    sim->Map().SetFlowInstant(5306, 1000, test::ClockBytes{24, 3, 24, 0, 3, 0}, test::ClockBytes{24, 3, 23, 23, 45, 0},
                              {test::FlowDayTotal(22, 95, 0), 0, 0, test::FlowDayTotal(22, 95, 1)});
    sim->Map().SetMassMemory(4, FullFlowMemory());
    sim->Publish();
    SetSerialPortPath(kPort, sim->A());
    ready = true;
  }
  test::TempDir dir;
  test::DataHome home{dir.path()};
  std::unique_ptr<test::RegistrarSim> sim;
  bool ready = false;
  // The requests of the last download through xConnection: {address, first, count}.
  std::vector<std::array<int, 3>> requests;
};

Bench& Shared() {
  static Bench b;
  return b;
}

void BM_FlowDownloadThroughXConnection(benchmark::State& state) {
  Bench& b = Shared();
  if (!b.ready) {
    state.SkipWithError("simulator not available");
    return;
  }
  b.sim->LineTime(static_cast<int>(state.range(0)));
  xConnection conn;
  const std::string path = DataFolder() + "005306.mdb";
  for (auto _ : state) {
    // Each pass starts from an empty database: a whole download.
    state.PauseTiming();
    std::string error;
    std::filesystem::remove(path);
    if (!test::CreateChannelsDatabase(4, "005306", {{"Porta", kPort}}).ok()) error = "no database";
    const std::size_t before = b.sim->Requests().size();
    Unit_Vexor_HX unit;
    if (error.empty() && !unit.LoadSettings("005306", "", 0)) error = "load failed";
    state.ResumeTiming();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    conn.AddClient(unit, false, true);
    while (conn.xConnComm(0).ClientCount() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    state.PauseTiming();
    const auto all = b.sim->Requests();
    b.requests.assign(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    std::size_t blocks = 0;
    for (const auto& r : b.requests) blocks += r[1] >= kBlock2;
    state.counters["blocks"] = static_cast<double>(blocks);
    auto db = DaoDatabase::Open(path);
    const long long rows = db ? db->RecordCount("Medições").value_or(0) : 0;
    state.counters["rows"] = static_cast<double>(rows);
    state.ResumeTiming();
    if (blocks < 516 || rows == 0) {
      state.SkipWithError(
          ("download incomplete: " + std::to_string(blocks) + " blocks, " + std::to_string(rows) + " rows").c_str());
      break;
    }
  }
  conn.Terminate();
}
// Argument: the line speed whose byte time the simulator waits before each
// answer (0: none, the pseudo-terminal's own speed).
BENCHMARK(BM_FlowDownloadThroughXConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Arg(0);
BENCHMARK(BM_FlowDownloadThroughXConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(115200);

void BM_FlowDownloadThroughLibmodbus(benchmark::State& state) {
  Bench& b = Shared();
  if (!b.ready || b.requests.empty()) {
    state.SkipWithError("no download through xConnection to repeat");
    return;
  }
  b.sim->LineTime(static_cast<int>(state.range(0)));
  bench::LibmodbusRtu client(state, b.sim->A());
  if (!client) return;
  for (auto _ : state) {
    bool ok = true;
    for (const auto& r : b.requests) {
      client.Slave(r[0]);
      ok = ok && client.ReadHolding(r[1], r[2]);
      test::PauseAsTheTransport();
    }
    if (!ok) state.SkipWithError("libmodbus read failed");
    state.PauseTiming();
    (void)b.sim->Answers();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FlowDownloadThroughLibmodbus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Arg(0);
BENCHMARK(BM_FlowDownloadThroughLibmodbus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Arg(115200);

}  // namespace
