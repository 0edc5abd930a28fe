/*
 * Lays out the billing report of a group of installations as positioned texts and rules in a
 * classReport, for the screen picture or for paper. AssemblyExecutiveReport walks down the page
 * with one running y, in steps of the measured text height, and writes a heading and then one
 * block per installation. Labels are black and figures navy, the current value first and the
 * original one in brackets. On the screen it ends by deriving the scroll state from the final y,
 * while on paper it inserts page breaks instead.
 */
#include "units/hotel/VeltoReport.h"

#include <algorithm>
#include <cmath>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "common/LocaleInfo.h"

namespace vexor {

namespace {

constexpr std::int32_t kBlack = 0;
// Colours carry blue in the third byte, so 128 << 16 is a half-strength blue with no red or green.
constexpr std::int32_t kNavy = 128 << 16;
constexpr std::int32_t kSilver = 192 | 192 << 8 | 192 << 16;
constexpr std::int32_t kRight = 10400;
constexpr const char* kFont = "Arial";

// Under the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
std::int32_t Round(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

std::string Money(double v) { return FormatNumberPattern(v, "###,###,##0.00"); }

// From 1 upwards the decimals shrink as the integer part grows: 1234.5 has 4 integer digits, so
// the pattern is "0.###". With 7 or more digits no decimals are left. Values below 1 keep the
// first pattern, which also keeps zero away from log10.
std::string General(float v) {
  // Up to seven significant digits, no grouping.
  std::string s = FormatNumberPattern(static_cast<double>(v), "0.######");
  const double magnitude = std::fabs(static_cast<double>(v));
  if (magnitude >= 1) {
    const int digits = static_cast<int>(std::floor(std::log10(magnitude))) + 1;
    std::string pattern = "0";
    if (digits < 7) pattern += "." + std::string(static_cast<std::size_t>(7 - digits), '#');
    s = FormatNumberPattern(static_cast<double>(v), pattern);
  }
  return s;
}

}  // namespace

std::string GroupTariffName(std::int32_t tariff) {
  switch (tariff) {
    case 0: return "Azul";
    case 1: return "Verde";
    case 2: return "Convencional";
    default: return {};
  }
}

ReportScrollState AssemblyExecutiveReport(const ExecutiveReportLayout& layout,
                                          const std::vector<GroupInstallationFigures>& installations,
                                          const ReportTextMeter& meter, classReport& report) {
  const double h = meter.Measure(kFont, 10, false, "0").Height;
  const auto label = [&](const std::string& text, std::int32_t x, std::int32_t y, bool bold = false) {
    report.AddText(text, x, y, kFont, 10, kBlack, bold, false);
  };
  const auto value = [&](const std::string& text, std::int32_t x, std::int32_t y, bool bold = false) {
    report.AddText(text, x, y, kFont, 10, kNavy, bold, false);
  };
  report.Clear();
  label("Relatório de Faturamento", 0, 0, true);
  std::int32_t y = Round(3 * h);
  const std::string consolidated = "Período consolidado   ";
  label(consolidated, 0, y, true);
  // "mmmm \de yyyy", the first letter in upper case.
  const DateParts analysis = SplitDate(layout.AnalysisMonth);
  // The clamp keeps the index within 0 to 11. The appended " de " means the text is never empty,
  // so month[0] below can be read.
  std::string month = CurrentLocale().monthNames[static_cast<std::size_t>(std::clamp(analysis.month, 1, 12) - 1)] +
                      " de " + std::to_string(analysis.year);
  if (month[0] >= 'a' && month[0] <= 'z') month[0] = static_cast<char>(month[0] - 'a' + 'A');
  // The month starts where the bold caption ends; the caption's trailing spaces are measured too
  // and form the gap.
  value(month, Round(meter.Measure(kFont, 10, true, consolidated).Width), y);
  y = Round(y + 1.2 * h);
  report.AddLine(0, y, kRight, y, kBlack, false, false);
  y = Round(y + 0.7 * h);
  label("Instalação", 0, y, true);
  const std::string heading = "Valores atuais (originais)";
  // Subtracting the measured width makes the heading end at x = 7600.
  label(heading, Round(7600 - meter.Measure(kFont, 10, true, heading).Width), y, true);
  y = Round(y + 1.5 * h);
  report.AddLine(0, y, kRight, y, kBlack, false, false);
  const std::string dateFormat = LocaleDateFormat() + " - hh:mm";
  for (std::size_t i = 1; i < installations.size(); ++i) {
    const GroupInstallationFigures& f = installations[i];
    y = Round(y + h);
    value(f.Identification, 0, y, true);
    const auto cost = [&](int t) {
      const GroupCosts& c = f.Costs[static_cast<std::size_t>(t)];
      return "R$ " + Money(c.Current) + " (R$ " + Money(c.Baseline) + ")";
    };
    const auto tariffOk = [](std::int32_t t) { return t >= 0 && t <= 2; };
    // Without available room nights there is no ratio, so a dash replaces the division by zero. 45
    // of 60 gives 0.75.
    const std::string occupancy =
        f.RoomNightsAvailable == 0
            ? std::string("-")
            : FormatNumberPattern(static_cast<double>(f.RoomNightsOccupied) / f.RoomNightsAvailable, "0.0%");
    // The original cost under the original tariff less the current cost under the current tariff:
    // 1000 against 800 saves 200, and a dearer current tariff gives a negative figure. Both codes
    // index Costs, which has three entries, so another code shows a dash.
    const std::string saving =
        tariffOk(f.Tariff) && tariffOk(f.BaselineTariff)
            ? "R$ " + Money(static_cast<double>(f.Costs[static_cast<std::size_t>(f.BaselineTariff)].Baseline) -
                            f.Costs[static_cast<std::size_t>(f.Tariff)].Current)
            : std::string("-");
    // These texts are built before Valid is looked at, so each expression here must cope with the
    // figures of an invalid installation too.
    const std::array<std::pair<const char*, std::string>, 13> lines{{
        {"  Período de análise",
         FormatDatePattern(f.StartDate, dateFormat) + "   à   " + FormatDatePattern(f.EndDate, dateFormat)},
        {"  Ocupação média", occupancy},
        {"  Ocupação acumulada", FormatNumberPattern(f.RoomNightsOccupied, "###,##0") + "  de  " +
                                     FormatNumberPattern(f.RoomNightsAvailable, "###,##0") + " diárias"},
        {"  Consumo total", FormatNumberPattern(f.Consumption, "#,###,##0") + " kWh"},
        {"  Demanda registrada - P", FormatNumberPattern(f.RegisteredDemandP, "#,###,##0.0") + " kW"},
        {"  Demanda registrada - FP", FormatNumberPattern(f.RegisteredDemandFP, "#,###,##0.0") + " kW"},
        {"  Tarifa", GroupTariffName(f.Tariff) + " (" + GroupTariffName(f.BaselineTariff) + ")"},
        {"  Demanda contratada - P",
         General(f.ContractedDemandP) + " (" + General(f.BaselineContractedDemandP) + ")"},
        {"  Demanda contratada - FP",
         General(f.ContractedDemandFP) + " (" + General(f.BaselineContractedDemandFP) + ")"},
        {"  Custo - Azul", cost(0)},
        {"  Custo - Verde", cost(1)},
        {"  Custo - Convencional", cost(2)},
        {"  Economia", saving},
    }};
    for (const auto& [text, shown] : lines) {
      y = Round(y + 1.2 * h);
      label(text, 0, y);
      // An invalid installation keeps its rows and shows dashes, so its block is as tall as the
      // others.
      value(f.Valid ? shown : std::string("-"), 4800, y);
    }
    y = Round(y + 4 * h);
    report.AddLine(0, y, kRight, y, kSilver, false, false);
    // Tested once per block, after its separator: with PrintableBottom at 15000, a separator below
    // 14700 ends the page and y restarts at the top.
    if (layout.Kind == 1 && y > layout.PrintableBottom - 300) {
      report.AddPageBreak();
      y = 0;
    }
  }
  report.AddLine(0, y, kRight, y, kBlack, false, false);
  ReportScrollState s;
  if (layout.Kind != 0) return s;
  s.ContentHeight = Round(y + 3 * h);
  // At least 1, so that Max is never 0 and the division for Factor holds even when the content is
  // shorter than the picture.
  const std::int32_t d = std::max(1, Round(s.ContentHeight - layout.PictureHeight));
  // The scroll range is capped at 32767 and Factor makes up the rest: d = 65534 gives Max 32767
  // and Factor 2, so one scroll step moves the page by two units.
  s.Max = std::min(d, 32767);
  s.Factor = static_cast<float>(d) / static_cast<float>(s.Max);
  // Dividing by Factor turns 1.2 text lines into scroll steps; the large change is ten of these.
  s.SmallChange = Round(1.2 * layout.PictureLineHeight / s.Factor);
  s.LargeChange = 10 * s.SmallChange;
  report.SetHeight(s.ContentHeight);
  return s;
}

}  // namespace vexor
