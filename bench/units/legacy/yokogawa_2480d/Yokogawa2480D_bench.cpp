// A day of the analyser's rows, one a minute, upserted by its writer into a
// fresh "Medições", against raw SQLite upserts of the same rows in one
// transaction in the same run (prepared once, keyed on the minute as the writer is).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/DaySerial.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/legacy/modUnit_Yokogawa_2480D.h"
#include "units/legacy/yokogawa_2480d/Yokogawa2480DMeasurements.h"

namespace {

using namespace vexor;

constexpr int kRows = 1440;

std::vector<Yokogawa2480DIntervalVars> Day() {
  std::vector<Yokogawa2480DIntervalVars> rows(kRows);
  const double start = DateSerial(2026, 3, 1);
  for (int k = 0; k < kRows; ++k) {
    Yokogawa2480DIntervalVars& r = rows[static_cast<std::size_t>(k)];
    r.Date = start + (k * 60 + 17) / 86400.0;
    r.Samples = 10;
    r.TotEpPlus = 1000 + k;
    r.TotEqPlus = 500 + k;
    for (std::size_t q = 0; q < kYokogawa2480DQuantities; ++q) {
      r.Sum[q] = 10.0 * static_cast<double>(q + k);
      r.Min[q] = static_cast<double>(q);
      r.Max[q] = static_cast<double>(q + k);
    }
  }
  return rows;
}

// A fresh database for each iteration: the first pass adds every row.
std::string FreshDatabase(const test::TempDir& dir, int n) {
  const std::string path = (dir.path() / ("Yokogawa-2480D-" + std::to_string(n) + ".mdb")).string();
  std::filesystem::remove(path);
  (void)DatabaseCreate(path, GetYokogawa2480DDatabaseSchema());
  return path;
}

void BM_Yokogawa2480DWriterDay(benchmark::State& state) {
  test::TempDir dir;
  const auto rows = Day();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = FreshDatabase(dir, n++);
    state.ResumeTiming();
    if (!Yokogawa2480DWriteRows(path, rows).ok()) state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_Yokogawa2480DWriterDay)->Unit(benchmark::kMillisecond);

void BM_Yokogawa2480DRawUpsertDay(benchmark::State& state) {
  test::TempDir dir;
  const auto rows = Day();
  // Columns in table order after "Data": "Amostras", the four totals, then the rest by name.
  std::vector<std::string> names{"Amostras", "Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-"};
  std::vector<std::pair<std::size_t, int>> values;  // quantity, 0 average 1 min 2 max
  for (std::size_t q = 0; q < kYokogawa2480DQuantities; ++q) {
    const std::string stem(Yokogawa2480DQuantityName(q));
    if (Yokogawa2480DHasAverageField(q)) {
      names.push_back(stem);
      values.emplace_back(q, 0);
    }
    names.push_back(stem + " min");
    values.emplace_back(q, 1);
    names.push_back(stem + " max");
    values.emplace_back(q, 2);
  }
  std::string cols = "\"Data\"", params = "?", updates;
  for (const auto& c : names) {
    cols += ",\"" + c + "\"";
    params += ",?";
    updates += std::string(updates.empty() ? "" : ",") + "\"" + c + "\"=excluded.\"" + c + "\"";
  }
  // The minute's row, when there is one, keeps its key and takes the new stamp.
  const std::string sql = "INSERT INTO \"Medições\"(" + cols + ") VALUES(" + params + ") ON CONFLICT(\"Data\") DO UPDATE SET " +
                          updates;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = FreshDatabase(dir, n++);
    state.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) state.SkipWithError(sqlite3_errmsg(db));
    for (const auto& r : rows) {
      int i = 1;
      sqlite3_bind_double(st, i++, r.Date);
      sqlite3_bind_int64(st, i++, std::llround(r.Samples));
      for (double t : {r.TotEpPlus, r.TotEpMinus, r.TotEqPlus, r.TotEqMinus})
        sqlite3_bind_double(st, i++, static_cast<float>(t));
      for (const auto& [q, kind] : values)
        sqlite3_bind_double(st, i++,
                            static_cast<float>(kind == 0 ? r.Sum[q] / r.Samples : kind == 1 ? r.Min[q] : r.Max[q]));
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_Yokogawa2480DRawUpsertDay)->Unit(benchmark::kMillisecond);

}  // namespace
