// A year of 5-minute records (105,120) to its 12 CCEE-TXT months and 365
// CCEE-XML days, against a bare baseline: one raw sqlite3 scan of the same
// rows and fprintf of the same values into as many files, each written
// beside its name and durably renamed as the writers do.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/OpenFolder.h"
#include "support/DurableReplace.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/itron/ItronQ1000Files.h"
#include "units/itron/modUnit_Itron_Q1000.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;
// Sets the two CCEE exporters against plain code that does comparable file work. Year builds one
// database of a full year, shared by both benchmarks, and Fresh empties the output folders before
// each pass with the clock paused. The exporters take the database path and two open folders; the
// baseline loads the rows into a vector, then cuts it by position into days and months. That
// cutting relies on the rows being complete and in date order.
const double kStart = DateSerial(2021, 1, 1), kEnd = DateSerial(2022, 1, 1);
constexpr int kRows = 365 * 288;

struct Year {
  Year() {
    (void)DatabaseCreate(db, GetItronQ1000DatabaseSchema());
    auto d = DaoDatabase::Open(db);
    (void)d->BeginTrans();
    {
      auto rs = d->OpenRecordset("Configurações gerais");
      (void)rs->AddNew();
      (void)rs->SetField("Id", std::string("00012345"));
      (void)rs->SetField("K", 1.2);
      (void)rs->SetField("Kv", 1.0);
      (void)rs->SetField("Ki", 40.0);
      (void)rs->Update();
      auto m = d->OpenRecordset("Medições");
      static const char* kFields[4] = {"Wh +", "Wh -", "varh +", "varh -"};
      // A row is stamped at the end of its five minutes: i = 0 gives 00:05 on 1 January and the
      // last gives midnight of 1 January 2022. The rows therefore lie after kStart and up to kEnd
      // itself.
      for (int i = 0; i < kRows; ++i) {
        (void)m->AddNew();
        (void)m->SetField("Data", AddSeconds(kStart, 300 * static_cast<std::int64_t>(i + 1)));
        // A repeatable pattern that stays within 0 to 4095: row 1 gets 7, 20, 33 and 46.
        for (int k = 0; k < 4; ++k) (void)m->SetField(kFields[k], std::int32_t((i * 7 + k * 13) % 4096));
        (void)m->Update();
      }
    }
    (void)d->CommitTrans();
  }
  // The three paths below are built from dir, so it has to come first. It is also destroyed last.
  test::TempDir dir;
  std::string db = (dir / "Itron-Q1000-00012345.mdb").string();
  std::string xml = (dir / "CCEE-XML").string() + "/";
  std::string txt = (dir / "CCEE-TXT").string() + "/";
};

Year& TheYear() {
  // Built on the first call, which both benchmarks make ahead of their loops, so filling the
  // database is not timed.
  static Year y;
  return y;
}

void Fresh(const Year& y) {
  // Without this, later passes would replace existing files instead of creating them, which is
  // different work.
  fs::remove_all(y.xml);
  fs::remove_all(y.txt);
  fs::create_directories(y.xml);
  fs::create_directories(y.txt);
}

void BM_ItronCceeYear(benchmark::State& state) {
  Year& y = TheYear();
  for (auto _ : state) {
    state.PauseTiming();
    Fresh(y);
    // Opened after Fresh, because Fresh deletes and recreates the folders themselves; a folder
    // opened earlier would be the deleted one.
    const OpenFolder xml = OpenFolder::Open(y.xml), txt = OpenFolder::Open(y.txt);
    state.ResumeTiming();
    const auto x = itron::ExportCCEEXml_Itron_Q1000(y.db, xml, kStart, kEnd, "MED", "0", true);
    const auto t = itron::ExportCCEETxt_Itron_Q1000(y.db, txt, kStart, kEnd, "AG", "AT", "TP", "0", true);
    if (x.Files.size() != 365 || t.Files.size() != 12) state.SkipWithError("files");
  }
}
BENCHMARK(BM_ItronCceeYear)->Unit(benchmark::kMillisecond);

// One file: its text made by fprintf into a temporary file, renamed durably.
template <typename Body>
bool PlainFile(const std::string& path, const test::TempDir& dir, Body&& body) {
  const std::string temporary = path + ".tmp";
  FILE* f = std::fopen(temporary.c_str(), "wb");
  if (f == nullptr) return false;
  body(f);
  // Closing writes out what is still buffered and can fail, so its result is checked first. The
  // final name appears only once the whole text has been handed over.
  return std::fclose(f) == 0 && test::DurableReplace(temporary, path, dir);
}

void BM_RawScanAndFprintf(benchmark::State& state) {
  Year& y = TheYear();
  // 1.2 and 40 are the K and Ki that Year stores; its Kv of 1.0 changes nothing. The first factor
  // comes to 0.00048, so a reading of 1000 prints as 0.480. The second is a thousand times
  // smaller.
  const double factorXml = 1.2 * 40 * 0.01 / 1000, factorTxt = 1.2 * 40 * 0.01 / 1000000;
  for (auto _ : state) {
    state.PauseTiming();
    Fresh(y);
    state.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open_v2(y.db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT Data, \"Wh +\", \"Wh -\", \"varh +\", \"varh -\" FROM \"Medições\" ORDER BY Data", -1,
                       &st, nullptr);
    struct Row {
      double date;
      double v[4];
    };
    std::vector<Row> rows;
    rows.reserve(kRows);
    while (sqlite3_step(st) == SQLITE_ROW) {
      Row r{sqlite3_column_double(st, 0), {}};
      for (int c = 0; c < 4; ++c) r.v[c] = sqlite3_column_double(st, c + 1);
      rows.push_back(r);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    bool ok = true;
    for (int d = 0; d < 365; ++d) {
      const std::string path = y.xml + "SCDE_MED_ME_" + std::to_string(d) + ".xml";
      // Once a file fails, the && keeps the remaining ones from being written, and the pass ends
      // as an error.
      ok = ok && PlainFile(path, y.dir, [&](FILE* f) {
        std::fprintf(f, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<coleta>\r\n<medidor>\r\n"
                        "<nmro_serie>00012345</nmro_serie>\r\n<nmro_mae>MED</nmro_mae>\r\n</medidor>\r\n"
                        "<energia const_integ=\"300\">\r\n");
        for (int k = 0; k < 288; ++k) {
          // Day d owns rows d * 288 to d * 288 + 287. For d = 0 these run from 00:05 to midnight,
          // so the last line of a file carries the next day's date.
          const Row& r = rows[static_cast<std::size_t>(d * 288 + k)];
          const DateParts p = SplitDate(r.date);
          std::fprintf(f,
                       "<leitura_energ data=\"%04d-%02d-%02d\" hora=\"%02d:%02d:%02d\">\r\n<e_atv_in>%.3f</e_atv_in>\r\n"
                       "<e_atv_out>%.3f</e_atv_out>\r\n<e_rtv_in>%.3f</e_rtv_in>\r\n<e_rtv_out>%.3f</e_rtv_out>\r\n"
                       "</leitura_energ>\r\n",
                       p.year, p.month, p.day, p.hour, p.minute, p.second, r.v[0] * factorXml, r.v[1] * factorXml,
                       r.v[2] * factorXml, r.v[3] * factorXml);
        }
        std::fprintf(f, "</energia>\r\n<alarme></alarme>\r\n</coleta>\r\n");
      });
    }
    // Kept outside the month loop and captured by reference, so each month goes on where the
    // previous one ended. Hour 1 of 1 January sums the twelve rows from 00:05 to 01:00, and 365
    // days of 24 hours use up the rows exactly.
    std::size_t at = 0;
    for (int m = 1; m <= 12; ++m) {
      const int days = DaysInMonth(2021, m);
      ok = ok && PlainFile(y.txt + "AG-AT (2021." + std::to_string(m) + ").txt", y.dir, [&](FILE* f) {
        // The escapes are the Latin-1 bytes of the accented letters, so the text does not depend
        // on the encoding of this source.
        std::fprintf(f, "medi\xE7\xE3o\r\ndi\xE1rio\r\n");
        for (int d = 1; d <= days; ++d) {
          std::fprintf(f, "***\r\nAG;AT;TP;%02d/%02d/2021\r\n", d, m);
          for (int h = 1; h <= 24; ++h) {
            double sum = 0;
            for (int k = 0; k < 12 && at < rows.size(); ++k) sum += rows[at++].v[0];
            std::fprintf(f, "%d;%.3f\r\n", h, sum * factorTxt);
          }
        }
        std::fprintf(f, "***\r\n");
      });
    }
    if (!ok) state.SkipWithError("write");
  }
}
BENCHMARK(BM_RawScanAndFprintf)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexor
