// The flow registrar's storage against bare SQLite: a full memory image
// decoded and stored (with the carry-forward and the marks) against prepared
// inserts of the same rows in one transaction; a year's day set against a
// bare SELECT of the same rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/registry/RegisterAllUnitTypes.h"
#include "units/vexor/channels/ChannelsImage.h"
#include "units/vexor/channels/ChannelsStorage.h"
#include "units/vexor/channels/ChannelsVars.h"
#include "units/vexor/channels/Unit_Vexor_HX.h"
#include "units/vexor/modUnit_Vexor_HX.h"

namespace vexor {
namespace {

// A full image: whole days of a mark and 96 intervals of two totals each.
ByteString FullImage() {
  std::vector<ByteString> records;
  // A day takes 193 records of 8 octets, its mark and 96 * 2 totals, and is begun only when it
  // fits whole, so the image holds no cut day.
  for (int d = 0; records.size() + 193 <= kChannelsImageBytes / 8; ++d) {
    const DateParts p = SplitDate(DateSerial(2024, 1, 1) + d);
    records.push_back(Bytes({128, 0, p.year % 100, p.month, p.day, 0, 0, 0}));
    for (int s = 0; s < 96; ++s)
      for (int dir = 0; dir < 2; ++dir) {
        // The totals rise with time, as a counter's do. The first day's last one is 1000 + 95 * 10
        // + 1 = 1951, split into 7 (middle octet), 159 (low) and 0 (high); the next day starts at
        // 2000.
        const int v = 1000 + d * 1000 + s * 10 + dir;
        records.push_back(Bytes({s, 0, 0, dir, (v >> 8) & 0xFF, v & 0xFF, 0, (v >> 16) & 0xFF}));
      }
  }
  ByteString image(kChannelsImageBytes, '\0');
  std::size_t at = 0;
  // Written newest first, so each day's mark lies after its intervals in the image; the space left
  // at the end stays zero.
  for (auto it = records.rbegin(); it != records.rend(); ++it, at += 8) image.replace(at, 8, *it);
  return image;
}

std::string NewDatabase(const test::TempDir& dir, int n) {
  const std::string path = (dir / ("hx-" + std::to_string(n) + ".mdb")).string();
  if (!DatabaseCreate(path, GetVexorHXDatabaseSchema())) std::abort();
  return path;
}

void BM_FlowMemMassStoreFullImage(benchmark::State& state) {
  test::TempDir dir;
  const ByteString image = FullImage();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = NewDatabase(dir, n++);
    state.ResumeTiming();
    // Decoding is inside the timed call, while the raw inserts below start from rows decoded
    // before their loop.
    if (!FlowMemMassStore(path, DecodeFlowImage(image), {})) state.SkipWithError("store failed");
  }
}
BENCHMARK(BM_FlowMemMassStoreFullImage)->Unit(benchmark::kMillisecond);

// The rows the image decodes to, inserted whole by prepared statements.
void BM_RawInsertsOfTheSameRows(benchmark::State& state) {
  test::TempDir dir;
  const FlowImageDecoded d = DecodeFlowImage(FullImage());
  std::map<double, std::array<std::int32_t, 8>> rows;
  // Gathers the single totals into one row for each date. The first use of a date creates eight
  // zeros, so a field the image lacks is inserted as 0; the map also gives the rows in date order.
  for (const FlowMeasurement& m : d.Measurements) rows[m.Date][static_cast<std::size_t>(m.Field)] = m.Value;
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = NewDatabase(dir, n++);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    state.ResumeTiming();
    // Without an open transaction SQLite would commit each insert by itself, and the commits would
    // swamp the time.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO \"Medições\" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &st, nullptr);
    for (const auto& [date, totals] : rows) {
      sqlite3_bind_double(st, 1, date);
      // Parameters count from 1 and the first is the date, so field 0 goes to 2 and field 7 to 9.
      for (int f = 0; f < 8; ++f) sqlite3_bind_int(st, f + 2, totals[static_cast<std::size_t>(f)]);
      if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError("insert failed");
      // A stepped statement must be reset before new values can be bound to it.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RawInsertsOfTheSameRows)->Unit(benchmark::kMillisecond);

// A year of quarter hours in one database, shared by the two reads below.
struct Year {
  // The order matters: home is built from dir's path and, being declared later, is destroyed
  // first, while dir still exists.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  Year() {
    RegisterAllUnitTypes();
    const std::string path = DataFolder() + "005306.mdb";
    if (!DatabaseCreate(path, GetVexorHXDatabaseSchema())) std::abort();
    auto db = DaoDatabase::Open(path);
    auto rs = db->OpenRecordset("Configurações gerais");
    if (!rs || !rs->AddNew() || !rs->SetField("Id", "005306") || !rs->SetField("Canal 1 - K", 0.01) ||
        !rs->Update())
      std::abort();
    FlowImageDecoded d;
    std::int32_t total = 0;
    // Both ends are included, as 35041 readings bound 35040 quarter hours. The total grows by 7
    // each time, from 7 to 245287, so each interval has the same difference.
    for (double t = DateSerial(2023, 1, 1); t <= DateSerial(2024, 1, 1); t = AddSeconds(t, 900))
      d.Measurements.push_back({t, 0, total += 7});
    if (!FlowMemMassStore(path, d, {})) std::abort();
  }
};

void BM_DaySetOfAYear(benchmark::State& state) {
  static Year year;
  for (auto _ : state) {
    // A new unit in each pass, so that nothing held by an earlier one can serve this read.
    Unit_Vexor_HX unit;
    if (!unit.LoadSettings("005306", "", 0)) state.SkipWithError("load failed");
    unit.GetVars(1, DateSerial(2023, 1, 1), DateSerial(2024, 1, 1));
    if (unit.Vars(1).RecordCount() != 365) state.SkipWithError("wrong days");
  }
}
BENCHMARK(BM_DaySetOfAYear)->Unit(benchmark::kMillisecond);

void BM_RawSelectOfTheYear(benchmark::State& state) {
  static Year year;
  sqlite3* db = nullptr;
  sqlite3_open((DataFolder() + "005306.mdb").c_str(), &db);
  for (auto _ : state) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT * FROM \"Medições\" WHERE \"Data\" >= ? AND \"Data\" <= ? ORDER BY \"Data\"", -1,
                       &st, nullptr);
    sqlite3_bind_double(st, 1, DateSerial(2023, 1, 1));
    sqlite3_bind_double(st, 2, DateSerial(2024, 1, 1));
    double sum = 0;
    // Takes all nine columns, so that each stored value is really fetched; columns count from 0,
    // while parameters count from 1.
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < 9; ++c) sum += sqlite3_column_double(st, c);
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_close(db);
}
BENCHMARK(BM_RawSelectOfTheYear)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexor
