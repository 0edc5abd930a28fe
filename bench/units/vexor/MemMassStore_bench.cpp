// Storing a full registrar mass-memory image (128,000 bytes) into its unit
// database: into an empty one, and again into one that already holds it.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "common/ByteString.h"
#include "common/DaySerial.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/vexor/VexorMemMass.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor {
namespace {

// Times MemMassStore on an artificial image, once where every day is new and once where nothing is
// left to write. The image is built once per benchmark, outside the timing. The number of days
// written tells whether the intended path was taken: it must not be zero for an empty database and
// must be zero for a filled one.
constexpr std::size_t kImageBytes = 128000;

// Whole days of four meters, oldest first, laid out newest first as the device keeps them.
ByteString FullImage() {
  std::vector<ByteString> records;
  // A day takes 385 records, one date record and 96 * 4 readings. Of the 16,000 that fit, 41 whole
  // days use 15,785; a 42nd would not fit.
  for (int d = 0; records.size() + 385 <= kImageBytes / 8; ++d) {
    const DateParts p = SplitDate(DateSerial(2024, 1, 1) + d);
    records.push_back(Bytes({0x80, 0, p.year % 100, p.month, p.day, 0, 0, 0}));
    for (int q = 1; q <= 96; ++q)
      for (int m = 0; m < 4; ++m) {
        // The minute needs 11 bits, so its top three share the first byte with the meter: 1440 for
        // meter 3 gives 0x1D and 0xA0. That byte stays below 0x80, the value that starts a date
        // record.
        const int minute = q * 15;
        records.push_back(Bytes({(m << 3) | (minute >> 8), minute & 0xFF, q, m, d & 0xFF, 1, 2, 3}));
      }
  }
  ByteString image(kImageBytes, '\0');
  std::size_t at = 0;
  // Reverses the order of the records but not the bytes inside them, so a day's date record
  // follows its readings. The last 1,720 bytes stay zero.
  for (auto it = records.rbegin(); it != records.rend(); ++it, at += 8) image.replace(at, 8, *it);
  return image;
}

std::string NewDatabase(const test::TempDir& dir, int n) {
  const std::string path = (dir / ("000042-" + std::to_string(n) + ".mdb")).string();
  if (!DatabaseCreate(path, GetVexorDatabaseSchema(false))) std::abort();
  return path;
}

void BM_StoreFullImageIntoEmptyDatabase(benchmark::State& state) {
  test::TempDir dir;
  const ByteString image = FullImage();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = NewDatabase(dir, n++);
    state.ResumeTiming();
    const MemMassStoreResult r = MemMassStore({path, "000042-1", 0, 0}, image);
    if (!r.Status || r.DaysWritten == 0) state.SkipWithError("store failed");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kImageBytes));
}
BENCHMARK(BM_StoreFullImageIntoEmptyDatabase)->Unit(benchmark::kMillisecond);

void BM_StoreFullImageAlreadyStored(benchmark::State& state) {
  test::TempDir dir;
  const ByteString image = FullImage();
  const std::string path = NewDatabase(dir, 0);
  // The first store is untimed and must succeed, or the loop would measure an insertion instead of
  // a repeat.
  if (!MemMassStore({path, "000042-1", 0, 0}, image).Status) std::abort();
  for (auto _ : state) {
    const MemMassStoreResult r = MemMassStore({path, "000042-1", 0, 0}, image);
    if (!r.Status || r.DaysWritten != 0) state.SkipWithError("wrote again");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kImageBytes));
}
BENCHMARK(BM_StoreFullImageAlreadyStored)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexor
