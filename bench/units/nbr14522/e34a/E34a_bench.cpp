// The condominium meter: one pass over ten meters sharing a line, through
// xConnection from the simulator pacing the line at 9600 baud, against the
// time the line itself takes (each meter's request and answer, 329 bytes, and
// its silent interval of 0.667 s); and a month's load profile (2,880
// readings) against a raw prepared SELECT of the same rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchApp.h"
#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/PtySimulator.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/nbr14522/Unit_LandisGyr_E34A.h"
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"
#include "units/registry/RegisterAllUnitTypes.h"

namespace {

using namespace vexor;

// Measures the meter unit in two settings, each built once and shared. For the line, ten units
// with their own databases are queued on one xConnection, whose serial port leads to a simulator,
// and the event loop runs until the connection holds none of them. For the month, a database
// filled with regular readings is read through the unit and, for comparison, directly with
// sqlite3. Both fixtures raise their ready flag only at the end of their setup, and the benchmarks
// check it before doing anything else.
constexpr std::int32_t kPort = 27;
constexpr int kMeters = 10;
constexpr int kBaud = 9600;
constexpr double kSilentSeconds = 0.667;
constexpr int kExchangeBytes = 71 + 258;
const double kDay = DateTimeSerial(2020, 3, 1, 0, 0, 0);

// The data folder is looked up at each call, so the fixture's DataHome must be in place before a
// path is asked for.
std::string PathOf(const std::string& id) { return DataFolder() + "Landis+Gyr-E34A-" + id + ".mdb"; }

// A unit database with its settings row.
bool CreateE34a(const std::string& id) {
  if (!DatabaseCreate(PathOf(id), GetLandisGyrE34ADatabaseSchema()).ok()) return false;
  auto db = DaoDatabase::Open(PathOf(id));
  if (!db) return false;
  auto rs = db->OpenRecordset("Configurações gerais");
  if (!rs || !rs->AddNew().ok()) return false;
  // The port number written here is the one the line fixture maps to the simulator, which is how
  // the unit's connection reaches it. A field that can't be set ends the function before Update,
  // so the row isn't saved.
  for (const auto& [k, v] : std::vector<std::pair<std::string, DaoValue>>{{"Id", DaoValue(id)},
                                                                          {"Habilitado", DaoValue(true)},
                                                                          {"Conexão", 0},
                                                                          {"Porta", kPort},
                                                                          {"Baud", kBaud},
                                                                          {"Timeout", 2000}})
    if (!rs->SetField(k, v).ok()) return false;
  return rs->Update().ok();
}

// The setup runs in a fixed order: application, unit types, simulator, port mapping, then the
// units. An early return at any step leaves ready false, and the benchmark is then skipped with an
// error.
struct Line {
  Line() {
    bench::EnsureApp();
    RegisterAllUnitTypes();
    sim = std::make_unique<test::PtySimulator>(
        dir.path(), (std::filesystem::path(VEXOR_TEST_SOURCE_ROOT) / "tests/units/nbr14522/sim/e34a_sim.py").string(),
        std::vector<std::string>{}, "crcmod");
    if (!sim->SkipReason().empty() || !sim->Failure().empty() || !home.ready) return;
    // Maps the logical port of the settings rows to the simulator's end of the line; all ten units
    // share it.
    SetSerialPortPath(kPort, sim->A());
    for (int i = 0; i < kMeters; ++i) {
      const std::string id = std::to_string(10000001 + i);
      if (!CreateE34a(id)) return;
      // The units are held by pointer, so their addresses stay the same while the vector grows;
      // the connection is later given references to them.
      auto& u = units.emplace_back(std::make_unique<Unit_LandisGyr_E34A>());
      if (!u->LoadSettings(id, "", 0)) return;
      // The units read a clock that stands still at tick, so the time they see is moved only
      // through ServerTimeOffset. The lambda keeps a pointer to this object, which therefore must
      // not be moved.
      u->Clock([this] { return tick; });
      u->ReaderSerial({0x44, 0x17, 0x41});
      // Each meter gets its own starting figure: the fourth, i = 3, is sent as "meter 10000004
      // 3000 50 7".
      if (!sim->Command("meter " + id + " " + std::to_string(1000 * i) + " 50 7") ||
          !sim->Command("step " + id + " 10 1 0"))
        return;
    }
    ready = true;
  }
  // Declared first because home and sim are given its path; members are destroyed in reverse
  // order, so the folder outlives them.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  std::unique_ptr<test::PtySimulator> sim;
  std::vector<std::unique_ptr<Unit_LandisGyr_E34A>> units;
  double tick = 5000;
  bool ready = false;
};

// Built on the first call and kept to the end of the program. A setup that failed isn't tried
// again.
Line& SharedLine() {
  static Line l;
  return l;
}

void BM_E34aPassOverTenMeters(benchmark::State& state) {
  Line& l = SharedLine();
  if (!l.ready) {
    state.SkipWithError("simulator not available");
    return;
  }
  // With 9600 a meter's 329 bytes take 3290 / 9600 = 0.343 s, and with its silent interval of
  // 0.667 s ten meters need about 10.1 s. With 0 the byte time is left out, which also avoids the
  // division by zero.
  const int baud = static_cast<int>(state.range(0));
  l.sim->Command("linetime " + std::to_string(baud));
  xConnection conn;
  // The line's own time: every meter's exchange and its silent interval.
  const double lineSeconds =
      kMeters * ((baud > 0 ? kExchangeBytes * 10.0 / baud : 0) + l.units.front()->ConnPars().SilentInterval / 1000.0);
  // The offset is a global, so it is put back after the loop for whatever runs next.
  const double saved = ServerTimeOffset;
  // A reading a little after a boundary: every pass stores each meter's row.
  double t = kDay + (10 * 3600 + 15 * 60 + 10) / 86400.0;
  std::vector<double> ratios;
  for (auto _ : state) {
    state.PauseTiming();
    // Moves the time on by 15 minutes, so the first pass runs at 10:30:10 and each pass falls in a
    // new interval.
    t += 1.0 / 96;
    // Chosen so that tick plus the offset gives t in milliseconds.
    ServerTimeOffset = t * 86400000.0 - l.tick;
    (void)l.sim->Lines();
    // Answers are counted as a difference, because the simulator is shared and earlier passes have
    // left lines of their own.
    const std::size_t before = l.sim->LinesAfter("ans ").size();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (auto& u : l.units) conn.AddClient(*u, false, true);
    // Sleeps until an event arrives, then looks for units still held by the connection; the pass
    // ends when none is found. A client that never left would keep this loop running.
    for (bool busy = true; busy;) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      busy = false;
      for (auto& u : l.units) busy = busy || conn.FindClient(*u).has_value();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    ratios.push_back(seconds / lineSeconds);
    const std::size_t answers = l.sim->LinesAfter("ans ").size() - before;
    state.ResumeTiming();
    // A pass counts only if every meter answered exactly once in total; otherwise its time would
    // describe less or more work than lineSeconds does.
    if (answers != kMeters) {
      state.SkipWithError(("answers: " + std::to_string(answers)).c_str());
      break;
    }
  }
  ServerTimeOffset = saved;
  conn.Terminate();
  // The pass's wall time over the line's own time.
  if (!ratios.empty()) state.counters["ratio"] = ratios.back();
  state.counters["line_s"] = lineSeconds;
}
// Argument: the line speed the simulator paces at (0: none, the silent
// intervals alone).
BENCHMARK(BM_E34aPassOverTenMeters)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3)->Arg(kBaud);

// A month of readings, 96 a day a few seconds after each boundary.
constexpr int kMonthReadings = 2880;
// Thirty days of 96 intervals make 2,880, and closing the last interval takes one reading more.
const double kMonthStart = DateTimeSerial(2020, 4, 1, 0, 0, 0);
constexpr const char* kMonthId = "20000001";

struct Month {
  Month() {
    RegisterAllUnitTypes();
    if (!home.ready || !CreateE34a(kMonthId)) return;
    auto db = DaoDatabase::Open(PathOf(kMonthId));
    if (!db || !db->BeginTrans().ok()) return;
    auto rs = db->OpenRecordset("Medições");
    // Readings fall 3 to 42 seconds after their boundary: i = 41 gives 36,904 s, or 10:15:04 on
    // the first day. The last, i = 2880, lies 3 s past the end of the thirty days. One transaction
    // around the loop spares a commit per row.
    for (int i = 0; rs && i <= kMonthReadings; ++i) {
      (void)rs->AddNew();
      (void)rs->SetField("Data", kMonthStart + (i * 900 + 3 + i % 40) / 86400.0);
      (void)rs->SetField("Tot Ep+", std::int32_t(1000 + 25 * i));
      (void)rs->SetField("Tot Eq+", std::int32_t(400 + 9 * i));
      (void)rs->SetField("Tot Eq-", std::int32_t(7 + i % 3 + i / 3));
      (void)rs->Update();
    }
    ready = db->CommitTrans().ok();
  }
  test::TempDir dir;
  test::DataHome home{dir.path()};
  bool ready = false;
};

Month& SharedMonth() {
  static Month m;
  return m;
}

void BM_E34aLoadProfileOfAMonth(benchmark::State& state) {
  if (!SharedMonth().ready) {
    state.SkipWithError("no database");
    return;
  }
  Unit_LandisGyr_E34A unit;
  if (!unit.LoadSettings(kMonthId, "", 0)) {
    state.SkipWithError("load failed");
    return;
  }
  for (auto _ : state) {
    // The period is invalidated before each read, so that an iteration doesn't rest on what the
    // one before it loaded.
    unit.VarsPeriodsInvalidate({kMonthStart, kMonthStart + 30});
    unit.GetVars(0, kMonthStart, kMonthStart + 30);
    benchmark::DoNotOptimize(unit.Vars(0).RecordCount());
  }
  state.counters["records"] = static_cast<double>(unit.Vars(0).RecordCount());
}
BENCHMARK(BM_E34aLoadProfileOfAMonth)->Unit(benchmark::kMillisecond);

void BM_E34aRawSelectOfTheMonth(benchmark::State& state) {
  if (!SharedMonth().ready) {
    state.SkipWithError("no database");
    return;
  }
  sqlite3* db = nullptr;
  sqlite3_open_v2(PathOf(kMonthId).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : state) {
    // Prepared and finalized in every iteration, so the cost of compiling the query is timed;
    // opening the file is not.
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT \"Data\", \"Tot Ep+\", \"Tot Eq+\", \"Tot Eq-\" FROM \"Medições\" "
                       "WHERE \"Data\" >= ? AND \"Data\" <= ? ORDER BY \"Data\"",
                       -1, &st, nullptr);
    sqlite3_bind_double(st, 1, kMonthStart);
    // The extra 0.006 day is about 518 s, enough to take in the closing reading just after the
    // thirty days.
    sqlite3_bind_double(st, 2, kMonthStart + 30.006);
    std::vector<double> out;
    // Room for four columns of 2,881 rows, so growing the vector doesn't disturb the timing.
    out.reserve(4 * (kMonthReadings + 1));
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < 4; ++c) out.push_back(sqlite3_column_double(st, c));
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(out.data());
  }
  sqlite3_close(db);
}
BENCHMARK(BM_E34aRawSelectOfTheMonth)->Unit(benchmark::kMillisecond);

}  // namespace
