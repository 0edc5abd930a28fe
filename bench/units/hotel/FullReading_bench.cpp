// A ten-year export (3,650 daily records) read and stored by a full reading
// of the hotel unit, against bare sqlite3 inserts of the same rows in one
// transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/hotel/Unit_Fidelio.h"
#include "units/hotel/modUnit_Fidelio.h"
#include "units/registry/RegisterAllUnitTypes.h"

namespace vexor {
namespace {

// Compares a unit's full reading of a dBASE export with the least SQLite work that stores the same
// rows. HotelHome writes the export once and hands out a new database for each iteration, with the
// clock paused. The unit's side reads the export and stores it; the bare side computes the values
// in its loop and never opens the export, so the difference includes parsing. The date, 120 and 40
// + k % 80 must stay alike in the export and the bare insert.
constexpr int kDays = 3650;
const double kFirst = DateSerial(2012, 1, 1);

// The count layout as a dBASE III table: date (8), rooms (5), occupied (5).
std::string TenYearExport() {
  // A record is one deletion flag plus its fields, 19 bytes. The header is 32 bytes, 32 for each
  // of three fields and a terminator: 129.
  const int fields = 3, recordLength = 1 + 8 + 5 + 5, header = 32 + 32 * fields + 1;
  std::string b(static_cast<std::size_t>(header), '\0');
  b[0] = 3;
  // Date of last update, with the year counted from 1900: 1 January 2024.
  b[1] = 124, b[2] = 1, b[3] = 1;
  // The record count is little-endian: 3650 is 0x0E42, stored as 42 0E 00 00.
  for (int k = 0; k < 4; ++k) b[4 + k] = static_cast<char>((kDays >> (8 * k)) & 0xFF);
  b[8] = static_cast<char>(header & 0xFF), b[9] = static_cast<char>(header >> 8);
  b[10] = static_cast<char>(recordLength);
  const struct {
    const char* name;
    char type;
    int length;
  } f[] = {{"EST_DATA", 'D', 8}, {"EST_HU", 'N', 5}, {"EST_ALUG", 'N', 5}};
  for (int i = 0; i < fields; ++i) {
    std::string d(32, '\0');
    // Replacing exactly the name's length keeps the descriptor at 32 bytes and leaves the zeros
    // that pad the name.
    d.replace(0, std::string(f[i].name).size(), f[i].name);
    d[11] = f[i].type;
    d[16] = static_cast<char>(f[i].length);
    b.replace(static_cast<std::size_t>(32 + 32 * i), 32, d);
  }
  // The terminator sits at byte 128, straight after the third descriptor.
  b[static_cast<std::size_t>(header - 1)] = '\x0D';
  char row[32];
  for (int k = 0; k < kDays; ++k) {
    const DateParts p = SplitDate(kFirst + k);
    // The leading blank marks the record as not deleted. The widths add up to recordLength, as in
    // " 20120101  120   40"; changing one means changing the descriptor too.
    std::snprintf(row, sizeof row, " %04d%02d%02d%5d%5d", p.year, p.month, p.day, 120, 40 + k % 80);
    b += row;
  }
  return b + '\x1A';
}

struct HotelHome {
  HotelHome() {
    RegisterAllUnitTypes();
    file = (dir.path() / "export.dbf").string();
    std::ofstream(file, std::ios::binary) << TenYearExport();
  }
  // A fresh unit database with its settings row.
  std::string NewDatabase() {
    const std::string path = DataFolder() + "Fidelio-000042.mdb";
    // The previous iteration's file must go, or its rows would already be there. On the first call
    // there may be none, so the result is ignored.
    std::remove(path.c_str());
    if (!DatabaseCreate(path, GetFidelioDatabaseSchema())) std::abort();
    auto db = DaoDatabase::Open(path);
    auto rs = db->OpenRecordset("Configurações gerais");
    (void)rs->AddNew();
    (void)rs->SetField("Id", "000042");
    (void)rs->SetField("Habilitado", true);
    (void)rs->SetField("Conexão", 3);
    (void)rs->SetField("Fonte de dados", file);
    (void)rs->Update();
    return path;
  }
  // Declared before home, which is built from its path, and therefore destroyed after it.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  std::string file;
};

void BM_FullReadingTenYears(benchmark::State& state) {
  HotelHome h;
  for (auto _ : state) {
    state.PauseTiming();
    h.NewDatabase();
    Unit_Fidelio unit;
    if (!unit.LoadSettings("000042", "", 0)) state.SkipWithError("no settings");
    state.ResumeTiming();
    unit.ConnCheckDataSource(true);
    // The last record is day 3649 counted from zero, 28 December 2021. An earlier date means the
    // reading stopped short.
    if (unit.StoredLastDate() != kFirst + kDays - 1) state.SkipWithError("not stored");
  }
  state.counters["rows"] = kDays;
}
BENCHMARK(BM_FullReadingTenYears)->Unit(benchmark::kMillisecond);

// The same rows through sqlite3 alone: one transaction, one prepared insert.
void BM_StoreRowsBareSqlite(benchmark::State& state) {
  HotelHome h;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = h.NewDatabase();
    state.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO \"Dados\" (\"Data\", \"Capacidade\", \"Ocupação\") VALUES (?, ?, ?)",
                       -1, &st, nullptr);
    for (int k = 0; k < kDays; ++k) {
      sqlite3_bind_double(st, 1, kFirst + k);
      sqlite3_bind_int(st, 2, 120);
      sqlite3_bind_int(st, 3, 40 + k % 80);
      sqlite3_step(st);
      // A stepped statement must be reset before new values can be bound to it for the next row.
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  state.counters["rows"] = kDays;
}
BENCHMARK(BM_StoreRowsBareSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexor
