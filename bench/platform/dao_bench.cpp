// The database layer against plain prepared SQLite statements: a year of
// 15-minute interval rows written in one transaction, one month read in key
// order from a seek, and rows committed one at a time as a unit stores its
// readings (every commit durable), beside the rollback journal a kept
// connection used before it logged ahead.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "support/TempDir.h"

namespace {

using namespace vexor;
namespace fs = std::filesystem;

// 365 days of 96 quarter hours.
constexpr int kRows = 35040;  // one year of 15-minute records

// kNames, kTypes and kFields go together. The order is also that of the bound parameters in
// FillWithSqlite and of the columns read in BM_ReadMonth_Sqlite, so a field moved here must be
// moved there too.
const char* const kNames[] = {"Data",   "Energia ativa", "Energia reativa", "Demanda ativa", "Demanda reativa",
                              "Tensão", "Corrente",      "Pulsos",          "Estado"};
const DaoType kTypes[] = {DaoType::Date,    DaoType::Single,  DaoType::Single, DaoType::Single, DaoType::Single,
                          DaoType::Integer, DaoType::Integer, DaoType::Long,   DaoType::Byte};
constexpr int kFields = 9;

// A scratch folder under $TMPDIR for the run, removed at exit.
fs::path Folder() {
  static const test::TempDir dir;
  return dir.path();
}

// Stamps the end of the interval, in days: row 0 is 00:15 on 1 January 2021, row 95 midnight on 2
// January and the last row midnight on 1 January 2022. The stamps rise strictly, so no two rows
// share one.
double Stamp(int i) { return DateSerial(2021, 1, 1) + (i + 1) * (15.0 / 1440.0); }

// A new database holding the empty interval table; returns its path.
std::string NewDatabase(const char* name) {
  const fs::path p = Folder() / name;
  // The benchmark may call this many times with one name, and each call must start from an empty
  // table.
  fs::remove(p);
  auto db = DaoDatabase::Create(p.string());
  DaoTableDef def;
  def.name = "Medições";
  for (int i = 0; i < kFields; ++i) def.fields.emplace_back(kNames[i], kTypes[i]);
  if (!db || !db->CreateTable(def)) abort();
  return p.string();
}

// Opens the database itself, so the timed part covers opening, all the rows and the one commit.
// Each field is addressed by name, unlike the numbered parameters of the plain version.
void FillWithLayer(const std::string& path) {
  auto db = DaoDatabase::Open(path);
  auto rs = db->OpenRecordset("Medições");
  if (!db->BeginTrans()) abort();
  for (int i = 0; i < kRows; ++i) {
    if (!rs->AddNew()) abort();
    // The remainders keep the values inside their column types: below 30000 for a 16-bit Integer,
    // below 256 for a Byte.
    if (!rs->SetField("Data", Stamp(i)) || !rs->SetField("Energia ativa", i * 0.25) ||
        !rs->SetField("Energia reativa", i * 0.5) || !rs->SetField("Demanda ativa", i * 1.0) ||
        !rs->SetField("Demanda reativa", i * 2.0) || !rs->SetField("Tensão", i % 30000) ||
        !rs->SetField("Corrente", i % 1000) || !rs->SetField("Pulsos", i) || !rs->SetField("Estado", i % 256) ||
        !rs->Update())
      abort();
  }
  if (!db->CommitTrans()) abort();
}

// The yardstick: one statement prepared once and run for each row, inside a single transaction
// like the layer's. The values must stay equal to those of FillWithLayer, or the two times no
// longer compare.
void FillWithSqlite(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* st = nullptr;
  std::string cols, marks;
  for (int i = 0; i < kFields; ++i) {
    // The names are quoted because some contain spaces. Naming the columns in kNames order makes
    // parameter n the field kNames[n - 1].
    cols += std::string(i ? ", " : "") + "\"" + kNames[i] + "\"";
    marks += i ? ", ?" : "?";
  }
  const std::string sql = "INSERT INTO \"Medições\" (" + cols + ") VALUES (" + marks + ")";
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  for (int i = 0; i < kRows; ++i) {
    sqlite3_bind_double(st, 1, Stamp(i));
    // Narrowed to float to match the Single type of the column. Nothing is lost here: the largest
    // value, 8759.75, is exact in a float.
    sqlite3_bind_double(st, 2, static_cast<float>(i * 0.25));
    sqlite3_bind_double(st, 3, static_cast<float>(i * 0.5));
    sqlite3_bind_double(st, 4, static_cast<float>(i * 1.0));
    sqlite3_bind_double(st, 5, static_cast<float>(i * 2.0));
    sqlite3_bind_int(st, 6, i % 30000);
    sqlite3_bind_int(st, 7, i % 1000);
    sqlite3_bind_int(st, 8, i);
    sqlite3_bind_int(st, 9, i % 256);
    if (sqlite3_step(st) != SQLITE_DONE) abort();
    // A statement must be reset before its parameters can be bound again. Reset keeps the old
    // bindings, so each pass sets all nine.
    sqlite3_reset(st);
  }
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) abort();
  // Finalized first, because sqlite3_close refuses to close a connection that still has a
  // statement.
  sqlite3_finalize(st);
  sqlite3_close(db);
}

void BM_InsertYear_Layer(benchmark::State& state) {
  for (auto _ : state) {
    // Making the empty database is left out of the time here and in the plain version alike.
    state.PauseTiming();
    const std::string path = NewDatabase("layer.mdb");
    state.ResumeTiming();
    FillWithLayer(path);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_InsertYear_Sqlite(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = NewDatabase("plain.mdb");
    state.ResumeTiming();
    FillWithSqlite(path);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Built on the first call and shared by both read benchmarks, so they read the same file. Both
// call it before their loops, so the filling is not timed. It is filled without the layer, which
// keeps the layer's writing out of the read comparison.
const std::string& YearDatabase() {
  static const std::string path = [] {
    std::string p = NewDatabase("year.mdb");
    FillWithSqlite(p);
    return p;
  }();
  return path;
}

// Both ends are included, since the reads start at >= and stop only past the end: 30 days of 96
// rows plus the opening midnight, 2881 rows a pass.
const double kMonthStart = DateSerial(2021, 6, 1);
const double kMonthEnd = DateSerial(2021, 7, 1);

void BM_ReadMonth_Layer(benchmark::State& state) {
  auto db = DaoDatabase::Open(YearDatabase());
  auto rs = db->OpenRecordset("Medições");
  long long rows = 0;
  for (auto _ : state) {
    double sum = 0;
    // Seeks anew in each pass, as the last one left the recordset just past the month; the seek is
    // thus part of the time.
    if (!rs->Seek(">=", {kMonthStart})) abort();
    while (!rs->Eof()) {
      const double t = rs->Field("Data")->AsDate();
      if (t > kMonthEnd) break;
      sum += rs->Field("Energia ativa")->AsDouble() + rs->Field("Energia reativa")->AsDouble() +
             rs->Field("Demanda ativa")->AsDouble() + rs->Field("Demanda reativa")->AsDouble() +
             static_cast<double>(rs->Field("Tensão")->AsInt16() + rs->Field("Corrente")->AsInt16() +
                                 rs->Field("Pulsos")->AsInt32() + rs->Field("Estado")->AsByte());
      // Counted only after the end test, so the first row of the next month is read but not
      // reported. The count runs over all passes, which is why it is not multiplied by the
      // iterations.
      ++rows;
      if (!rs->MoveNext()) abort();
    }
    // The sum has no other use; keeping it stops the compiler from dropping the work behind it.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(rows);
}

void BM_ReadMonth_Sqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(YearDatabase().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  std::string cols;
  for (int i = 0; i < kFields; ++i) cols += std::string(i ? ", " : "") + "\"" + kNames[i] + "\"";
  // Has no upper bound on purpose of equal work: the loop stops at kMonthEnd by itself, just as
  // the layer's loop does.
  const std::string sql = "SELECT " + cols + " FROM \"Medições\" WHERE \"Data\" >= ? ORDER BY \"Data\"";
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  long long rows = 0;
  for (auto _ : state) {
    double sum = 0;
    sqlite3_bind_double(st, 1, kMonthStart);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const double t = sqlite3_column_double(st, 0);
      if (t > kMonthEnd) break;
      sum += sqlite3_column_double(st, 1) + sqlite3_column_double(st, 2) + sqlite3_column_double(st, 3) +
             sqlite3_column_double(st, 4) +
             static_cast<double>(sqlite3_column_int(st, 5) + sqlite3_column_int(st, 6) + sqlite3_column_int(st, 7) +
                                 sqlite3_column_int(st, 8));
      ++rows;
    }
    // The loop normally leaves by break with the statement still open on a row; without the reset
    // the next bind would fail and the read would go on from there.
    sqlite3_reset(st);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(rows);
  sqlite3_finalize(st);
  sqlite3_close(db);
}

// 2000 rows of a 20-field "Medições" table, each committed on its own
// through one kept connection and recordset.
constexpr int kSingles = 2000;
// One date and 19 doubles, "Valor 1" to "Valor 19".
constexpr int kWideFields = 20;

std::string NewWideDatabase(const char* name) {
  const fs::path p = Folder() / name;
  // SQLite finds logs and journals by file name, so one left from the previous pass could be taken
  // for the new database's own. Removing a file that does not exist does no harm.
  for (const char* companion : {"", "-wal", "-shm", "-journal"}) fs::remove(p.string() + companion);
  auto db = DaoDatabase::Create(p.string());
  DaoTableDef def;
  def.name = "Medições";
  def.keyFieldCount = 1;
  def.fields.emplace_back("Data", DaoType::Date);
  for (int i = 1; i < kWideFields; ++i) def.fields.emplace_back("Valor " + std::to_string(i), DaoType::Double);
  if (!db || !db->CreateTable(def)) abort();
  return p.string();
}

// Times only the 2000 transactions: creating, opening and closing are paused, so work put off
// until the close does not count in rows/s.
void BM_SingleRowCommits_Layer(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = NewWideDatabase("singles.mdb");
    auto db = DaoDatabase::Open(path);
    auto rs = db->OpenRecordset("Medições");
    if (!rs) abort();
    state.ResumeTiming();
    for (int i = 0; i < kSingles; ++i) {
      // Field f of row i holds i * 0.5 + f, so row 4 has 5.0 in field 3. The plain version binds
      // the same values.
      if (!db->BeginTrans() || !rs->AddNew() || !rs->SetField(0, Stamp(i))) abort();
      for (int f = 1; f < kWideFields; ++f)
        if (!rs->SetField(f, i * 0.5 + f)) abort();
      if (!rs->Update() || !db->CommitTrans()) abort();
    }
    state.PauseTiming();
    rs->Close();
    db->Close();
    state.ResumeTiming();
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kSingles), benchmark::Counter::kIsRate);
}

// The same commits on a plain connection keeping a rollback journal (PERSIST,
// synchronous FULL): what the layer's kept connections did before.
void BM_SingleRowCommits_SqlitePersistJournal(benchmark::State& state) {
  // Names no columns, so the 20 markers must match the table's fields in number and order.
  std::string sql = "INSERT INTO \"Medições\" VALUES (?";
  for (int f = 1; f < kWideFields; ++f) sql += ", ?";
  sql += ")";
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = NewWideDatabase("persist.mdb");
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    // WAL mode is stored in the database file, so the mode is set here whatever creation left
    // behind. PERSIST keeps the journal file and overwrites its header at commit instead of
    // deleting it. This must come before the first BEGIN, as the journal mode cannot be switched
    // to or from WAL inside a transaction.
    sqlite3_exec(db, "PRAGMA journal_mode = DELETE; PRAGMA journal_mode = PERSIST; PRAGMA synchronous = FULL",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    state.ResumeTiming();
    for (int i = 0; i < kSingles; ++i) {
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      sqlite3_bind_double(st, 1, Stamp(i));
      // Parameters count from 1 and the first is the date, so field f is parameter f + 1.
      for (int f = 1; f < kWideFields; ++f) sqlite3_bind_double(st, f + 1, i * 0.5 + f);
      if (sqlite3_step(st) != SQLITE_DONE) abort();
      sqlite3_reset(st);
      if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) abort();
    }
    state.PauseTiming();
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.ResumeTiming();
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * kSingles), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_InsertYear_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertYear_Sqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMonth_Layer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadMonth_Sqlite)->Unit(benchmark::kMicrosecond);
// Measured by the clock on the wall, as a durable commit mostly waits for the disk and processor
// time would leave that out. The rows/s counter is divided by the same time.
BENCHMARK(BM_SingleRowCommits_Layer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SingleRowCommits_SqlitePersistJournal)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
