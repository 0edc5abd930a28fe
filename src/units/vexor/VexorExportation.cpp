// The registrar's interval data exportation.
#include "units/vexor/VexorExportation.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "common/AppSettings.h"
#include "common/CodePage.h"
#include "common/Intervals.h"
#include "common/LocaleFormat.h"
#include "common/LocaleInfo.h"
#include "platform/AtomicFile.h"
#include "platform/moduleFileIO.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/VexorReportSource.h"
#include "units/vexor/simulation/SimulationPars.h"
#include "units/vexor/simulation/SimulationVars0.h"

namespace vexor {

namespace {

const char* const kPostLabels[] = {"!", "PU", "FPU-I", "FPU-C", "!", "PS", "FPS-I", "FPS-C"};

std::string_view PostLabel(double post) {
  if (!std::isfinite(post) || post < 0 || post > 7) return "!";
  return kPostLabels[static_cast<std::size_t>(std::llround(post))];
}

std::string Dotted(std::string pattern, char to) {
  std::replace(pattern.begin(), pattern.end(), '.', to);
  return pattern;
}

// Minutes from day 0, whole; dates far outside the calendar read as 0.
std::int64_t Minutes(double serial) {
  if (!std::isfinite(serial) || std::fabs(serial) > 3e6) return 0;
  return std::llround(serial * 1440.0);
}

// The line's fields in the header's order, as numbers (the post as its label).
struct Line {
  // The end of the integration interval, in minutes from day 0 and as a date.
  std::int64_t Minutes = 0;
  double Time = 0;
  std::array<double, 14> Values{};
  std::string_view Post;
  bool Complete = true;
};

std::vector<std::string> Header(const IntervalExport& e) {
  const bool longer = e.Interval != 15;
  const std::string smin = longer ? " min" : "", smax = longer ? " max" : "";
  std::vector<std::string> h{"Data"};
  if (!e.MergeDateTime) h.push_back("Horário");
  for (const std::string& s :
       {std::string("Reposição de demanda"), std::string("Intervalo reativo"), std::string("Posto"),
        std::string("Ep [kWh]"), std::string("Eq [kvarh]"), std::string("P [kW]"), std::string("Q [kvar]"),
        std::string("S [kVA]"), "FP" + smin, "FPh" + smin, "Corr" + smax + " [kvar]", "Corrh" + smax + " [kvar]",
        "Qx" + smax + " [kvar]", std::string("Eqx [kvarh]")})
    h.push_back(s);
  return h;
}

template <typename Fn>
void ForEachLine(const IntervalExport& e, Fn&& fn) {
  for (std::int64_t k = 0; k <= e.Intervals.N && k < static_cast<std::int64_t>(e.Table.size()); ++k) {
    const IntervalColumn& t = e.Table[static_cast<std::size_t>(k)];
    if (t[0] == 0 && !e.InsertUnrecorded) continue;
    Line l;
    l.Minutes = e.Intervals.FirstBoundary + (k + 1) * e.Interval;
    l.Time = static_cast<double>(l.Minutes) / 1440.0;
    const double n = t[0] != 0 ? t[0] : 1;
    l.Values = {t[1],
                t[2],
                0,
                t[4] / 4000,
                t[5] / 4000,
                t[4] / (n * 1000),
                t[5] / (n * 1000),
                t[6] / (n * 1000),
                t[7],
                t[8],
                t[9] / 1000,
                t[10] / 1000,
                t[11] / 1000,
                t[12] / 1000};
    l.Post = PostLabel(t[3]);
    l.Complete = t[0] == e.Interval / 15;
    fn(k, l);
  }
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
  for (const SimulationVars0& v : records) {
    const std::int64_t minutes = Minutes(v.IntervalDate) - intervals.FirstBoundary - 15;
    if (minutes < 0) continue;
    const std::int64_t k = minutes / Interval;
    if (k > intervals.N) continue;
    IntervalColumn& t = table[static_cast<std::size_t>(k)];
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
  return table;
}

namespace {

// About a year of lines is megabytes: the text goes out in pieces of this size.
constexpr std::size_t kTextPiece = 1 << 16;

// The text in pieces handed to `put` (false stops it), each already in the
// file's encoding. Only the header, the date texts and the decimal separator
// can hold other than ASCII, so only they are converted, each once.
bool WriteIntervalText(const IntervalExport& e, bool win1252, const std::function<bool(std::string_view)>& put) {
  const auto encoded = [win1252](std::string text) { return win1252 ? Utf8ToWin1252(text) : text; };
  std::string out;
  out.reserve(kTextPiece + 1024);
  const std::vector<std::string> fields = Header(e);
  std::string header;
  for (std::size_t i = 0; i < fields.size(); ++i) header += (i == 0 ? "" : "\t") + fields[i];
  out += encoded(header + "\r\n");
  const std::string date = Dotted(DateFormatLong, '/');
  const std::string point = encoded(std::string(FirstUtf8Char(CurrentLocale().decimalSeparator)));
  // The day's text is made once a day and the time, whole minutes, written directly.
  std::int64_t day = -1;
  std::string dayText;
  bool ok = true;
  ForEachLine(e, [&](std::int64_t, const Line& l) {
    if (!ok) return;
    if (out.size() >= kTextPiece) {
      ok = put(out);
      out.clear();
    }
    out += "\r\n";
    if (l.Minutes < 0) {
      out += encoded(e.MergeDateTime ? FormatDatePattern(l.Time, date + " hh:mm:ss")
                                     : FormatDatePattern(l.Time, date) + "\t" + FormatDatePattern(l.Time, "hh:mm:ss"));
    } else {
      if (l.Minutes / 1440 != day) {
        day = l.Minutes / 1440;
        dayText = encoded(FormatDatePattern(static_cast<double>(day), date));
      }
      const auto hour = static_cast<int>(l.Minutes % 1440 / 60), minute = static_cast<int>(l.Minutes % 60);
      const char time[] = {e.MergeDateTime ? ' ' : '\t',
                           static_cast<char>('0' + hour / 10),
                           static_cast<char>('0' + hour % 10),
                           ':',
                           static_cast<char>('0' + minute / 10),
                           static_cast<char>('0' + minute % 10),
                           ':',
                           '0',
                           '0'};
      out += dayText;
      out.append(time, sizeof time);
    }
    // The values made in place, one append a line; a one-byte separator
    // replaces the point where it stands.
    char values[14 * 72];
    char* v = values;
    for (std::size_t i = 0; i < l.Values.size(); ++i) {
      *v++ = '\t';
      if (i == 2) {
        v = std::copy(l.Post.begin(), l.Post.end(), v);
      } else if (!std::isfinite(l.Values[i])) {
        *v++ = '-';
      } else {
        char* const first = v;
        v = GeneralNumberChars(first, l.Values[i]);
        char* const dot = std::find(first, v, '.');
        if (dot == v) continue;
        if (point.size() == 1) {
          *dot = point[0];
        } else {
          out.append(values, static_cast<std::size_t>(dot - values));
          out += point;
          out.append(dot + 1, static_cast<std::size_t>(v - dot - 1));
          v = values;
        }
      }
    }
    out.append(values, static_cast<std::size_t>(v - values));
  });
  return ok && put(out);
}

}  // namespace

std::string IntervalExportText(const IntervalExport& e) {
  std::string text;
  (void)WriteIntervalText(e, false, [&](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

ExportSheet IntervalExportSheet(const IntervalExport& e, double StartDate, double EndDate) {
  ExportSheet sheet;
  const std::string d = Dotted(DateFormatShort, '-') + " hh.mm";
  sheet.Title = FormatDatePattern(StartDate, d) + " - " + FormatDatePattern(EndDate, d);
  ExportCellStyle head;
  head.Bold = true;
  head.Alignment = ExportAlignment::Center;
  std::vector<ExportCell> first;
  for (const std::string& h : Header(e)) first.push_back(ExportCell::Text(h, head));
  sheet.Rows.push_back(std::move(first));
  sheet.Rows.emplace_back();
  const std::size_t valueColumn = e.MergeDateTime ? 1 : 2;
  const auto style = [](const char* pattern, bool centred = true) {
    ExportCellStyle s;
    s.Pattern = pattern;
    if (centred) s.Alignment = ExportAlignment::Center;
    return s;
  };
  const std::string shortDate = Dotted(DateFormatShort, '/');
  // The lines of each run of incomplete intervals, to mark red.
  std::vector<std::size_t> incomplete;
  ForEachLine(e, [&](std::int64_t, const Line& l) {
    std::vector<ExportCell> row;
    if (e.MergeDateTime) {
      ExportCellStyle s;
      s.Pattern = shortDate + " hh:mm";
      row.push_back(ExportCell::Date(l.Time, s));
    } else {
      // The day and the time of day apart, each exact.
      const std::int64_t day = l.Minutes >= 0 ? l.Minutes / 1440 : -((-l.Minutes + 1439) / 1440);
      ExportCellStyle s;
      s.Pattern = shortDate;
      row.push_back(ExportCell::Date(static_cast<double>(day), s));
      row.push_back(ExportCell::Date(static_cast<double>(l.Minutes - day * 1440) / 1440.0, style("hh:mm")));
    }
    for (std::size_t i = 0; i < l.Values.size(); ++i) {
      // Columns from the first value on: the flags, the post and the
      // energies and demands whole; the power factors with three decimals.
      const char* pattern = (i == 8 || i == 9) ? "#,###,##0.000" : "#,###,##0";
      if (i == 2)
        row.push_back(ExportCell::Text(std::string(l.Post), style("")));
      else
        row.push_back(ExportCell::Number(l.Values[i], style(pattern)));
    }
    if (e.InsertUnrecorded && !l.Complete) incomplete.push_back(sheet.Rows.size());
    sheet.Rows.push_back(std::move(row));
  });
  for (std::size_t r : incomplete)
    for (std::size_t c = valueColumn; c < sheet.Rows[r].size(); ++c) sheet.Rows[r][c].style.Color = 255;
  return sheet;
}

std::string VexorExportationSource::Id() const { return "Vexor-QN-" + unit_.Id(false); }

void VexorExportationSource::EventHandlerAdd(const EventHandler& handler, std::uint8_t EventGroup) {
  unit_.EventHandlerAdd(handler, EventGroup);
}

void VexorExportationSource::EventHandlerRemove(const EventHandler& handler, std::uint8_t EventGroup) {
  unit_.EventHandlerRemove(handler, EventGroup);
}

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
    DaoStatus st = SimulationGetPars(unit_, 0, StartDate, EndDate, pars);
    if (st.ok())
      st = SimulationGetVars0(unit_, StartDate, EndDate, pars, records, RegistrarHolidays(StartDate, EndDate), false);
    if (!st.ok()) {
      status = failed(st.description());
      return;
    }
    e.Table = IntervalTable(records, e.Intervals, e.Interval);
    if (FileType == ExportationFileType::Text) {
      // Written as it is made: a year's text is never whole in memory.
      const bool written = WriteFileAtomicallyStreamed(
          FileName, [&](const std::function<bool(std::string_view)>& put) { return WriteIntervalText(e, true, put); },
          0644);
      if (!written) status = failed(std::string(kExportTargetFailed));
    } else {
      const ExportStatus written = WriteExportXlsx(IntervalExportSheet(e, StartDate, EndDate), FileName);
      if (!written.ok()) status = failed(written.Text);
    }
  });
  return status;
}

}  // namespace vexor
