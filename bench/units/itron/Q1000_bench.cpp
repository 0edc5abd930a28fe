// The Itron Q1000: a week of records downloaded through xConnection from the
// meter simulator pacing its line at 9600 baud, against the line time of the
// bytes exchanged; and the frame extractor against the CRC over the same bytes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <memory>

#include "BenchApp.h"
#include "common/moduleCRC16.h"
#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "platform/DaoDatabase.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "units/itron/ItronQ1000Frame.h"
#include "units/itron/Unit_Itron_Q1000.h"
#include "units/itron/itron_fixture.h"
#include "units/itron/q1000_sim_fixture.h"
#include "units/registry/RegisterAllUnitTypes.h"

namespace {

using namespace vexor;

// Measures the meter's download as a whole and two of its parts. The session benchmark lets
// xConnection run a unit against a simulator on a serial path, then divides the wall time by the
// time the exchanged bytes need on the line. Another stores blocks straight into a unit's
// database, with no line involved. The last two run over the same framed bytes, so the extractor's
// throughput can be read against that of the CRC. The simulator, data folder and application setup
// are shared through one Bench.
constexpr std::int32_t kPort = 24;
constexpr int kBaud = 9600;

struct Bench {
  Bench() {
    bench::EnsureApp();
    RegisterAllUnitTypes();
    // A week of 5-minute records: 2016.
    sim = std::make_unique<test::Q1000Sim>(dir.path(), std::vector<std::string>{"--records", "2016"});
    // An early return leaves ready false, which the session benchmark reports as an error instead
    // of waiting on a port with nothing behind it.
    if (!sim->SkipReason().empty() || !sim->Failure().empty() || !home.ready) return;
    // Ties the port number to the simulator's end of the line; the session's database names the
    // same number under "Porta".
    SetSerialPortPath(kPort, sim->A());
    ready = true;
  }
  test::TempDir dir;
  test::DataHome home{dir.path()};
  std::unique_ptr<test::Q1000Sim> sim;
  bool ready = false;
};

Bench& Shared() {
  // One simulator serves the whole run, so its pacing and its counts carry over from one benchmark
  // to the next.
  static Bench b;
  return b;
}

void BM_Q1000WeekSessionAt9600(benchmark::State& state) {
  Bench& b = Shared();
  if (!b.ready) {
    state.SkipWithError("simulator not available");
    return;
  }
  const int baud = static_cast<int>(state.range(0));
  // Set on each run because the simulator is shared and would otherwise keep the speed of the run
  // before.
  b.sim->Command("linetime " + std::to_string(baud));
  xConnection conn;
  const std::string id = "00012345";
  const std::string path = DataFolder() + "Itron-Q1000-" + id + ".mdb";
  double ratio = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The download has to start from an empty database; rows left from an earlier session would
    // count towards the 2016 expected below.
    std::filesystem::remove(path);
    std::string error;
    if (!test::CreateItronDatabase(id, {{"Porta", kPort}, {"Timeout", 5000}}).ok()) error = "no database";
    Unit_Itron_Q1000 unit;
    if (error.empty() && !unit.LoadSettings(id, "", 0)) error = "load failed";
    // The simulator's totals keep growing, so the session's share is the difference from these
    // values. The request list is handled the same way, from blocksBefore on.
    const auto [inBefore, outBefore] = b.sim->Stats();
    const auto blocksBefore = b.sim->Requests().size();
    state.ResumeTiming();
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    const auto start = std::chrono::steady_clock::now();
    // The unit leaves the list when its session is over, which ends the loop below. Waiting for
    // events lets the thread sleep between them instead of spinning, so the session is not slowed
    // by its own observer.
    conn.AddClient(unit, false, true);
    while (conn.xConnComm(0).ClientCount() > 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    const auto [in, out] = b.sim->Stats();
    // A byte takes ten bits on the line with its start and stop bits, so 9600 bytes last 10
    // seconds. The divisor is kBaud whatever the argument, which also avoids dividing by an
    // argument of 0.
    const double lineSeconds = static_cast<double>((in - inBefore) + (out - outBefore)) * 10.0 / kBaud;
    state.counters["bytes"] = static_cast<double>((in - inBefore) + (out - outBefore));
    ratio = seconds / lineSeconds;
    std::size_t blocks = 0;
    const auto requests = b.sim->Requests();
    for (std::size_t i = blocksBefore; i < requests.size(); ++i) blocks += requests[i] == "block";
    auto db = DaoDatabase::Open(path);
    // A database that does not open, or a failed count, becomes 0 rows and so fails the check
    // below.
    const long long rows = db ? db->RecordCount("Medições").value_or(0) : 0;
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["line_s"] = lineSeconds;
    state.ResumeTiming();
    if (rows != 2016) {
      state.SkipWithError(("download incomplete: " + std::to_string(rows) + " rows").c_str());
      break;
    }
  }
  // Wall time of the session over the line time of every byte it exchanged.
  state.counters["ratio"] = ratio;
  conn.Terminate();
}
// Argument: the line speed the simulator paces at (0: none, to see what the
// session costs beyond the line; the ratio then means nothing).
BENCHMARK(BM_Q1000WeekSessionAt9600)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Arg(kBaud);
BENCHMARK(BM_Q1000WeekSessionAt9600)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1)->Arg(0);

// One block of 11 new records into the unit database, as each block answer stores it.
void BM_Q1000StoreBlock(benchmark::State& state) {
  Bench& b = Shared();
  // Tests the data folder alone, not ready: storing needs no simulator, so this benchmark can run
  // where the session cannot.
  if (!b.home.ready) {
    state.SkipWithError("no data folder");
    return;
  }
  const std::string id = "00054321";
  std::filesystem::remove(DataFolder() + "Itron-Q1000-" + id + ".mdb");
  Unit_Itron_Q1000 unit;
  if (!test::CreateItronDatabase(id, {}).ok() || !unit.LoadSettings(id, "", 0)) {
    state.SkipWithError("no database");
    return;
  }
  // Runs on across iterations so that the blocks never repeat a date. Each block covers 11 steps
  // of five minutes, moving the stamp on by 55 minutes.
  double stamp = 45000;
  for (auto _ : state) {
    std::vector<itron::Record> block(11);
    for (auto& r : block) r.Date = stamp += 1.0 / 288;
    if (!unit.StoreRecords(block)) state.SkipWithError("store failed");
  }
}
BENCHMARK(BM_Q1000StoreBlock)->Unit(benchmark::kMillisecond);

// 1 MB of record-block answers as the meter frames them.
const ByteString& Frames() {
  // Built on the first call and kept. Both callers fetch it before their loops, so the framing is
  // not timed.
  static const ByteString bytes = [] {
    std::vector<test::RecordStamp> stamps;
    // Eleven records five minutes apart, from 09:00 to 09:50.
    for (int m = 0; m < 11; ++m) stamps.push_back({2024, 5, 17, 9, 5 * m});
    const ByteString frame = *itron::FrameBuild(1, 0x08, test::BlockData(0x7E7D7F, stamps));
    ByteString out;
    while (out.size() < (1u << 20)) out += frame;
    return out;
  }();
  return bytes;
}

void BM_Q1000ExtractFrames1MB(benchmark::State& state) {
  const ByteString& bytes = Frames();
  for (auto _ : state) benchmark::DoNotOptimize(itron::ExtractFrames(bytes));
  // Whole frames are appended until 1,048,576 bytes are reached, so the buffer may run slightly
  // over. The rate uses its real size.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Q1000ExtractFrames1MB)->Unit(benchmark::kMillisecond);

// The yardstick for the extractor: one CRC pass over the whole buffer, with no search for frame
// limits.
void BM_Crc16Poly8005Over1MB(benchmark::State& state) {
  const ByteString& bytes = Frames();
  for (auto _ : state)
    benchmark::DoNotOptimize(Crc16Poly8005(bytes, 0, static_cast<std::int32_t>(bytes.size())));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Crc16Poly8005Over1MB)->Unit(benchmark::kMillisecond);

}  // namespace
