// Read passes of the controller (its four blocks) through the dispatcher and
// the tests' poll adapter, against libmodbus reading the same four blocks
// from the same simulator on the same pseudo-terminal and pausing after each
// exchange as the transport does.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>

#include "BenchApp.h"
#include "LibmodbusRtu.h"
#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "support/TempDir.h"
#include "support/TransportPause.h"
#include "units/legacy/abb_pcd/Unit_ABB_PCD.h"
// The fixtures' code, compiled here: benchmarks do not link the test folders.
#include "units/legacy/support/LegacyPollAdapter.cpp"
#include "units/legacy/support/LegacySim.cpp"

namespace {

using namespace vexor;

constexpr std::int32_t kPort = 24;
constexpr int kAddress = 3;
constexpr int kPasses = 10;

struct Line {
  Line() {
    bench::EnsureApp();
    sim = std::make_unique<test::LegacySim>(dir.path(), kAddress,
                                            std::vector<std::string>{"hr 0x92 0 300", "hr 0x306 77", "hr 0x3A4 0 8"});
    if (!sim->SkipReason().empty() || !sim->Failure().empty()) return;
    SetSerialPortPath(kPort, sim->A());
    ready = true;
  }
  test::TempDir dir;
  std::unique_ptr<test::LegacySim> sim;
  bool ready = false;
};

Line& SharedLine() {
  static Line l;
  return l;
}

void BM_ABBPCDReadPassThroughXConnection(benchmark::State& state) {
  Line& l = SharedLine();
  if (!l.ready) return state.SkipWithError("simulator not available");
  xConnection conn;
  Unit_ABB_PCD unit;
  (void)unit.Address(kAddress);
  test::LegacyPollAdapter adapter([&unit] { return unit.ConnGetNextMessage(); },
                                  [&unit](const ByteString& r, std::int32_t n, bool t) {
                                    return unit.ConnProcessResponse(r, n, t);
                                  },
                                  20);
  adapter.UseSerialPort(kPort);
  cConnPars& c = adapter.ConnPars();
  c.Baudrate = 115200;
  // On the list pass after pass, as the program would poll it; each pass is four exchanges.
  const auto polls = [&adapter] { return static_cast<int>(adapter.ConnStats().Attempts); };
  for (auto _ : state) {
    const int until = polls() + 4 * kPasses;
    conn.AddClient(adapter, false, false);
    while (polls() < until) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    conn.RemoveClient(adapter);
    state.PauseTiming();
    (void)l.sim->Lines("ans ");  // read the simulator's log so that it never blocks
    state.ResumeTiming();
  }
  if (adapter.ConnStats().Errors != 0 || unit.Vars().Reg0092 != 300) state.SkipWithError("a poll failed");
  conn.Terminate();
}
BENCHMARK(BM_ABBPCDReadPassThroughXConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ABBPCDReadPassThroughLibmodbus(benchmark::State& state) {
  Line& l = SharedLine();
  if (!l.ready) return state.SkipWithError("simulator not available");
  bench::LibmodbusRtu client(state, l.sim->A(), kAddress);
  if (!client) return;
  static constexpr int kBlocks[4][2] = {{0x0080, 62}, {0x0100, 106}, {0x0300, 51}, {0x0380, 56}};
  for (auto _ : state) {
    for (int k = 0; k < kPasses; ++k)
      for (const auto& b : kBlocks) {
        if (!client.ReadHolding(b[0], b[1])) state.SkipWithError("libmodbus read failed");
        test::PauseAsTheTransport();
      }
    state.PauseTiming();
    (void)l.sim->Lines("ans ");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ABBPCDReadPassThroughLibmodbus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
