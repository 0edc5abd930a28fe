// The meter's load profile of a year against a raw prepared SELECT of the same
// rows, and the store of one boundary row with its day mark.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <vector>

#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/registry/RegisterAllUnitTypes.h"
// The fixture's code, compiled here: benchmarks do not link the test folders.
#include "units/modbus/meter_fixture.cpp"

namespace {

using namespace vexor;

// Measures reading a year of quarter-hour readings through a meter unit and through SQLite, and
// then feeding the unit one more reading at a time. All three benchmarks rest on the Year fixture,
// which registers the unit types, creates the meter's database and fills it in one transaction.
// The first two read that year; the third drives the unit's message calls directly with prepared
// answers and a simulated time, without a serial line. Its readings start a day after the year
// ends, outside the range that the other two select, so the benchmarks may run in either order.
const double kYearStart = DateTimeSerial(2023, 1, 1, 0, 0, 0);
constexpr int kRows = 35040;

struct Year {
  Year() {
    RegisterAllUnitTypes();
    if (!home.ready || !test::CreateMeterDatabase("00123456", {}).ok()) return;
    auto db = DaoDatabase::Open(test::MeterDatabasePath("00123456"));
    if (!db || !db->BeginTrans().ok()) return;
    auto rs = db->OpenRecordset("Medições");
    // Runs to kRows inclusive, since the last interval needs its closing boundary; with 1000 * i
    // as the total, each interval amounts to 1000.
    for (int i = 0; rs && i <= kRows; ++i) {
      (void)rs->AddNew();
      (void)rs->SetField("Data", kYearStart + i / 96.0);
      (void)rs->SetField("Tot Ep+", 1000.0 * i);
      (void)rs->SetField("Tot Ep-", 0.0);
      (void)rs->SetField("Tot Eq+", 400.0 * i);
      (void)rs->SetField("Tot Eq-", 0.0);
      (void)rs->Update();
    }
    ready = db->CommitTrans().ok();
  }
  test::TempDir dir;
  // Must stay below dir, whose path its initialiser uses.
  test::DataHome home{dir.path()};
  bool ready = false;
};

Year& Shared() {
  static Year y;
  return y;
}

void BM_LoadProfileOfAYear(benchmark::State& state) {
  if (!Shared().ready) {
    state.SkipWithError("no database");
    return;
  }
  Unit_ABB_M1M30 unit;
  if (!unit.LoadSettings("00123456", "", 0)) {
    state.SkipWithError("load failed");
    return;
  }
  for (auto _ : state) {
    // Invalidated on every pass so that GetVars has the period to load again, not just the first
    // time.
    unit.VarsPeriodsInvalidate({kYearStart, kYearStart + 365});
    unit.GetVars(0, kYearStart, kYearStart + 365);
    benchmark::DoNotOptimize(unit.Vars(0).RecordCount());
  }
  state.counters["records"] = static_cast<double>(unit.Vars(0).RecordCount());
}
BENCHMARK(BM_LoadProfileOfAYear)->Unit(benchmark::kMillisecond);

void BM_RawSelectOfTheSameRows(benchmark::State& state) {
  if (!Shared().ready) {
    state.SkipWithError("no database");
    return;
  }
  sqlite3* db = nullptr;
  // Unlike the statement, which is prepared and finalised on each pass, the connection is opened
  // once and stays outside the timing.
  sqlite3_open_v2(test::MeterDatabasePath("00123456").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT \"Data\", \"Tot Ep+\", \"Tot Ep-\", \"Tot Eq+\", \"Tot Eq-\" FROM \"Medições\" "
                       "WHERE \"Data\" >= ? AND \"Data\" <= ? ORDER BY \"Data\"",
                       -1, &st, nullptr);
    sqlite3_bind_double(st, 1, kYearStart);
    // The extra 0.006 day is about 8.6 minutes: enough to take in the closing boundary despite
    // rounding, yet short of the 15 minutes to another one.
    sqlite3_bind_double(st, 2, kYearStart + 365.006);
    std::vector<double> out;
    // Room for five columns of 35,041 rows, so the vector does not grow while rows are read.
    out.reserve(5 * (kRows + 1));
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < 5; ++c) out.push_back(sqlite3_column_double(st, c));
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(out.data());
  }
  sqlite3_close(db);
}
BENCHMARK(BM_RawSelectOfTheSameRows)->Unit(benchmark::kMillisecond);

// One reading after each boundary: the row and its day's mark in one transaction.
void BM_BoundaryRowWithItsMark(benchmark::State& state) {
  if (!Shared().ready) {
    state.SkipWithError("no database");
    return;
  }
  Unit_ABB_M1M30 unit;
  if (!unit.LoadSettings("00123456", "", 0)) {
    state.SkipWithError("load failed");
    return;
  }
  double tick = 1000;
  // The clock itself stands still; time passes through the offset that read sets.
  unit.Clock([&] { return tick; });
  const ByteString serial = test::M1M30SerialAnswer(1, ByteString("00123456") + ByteString(2, '\0'));
  double t = kYearStart + 366;
  // Starts above the year's last total, 35,040,000, and rises from there, so the totals never run
  // backwards.
  double total = 1e8;
  const auto read = [&] {
    // Chosen so that clock plus offset gives t in milliseconds. When t grows by 1/96, the offset
    // grows by 900,000, a quarter of an hour.
    ServerTimeOffset = t * 86400000.0 - tick;
    (void)unit.ConnGetNextMessage();
    (void)unit.ConnProcessResponse(serial, 15, false);
    (void)unit.ConnGetNextMessage();
    (void)unit.ConnProcessResponse(test::M1M30TotalsAnswer(1, {total, 0, 0, 0}), 45, false);
  };
  // A first reading before the timed loop, so that every timed one follows an earlier boundary.
  read();
  for (auto _ : state) {
    t += 1.0 / 96;
    total += 1000;
    read();
  }
  // The offset is global, so it is put back for whatever runs next in the process.
  ServerTimeOffset = 0;
  state.counters["end"] = unit.MemMassEndDate();
}
BENCHMARK(BM_BoundaryRowWithItsMark)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
