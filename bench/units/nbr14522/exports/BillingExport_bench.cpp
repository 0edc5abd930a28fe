// The exports of a 31-day billing with every format on (Público, FK7, 31
// CCEE-XML days and the CCEE-TXT month), against reading the month's counters
// raw with sqlite3 and writing the same bytes with plain fwrite (and, as the
// export must, durably).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/ByteString.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/DurableReplace.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modUnit.h"
#include "units/nbr14522/Nbr14522Cache.h"
#include "units/nbr14522/exports/Nbr14522BillingExport.h"
#include "units/nbr14522/modUnit_NBR14522.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"
#include "units/registry/RegisterAllUnitTypes.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;
// Compares the billing export with the least work that would yield the same files. A single
// database, filled once, holds the unit's settings, one billing row and five-minute counters for
// two channel groups. One benchmark runs the export on it. The other two first run the export
// untimed to capture its files, then time a raw read of the counters followed by writing those
// bytes back, either plainly or through a durable replace. The export folders are rebuilt before
// every iteration, outside the timing.
const double kStart = DateSerial(2020, 3, 1), kEnd = DateSerial(2020, 4, 1);
// 31 days of 288 five-minute rows: 8,928 for each channel group.
constexpr int kRows = 31 * 288;

// Builds a 258-byte answer whose bytes 1 to 4 spell the unit's id, 12345678, in BCD. The three
// arguments land in bytes 195 to 197 and differ between the two channel groups; bytes not set here
// stay zero.
ByteString Answer(std::uint8_t command, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  ByteString x(258, '\0');
  x[0] = static_cast<char>(command);
  x[1] = 0x12, x[2] = 0x34, x[3] = 0x56, x[4] = 0x78;
  x[18] = 0x23, x[19] = 0x59, x[20] = 0x59, x[21] = 0x31, x[22] = 0x03, x[23] = 0x20;
  x[195] = static_cast<char>(a), x[196] = static_cast<char>(b), x[197] = static_cast<char>(c);
  return x;
}

// Fills the database in one transaction, as a commit for each of nearly 18,000 rows would make the
// setup far slower. The recordsets live in an inner block, so they are gone before the commit.
struct Month {
  Month() {
    RegisterAllUnitTypes();
    (void)DatabaseCreate(db, GetNBR14522DatabaseSchema());
    auto d = DaoDatabase::Open(db);
    (void)d->BeginTrans();
    {
      auto rs = d->OpenRecordset("Configurações gerais");
      (void)rs->AddNew();
      for (const auto& [k, v] : std::vector<std::pair<std::string, DaoValue>>{
               {"Id", "12345678"},
               {"K", 1.0},
               {"Kv", 1.0},
               {"Ki", 1.0},
               {"Exportação - NBR14522-Público", "True,False,,False,,0000011"},
               {"Exportação - NBR14522-FK7", "True,False,,False,,0000011"},
               {"Exportação - CCEE-XML", "True,False,,False,,False,00000000000000,0,False"},
               {"Exportação - CCEE-TXT", "True,False,,False,,AG01,AT02,,0,False"}})
        (void)rs->SetField(k, v);
      (void)rs->Update();
      // The billing row spans the whole month and keeps one answer per channel group, stored as
      // hexadecimal text.
      auto b = d->OpenRecordset("Faturamento histórico");
      (void)b->AddNew();
      (void)b->SetField("Início", kStart);
      (void)b->SetField("Término", kEnd);
      (void)b->SetField("Comando 22 (01-02-03)", nbr14522::AnswerToHex(Answer(0x22, 1, 16, 17)));
      (void)b->SetField("Comando 22 (04-05-06)", nbr14522::AnswerToHex(Answer(0x22, 20, 21, 22)));
      (void)b->Update();
      for (int g = 0; g < 2; ++g) {
        auto c = d->OpenRecordset("Contadores" + nbr14522::GroupSuffix(g));
        // The suffix reads " (01-02-03)", so the channel numbers start at positions 2, 5 and 8;
        // they name the columns, from "Canal 01" to "Canal 03" here and "Canal 04" to "Canal 06"
        // for the second group.
        const std::string s = nbr14522::GroupSuffix(g);
        // Each row is dated at the end of its interval: the first at 00:05 on March 1, the last, i
        // = 8927, exactly at kEnd. Counters wrap at 4096: i = 600 gives 4200 % 4096 = 104 in the
        // first channel.
        for (int i = 0; i < kRows; ++i) {
          (void)c->AddNew();
          (void)c->SetField("Data", kStart + (i + 1) / 288.0);
          for (std::size_t k = 0; k < 3; ++k) (void)c->SetField("Canal " + s.substr(2 + 3 * k, 2), (i * 7 + k) % 4096);
          (void)c->Update();
        }
      }
    }
    (void)d->CommitTrans();
  }
  // Must stay ahead of db and exportFolder, whose initializers use it.
  test::TempDir dir;
  std::string db = (dir / "12345678.mdb").string();
  std::string exportFolder = (dir / "Exportados").string() + "/";
};

// Built on first use, which in each benchmark comes before the timed loop.
Month& TheMonth() {
  static Month m;
  return m;
}

void Fresh(const Month& m) {
  // Removing the whole tree makes each run create its files anew instead of overwriting old ones.
  // The folders are then made again, because fopen creates none.
  fs::remove_all(m.exportFolder);
  (void)CreateExportationFolders(m.exportFolder, 50, "12345678");
}

void BM_ExportBillingMonth(benchmark::State& state) {
  Month& m = TheMonth();
  for (auto _ : state) {
    state.PauseTiming();
    Fresh(m);
    state.ResumeTiming();
    benchmark::DoNotOptimize(nbr14522::ExportBilling(m.exportFolder, "12345678", m.db, "Faturamento histórico", Now()));
  }
}
BENCHMARK(BM_ExportBillingMonth)->Unit(benchmark::kMillisecond);

// The files one run writes, as (path, bytes).
std::vector<std::pair<std::string, std::string>> ExportedFiles(Month& m) {
  // Starts from an empty tree, so the walk below finds the files of this one run and no leftovers.
  Fresh(m);
  (void)nbr14522::ExportBilling(m.exportFolder, "12345678", m.db, "Faturamento histórico", Now());
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& e : fs::recursive_directory_iterator(m.exportFolder))
    if (e.is_regular_file()) {
      // Binary mode and a whole-buffer copy keep the bytes exact, so the later writes have the
      // same sizes and content.
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      files.emplace_back(e.path().string(), s.str());
    }
  return files;
}

// Adds up every column of every row, so each value is really fetched, and returns the sum for the
// caller to keep alive.
double RawCounters(const Month& m) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(m.db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  double sum = 0;
  // The range excludes the start and includes the end, matching rows dated at the end of their
  // interval; a row at midnight on April 1 still belongs to March.
  for (const char* q :
       {"SELECT Data, \"Canal 01\", \"Canal 02\", \"Canal 03\" FROM \"Contadores (01-02-03)\" WHERE Data > ?1 AND Data <= ?2",
        "SELECT Data, \"Canal 04\", \"Canal 05\", \"Canal 06\" FROM \"Contadores (04-05-06)\" WHERE Data > ?1 AND Data <= ?2"}) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, q, -1, &st, nullptr);
    sqlite3_bind_double(st, 1, kStart);
    sqlite3_bind_double(st, 2, kEnd);
    while (sqlite3_step(st) == SQLITE_ROW)
      for (int c = 0; c < 4; ++c) sum += sqlite3_column_double(st, c);
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return sum;
}

void BM_RawCountersAndFwrite(benchmark::State& state) {
  Month& m = TheMonth();
  // Captured before the loop, since Fresh deletes the files on disk in each iteration; from here
  // on the copies in memory are used.
  const auto files = ExportedFiles(m);
  for (auto _ : state) {
    state.PauseTiming();
    Fresh(m);
    state.ResumeTiming();
    benchmark::DoNotOptimize(RawCounters(m));
    for (const auto& [path, bytes] : files) {
      FILE* f = std::fopen(path.c_str(), "wb");
      if (f == nullptr) continue;
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      // Closing passes the data to the system but doesn't force it onto the disk, which is what
      // sets this variant apart from the durable one.
      std::fclose(f);
    }
  }
}
BENCHMARK(BM_RawCountersAndFwrite)->Unit(benchmark::kMillisecond);

// As above, each file written as the export must: to a temporary file
// flushed to the disk, renamed into place, the folder flushed.
void BM_RawCountersAndDurableFwrite(benchmark::State& state) {
  Month& m = TheMonth();
  const auto files = ExportedFiles(m);
  for (auto _ : state) {
    state.PauseTiming();
    Fresh(m);
    state.ResumeTiming();
    benchmark::DoNotOptimize(RawCounters(m));
    for (const auto& [path, bytes] : files) {
      // Placed beside its target, so the rename stays within one file system.
      const std::string temporary = path + ".tmp";
      FILE* f = std::fopen(temporary.c_str(), "wb");
      bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
      // The close comes first in the condition so that it runs even after a short write; the other
      // way round, the file would stay open. Its result counts too, as buffered data may fail to
      // be written only now.
      if (f != nullptr) ok = std::fclose(f) == 0 && ok;
      if (!ok || !test::DurableReplace(temporary, path, fs::path(path).parent_path())) state.SkipWithError("write");
    }
  }
}
BENCHMARK(BM_RawCountersAndDurableFwrite)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexor
