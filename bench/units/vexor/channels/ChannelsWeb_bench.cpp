// The flow registrar's day answers as a web-fed unit applies them: a year of
// answers (365 days of 96 intervals) read whole and written with their mark
// and dates, one transaction a day, beside raw sqlite3 writing the same rows
// in one transaction a day; and the list of ten years of day marks compared
// with the local marks.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "support/TempDir.h"
#include "units/framework/SessionDatabase.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/channels/ChannelsWebRecords.h"
#include "units/vexor/channels/ChannelsWebStorage.h"
#include "units/vexor/modUnit_Vexor_HX.h"

namespace vexor {
namespace {

// Sets the unit's way of storing day answers beside plain prepared statements fed with the same
// payload octets, so the difference shows the cost of the storage layer. Year() makes the answers
// before the timed loops, and each storing pass writes into a new database. A day is named by its
// number from kSyncEpochSerial; this one stands for 1 January 2015, and the loops add d to it. The
// last benchmark needs no measurements, only day marks, which it inserts itself.
const auto kFirst = static_cast<std::int32_t>(DateSerial(2015, 1, 1) - kSyncEpochSerial);

std::string NewDatabase(const test::TempDir& dir, const std::string& name) {
  const std::string path = (dir / (name + ".mdb")).string();
  if (!DatabaseCreate(path, GetVexorHXDatabaseSchema())) std::abort();
  return path;
}

// A time of 6 octets, then 96 records of 38: 6 for the interval's end and 4 for each of eight
// values, 3654 octets in all. BM_FlowYearOfDaysRawSqlite reads the payload by these same offsets,
// so a change of layout must be made in both.
ByteString DayPayload(std::int32_t day) {
  ByteString payload = CoerceDateTimeToBytes(DateSerial(2026, 1, 1));
  for (int q = 1; q <= 96; ++q) {
    // Adds whole seconds and only then converts to a serial, so no rounding builds up over the
    // day; q = 96 adds 86400 and gives the next midnight.
    payload += CoerceDateTimeToBytes(SecondsToSerial(SerialToSeconds(kSyncEpochSerial + day) + q * 900));
    for (int v = 0; v < 8; ++v) payload += CoerceLongToBytes(q * 10 + v);
  }
  return payload;
}

std::vector<ByteString> Year() {
  std::vector<ByteString> payloads;
  for (int d = 0; d < 365; ++d) payloads.push_back(DayPayload(kFirst + d));
  return payloads;
}

void BM_FlowYearOfDayAnswersApplied(benchmark::State& state) {
  test::TempDir dir;
  const std::vector<ByteString> payloads = Year();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The unit's web session: one kept connection, its commits made durable as it closes.
    SessionDatabase session{SessionDatabase::Bulk{}};
    const ChannelsWebTarget target{NewDatabase(dir, "a" + std::to_string(n++)), "004711", ChannelsModel::Flow, true,
                                   &session};
    state.ResumeTiming();
    for (int d = 0; d < 365; ++d) {
      const ByteString& payload = payloads[static_cast<std::size_t>(d)];
      const auto answer = ParseChannelsDayAnswer(payload, target.Model);
      if (!answer || !StoreChannelsDayAnswer(target, kFirst + d, d, answer->Rows, payload, std::nullopt))
        state.SkipWithError("a day was not stored");
    }
    // Inside the timed part, because the commits become durable here; left out, the unit's side
    // would look cheaper than it is.
    session.Close();
  }
}
BENCHMARK(BM_FlowYearOfDayAnswersApplied)->Unit(benchmark::kMillisecond);

// The same rows and marks by prepared statements, one transaction a day.
void BM_FlowYearOfDaysRawSqlite(benchmark::State& state) {
  test::TempDir dir;
  const std::vector<ByteString> payloads = Year();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = NewDatabase(dir, "r" + std::to_string(n++));
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    state.ResumeTiming();
    sqlite3_stmt* row = nullptr;
    sqlite3_stmt* mark = nullptr;
    // Prepared once for the year, so that parsing the SQL is not paid again each day.
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO \"Medições\" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &row,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO \"Medições - sincronismos\" VALUES (?, ?)", -1, &mark, nullptr);
    for (int d = 0; d < 365; ++d) {
      const ByteString& p = payloads[static_cast<std::size_t>(d)];
      sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
      // Starts after the 6-octet time, and the bound stops at the last whole record.
      for (std::size_t at = 6; at + 38 <= p.size(); at += 38) {
        // These readers count positions from 1, hence the + 1 on the date. The values begin 6
        // octets later: for at = 6 the date is at 7, field 0 at 13 and field 7 at 41.
        sqlite3_bind_double(row, 1, *CoerceBytesToDateTime(p, static_cast<int>(at) + 1));
        for (int f = 0; f < 8; ++f)
          sqlite3_bind_int(row, f + 2, *CoerceBytesToLong(p, static_cast<int>(at) + 7 + 4 * f));
        if (sqlite3_step(row) != SQLITE_DONE) state.SkipWithError("insert failed");
        sqlite3_reset(row);
      }
      // The mark is d, the same number the unit's side passes to StoreChannelsDayAnswer.
      sqlite3_bind_int(mark, 1, kFirst + d);
      sqlite3_bind_int(mark, 2, d);
      if (sqlite3_step(mark) != SQLITE_DONE) state.SkipWithError("mark failed");
      sqlite3_reset(mark);
      sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(row);
    sqlite3_finalize(mark);
    state.PauseTiming();
    sqlite3_close(db);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FlowYearOfDaysRawSqlite)->Unit(benchmark::kMillisecond);

void BM_TenYearDayListAgainstTheLocalMarks(benchmark::State& state) {
  test::TempDir dir;
  const ChannelsWebTarget target{NewDatabase(dir, "m"), "004711", ChannelsModel::Flow, true};
  {
    sqlite3* db = nullptr;
    sqlite3_open(target.DatabasePath.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int d = 0; d < 3650; ++d) {
      const std::string sql = "INSERT INTO \"Medições - sincronismos\" VALUES (" + std::to_string(5000 + d) + ", " +
                              std::to_string(d % 11) + ")";
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  ByteString payload = CoerceWordToBytes(5000);
  // Marks of d % 7 meet d % 11 in the database, so both outcomes of the comparison occur: day 5006
  // has 6 on both sides, day 5007 has 0 against 7.
  for (int d = 0; d < 3650; ++d) payload += CoerceWordToBytes(5000 + d) + CoerceWordToBytes(d % 7);
  for (auto _ : state) {
    const auto list = websync::ParseSyncList(payload, websync::kKindMeasurements);
    const auto local = ReadChannelsSyncMarks(target, websync::kKindMeasurements, 5000);
    // All 3650 marks must come back; a short list would make the comparison look fast.
    if (!list || !local || local->size() != 3650) state.SkipWithError("unreadable");
    benchmark::DoNotOptimize(websync::WebSyncListsCompare(*local, list->Pairs, websync::kKindMeasurements, 1,
                                                          DateSerial(2010, 1, 1)));
  }
}
BENCHMARK(BM_TenYearDayListAgainstTheLocalMarks)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexor
