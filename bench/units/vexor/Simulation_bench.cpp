// One meter's year from its unit database to the billing record, against the
// bare walk of the database layer over the same rows; four meters in turn and
// a virtual unit over them; the peak heap of one year, counted by the allocator;
// the year's invoice reports against its simulation; its reports and its
// interval exportation against the simulation steps they stand on.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <time.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <new>
#include <tuple>

#include "BenchApp.h"
#include "common/CoerceBytes.h"
#include "common/DaySerial.h"
#include "common/Holidays.h"
#include "common/TaggedTexts.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/TextMeasure.h"
#include "reports/ui/SurfaceReportTextMeter.h"
#include "support/CountingAllocator.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/VexorExportation.h"
#include "units/vexor/VexorReportSource.h"
#include "units/vexor/invoices/InvoiceReports.h"
#include "units/vexor/VexorMemMass.h"
#include "units/vexor/modUnit_Vexor.h"
#include "units/vexor/simulation/SimulationAggregates.h"
#include "units/vexor/simulation/SimulationBillings.h"
#include "units/vexor/simulation/SimulationFaults.h"
#include "units/vexor/simulation/SimulationGoal.h"
#include "units/vexor/simulation/SimulationPars.h"
#include "units/vexor/simulation/SimulationVars0.h"
#include "views/graph/PainterSurface.h"

namespace vexor {
namespace {

// Times the path from stored 15-minute records to billing, reports and exported files over one
// generated year. Db() fills a temporary database on its first call, and the benchmarks make that
// call before their timed loops, so the filling is not measured. BenchUnit hands the database to
// the simulation steps, and SimulateYear chains them: settings, interval records, days, weeks and
// period, then the billing. The comparisons time both sides inside the same pass and publish the
// quotient as a counter, so a slow spell of the machine weighs on both. SimulateYear ends the
// process when a step fails, so a broken run leaves no figure.
const double kYearStart = DateSerial(2023, 1, 1);

// The thread's CPU time: wall time on a shared machine counts the others' work.
double CpuMs() {
  timespec t{};
  // This clock counts the calling thread alone, so work handed to other threads would not show in
  // it. The callers use differences between two readings; 2 s and 500000 ns read as 2000.5 ms.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
// The midnight that closes the year. Records are stamped at the end of their interval, so the last
// one of 2023 carries this very instant.
const double kYearEnd = DateSerial(2024, 1, 1);

// The simulation needs little from a unit: a database path, a meter number and a name. Meter 0
// makes the unit virtual, and then the members list says which units are combined; for the meters
// 1 to 4 it stays empty. Members are given by address, so the units they point to must outlive
// this one.
class BenchUnit : public SimulationUnit {
 public:
  BenchUnit(std::string db, std::int32_t meter) : db_(std::move(db)), meter_(meter) {}
  std::string SimulationDatabase() const override { return db_; }
  std::int32_t SimulationMeter() const override { return meter_; }
  bool SimulationIsVirtual() const override { return meter_ == 0; }
  std::vector<SimulationMember> SimulationMembers() const override { return members; }
  std::string SimulationIdentification() const override { return "Medidor"; }
  std::vector<SimulationMember> members;

 private:
  std::string db_;
  std::int32_t meter_;
};

// Joins one tagged line per setting, each ended by CR LF. Only the last value depends on the
// month, 40 for month 0 and 52 for month 12, so the rows of a meter differ from each other.
std::string SettingsText(int month) {
  std::string t;
  for (const auto& [tag, value] :
       std::vector<std::pair<std::string, std::string>>{{"K", " 1.2"},
                                                        {"Perdas de transformação %", " 2"},
                                                        {"Posto horário do medidor P", "False"},
                                                        {"Posto horário do medidor FPC", "False"},
                                                        {"Início posto horário FPC", "23:30:00"},
                                                        {"Tarifa", " 0"},
                                                        {"Grupo tarifário", " 4"},
                                                        {"Demanda P", " 300000"},
                                                        {"Demanda FP", " 500000"},
                                                        {"PIS %", " 1.65"},
                                                        {"COFINS %", " 7.6"},
                                                        {"ICMS %", " 18"},
                                                        {"Embutir tributos nas tarifas", "True"},
                                                        {"Azul R$/kW P", " " + std::to_string(40 + month)}})
    t += *MakeTag(tag, value) + "\r\n";
  return t;
}

// A registrar database with four meters of a year each, monthly settings rows and interruptions.
struct Registrar {
  test::TempDir dir;
  std::string path = (dir / "000042.mdb").string();
  Registrar() {
    // A failed step ends the process, here and below, since a half-filled database would falsify
    // the timings without any sign of it.
    if (!DatabaseCreate(path, GetVexorDatabaseSchema(false))) std::abort();
    auto db = DaoDatabase::Open(path);
    // One transaction spans the whole filling; a commit for each day and row would slow the setup
    // greatly.
    if (!db || !db->BeginTrans()) std::abort();
    for (int meter = 1; meter <= 4; ++meter) {
      auto data = db->OpenRecordset(VexorMeasurementsTable(meter));
      auto marks = db->OpenRecordset(VexorDayMarksTable(meter));
      if (!data || !marks) std::abort();
      // Groups the records by day, as StoreMeasurementsDay is called with one day at a time; the
      // map also hands the days over in rising order.
      std::map<std::int32_t, std::string> days;
      // 365 days of 96 intervals make 35040 records. Counting from 1 stamps each with its end: the
      // first is 00:15 on 1 January 2023, the last 00:00 on 1 January 2024.
      for (int k = 1; k <= 35040; ++k) {
        const double t = kYearStart + k / 96.0;
        std::string& packed = days[SyncDayNumber(t)];
        packed += CoerceDateTimeToBytes(t);
        // Repeatable variation: active stays within 200 to 499 and reactive within 80 to 279, so
        // both need a second octet once past 255. With meter 1 and k = 10, active is 200 + 381 %
        // 300 = 281, stored as 25 and 1.
        const int active = 200 + (k * 37 + meter * 11) % 300, reactive = 80 + (k * 53) % 200;
        // 2880 intervals are 30 days, so the value changes every 30 days: 0 up to k = 2879, 16
        // from 2880 to 5759, then 0 again.
        const int flag = (k / 2880) % 2 ? 16 : 0;
        // Nine octets follow the date. The third is 1 for k % 96 from 73 to 84, the twelve
        // intervals ending between 18:15 and 21:00; the next four hold active and reactive, low
        // octet first.
        for (int o : {0, flag | 128, (k % 96 > 72 && k % 96 <= 84) ? 1 : 0, active & 255, active >> 8, reactive & 255,
                      reactive >> 8, 0, 0})
          packed.push_back(static_cast<char>(o));
      }
      for (const auto& [day, packed] : days)
        if (!StoreMeasurementsDay(*data, *marks, packed)) std::abort();
      auto settings = db->OpenRecordset("Medidor " + std::to_string(meter) + " - configurações");
      // Thirteen monthly rows, from 1 December 2022 (1 January less 31 days) to 1 December 2023,
      // so there is already a settings row dated before the year's first interval.
      for (int m = 0; m < 13; ++m) {
        if (!settings->AddNew() || !settings->SetField("Data", AddMonths(kYearStart - 31, m)) ||
            !settings->SetField("Configurações", SettingsText(m)) || !settings->SetField("Sincronismo", 0) ||
            !settings->Update())
          std::abort();
      }
    }
    auto interruptions = db->OpenRecordset("Interrupções");
    auto months = db->OpenRecordset("Interrupções - sincronismos");
    // One row every 15 days, from 8 January to 19 December, at 09:36 (0.4 of a day). Its three
    // dates are that start, 14.4 minutes after it and about 2.9 minutes after it.
    for (int i = 0; i < 24; ++i) {
      const double start = kYearStart + 7 + i * 15 + 0.4;
      std::string row =
          CoerceDateTimeToBytes(start) + CoerceDateTimeToBytes(start + 0.01) + CoerceDateTimeToBytes(start + 0.002);
      for (int o : {16, 1, 50, 0, 20, 0}) row.push_back(static_cast<char>(o));
      if (!StoreInterruptionsMonth(*interruptions, *months, row)) std::abort();
    }
    if (!db->CommitTrans()) std::abort();
  }
};

// Built by the first benchmark that asks for it and kept until the process ends, so the others
// find the same data. Call it before a timed loop: the first call writes four meters' years.
Registrar& Db() {
  static Registrar r;
  return r;
}

// The whole simulation of a period to the billing record.
void SimulateYear(SimulationUnit& unit, std::vector<SimulationFat>& fat) {
  std::vector<SimulationPars> pars;
  std::vector<SimulationVars0> vars0;
  std::vector<SimulationVars1> days, period;
  std::vector<SimulationVars3> weeks;
  const auto holidays = GetHolidays(static_cast<std::int32_t>(kYearStart), static_cast<std::int32_t>(kYearEnd));
  // Set on each call, so that the settings step does not profit from what an earlier pass left in
  // the unit and all passes do the same work.
  unit.ParsCacheStale = true;
  // The data fix the order: settings feed the interval records, those the days, the days both the
  // weeks and the period, and the billing takes settings and period. The chain stops at the first
  // failure. The weeks are used by no later step here, but their cost is in the time.
  if (!SimulationGetPars(unit, 0, kYearStart, kYearEnd, pars) ||
      !SimulationGetVars0(unit, kYearStart, kYearEnd, pars, vars0, holidays, false) ||
      !SimulationGetVars1(kYearStart, kYearEnd, vars0, days) ||
      !SimulationGetVars3(kYearStart, kYearEnd, days, weeks) ||
      !SimulationGetVars2(kYearStart, kYearEnd, days, period) ||
      !SimulationGetBillings(kYearStart, kYearEnd, "Medidor", pars, period, fat))
    std::abort();
  // The faults are asked of the unit itself, while the goals take the settings and days already in
  // memory, so this must follow the chain above.
  std::vector<SimulationInt> faults;
  std::vector<SimulationMeta> goals;
  if (!SimulationGetFaults(unit, kYearStart, kYearEnd, faults) ||
      !SimulationGetGoal(kYearStart, kYearEnd, kYearEnd, pars, days, goals, holidays))
    std::abort();
  // Nothing here reads these results; handing them to the benchmark library keeps the compiler
  // from dropping the work that made them.
  benchmark::DoNotOptimize(fat.data());
  benchmark::DoNotOptimize(faults.data());
  benchmark::DoNotOptimize(goals.data());
}

// The floor for the simulation: opens the database, seeks to the year's end and steps backwards to
// its start, taking the date and six octets of each row into a plain sum. The opening is inside
// the loop and so is timed.
void BM_DatabaseLayerWalksOneMeterYear(benchmark::State& state) {
  const std::string path = Db().path;
  for (auto _ : state) {
    auto db = DaoDatabase::Open(path, DaoOpenOptions{false, true});
    auto rs = db->OpenRecordset(VexorMeasurementsTable(1));
    // 0.05 of a day is 72 minutes. The margin keeps the row stamped exactly at midnight inside the
    // limit, whatever the rounding of its stored date.
    if (!rs->SetIndex("primarykey") || !rs->Seek(DaoSeek::LessEqual, {DaoValue(kYearEnd + 0.05)})) std::abort();
    double sum = 0;
    // Positions are looked up once, before the walk; by name they would be searched again for each
    // of the 35040 rows.
    const int data = rs->FieldIndex("Data"), octet2 = rs->FieldIndex("Octeto 2");
    while (!rs->Bof()) {
      const double d = rs->Field(data)->AsDate();
      // Stops below the year. The generated table holds this year alone, so there the walk ends at
      // Bof() instead.
      if (d < kYearStart - 0.05) break;
      for (int i = 0; i < 6; ++i) sum += rs->Field(octet2 + i)->AsByte();
      if (!rs->MovePrevious()) std::abort();
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DatabaseLayerWalksOneMeterYear)->Unit(benchmark::kMillisecond);

void BM_SimulationOneMeterYearToBilling(benchmark::State& state) {
  BenchUnit unit(Db().path, 1);
  std::vector<SimulationFat> fat;
  for (auto _ : state) SimulateYear(unit, fat);
}
BENCHMARK(BM_SimulationOneMeterYearToBilling)->Unit(benchmark::kMillisecond);

// One pass is four whole years; divide its time by four to set it against the single meter.
void BM_SimulationFourMetersInTurn(benchmark::State& state) {
  std::vector<BenchUnit> units;
  for (int m = 1; m <= 4; ++m) units.emplace_back(Db().path, m);
  std::vector<SimulationFat> fat;
  for (auto _ : state)
    for (BenchUnit& u : units) SimulateYear(u, fat);
}
BENCHMARK(BM_SimulationFourMetersInTurn)->Unit(benchmark::kMillisecond);

void BM_SimulationVirtualUnitOverFourMeters(benchmark::State& state) {
  std::vector<BenchUnit> units;
  // All four are in place before an address is taken below; a later growth of the vector would
  // move them and leave the members pointing at freed memory.
  for (int m = 1; m <= 4; ++m) units.emplace_back(Db().path, m);
  // Its own settings come from the master member (it has no table of its own here).
  BenchUnit own(Db().path, 0);
  test::TempDir dir;
  const std::string virtualDb = (dir / "000042-000001.mdb").string();
  if (!DatabaseCreate(virtualDb, GetVexorDatabaseSchema(true))) std::abort();
  BenchUnit v(virtualDb, 0);
  // The first three members get 1 and the fourth -1, and the last flag is set for the first member
  // alone.
  for (int m = 0; m < 4; ++m) v.members.push_back({&units[static_cast<std::size_t>(m)], m == 3 ? -1.0 : 1.0, m == 0});
  std::vector<SimulationFat> fat;
  for (auto _ : state) SimulateYear(v, fat);
}
BENCHMARK(BM_SimulationVirtualUnitOverFourMeters)->Unit(benchmark::kMillisecond);

// Where one meter's year spends its time, stage by stage (ms per run).
void BM_SimulationStagesOneMeterYear(benchmark::State& state) {
  BenchUnit unit(Db().path, 1);
  // Running sums over all passes, one for each index given to lap(), divided by the number of
  // passes at the end.
  std::array<double, 6> ms{};
  const auto holidays = GetHolidays(static_cast<std::int32_t>(kYearStart), static_cast<std::int32_t>(kYearEnd));
  for (auto _ : state) {
    std::vector<SimulationPars> pars;
    std::vector<SimulationVars0> vars0;
    std::vector<SimulationVars1> days, period;
    std::vector<SimulationVars3> weeks;
    std::vector<SimulationFat> fat;
    unit.ParsCacheStale = true;
    auto t0 = std::chrono::steady_clock::now();
    // Adds the time since the last mark to stage i and moves the mark up, so the laps join without
    // gaps. Marks at 5, 12 and 13 ms give the stages 5, 7 and 1.
    auto lap = [&](std::size_t i) {
      const auto t1 = std::chrono::steady_clock::now();
      ms[i] += std::chrono::duration<double, std::milli>(t1 - t0).count();
      t0 = t1;
    };
    (void)SimulationGetPars(unit, 0, kYearStart, kYearEnd, pars);
    lap(0);
    (void)SimulationReadVars0(unit, kYearStart, kYearEnd, pars, vars0);
    lap(1);
    // Reading and deriving are two calls here, where SimulateYear makes the single call
    // SimulationGetVars0, so the two costs show apart.
    SimulationDeriveVars0(kYearStart, kYearEnd, pars, vars0, holidays);
    lap(2);
    (void)SimulationGetVars1(kYearStart, kYearEnd, vars0, days);
    lap(3);
    (void)SimulationGetVars3(kYearStart, kYearEnd, days, weeks);
    (void)SimulationGetVars2(kYearStart, kYearEnd, days, period);
    lap(4);
    (void)SimulationGetBillings(kYearStart, kYearEnd, "Medidor", pars, period, fat);
    lap(5);
  }
  // The order must match the indexes given to lap(); a new stage needs a name here and a larger
  // ms.
  const char* names[] = {"pars", "read", "derive", "days", "weeks_period", "billing"};
  for (std::size_t i = 0; i < ms.size(); ++i)
    state.counters[names[i]] = ms[i] / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SimulationStagesOneMeterYear)->Unit(benchmark::kMillisecond);

// Peak heap above what was live before one meter's year, over 100 runs.
void BM_SimulationPeakHeapOneMeterYear(benchmark::State& state) {
  BenchUnit unit(Db().path, 1);
  std::vector<SimulationFat> fat;
  double first = 0, worst = 0;
  for (auto _ : state) {
    for (int run = 0; run < 100; ++run) {
      // Gives back the previous run's billing before the base is taken; left live, it would raise
      // the base and hide part of the new peak.
      fat.clear();
      fat.shrink_to_fit();
      const std::size_t base = vexor::bench::gLive.load();
      // Restarts the peak from the live bytes, or the highest point of an earlier run would be
      // reported again. A base of 10 MiB and a peak of 34 give 24.
      vexor::bench::gPeak.store(base);
      SimulateYear(unit, fat);
      const double peak = static_cast<double>(vexor::bench::gPeak.load() - base) / (1024.0 * 1024.0);
      // The first run is kept apart, so that memory growing from run to run shows as a worst
      // figure above it.
      if (run == 0) first = peak;
      worst = std::max(worst, peak);
    }
  }
  state.counters["first_run_MiB"] = first;
  state.counters["worst_of_100_MiB"] = worst;
}
// One iteration, as the 100 runs are inside it; the time shown is that of all of them together.
BENCHMARK(BM_SimulationPeakHeapOneMeterYear)->Iterations(1)->Unit(benchmark::kMillisecond);

// The "Faturas" report of a meter's year (summary and six invoices, on screen
// and on paper) against that year's simulation, timed in the same run.
void BM_InvoiceReportsOneMeterYear(benchmark::State& state) {
  ::bench::EnsureApp<QGuiApplication>();
  BenchUnit unit(Db().path, 1);
  std::vector<SimulationFat> fat;
  // Simulated before the loop, so the report side is charged with building the reports alone.
  SimulateYear(unit, fat);
  fat[0].InvoiceDisplay = 127;
  // Measured as the report panel measures: on its area in twips, and on a
  // 600 dpi page in page units (twips times the A4 page scale).
  QImage areaImage(800, 600, QImage::Format_RGB32), pageImage(800, 400, QImage::Format_RGB32);
  graph::PainterSurface area(areaImage, false), page(pageImage, true, 600);
  // 15 twips to a pixel (1440 / 96): the image spans 12000 by 9000, starting at -120 on both axes.
  area.SetScale(-120, -120, 800 * 15, 600 * 15);
  // At 600 dpi a pixel is 1440 / 600 = 2.4 twips; times 1.064, the 800 pixels span 2042.88 units.
  // The paper meter below takes the same 1.064, and the two must change together.
  page.SetScale(0, 0, 800 * 1440.0 / 600 * 1.064, 400 * 1440.0 / 600 * 1.064);
  const DayTypeCounts days = CountPeriodDays(kYearStart, kYearEnd);
  double reportMs = 0, simulationMs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    // Fresh meters, as each print is measured: no text measured before.
    const SurfaceReportTextMeter screen(area, kTwipsPerMm), paper(page, kTwipsPerMm * 1.064);
    classReport onScreen, onPaper;
    ReportInvoices({kInvoiceScreen, screen}, onScreen, days, fat, -1, kYearStart, kYearEnd);
    ReportInvoices({kInvoicePrinter, paper, 15000.0}, onPaper, days, fat, 127, kYearStart, kYearEnd);
    benchmark::DoNotOptimize(onScreen.Count() + onPaper.Count());
    auto t1 = std::chrono::steady_clock::now();
    // A separate vector, so that fat keeps the value set in its first record for the next pass.
    std::vector<SimulationFat> again;
    SimulateYear(unit, again);
    auto t2 = std::chrono::steady_clock::now();
    reportMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    simulationMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["report_ms"] = reportMs / n;
  state.counters["simulation_ms"] = simulationMs / n;
  // A quotient of the sums, in which the number of passes cancels out: 30 ms over 120 ms gives
  // 0.25.
  state.counters["ratio"] = reportMs / simulationMs;
}
BENCHMARK(BM_InvoiceReportsOneMeterYear)->Unit(benchmark::kMillisecond);

// The registrar's whole report assembly on the screen (the simulation steps
// and the ten builders) against the simulation steps alone, in the same run;
// and the print assembly, which only replays the builders.
void BM_AssemblyReportsOneMeterYear(benchmark::State& state) {
  ::bench::EnsureApp<QGuiApplication>();
  Unit_Vexor unit;
  // The unit gets the registrar's folder and a name that begins like its file 000042.mdb, while
  // bare opens that file by its path, as meter 1.
  if (!unit.LoadSettingsFrom("000042-1", VexorSettingsRow{}, {}, {}, Db().dir.path().string() + "/")) std::abort();
  BenchUnit bare(Db().path, 1);
  QImage areaImage(800, 600, QImage::Format_RGB32), pageImage(800, 400, QImage::Format_RGB32);
  graph::PainterSurface area(areaImage, false), page(pageImage, true, 600);
  area.SetScale(-120, -120, 800 * 15, 600 * 15);
  page.SetScale(0, 0, 800 * 1440.0 / 600 * 1.064, 400 * 1440.0 / 600 * 1.064);
  const std::vector<std::int32_t> all(10, -1);
  double assemblyMs = 0, simulationMs = 0, printMs = 0;
  double assemblyCpu = 0, simulationCpu = 0, printCpu = 0;
  for (auto _ : state) {
    // Set before the screen assembly and not again before the print one, which has to find the
    // simulation already done for the same period.
    unit.ParsCacheStale = true;
    auto t0 = std::chrono::steady_clock::now();
    // Wall and CPU clocks are read in pairs at each boundary, and each pair ends one stretch and
    // begins the next: assembly, simulation, print.
    const double c0 = CpuMs();
    const SurfaceReportTextMeter screen(area, kTwipsPerMm);
    const std::vector<classReport> shown = unit.ReportSource().AssemblyReports(kYearStart, kYearEnd, screen, all);
    auto t1 = std::chrono::steady_clock::now();
    const double c1 = CpuMs();
    std::vector<SimulationFat> fat;
    SimulateYear(bare, fat);
    auto t2 = std::chrono::steady_clock::now();
    const double c2 = CpuMs();
    const SurfaceReportTextMeter paper(page, kTwipsPerMm * 1.064);
    const std::vector<classReport> printed = unit.ReportSource().AssemblyReports(kYearStart, kYearEnd, paper, all);
    auto t3 = std::chrono::steady_clock::now();
    const double c3 = CpuMs();
    // Checked after the last clock reading, so it costs no measured time. An assembly that came
    // back nearly empty would otherwise pass for a fast one.
    if (!unit.ReportSource().WorkArea().Valid || shown[3].Count() < 100) std::abort();
    benchmark::DoNotOptimize(printed.data());
    assemblyMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    simulationMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    printMs += std::chrono::duration<double, std::milli>(t3 - t2).count();
    assemblyCpu += c1 - c0;
    simulationCpu += c2 - c1;
    printCpu += c3 - c2;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["assembly_ms"] = assemblyMs / n;
  state.counters["simulation_ms"] = simulationMs / n;
  state.counters["print_ms"] = printMs / n;
  // What exceeds 1 is the share added to the bare steps: 150 ms of assembly over 120 ms of
  // simulation gives 1.25.
  state.counters["ratio"] = assemblyMs / simulationMs;
  state.counters["assembly_cpu_ms"] = assemblyCpu / n;
  state.counters["simulation_cpu_ms"] = simulationCpu / n;
  state.counters["print_cpu_ms"] = printCpu / n;
  state.counters["cpu_ratio"] = assemblyCpu / simulationCpu;
}
BENCHMARK(BM_AssemblyReportsOneMeterYear)->Unit(benchmark::kMillisecond);

// The year's 15-minute interval exportation to a text file against reading
// its records (SimulationGetVars0) alone, in the same run; and to a workbook.
void BM_ExportOneMeterYear(benchmark::State& state) {
  Unit_Vexor unit;
  if (!unit.LoadSettingsFrom("000042-1", VexorSettingsRow{}, {}, {}, Db().dir.path().string() + "/")) std::abort();
  BenchUnit bare(Db().path, 1);
  const auto holidays = GetHolidays(static_cast<std::int32_t>(kYearStart), static_cast<std::int32_t>(kYearEnd));
  test::TempDir out;
  const std::string txt = (out / "intervalos.txt").string(), xlsx = (out / "intervalos.xlsx").string();
  // The same options serve both files, so the two exports differ only in the path and in the
  // second argument of Export.
  const ExportationOptions options = BuildExportationOptions(43, {true, false, false, true, 15});
  std::string error;
  double textMs = 0, vars0Ms = 0, workbookMs = 0;
  // Each side once untimed: the first pass of a process pays its cold start
  // (the heap growing to a year's records, the database's first reads), and
  // the export, timed first in each pass, would carry it alone.
  {
    // The inner scope frees these records before the timed loop begins.
    std::vector<SimulationPars> pars;
    std::vector<SimulationVars0> vars0;
    if (unit.ExportationSource().Export(txt, 1, kYearStart, kYearEnd, options, error) != 0 ||
        !SimulationGetPars(bare, 0, kYearStart, kYearEnd, pars) ||
        !SimulationGetVars0(bare, kYearStart, kYearEnd, pars, vars0, holidays, false))
      std::abort();
  }
  double textCpu = 0, vars0Cpu = 0, workbookCpu = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const double c0 = CpuMs();
    if (unit.ExportationSource().Export(txt, 1, kYearStart, kYearEnd, options, error) != 0) std::abort();
    auto t1 = std::chrono::steady_clock::now();
    const double c1 = CpuMs();
    std::vector<SimulationPars> pars;
    std::vector<SimulationVars0> vars0;
    bare.ParsCacheStale = true;
    // Read between t1 and t2, a stretch that is added to no sum, so that the vars0 figures leave
    // the settings out.
    if (!SimulationGetPars(bare, 0, kYearStart, kYearEnd, pars)) std::abort();
    auto t2 = std::chrono::steady_clock::now();
    const double c2 = CpuMs();
    // A full year has 35040 records; fewer than 35000 means a short read, and the ratio would rest
    // on too little work.
    if (!SimulationGetVars0(bare, kYearStart, kYearEnd, pars, vars0, holidays, false) || vars0.size() < 35000)
      std::abort();
    auto t3 = std::chrono::steady_clock::now();
    const double c3 = CpuMs();
    if (unit.ExportationSource().Export(xlsx, 0, kYearStart, kYearEnd, options, error) != 0) std::abort();
    auto t4 = std::chrono::steady_clock::now();
    const double c4 = CpuMs();
    textMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    vars0Ms += std::chrono::duration<double, std::milli>(t3 - t2).count();
    workbookMs += std::chrono::duration<double, std::milli>(t4 - t3).count();
    textCpu += c1 - c0;
    vars0Cpu += c3 - c2;
    workbookCpu += c4 - c3;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["txt_ms"] = textMs / n;
  state.counters["vars0_ms"] = vars0Ms / n;
  state.counters["xlsx_ms"] = workbookMs / n;
  state.counters["ratio"] = textMs / vars0Ms;
  state.counters["txt_cpu_ms"] = textCpu / n;
  state.counters["vars0_cpu_ms"] = vars0Cpu / n;
  state.counters["xlsx_cpu_ms"] = workbookCpu / n;
  state.counters["cpu_ratio"] = textCpu / vars0Cpu;
  // The workbook is divided by the same reading time as the text, so the two CPU ratios can be
  // compared directly.
  state.counters["xlsx_cpu_ratio"] = workbookCpu / vars0Cpu;
}
// The library's own time column covers the whole pass, both exports and the settings included; the
// counters carry the separate figures.
BENCHMARK(BM_ExportOneMeterYear)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vexor
