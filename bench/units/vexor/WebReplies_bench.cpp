// The registrar meter's web replies as the unit applies them: a year of day
// replies (365 days of 96 intervals) read and written into the unit database,
// and the day-list reply of ten years read against the marks of the database.
#include <benchmark/benchmark.h>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/vexor/VexorWebStorage.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor {
namespace {

// Builds web replies in memory, octet by octet, and feeds them to the parser and the storage as if
// they had just arrived. Days travel as whole numbers counted from kSyncEpochSerial. NewDatabase
// gives an empty file to work on and the payloads are made before the loops, so the timing covers
// parsing, storing, reading the marks and comparing them.
const double kFirstDay = DateSerial(2015, 1, 1);

std::string NewDatabase(const test::TempDir& dir, int n) {
  const std::string path = (dir / ("204816-" + std::to_string(n) + ".mdb")).string();
  if (!DatabaseCreate(path, GetVexorDatabaseSchema(false))) std::abort();
  return path;
}

// A time of 6 octets, then 96 records of 15: the interval's end, from 00:15 to the next midnight,
// and nine octets all equal to its number q. That makes 6 + 96 * 15 = 1446 octets.
ByteString DayPayload(std::int32_t day) {
  ByteString payload = CoerceDateTimeToBytes(DateSerial(2026, 1, 1));
  const double date = kSyncEpochSerial + day;
  for (int q = 1; q <= 96; ++q) payload += CoerceDateTimeToBytes(date + q / 96.0) + ByteString(9, static_cast<char>(q));
  return payload;
}

void BM_YearOfDayRepliesApplied(benchmark::State& state) {
  test::TempDir dir;
  const auto first = static_cast<std::int32_t>(kFirstDay - kSyncEpochSerial);
  std::vector<ByteString> payloads;
  for (int d = 0; d < 365; ++d) payloads.push_back(DayPayload(first + d));
  int n = 0;
  for (auto _ : state) {
    // Creating the file is kept out of the time. Each pass gets a new name through n++, since days
    // already stored would change the work of later passes.
    state.PauseTiming();
    const VexorWebTarget target{NewDatabase(dir, n++), "204816-2", 2, true};
    state.ResumeTiming();
    for (int d = 0; d < 365; ++d) {
      const ByteString& payload = payloads[static_cast<std::size_t>(d)];
      const auto answer = web::ParseDayAnswer(payload);
      if (!answer || !StoreDayAnswer(target, first + d, d, answer->Records, payload, std::nullopt))
        state.SkipWithError("a day was not stored");
    }
  }
}
BENCHMARK(BM_YearOfDayRepliesApplied)->Unit(benchmark::kMillisecond);

void BM_TenYearDayListAgainstTheDatabase(benchmark::State& state) {
  test::TempDir dir;
  const VexorWebTarget target{NewDatabase(dir, 0), "204816-2", 2, true};
  {
    auto db = DaoDatabase::Open(target.DatabasePath);
    (void)db->BeginTrans();
    auto marks = db->OpenRecordset("Medidor 2 - sincronismos");
    for (int d = 0; d < 3650; ++d) {
      (void)marks->AddNew();
      (void)marks->SetField("Dia", 5000 + d);
      (void)marks->SetField("Sincronismo", d % 11);
      (void)marks->Update();
    }
    (void)db->CommitTrans();
  }
  ByteString payload = CoerceWordToBytes(5000);
  // The list's marks are d % 7 against d % 11 in the database, equal only when d % 77 is below 7:
  // 336 of the 3650 days match and 3314 differ.
  for (int d = 0; d < 3650; ++d) payload += CoerceWordToBytes(5000 + d) + CoerceWordToBytes(d % 7);
  for (auto _ : state) {
    const auto list = web::ParseSyncList(payload, web::kKindMeasurements);
    const auto local = ReadSyncMarks(target, web::kKindMeasurements, 5000);
    if (!list || !local) state.SkipWithError("unreadable");
    benchmark::DoNotOptimize(
        web::WebSyncListsCompare(*local, list->Pairs, web::kKindMeasurements, 1, DateSerial(2010, 1, 1)));
  }
}
BENCHMARK(BM_TenYearDayListAgainstTheDatabase)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexor
