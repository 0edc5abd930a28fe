// The registrar's interval data exportation.
#include "units/vexor/VexorExportation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/AppSettings.h"
#include "common/Intervals.h"
#include "common/LocaleFormat.h"
#include "common/LocaleInfo.h"
#include "platform/moduleFileIO.h"
#include "units/exports/IntervalExportFile.h"
#include "units/framework/UnreadReadings.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/VexorReportSource.h"
#include "units/vexor/simulation/SimulationPars.h"
#include "units/vexor/simulation/SimulationVars0.h"

namespace vexor {

namespace {

// Views, not pointers: a line's label takes no measuring of its text.
constexpr std::string_view kPostLabels[] = {"!", "PU", "FPU-I", "FPU-C", "!", "PS", "FPS-I", "FPS-C"};

// The nearest whole number of |v| below 2^52, halves away from zero as
// llround gives, without its call: every record and line goes through here.
std::int64_t RoundHalfAway(double v) {
  const auto toward = static_cast<std::int64_t>(v);
  // Exact: the fraction of a double below 2^52 is a double.
  const double fraction = v - static_cast<double>(toward);
  return toward + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0);
}

std::string_view PostLabel(double post) {
  if (!std::isfinite(post) || post < 0 || post > 7) return "!";
  return kPostLabels[static_cast<std::size_t>(RoundHalfAway(post))];
}

// Minutes from day 0, whole; dates far outside the calendar read as 0.
std::int64_t Minutes(double serial) {
  if (!std::isfinite(serial) || std::fabs(serial) > 3e6) return 0;
  return RoundHalfAway(serial * 1440.0);
}

std::vector<exports::IntervalColumn> Columns(const IntervalExport& e) {
  const bool longer = e.Interval != 15;
  const std::string smin = longer ? " min" : "", smax = longer ? " max" : "";
  // The flags, the post and the energies and demands whole; the power
  // factors with three decimals.
  const std::string whole = "#,###,##0", three = "#,###,##0.000";
  return {{"Reposição de demanda", whole},
          {"Intervalo reativo", whole},
          {"Posto", ""},
          {"Ep [kWh]", whole},
          {"Eq [kvarh]", whole},
          {"P [kW]", whole},
          {"Q [kvar]", whole},
          {"S [kVA]", whole},
          {"FP" + smin, three},
          {"FPh" + smin, three},
          {"Corr" + smax + " [kvar]", whole},
          {"Corrh" + smax + " [kvar]", whole},
          {"Qx" + smax + " [kvar]", whole},
          {"Eqx [kvarh]", whole}};
}

// A slot's line from its column of sums.
bool FillLine(const IntervalExport& e, const IntervalColumn& c, exports::IntervalLine& l) {
  if (c[0] == 0 && !e.InsertUnrecorded) return false;
  const double n = c[0] != 0 ? c[0] : 1;
  const double values[] = {
      c[1], c[2], 0,           c[4] / 4000,  c[5] / 4000,  c[4] / (n * 1000), c[5] / (n * 1000), c[6] / (n * 1000),
      c[7], c[8], c[9] / 1000, c[10] / 1000, c[11] / 1000, c[12] / 1000};
  for (std::size_t i = 0; i < l.Values.size(); ++i) l.Values[i].Number = values[i];
  l.Values[2].Label = PostLabel(c[3]);
  l.Red = e.InsertUnrecorded && c[0] != e.Interval / 15;
  return true;
}

// Column k of the sums is slot k + 1 of the grid.
exports::IntervalTable Table(const IntervalExport& e) {
  exports::IntervalTable t;
  t.Grid.Interval = e.Interval;
  t.Grid.Origin = e.Intervals.FirstBoundary;
  t.Grid.N = std::min<std::int64_t>(e.Intervals.N, static_cast<std::int64_t>(e.Table.size()) - 1) + 1;
  t.MergeDateTime = e.MergeDateTime;
  t.Columns = Columns(e);
  t.Line = [&e](std::int64_t slot, exports::IntervalLine& l) {
    return FillLine(e, e.Table[static_cast<std::size_t>(slot - 1)], l);
  };
  return t;
}

// The column a record is summed into; -1 outside 0 to N.
std::int64_t ColumnOf(const SimulationVars0& v, const IntegrationIntervals& intervals, std::int32_t Interval) {
  const std::int64_t minutes = Minutes(v.IntervalDate) - intervals.FirstBoundary - 15;
  if (minutes < 0 || Interval <= 0) return -1;
  // A period's minutes fit in 32 bits, whose divide is the cheaper one: every record comes here.
  const std::int64_t k = minutes <= UINT32_MAX
                             ? static_cast<std::uint32_t>(minutes) / static_cast<std::uint32_t>(Interval)
                             : minutes / Interval;
  return k > intervals.N ? -1 : k;
}

void Accumulate(IntervalColumn& t, const SimulationVars0& v) {
  const bool first = t[0] == 0;
  t[0] += 1;
  t[1] = v.BillingFlag;
  t[2] = v.ReactiveIntervalFlag;
  t[3] = v.Post;
  t[4] += v.ActiveDemand;
  t[5] += v.ReactiveDemand;
  t[6] += v.ApparentDemand;
  t[12] += v.ExcessReactiveEnergy;
  if (first || v.PowerFactor < t[7]) t[7] = v.PowerFactor;
  if (first || v.HourlyPowerFactor < t[8]) t[8] = v.HourlyPowerFactor;
  if (first || v.CapacitiveCorrection > t[9]) t[9] = v.CapacitiveCorrection;
  if (first || v.HourlyCapacitiveCorrection > t[10]) t[10] = v.HourlyCapacitiveCorrection;
  if (first || v.CorrectedDemand > t[11]) t[11] = v.CorrectedDemand;
}

bool InColumnOrder(const std::vector<SimulationVars0>& records, const IntegrationIntervals& intervals,
                   std::int32_t Interval) {
  std::int64_t last = -1;
  for (const SimulationVars0& v : records) {
    const std::int64_t k = ColumnOf(v, intervals, Interval);
    if (k < 0) continue;
    if (k < last) return false;
    last = k;
  }
  return true;
}

// The text of records read in time order (as the simulation reads them),
// each line summed as it is written: the whole table of a year is megabytes
// that the text would touch once.
std::int32_t WriteStreamedText(IntervalExport& e, const std::vector<SimulationVars0>& records,
                               const std::string& FileName, double StartDate, double EndDate,
                               std::string& ErrorDescription) {
  e.Table.clear();
  exports::IntervalTable t = Table(e);
  t.Grid.N = std::max<std::int64_t>(e.Intervals.N, -1) + 1;
  std::size_t next = 0;
  // The column of records[next], found once though lines wait for it.
  const auto columnAt = [&](std::size_t i) {
    return i < records.size() ? ColumnOf(records[i], e.Intervals, e.Interval) : 0;
  };
  std::int64_t column = columnAt(0);
  IntervalColumn c{};
  t.Line = [&](std::int64_t slot, exports::IntervalLine& l) {
    const std::int64_t k = slot - 1;
    c.fill(0);
    for (; next < records.size() && column <= k; column = columnAt(++next))
      if (column == k) Accumulate(c, records[next]);
    return FillLine(e, c, l);
  };
  return exports::WriteIntervalTable(t, FileName, ExportationFileType::Text, StartDate, EndDate, ErrorDescription);
}

}  // namespace

