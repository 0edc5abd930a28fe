// Rebuilding the day marks of one year of 15-minute rows of a Modbus meter database.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "support/TempDir.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modSyncMarks.h"
#include "units/modbus/modUnit_ABB_M1M30.h"

namespace vexor {
namespace {

// Puts a price on rebuilding day marks by timing the work at two levels. One benchmark runs
// DatabaseSynchronize on a database file filled beforehand; the other packs the same generated
// values and feeds them to a SyncMarkBuilder in memory. The gap between the two is what the file
// and the database layer add.
constexpr int kYearOfQuarterHours = 35040;

void FillYear(const std::string& path) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db) std::abort();
  (void)db->BeginTrans();
  DaoResult<DaoRecordset> rs = db->OpenRecordset("Medições");
  const double start = DateSerial(2021, 1, 1);
  // Counting from 1 puts the first row at 00:15 on 1 January 2021. The last, 35040 / 96 = 365 days
  // on, falls on midnight of 1 January 2022.
  for (int q = 1; q <= kYearOfQuarterHours; ++q) {
    (void)rs->AddNew();
    (void)rs->SetField(0, DaoValue(start + q / 96.0));
    for (int f = 1; f <= 4; ++f) (void)rs->SetField(f, DaoValue(q * 0.25 + f));
    if (!rs->Update()) std::abort();
  }
  rs->Close();
  if (!db->CommitTrans()) std::abort();
}

void BM_RebuildYearOfMarks(benchmark::State& state) {
  test::TempDir dir;
  const std::string path = (dir / "ABB-M1M30-1.mdb").string();
  const DatabaseSchema schema = GetABBM1M30DatabaseSchema();
  if (!DatabaseCreate(path, schema)) std::abort();
  // Filled once, ahead of the loop, so creating the file and storing its rows stay out of the
  // measured time.
  FillYear(path);
  for (auto _ : state) {
    if (!DatabaseSynchronize(path, schema)) state.SkipWithError("rebuild failed");
  }
  state.SetItemsProcessed(state.iterations() * kYearOfQuarterHours);
}
BENCHMARK(BM_RebuildYearOfMarks)->Unit(benchmark::kMillisecond);

void BM_PackAndMarkYearInMemory(benchmark::State& state) {
  const double start = DateSerial(2021, 1, 1);
  for (auto _ : state) {
    SyncMarkBuilder days(kSyncDays);
    ByteString row;
    for (int q = 1; q <= kYearOfQuarterHours; ++q) {
      // Add takes the bytes of one row at a time, so the previous row must be emptied out before
      // packing the next.
      row.clear();
      const double t = start + q / 96.0;
      AppendSyncPacking(row, SchemaType::Date, t);
      for (int f = 1; f <= 4; ++f) AppendSyncPacking(row, SchemaType::Single, q * 0.25 + f);
      if (!days.Add(t, row)) state.SkipWithError("period too large");
    }
    days.Finish();
    benchmark::DoNotOptimize(days.Marks().data());
  }
  state.SetItemsProcessed(state.iterations() * kYearOfQuarterHours);
}
BENCHMARK(BM_PackAndMarkYearInMemory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexor
