// A month of the analyser's rows read into interval records, against a raw
// prepared SQLite SELECT of the same rows in the same run; and polls of
// request 0 through the dispatcher, against libmodbus reading the same block
// from the same simulator on the same pseudo-terminal and pausing after each
// exchange as the transport does.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <memory>

#include "BenchApp.h"
#include "LibmodbusRtu.h"
#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "support/TempDir.h"
#include "support/TransportPause.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabase.h"
#include "units/legacy/cvm96/CVM96Readers.h"
#include "units/legacy/cvm96/Unit_Circutor_CVM96.h"
#include "units/legacy/modUnit_Circutor_CVM96.h"
// The fixture's code, compiled here: benchmarks do not link the test folders.
#include "units/legacy/support/LegacySim.cpp"

namespace {

using namespace vexor;

// Times two ways of reading one stored month and two ways of polling one simulated instrument, so
// that each pair can be compared within a run. Month writes the database once and both read
// benchmarks use that file; Line starts the simulator once and both poll benchmarks talk to it.
// Each fixture is built on first use and sets its ready flag last, so a benchmark that finds it
// false skips instead of measuring a partial setup. The poll pair also shares the simulator's log,
// which each iteration empties outside the timed part.
constexpr int kRows = 2880;
constexpr std::int32_t kPort = 23;

// Members are initialised before the constructor body runs, so dir and start already hold their
// values there although they are declared below it. Any early return leaves ready false.
struct Month {
  Month() {
    path = (dir.path() / "Circutor-CVM96-1.mdb").string();
    if (!DatabaseCreate(path, GetCircutorCVM96DatabaseSchema()).ok()) return;
    auto db = DaoDatabase::Open(path);
    if (!db || !db->BeginTrans().ok()) return;
    {
      auto rs = OpenTable(*db, "Medições");
      if (!rs) return;
      // 2880 rows are 30 days of 96 quarter-hours: k = 0 falls on the start and k = 2879 on start
      // + 29.99, so a read up to start + 30 covers them all.
      for (int k = 0; k < kRows; ++k) {
        if (!rs->AddNew().ok()) return;
        (void)rs->SetField(0, DaoValue(start + k / 96.0));
        (void)rs->SetField(1, DaoValue(10));
        // Fills whatever columns the schema has after the first two, so a change of schema needs
        // no change here. Row 4, field 2 gets (4 + 2) * 0.5 = 3.
        for (int f = 2; f < rs->FieldCount(); ++f) (void)rs->SetField(f, DaoValue(static_cast<float>(k + f) * 0.5f));
        if (!rs->Update().ok()) return;
      }
    }
    // The recordset's block has ended by now, so it is gone before the commit.
    ready = db->CommitTrans().ok();
  }
  test::TempDir dir;
  std::string path;
  double start = DateSerial(2026, 3, 1);
  bool ready = false;
};

Month& SharedMonth() {
  static Month m;
  return m;
}

void BM_CVM96ReadIntervalsMonth(benchmark::State& state) {
  Month& m = SharedMonth();
  if (!m.ready) return state.SkipWithError("database not made");
  std::vector<CVM96IntervalVars> vars;
  for (auto _ : state) {
    // The same vector is passed on every iteration, outside the loop's scope.
    if (!CVM96ReadIntervals(m.path, m.start, m.start + 30, vars).ok()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(vars.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_CVM96ReadIntervalsMonth)->Unit(benchmark::kMillisecond);

void BM_CVM96RawSelectMonth(benchmark::State& state) {
  Month& m = SharedMonth();
  if (!m.ready) return state.SkipWithError("database not made");
  double sink = 0;
  for (auto _ : state) {
    sqlite3* db = nullptr;
    // Opening, preparing and closing sit inside the loop, so their cost is part of the time per
    // iteration.
    sqlite3_open_v2(m.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM \"Medições\" WHERE \"Data\" >= ? ORDER BY \"Data\"", -1, &st, nullptr);
    // The lower bound lies a day before the first row and there is no upper one; the table holds
    // just the month, so all 2880 rows still come back.
    sqlite3_bind_double(st, 1, m.start - 1);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const int n = sqlite3_column_count(st);
      // Adding up each cell makes SQLite fetch and convert it, and the sum handed to DoNotOptimize
      // keeps the compiler from dropping the work.
      for (int c = 0; c < n; ++c) sink += sqlite3_column_double(st, c);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_CVM96RawSelectMonth)->Unit(benchmark::kMillisecond);

// The simulator is declared after the directory it is given, so it is destroyed first.
struct Line {
  Line() {
    bench::EnsureApp();
    sim = std::make_unique<test::LegacySim>(dir.path(), 1, std::vector<std::string>{"hr 0 1 2 3 4 5 6 7 8"});
    if (!sim->SkipReason().empty() || !sim->Failure().empty()) return;
    // Ties the port number to the simulator's end of the pseudo-terminal; the unit below is given
    // only that number.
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

constexpr int kPolls = 50;

void BM_CVM96PollThroughXConnection(benchmark::State& state) {
  Line& l = SharedLine();
  if (!l.ready) return state.SkipWithError("simulator not available");
  xConnection conn;
  Unit_Circutor_CVM96 unit;
  cConnPars& c = unit.ConnPars();
  c.ConnType = ConnTypeSerial;
  c.Port = kPort;
  c.Address = 1;
  c.Baudrate = 115200;
  c.Timeout = 3000;
  // Polled as the program polls it: on the list, the port open, pass after
  // pass; each pass is one exchange.
  const auto polls = [&unit] { return static_cast<int>(unit.ConnStats().Attempts); };
  for (auto _ : state) {
    // The attempt counter runs on across iterations, so the target is taken from its present
    // value: 0 gives 50, and a later start at 50 gives 100.
    const int until = polls() + kPolls;
    conn.AddClient(unit, false, false);
    while (polls() < until) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Taken off the list before the clock is paused, so no poll goes on while the log is read.
    conn.RemoveClient(unit);
    state.PauseTiming();
    (void)l.sim->Lines("ans ");  // read the simulator's log so that it never blocks
    state.ResumeTiming();
  }
  // One check after the loop suffices, as the error count belongs to the unit and covers all the
  // iterations.
  if (unit.ConnStats().Errors != 0) state.SkipWithError("a poll failed");
  conn.Terminate();
}
// The thread mostly waits on the line, so wall time is what counts; CPU time would leave the
// waiting out.
BENCHMARK(BM_CVM96PollThroughXConnection)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_CVM96PollThroughLibmodbus(benchmark::State& state) {
  Line& l = SharedLine();
  if (!l.ready) return state.SkipWithError("simulator not available");
  bench::LibmodbusRtu client(state, l.sim->A());
  if (!client) return;
  for (auto _ : state) {
    for (int k = 0; k < kPolls; ++k) {
      if (!client.ReadHolding(0, 40)) state.SkipWithError("libmodbus read failed");
      test::PauseAsTheTransport();
    }
    state.PauseTiming();
    (void)l.sim->Lines("ans ");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CVM96PollThroughLibmodbus)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