IntegrationIntervals IntegrationIntervalsOf(double StartDate, double EndDate, std::int32_t Interval) {
  IntegrationIntervals r;
  if (Interval <= 0) return r;
  const std::int64_t m = Minutes(RoundDateToInterval(StartDate, 3));
  r.FirstBoundary = (m / Interval) * Interval;
  r.N = (Minutes(RoundDateToInterval(EndDate, 3)) - r.FirstBoundary - 15) / Interval;
  return r;
}

std::vector<IntervalColumn> IntervalTable(const std::vector<SimulationVars0>& records,
                                          const IntegrationIntervals& intervals, std::int32_t Interval) {
  std::vector<IntervalColumn> table;
  if (intervals.N < 0 || Interval <= 0 || intervals.N >= kMaxExportIntervals) return table;
  table.assign(static_cast<std::size_t>(intervals.N + 1), IntervalColumn{});
  for (const SimulationVars0& v : records)
    if (const std::int64_t k = ColumnOf(v, intervals, Interval); k >= 0)
      Accumulate(table[static_cast<std::size_t>(k)], v);
  return table;
}

std::string IntervalExportText(const IntervalExport& e) { return exports::IntervalTableText(Table(e)); }

ExportSheet IntervalExportSheet(const IntervalExport& e, double StartDate, double EndDate) {
  return exports::IntervalTableSheet(Table(e), StartDate, EndDate);
}

