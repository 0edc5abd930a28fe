// Reading and writing meter settings rows: a year of monthly records for the
// four meters of a registrar, and a list of a thousand records.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "common/DaySerial.h"
#include "support/TempDir.h"
#include "units/vexor/settings/MeterSettingsEditor.h"
#include "units/vexor/settings/record/MeterSettingsText.h"

namespace vexor {
namespace {

// Builds meter settings records and times the editor's load and save of them, and the conversion
// of one record to text and back. The storage benchmarks each work in a temporary folder of their
// own, which Fill writes before timing starts, so the load loops measure reading alone. A failed
// load, a failed save or a wrong record count aborts the process, so a pass that did no work
// cannot pass for a fast one.
MeterSettingsRecord Busy(double date, int n) {
  MeterSettingsRecord r = NewMeterSettingsRecord(date);
  r.Description = "ao reajuste das tarifas " + std::to_string(n);
  r.Utility = "Companhia Energética";
  r.ContractedDemandP = 500000 + n;
  r.BlueDemandPriceP = 45.32;
  r.GreenTusdPriceP = 1234.56;
  r.PisPercent = 1.65;
  r.CofinsPercent = 7.6;
  r.IcmsPercent = 18;
  r.ExtraItemText[1][0] = "crédito";
  r.ExtraItemAmount[1][0] = -50;
  return r;
}

MeterSettingsEditor Meter(int channel) {
  MeterSettingsEditor e;
  e.UnitId = 42;
  e.Channel = channel;
  return e;
}

// Loads first, then appends and saves through the same editor. Each record gets a date of its own:
// monthly, i = 11 gives 1 December 2023; otherwise i counts days, so i = 999 gives 26 September
// 2002.
void Fill(const std::string& folder, int channel, int count, bool monthly) {
  MeterSettingsEditor e = Meter(channel);
  if (!e.LoadAllSettings(folder, {})) std::abort();
  for (int i = 0; i < count; ++i)
    e.SettingsRecords.push_back(Busy(monthly ? AddMonths(DateSerial(2023, 1, 1), i) : DateSerial(2000, 1, 1) + i, i));
  if (!e.SaveAllSettings(folder).Saved) std::abort();
}

void BM_LoadYearOfFourMeters(benchmark::State& state) {
  test::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  for (int channel = 1; channel <= 4; ++channel) Fill(folder, channel, 12, true);
  for (auto _ : state) {
    std::size_t rows = 0;
    for (int channel = 1; channel <= 4; ++channel) {
      MeterSettingsEditor e = Meter(channel);
      if (!e.LoadAllSettings(folder, {})) std::abort();
      rows += e.SettingsRecords.size();
    }
    // Four channels of 12 records each: any other total means the rows read are not the ones Fill
    // wrote.
    if (rows != 48) std::abort();
  }
}
BENCHMARK(BM_LoadYearOfFourMeters)->Unit(benchmark::kMillisecond);

void BM_LoadThousandRecords(benchmark::State& state) {
  test::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  Fill(folder, 1, 1000, false);
  for (auto _ : state) {
    MeterSettingsEditor e = Meter(1);
    if (!e.LoadAllSettings(folder, {}) || e.SettingsRecords.size() != 1000) std::abort();
  }
}
BENCHMARK(BM_LoadThousandRecords)->Unit(benchmark::kMillisecond);

void BM_SaveThousandRecords(benchmark::State& state) {
  test::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  Fill(folder, 1, 1000, false);
  // Loaded once outside the loop, so each pass saves the same thousand records and no reading is
  // timed.
  MeterSettingsEditor e = Meter(1);
  if (!e.LoadAllSettings(folder, {})) std::abort();
  for (auto _ : state)
    if (!e.SaveAllSettings(folder).Saved) std::abort();
}
BENCHMARK(BM_SaveThousandRecords)->Unit(benchmark::kMillisecond);

void BM_SettingsTextRoundTrip(benchmark::State& state) {
  const MeterSettingsRecord r = Busy(DateSerial(2023, 1, 1), 1);
  for (auto _ : state) {
    // A new record each pass, so no field can carry over from the previous one.
    MeterSettingsRecord back;
    SettingsRecordFromText(back, *SettingsRecordToText(r));
    benchmark::DoNotOptimize(back);
  }
}
BENCHMARK(BM_SettingsTextRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vexor
