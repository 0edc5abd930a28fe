// A month of a meter's period readings against the database layer reading
// the same rows: the reading's own work is the difference, and the ratio of
// the two (same run) is reported.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/TempDir.h"
#include "units/framework/ReadPeriodReadings.h"
#include "units/framework/modDatabase.h"
#include "units/modbus/modUnit_ABB_M1M30.h"

namespace vexor {
namespace {

const double kMay = DateSerial(2026, 5, 1);
const double kJune = DateSerial(2026, 6, 1);

// April to mid-June in quarter hours.
void FillMeter(const std::string& path) {
  if (!DatabaseCreate(path, GetABBM1M30DatabaseSchema())) std::abort();
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db) std::abort();
  (void)db->BeginTrans();
  DaoResult<DaoRecordset> rs = db->OpenRecordset("Medições");
  const double start = DateSerial(2026, 4, 1);
  double reading = 100000;
  for (int q = 0; q < 96 * 76; ++q) {
    (void)rs->AddNew();
    (void)rs->SetField(0, DaoValue(start + q / 96.0));
    (void)rs->SetField(1, DaoValue(reading));
    reading += q % 37;
    if (!rs->Update()) std::abort();
  }
  rs->Close();
  if (!db->CommitTrans()) std::abort();
}

// What any reader of the period pays: seek the start, read both fields of
// every row up to the end.
double ReadRows(DaoDatabase& db) {
  DaoResult<DaoRecordset> rs = db.OpenRecordset("Medições");
  if (!rs) std::abort();
  (void)rs->Seek(DaoSeek::LessEqual, {DaoValue(kMay + 449.5 / 86400)});
  double sum = 0;
  const double end = kJune + 449.5 / 86400;
  while (!rs->Eof()) {
    const DaoResult<DaoValue> t = rs->Field(0);
    const DaoResult<DaoValue> r = rs->Field(1);
    if (t->AsDouble() > end) break;
    sum += r->AsDouble();
    (void)rs->MoveNext();
  }
  return sum;
}

struct Meter {
  test::TempDir dir;
  DaoDatabase db;
  Meter() {
    const std::string path = (dir / "ABB-M1M30-00000001.mdb").string();
    FillMeter(path);
    DaoResult<DaoDatabase> opened = DaoDatabase::Open(path, {.readOnly = true});
    if (!opened) std::abort();
    db = std::move(*opened);
  }
};

void BM_DaoRowsOfAMonth(benchmark::State& state) {
  Meter m;
  for (auto _ : state) benchmark::DoNotOptimize(ReadRows(m.db));
}
BENCHMARK(BM_DaoRowsOfAMonth)->Unit(benchmark::kMillisecond);

void BM_ReadPeriodReadingsMonth(benchmark::State& state) {
  Meter m;
  PeriodReadings r;
  for (auto _ : state) {
    if (!ReadPeriodReadings(m.db, kMay, kJune, r, 0)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(r.IntervalEnergy.data());
  }
}
BENCHMARK(BM_ReadPeriodReadingsMonth)->Unit(benchmark::kMillisecond);

// Both in turn, the best of each: the goal is within 1.3 times.
void BM_ReadPeriodReadingsRatio(benchmark::State& state) {
  Meter m;
  PeriodReadings r;
  double best[2] = {1e9, 1e9};
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(ReadRows(m.db));
    const auto t1 = std::chrono::steady_clock::now();
    if (!ReadPeriodReadings(m.db, kMay, kJune, r, 0)) state.SkipWithError("read failed");
    const auto t2 = std::chrono::steady_clock::now();
    best[0] = std::min(best[0], std::chrono::duration<double>(t1 - t0).count());
    best[1] = std::min(best[1], std::chrono::duration<double>(t2 - t1).count());
  }
  state.counters["ratio_to_rows"] = best[1] / best[0];
}
BENCHMARK(BM_ReadPeriodReadingsRatio)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
}  // namespace vexor