VexorExportationSource::VexorExportationSource(Unit_Vexor& unit) : UnitExportationSource(unit), unit_(unit) {}

std::string VexorExportationSource::Id() const { return "Vexor-QN-" + unit_.Id(false); }

std::vector<ReportPeriod> VexorExportationSource::GetPeriodDates(std::int32_t) {
  return unit_.ReportSource().GetPeriodDates().Periods;
}

std::int32_t VexorExportationSource::Export(const std::string& FileName, std::int32_t FileType, double StartDate,
                                            double EndDate, const ExportationOptions& Options,
                                            std::string& ErrorDescription) {
  ErrorDescription.clear();
  const auto failed = [&](std::string text) {
    ErrorDescription = std::move(text);
    return ExportationStatus::Failed;
  };
  // Checked before anything is touched: the file stays as it is.
  if (FileType != ExportationFileType::Spreadsheet && FileType != ExportationFileType::Text)
    return failed("Tipo de arquivo desconhecido.");
  const std::optional<ExportationChoice> choice = ReadExportationOptions(GetExportationOptions(), Options);
  if (!choice) return failed("Opções de exportação inválidas.");
  const std::vector<std::int32_t> offered = GetIntervals();
  if (std::find(offered.begin(), offered.end(), choice->Interval) == offered.end())
    return failed("Intervalo de integração inválido.");
  if (FileType == ExportationFileType::Spreadsheet) {
    // The workbook written is an .xlsx; an older name would hold another format.
    std::string ext = FileName.size() >= 5 ? FileName.substr(FileName.size() - 5) : std::string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext != ".xlsx") return failed("A planilha é gravada no formato .xlsx; escolha um nome com essa extensão.");
  }
  if (!CanReplaceFile(FileName)) return ExportationStatus::NotReplaced;
  VexorReportSource& reports = unit_.ReportSource();
  if (reports.Busy()) return failed("A unidade está ocupada com outro processamento. Tente novamente em seguida.");
  if (!std::isfinite(StartDate) || !std::isfinite(EndDate) || EndDate <= StartDate)
    return failed("Período de exportação inválido.");

  IntervalExport e;
  e.Interval = choice->Interval;
  e.MergeDateTime = choice->MergeDateTime;
  e.InsertUnrecorded = choice->InsertMissing;
  e.Intervals = IntegrationIntervalsOf(StartDate, EndDate, e.Interval);
  if (e.Intervals.N + 1 > kMaxExportIntervals)
    return failed("O período tem mais intervalos de integração do que uma planilha comporta.");

  std::int32_t status = ExportationStatus::Written;
  reports.RunBusy([&] {
    // Local records: the reports' work area stays as it is.
    std::vector<SimulationPars> pars;
    std::vector<SimulationVars0> records;
    const DaoStatus st = unit_.ReadRepairing([&] {
      pars.clear();
      records.clear();
      DaoStatus read = SimulationGetPars(unit_, 0, StartDate, EndDate, pars);
      if (read.ok())
        read =
            SimulationGetVars0(unit_, StartDate, EndDate, pars, records, RegistrarHolidays(StartDate, EndDate), false);
      return read;
    });
    // A period read in part is not written: its missing days would read as nothing measured.
    const std::string unread = UnreadOrAwaitedText(unit_, StartDate, EndDate, st, IntervalEnds(records));
    if (!unread.empty()) {
      status = failed(unread);
      return;
    }
    if (FileType == ExportationFileType::Text && InColumnOrder(records, e.Intervals, e.Interval)) {
      status = WriteStreamedText(e, records, FileName, StartDate, EndDate, ErrorDescription);
    } else {
      e.Table = IntervalTable(records, e.Intervals, e.Interval);
      status = exports::WriteIntervalTable(Table(e), FileName, FileType, StartDate, EndDate, ErrorDescription);
    }
    // Written without days a loss took that nothing brings back: named for
    // the box that reports the export.
    if (status == ExportationStatus::Written)
      ErrorDescription = LostReadingsOf(unit_, StartDate, EndDate, IntervalEnds(records)).Note;
  });
  return status;
}

}  // namespace vexor
