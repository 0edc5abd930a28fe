// The answer to a day-list request for ten years against as many local marks,
// read and compared; and one day of 96 intervals read.
#include <benchmark/benchmark.h>

#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "units/vexor/web/VexorWebPayloads.h"

namespace {

using namespace vexor;
using namespace vexor::web;

void DayListOfTenYears(benchmark::State& state) {
  constexpr int kDays = 3650;
  ByteString payload = CoerceWordToBytes(0);
  std::vector<SyncPair> local;
  for (int d = 0; d < kDays; ++d) {
    payload += CoerceWordToBytes(d) + CoerceWordToBytes(d % 7 == 0 ? 1 : 0);
    local.push_back({d, 0});
  }
  for (auto _ : state) {
    const auto list = ParseSyncList(payload, kKindMeasurements);
    benchmark::DoNotOptimize(WebSyncListsCompare(local, list->Pairs, kKindMeasurements, 1, DateSerial(2000, 1, 1)));
  }
}
BENCHMARK(DayListOfTenYears)->Unit(benchmark::kMicrosecond);

void DayOf96Intervals(benchmark::State& state) {
  const double day = DateSerial(2020, 3, 1);
  ByteString payload = CoerceDateTimeToBytes(day);
  for (int k = 1; k <= 96; ++k) payload += CoerceDateTimeToBytes(day + k / 96.0) + ByteString(9, '\x05');
  for (auto _ : state) benchmark::DoNotOptimize(ParseDayAnswer(payload));
}
BENCHMARK(DayOf96Intervals)->Unit(benchmark::kMicrosecond);

}  // namespace
