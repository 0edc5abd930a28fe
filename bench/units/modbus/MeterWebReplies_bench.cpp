// The ABB M1M30's web replies as the unit applies them, beside the registrar
// meter's same operations on the same kind of data, in one run: a year of day
// replies (365 days of 96 rows) read and written into the unit database
// through the web session's kept connection (as the units keep it: one batch,
// synced once as it closes), each day its own transaction,
// and the day-list reply of ten years read against the marks of the database.
#include <benchmark/benchmark.h>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/TempDir.h"
#include "units/framework/SessionDatabase.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modSyncMarks.h"
#include "units/meters/MeterWebStorage.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/vexor/VexorWebStorage.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor {
namespace {

// Builds synthetic web replies and times how two kinds of meter take them in. The day benchmarks
// prepare 365 payloads, then in each iteration make an empty database with the clock paused and
// parse and store the days one after another through one session. The list benchmarks share
// TenYearList, which fills the marks table and then repeatedly parses the server's list, reads the
// local marks and compares the two. Payload builders and parsers have to agree on the byte layout,
// so a change to one side needs the same change to the other.
const auto kFirst = static_cast<std::int32_t>(DateSerial(2015, 1, 1) - kSyncEpochSerial);

std::string NewDatabase(const test::TempDir& dir, const std::string& name, const DatabaseSchema& schema) {
  const std::string path = (dir / name).string();
  // No benchmark here can run without its database, so a failure ends the whole program rather
  // than yielding a meaningless time.
  if (!DatabaseCreate(path, schema)) std::abort();
  return path;
}

// After a leading stamp come 96 rows, each stamped at the end of its interval: q = 1 is 00:15 and
// q = 96 is midnight of the next day.
ByteString MeterDayPayload(std::int32_t day) {
  ByteString payload = CoerceDateTimeToBytes(DateSerial(2026, 1, 1));
  for (int q = 1; q <= 96; ++q) {
    payload += CoerceDateTimeToBytes(kSyncEpochSerial + day + q / 96.0);
    // The totals must be written in the same form, Single, that the parser is told to expect. For
    // q = 2 they are 2000, 2001, 2002 and 2003.
    for (int t = 0; t < 4; ++t) PutWebTotal(payload, 1000.0 * q + t, MeterWebTotals::Single);
  }
  return payload;
}

ByteString RegistrarDayPayload(std::int32_t day) {
  ByteString payload = CoerceDateTimeToBytes(DateSerial(2026, 1, 1));
  for (int q = 1; q <= 96; ++q)
    payload += CoerceDateTimeToBytes(kSyncEpochSerial + day + q / 96.0) + ByteString(9, static_cast<char>(q));
  return payload;
}

void BM_MeterYearOfDayRepliesApplied(benchmark::State& state) {
  test::TempDir dir;
  std::vector<ByteString> payloads;
  // Built ahead of the loop, so that making the payloads is not timed and every iteration applies
  // the same bytes.
  for (int d = 0; d < 365; ++d) payloads.push_back(MeterDayPayload(kFirst + d));
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The growing number gives each iteration a file of its own; without it, later iterations
    // would meet days already stored.
    MeterWebTarget target{NewDatabase(dir, "m" + std::to_string(n++) + ".mdb", GetABBM1M30DatabaseSchema()), "00000258",
                          true};
    SessionDatabase session{SessionDatabase::Bulk{}};
    target.Session = &session;
    state.ResumeTiming();
    for (int d = 0; d < 365; ++d) {
      const ByteString& payload = payloads[static_cast<std::size_t>(d)];
      const auto answer = ParseMeterDayAnswer(payload, MeterWebTotals::Single);
      // The test of answer comes first, so its rows are touched only after a successful parse. The
      // day passed must be the one the payload was built for, kFirst + d in both places.
      if (!answer || !StoreMeterDayAnswer(target, kFirst + d, 0, answer->Rows, std::nullopt, false, payload))
        state.SkipWithError("a day was not stored");
    }
    // Closed before the iteration ends, so that the cost of the final sync falls inside the
    // measured time.
    session.Close();
  }
}
BENCHMARK(BM_MeterYearOfDayRepliesApplied)->Unit(benchmark::kMillisecond);

