// The bill of a month (2976 intervals) for 300 members read from memory,
// with its peak heap; the report "Faturamento" for 1,000 members; the HTML
// text for 1,000 and 10,000 members and the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "common/DaySerial.h"
#include "facility/Facility.h"
#include "facility/member_unit_fixture.h"
#include "facility/modFacility.h"
#include "platform/DaoDatabase.h"
#include "support/CountingAllocator.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"

namespace vexor {
namespace {

const double kMay = DateSerial(2026, 5, 1);
const double kJune = DateSerial(2026, 6, 1);

// A facility database with its row, the members and the month's two dates.
void WriteFacility(const std::string& folder, std::size_t members) {
  const std::string path = FacilityDatabaseName(folder, 1);
  (void)DatabaseCreate(path, GetFacilityDatabaseSchema());
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  (void)db->BeginTrans();
  // Opens the table anew for each row. The transaction around the calls makes all the rows one
  // commit.
  const auto add = [&](const char* table, const std::vector<std::pair<const char*, DaoValue>>& fields) {
    DaoResult<DaoRecordset> rs = db->OpenRecordset(table);
    (void)rs->AddNew();
    for (const auto& [name, value] : fields) (void)rs->SetField(name, value);
    (void)rs->Update();
  };
  add("Configurações gerais", {{"Id", DaoValue("000001")}, {"Índice", DaoValue(0)}});
  for (std::size_t i = 0; i < members; ++i) {
    // The Id "K0", "K1" and so on must equal the first argument given to each MemberUnit below.
    // The K shares add up to 1 for any member count above zero.
    add("Unidades", {{"Índice", DaoValue("." + std::to_string(10000 + i))},
                     {"Id", DaoValue("K" + std::to_string(i))},
                     {"K", DaoValue(1.0 / static_cast<double>(members))},
                     {"Tipo de faturamento", DaoValue(static_cast<std::int32_t>(i < 2 ? i : 2))}});
  }
  for (double date : {kMay, kJune}) {
    add("Faturamentos", {{"Data", DaoValue(date)},
                         {"Consumo total kWh", DaoValue(50000.0)},
                         {"Tarifa R$/kWh", DaoValue(0.8)},
                         {"Geração R$", DaoValue(100.0)},
                         {"Parcela adicional R$", DaoValue(20.0)},
                         {"Faturamento da área comum", DaoValue(true)}});
  }
  (void)db->CommitTrans();
}

void BM_BillingProcessMonth300(benchmark::State& state) {
  constexpr std::size_t kMembers = 300;
  constexpr std::size_t kIntervals = 2976;
  test::TempDir dir;
  const std::string folder = dir.path().string() + "/";
  WriteFacility(folder, kMembers);
  // Declared before the facility, which gets plain pointers from list, so that the units are
  // destroyed after it.
  std::vector<std::unique_ptr<test::MemberUnit>> units;
  std::vector<Unit_*> list;
  for (std::size_t i = 0; i < kMembers; ++i) {
    units.push_back(std::make_unique<test::MemberUnit>("K" + std::to_string(i), std::to_string(10000000 + i), "u"));
    std::vector<double> intervals(kIntervals);
    // A fixed pattern of 0 to 49, shifted by 7 per member: member 1 starts with 7, 8, 9.
    for (std::size_t k = 0; k < kIntervals; ++k) intervals[k] = static_cast<double>((i * 7 + k) % 50);
    // Summed before the vector is moved into the record, so that the closing reading minus the
    // opening 1000 equals the total of the intervals.
    double sum = 0;
    for (double e : intervals) sum += e;
    units.back()->record = test::Record(1000, 1000 + sum, std::move(intervals), kMay, kJune);
    list.push_back(units.back().get());
  }
  Facility facility;
  // An error set before the loop makes the loop run no iterations, so BillingProcess is not called
  // on a facility that failed to load.
  if (!facility.LoadSettings(1, folder, list)) state.SkipWithError("facility not loaded");
  // Lowers the peak to what is live now, so that the counter shows only the heap billing adds on
  // top of the units and their intervals. With 40 MiB live before and a peak of 52, it reports 12.
  // The peak is kept across iterations, so it is the highest of them.
  const std::size_t base = bench::gLive.load();
  bench::gPeak.store(base);
  for (auto _ : state) benchmark::DoNotOptimize(facility.BillingProcess(kMay, kJune));
  state.counters["peak_heap_mib"] = static_cast<double>(bench::gPeak.load() - base) / (1024.0 * 1024.0);
}
BENCHMARK(BM_BillingProcessMonth300)->Unit(benchmark::kMillisecond);

// Makes a finished bill in memory, so that the report and HTML runs need neither a database nor
// BillingProcess. The facility totals are fixed samples that do not follow the member count; only
// the list of members grows.
FacilityBilling Bill(std::size_t members) {
  FacilityBilling b;
  b.StartDate = kMay;
  b.EndDate = kJune;
  b.TariffRate = 0.8;
  b.GenerationCost = 100;
  b.AdditionalCost = 20;
  b.BillCommonArea = true;
  b.IdealFractionTotal = 1;
  b.Consumption = {{{60, 45, 15}, {50, 40, 10}, {10, 5, 5}}};
  b.Value = {{{60, 41, 13}, {40, 32, 8}, {10, 5, 5}}};
  for (std::size_t i = 0; i < members; ++i) {
    MemberBilling m;
    m.Index = static_cast<std::int32_t>(i);
    m.Id = std::to_string(10000000 + i);
    // The name holds &, < and >, which HTML reserves, and a non-ASCII letter, so the text is more
    // than plain ASCII.
    m.Identification = "Unidade " + std::to_string(i) + " do bloco & <térreo>";
    // Fifty members to a group: member 120 falls in group 2.
    m.GroupIndex = static_cast<std::int32_t>(i / 50);
    m.IdealFraction = 1.0 / static_cast<double>(members);
    m.BillingType = i < 2 ? static_cast<std::int32_t>(i) : 2;
    m.PreviousReading = 1234.5 + static_cast<double>(i);
    m.CurrentReading = m.PreviousReading + 321.25;
    // In each row the first figure is the sum of the other two, and the first row is the sum of
    // the rows below it. Its 321.25 is also the difference of the two readings above.
    m.Consumption = {{{321.25, 300, 21.25}, {300, 280, 20}, {21.25, 20, 1.25}}};
    m.Value = {{{260, 240, 17}, {224, 210, 14}, {10, 10, 0.6}}};
    b.Members.push_back(std::move(m));
  }
  return b;
}

void Prepare(Facility& f, std::size_t members) {
  f.SetBilling(Bill(members));
  std::vector<FacilityGroup> groups;
  // The <= covers a last, partly filled group: 1020 members reach group 20, and 1020 / 50 is 20.
  // With an exact multiple, such as 1000, group 20 is made but has no members.
  for (std::size_t g = 0; g <= members / 50; ++g) groups.push_back({static_cast<std::int32_t>(g), "Bloco " + std::to_string(g)});
  f.SetGroups(std::move(groups));
}

void BM_ReportAssemble1000(benchmark::State& state) {
  Facility f;
  Prepare(f, 1000);
  const FixedReportTextMeter screen;
  for (auto _ : state) {
    // A new report for each pass, so that lines do not pile up from one pass to the next; making
    // and destroying it is part of the time.
    classReport report;
    f.BillingReportAssemble(screen, report, 1);
    benchmark::DoNotOptimize(report.Count());
  }
}
BENCHMARK(BM_ReportAssemble1000)->Unit(benchmark::kMillisecond);

void BM_Html(benchmark::State& state) {
  Facility f;
  Prepare(f, static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(f.BillingReportHtml(2));
}
BENCHMARK(BM_Html)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// 10,000 members against 1,000: within 12 times is linear enough.
void BM_HtmlRatio(benchmark::State& state) {
  // Both sizes are timed back to back in one pass, so that a slow spell of the machine tends to
  // touch both.
  Facility small, large;
  Prepare(small, 1000);
  Prepare(large, 10000);
  double ratio = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(small.BillingReportHtml(2));
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(large.BillingReportHtml(2));
    const auto t2 = std::chrono::steady_clock::now();
    // Large over small: 30 ms against 3 ms gives 10, the value of exactly linear growth. Each pass
    // overwrites it, so the counter shows the last of the five.
    ratio = std::chrono::duration<double>(t2 - t1).count() / std::chrono::duration<double>(t1 - t0).count();
  }
  state.counters["ratio_10000_to_1000"] = ratio;
}
BENCHMARK(BM_HtmlRatio)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace vexor
