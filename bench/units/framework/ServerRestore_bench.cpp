// Reading and marking the restore record of a file whose losses named a
// hundred thousand tables: the start reads it before the unit loads.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/DaoDatabase.h"
#include "support/TempDir.h"
#include "units/framework/ServerRestore.h"

namespace vexor {
namespace {

constexpr int kLostTables = 100000;

std::vector<std::string> LostTables(const char* prefix) {
  std::vector<std::string> tables;
  tables.reserve(kLostTables);
  for (int i = 0; i < kLostTables; ++i) tables.push_back(prefix + std::to_string(i));
  return tables;
}

// A file whose record names kLostTables tables.
DaoDatabase FileOwingALongList(const test::TempDir& dir) {
  DaoResult<DaoDatabase> db = DaoDatabase::Create((dir / "000001.mdb").string());
  if (!db || !MarkServerRestore(*db, RestoreCause::Repair, LostTables("Tabela "))) std::abort();
  return std::move(*db);
}

void BM_ReadLongLostList(benchmark::State& state) {
  test::TempDir dir;
  DaoDatabase db = FileOwingALongList(dir);
  for (auto _ : state) {
    DaoResult<FileRestore> f = ReadFileRestore(db);
    if (!f || f->Lost.size() != static_cast<std::size_t>(kLostTables)) std::abort();
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_ReadLongLostList)->Unit(benchmark::kMillisecond);

void BM_MarkOverLongLostList(benchmark::State& state) {
  test::TempDir dir;
  DaoDatabase db = FileOwingALongList(dir);
  const std::vector<std::string> more = LostTables("Outra ");
  for (auto _ : state) {
    if (!DaoRunInTransaction(db, [&](DaoDatabase& d) { return MarkServerRestore(d, RestoreCause::Repair, more); }))
      std::abort();
  }
}
BENCHMARK(BM_MarkOverLongLostList)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace vexor