void BM_RegistrarYearOfDayRepliesApplied(benchmark::State& state) {
  test::TempDir dir;
  std::vector<ByteString> payloads;
  for (int d = 0; d < 365; ++d) payloads.push_back(RegistrarDayPayload(kFirst + d));
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Declared ahead of the target because the target is const and takes the session's address
    // when it is made.
    SessionDatabase session{SessionDatabase::Bulk{}};
    const VexorWebTarget target{NewDatabase(dir, "r" + std::to_string(n++) + ".mdb", GetVexorDatabaseSchema(false)),
                                "204816-2", 2, true, &session};
    state.ResumeTiming();
    for (int d = 0; d < 365; ++d) {
      const ByteString& payload = payloads[static_cast<std::size_t>(d)];
      const auto answer = web::ParseDayAnswer(payload);
      if (!answer || !StoreDayAnswer(target, kFirst + d, d, answer->Records, payload, std::nullopt))
        state.SkipWithError("a day was not stored");
    }
    session.Close();
  }
}
BENCHMARK(BM_RegistrarYearOfDayRepliesApplied)->Unit(benchmark::kMillisecond);

// Ten years of marks in the table, and the server's list of the same days.
template <class Read>
void TenYearList(benchmark::State& state, const std::string& path, const char* table, Read read) {
  {
    // The connection and its recordset live in a block of their own, so both are gone before the
    // timed reads begin.
    auto db = DaoDatabase::Open(path);
    (void)db->BeginTrans();
    auto marks = db->OpenRecordset(table);
    for (int d = 0; d < 3650; ++d) {
      (void)marks->AddNew();
      (void)marks->SetField("Dia", kFirst + d);
      (void)marks->SetField("Sincronismo", d % 11);
      (void)marks->Update();
    }
    (void)db->CommitTrans();
  }
  // The first day leads, followed by a day and a mark for each entry, all 16-bit words: 2 + 3650 *
  // 4 = 14,602 bytes. Days up to kFirst + 3649 must therefore fit in a word.
  ByteString payload = CoerceWordToBytes(kFirst);
  // The server's marks repeat every 7 days and the local ones every 11, so they agree only on the
  // first 7 days of each 77, that is 336 of the 3650. The comparison thus has 3314 differing days
  // to work through.
  for (int d = 0; d < 3650; ++d) payload += CoerceWordToBytes(kFirst + d) + CoerceWordToBytes(d % 7);
  for (auto _ : state) {
    // Parsing, reading the table and comparing are all timed; only the filling and the payload
    // stay outside.
    const auto list = websync::ParseSyncList(payload, websync::kKindMeasurements);
    const auto local = read();
    if (!list || !local) state.SkipWithError("unreadable");
    benchmark::DoNotOptimize(
        websync::WebSyncListsCompare(*local, list->Pairs, websync::kKindMeasurements, 1, DateSerial(2010, 1, 1)));
  }
}

void BM_MeterTenYearDayList(benchmark::State& state) {
  test::TempDir dir;
  const MeterWebTarget target{NewDatabase(dir, "m.mdb", GetABBM1M30DatabaseSchema()), "00000258", true};
  TenYearList(state, target.DatabasePath, "Medições - sincronismos",
              [&] { return ReadMeterSyncMarks(target, kMeterKindDays, kFirst); });
}
BENCHMARK(BM_MeterTenYearDayList)->Unit(benchmark::kMillisecond);

void BM_RegistrarTenYearDayList(benchmark::State& state) {
  test::TempDir dir;
  const VexorWebTarget target{NewDatabase(dir, "r.mdb", GetVexorDatabaseSchema(false)), "204816-2", 2, true};
  // The table's number has to match the 2 given to the target above, so that the marks are found
  // where they were written.
  TenYearList(state, target.DatabasePath, "Medidor 2 - sincronismos",
              [&] { return ReadSyncMarks(target, web::kKindMeasurements, kFirst); });
}
BENCHMARK(BM_RegistrarTenYearDayList)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexor
