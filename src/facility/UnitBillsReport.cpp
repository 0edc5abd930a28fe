/*
 * Draws one framed bill below another by adding texts, lines and boxes to the report at a running
 * position y. BillRows decides which pricing rows a member gets, and UnitBillsReport draws them
 * after the readings and the consumption formulas. The small lambdas share y, the column edges and
 * the measured line heights. They draw at the current y without moving it; only down and the reset
 * after a page break change it, so each step down must come before the text it makes room for.
 */
#include "facility/UnitBillsReport.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/AppSettings.h"
#include "common/LocaleFormat.h"
#include "reports/moduleReport.h"

namespace vexor {

namespace {

// Colours hold blue in the high byte, so 0x800000 is navy.
constexpr std::int32_t kUnitBillsReportBlack = 0;
constexpr std::int32_t kUnitBillsReportNavy = 0x800000;
constexpr std::int32_t kUnitBillsReportGrey = 0x808080;
constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr const char* kUnitBillsReportFace = "Arial";
// Column edges in millimetres from the frame's left.
constexpr double kColumnsMm[8] = {0, 2, 7, 53, 63, 113, 143, 168};
// The outline is drawn this tall and cut below the content.
constexpr double kOutlineMm = 300;

std::string Kwh(double v) { return FormatNumberPattern(v, "#,###,##0.000"); }

// An empty Label marks a row that continues the item above and gets no caption line. A non-empty
// SubLabel names the energy source and moves the kWh to the right. Both point to string literals,
// so rows can be copied freely.
struct BillRow {
  const char* Label;
  const char* SubLabel;
  double Kwh;
  double Value;
};

// The rows that price one unit's share: split into distributor and
// generation when it has generation, with the common area when it has a
// share of it. Negative shares count as none.
std::vector<BillRow> BillRows(const MemberBilling& m) {
  using namespace BillingKind;
  constexpr int T = MemberScope::Total, U = MemberScope::Unit, A = MemberScope::CommonArea;
  const auto& c = m.Consumption;
  const auto& v = m.Value;
  // Generation is tested on the member's total and not on the unit's own share, so a member whose
  // generation falls only on the common area still gets the split rows.
  const bool generation = c[Generation][T] > 0;
  const bool common = c[Total][A] > 0;
  const BillRow ownDistributor{"Consumo da unidade", generation ? "Distribuidora" : "", c[Distributor][U],
                               v[Distributor][U]};
  const BillRow ownGeneration{"", "Geração", c[Generation][U], v[Generation][U]};
  const BillRow commonDistributor{"Consumo da área comum", generation ? "Distribuidora" : "", c[Distributor][A],
                                  v[Distributor][A]};
  const BillRow commonGeneration{"", "Geração", c[Generation][A], v[Generation][A]};
  const BillRow total{"Total unidade + área comum", "", c[Total][T], v[Total][T]};
  // A single row needs no total. In every other case the total must stay last, because the drawing
  // loop sets the last row in bold.
  if (!generation && !common) return {ownDistributor};
  if (generation && !common) return {ownDistributor, ownGeneration, {"Total unidade", "", c[Total][U], v[Total][U]}};
  if (!generation) return {ownDistributor, commonDistributor, total};
  return {ownDistributor, ownGeneration, commonDistributor, commonGeneration, total};
}

}  // namespace

void UnitBillsReport(const ReportTextMeter& OutputDevice, const FacilityBilling& Billing, classReport& Report,
                     std::int32_t) {
  const bool printer = OutputDevice.IsPrinter();
  Report.SetPrintOptions(ReportPrintOptions{{0, "Faturas unidades", 1}});
  const int small = printer ? 6 : 7;
  const int medium = printer ? 8 : 9;
  const int large = printer ? 9 : 10;
  const double divisor = printer ? 2 : 1.5;
  // Measured on "0" and not on the text drawn, so steps between lines don't depend on a bill's
  // content.
  const auto lineHeight = [&](int size) {
    return static_cast<double>(MeasureText(OutputDevice, kUnitBillsReportFace, "0", size, false).Height);
  };
  const double hS = lineHeight(small);
  const double hM = lineHeight(medium);
  const double hL = lineHeight(large);
  // Lowers small text that stands beside medium text on the same line. With heights 20 and 14 it
  // moves down 3 on paper and 4 on screen.
  const double dy = (hM - hS) / divisor;
  const double mmX = OutputDevice.MmX();
  const double mmY = OutputDevice.MmY();
  double C[8];
  for (int k = 0; k < 8; ++k) C[k] = kColumnsMm[k] * mmX;
  const std::string datePattern = DateFormatLong.empty() ? LocaleDateFormat() : DateFormatLong;
  Report.Clear();

  const auto width = [&](std::string_view text, int size, bool bold) {
    return static_cast<double>(MeasureText(OutputDevice, kUnitBillsReportFace, text, size, bold).Width);
  };
  const auto text = [&](std::string s, double x, double y, int size, std::int32_t color, bool bold) {
    Report.AddText(std::move(s), ReportCoordinate(x), ReportCoordinate(y), std::nullopt, size, color, bold);
  };
  // The same AddLine call serves boxes and rules: the flag after the colour is true here and false
  // in rule.
  const auto box = [&](double x1, double y1, double x2, double y2, std::int32_t color, bool filled) {
    Report.AddLine(ReportCoordinate(x1), ReportCoordinate(y1), ReportCoordinate(x2), ReportCoordinate(y2), color, true,
                   filled);
  };
  const auto rule = [&](double y) {
    Report.AddLine(ReportCoordinate(C[0] + 2 * mmX), ReportCoordinate(y), ReportCoordinate(C[7] - 2 * mmX),
                   ReportCoordinate(y), kUnitBillsReportBlack, false, false);
  };

  Report.AddText("Faturas", 0, 0, std::string(kUnitBillsReportFace), large, kUnitBillsReportBlack, true, false);
  // The running position keeps single precision, as the layout was made with it.
  float y = static_cast<float>(2.5 * hL);
  // Rounds to single precision after every step. Joining several steps into one, or summing them
  // in double, can shift coordinates slightly.
  const auto down = [&y](double by) { y = static_cast<float>(y + by); };

  // Puts the value, the date and the smaller time on one line. The time starts where the date
  // ends, so the date is measured in the medium size it is drawn in; the two leading spaces of the
  // pattern form the gap.
  const auto reading = [&](double value, double date) {
    text(Kwh(value), C[2] + 2 * mmX, y, medium, kUnitBillsReportNavy, false);
    const std::string day = FormatDatePattern(date, datePattern);
    text(day, C[4] + 2 * mmX, y, medium, kUnitBillsReportNavy, false);
    text(FormatDatePattern(date, "  hh:mm:ss"), C[4] + 2 * mmX + width(day, medium, false), y + dy, small,
         kUnitBillsReportNavy, false);
  };

  // Set by the first member actually drawn, so skipped members cause neither a gap nor an empty
  // page before the first frame.
  bool framed = false;
  for (const MemberBilling& m : Billing.Members) {
    if (m.BillingType != 2) continue;
    if (framed) {
      // On screen this gap separates the frames. On paper it has no effect, as y restarts at 0 on
      // the new page.
      down(3.7 * hM);
      if (printer) {
        Report.AddPageBreak();
        y = 0;
      }
    }
    framed = true;

    // The frame's height is unknown until its content is laid out, so the shadow and outline are
    // drawn too tall first. Content added later lies over them, and it must stay shorter than
    // kOutlineMm.
    box(C[7], y + mmY, C[7] + mmX, y + (kOutlineMm + 1) * mmY, kUnitBillsReportGrey, true);
    box(C[0], y, C[7], y + kOutlineMm * mmY, kUnitBillsReportBlack, false);
    down(2 * mmY);
    text("Unidade consumidora", C[1], y, small, kUnitBillsReportBlack, false);
    text("Medidor", C[6], y, small, kUnitBillsReportBlack, false);
    down(hS + 0.5 * mmY);
    text(m.Identification, C[1] + 2 * mmX, y, medium, kUnitBillsReportNavy, true);
    text(m.Id, C[6] + 2 * mmX, y, medium, kUnitBillsReportNavy, false);
    down(hL + 5 * mmY);
    rule(y);
    down(mmY);
    text("Medição [kWh]", C[1], y, small, kUnitBillsReportBlack, false);
    down(hL + 2 * mmY);
    text("Leitura atual", C[2], y, small, kUnitBillsReportBlack, false);
    text("Data", C[4], y, small, kUnitBillsReportBlack, false);
    down(hS + 0.5 * mmY);
    reading(m.CurrentReading, m.CurrentDate);
    down(hL + 2 * mmY);
    text("Leitura anterior", C[2], y, small, kUnitBillsReportBlack, false);
    text("Data", C[4], y, small, kUnitBillsReportBlack, false);
    down(hS + 0.5 * mmY);
    reading(m.PreviousReading, m.PreviousDate);
    down(hL + 2 * mmY);
    text("Consumo da unidade  =  leitura atual  -  leitura anterior", C[2], y, small, kUnitBillsReportBlack, false);
    down(hS + 0.5 * mmY);
    text(Kwh(m.Consumption[BillingKind::Total][MemberScope::Unit]), C[2] + 2 * mmX, y, medium, kUnitBillsReportNavy,
         false);

    // The same test as in BillRows, so this formula appears exactly when the common-area rows do.
    const double share = m.Consumption[BillingKind::Total][MemberScope::CommonArea];
    if (share > 0) {
      static constexpr const char* kFormula =
          "Consumo da área comum  =  fração ideal da unidade  x  consumo total da área comum";
      down(hL + 2 * mmY);
      text(kFormula, C[2], y, small, kUnitBillsReportBlack, false);
      down(hS + 0.5 * mmY);
      // Each number stands under its word of the formula.
      const double x0 = C[2] + 2 * mmX;
      text(Kwh(share), x0, y, medium, kUnitBillsReportNavy, false);
      // The fraction is stored as a part of 1: 0.0125 is shown as 1.2500, with the percent sign
      // added in small type.
      const std::string percent = FormatNumberPattern(m.IdealFraction * 100, "0.0000");
      // Measured in the small size because the formula is drawn in it, though the numbers are
      // medium. This string and the longer one below must remain exact beginnings of kFormula, or
      // the numbers drift away from their words.
      const double xp = x0 + width("Consumo da área comum  =  ", small, false);
      text(percent, xp, y, medium, kUnitBillsReportNavy, false);
      text("%", xp + width(percent, medium, false), y + dy, small, kUnitBillsReportNavy, false);
      // This is the whole facility's common-area consumption, taken from Billing and not from the
      // member.
      text(Kwh(Billing.Consumption[BillingKind::Total][FacilityScope::CommonArea]),
           x0 + width("Consumo da área comum  =  fração ideal da unidade  x  ", small, false), y, medium,
           kUnitBillsReportNavy, false);
    }

    down(hL + 5 * mmY);
    rule(y);
    down(mmY);
    text("Faturamento [kWh], [R$/kWh], [R$]", C[1], y, small, kUnitBillsReportBlack, false);
    const std::vector<BillRow> rows = BillRows(m);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const BillRow& row = rows[i];
      const bool last = i + 1 == rows.size();
      if (*row.Label != '\0') {
        down(hL + 2 * mmY);
        text(row.Label, C[2], y, small, kUnitBillsReportBlack, false);
        text("x", C[3], y, small, kUnitBillsReportBlack, false);
        text("Tarifa", C[4], y, small, kUnitBillsReportBlack, false);
        text("=", C[5], y, small, kUnitBillsReportBlack, false);
        text("Valor", C[6], y, small, kUnitBillsReportBlack, false);
      }
      down(hS + 0.5 * mmY);
      const bool sub = *row.SubLabel != '\0';
      if (sub) text(row.SubLabel, C[2] + 2 * mmX, y, small, kUnitBillsReportBlack, false);
      const std::string kwh = Kwh(row.Kwh);
      // With a source label the kWh is right-aligned to end 8 mm before the "x" column, at 45 mm;
      // otherwise it starts at 9 mm. The width is measured with the same bold flag as the drawing,
      // or the right edge would be off in the last row.
      text(kwh, sub ? C[3] - 8 * mmX - width(kwh, medium, last) : C[2] + 2 * mmX, y, medium, kUnitBillsReportNavy,
           last);
      // A row without consumption is not divided; its zero follows the locale.
      const std::string tariff = row.Kwh != 0 ? FormatNumberPattern(row.Value / row.Kwh, "#,###,##0.000000")
                                              : FormatNumberPattern(0, "0.000000");
      text(tariff, C[4] + 2 * mmX, y, medium, kUnitBillsReportNavy, last);
      const std::string value = FormatNumberPattern(row.Value, "#,###,###,##0.00");
      text(value, C[7] - 8 * mmX - width(value, medium, last), y, medium, kUnitBillsReportNavy, last);
    }

    // The white box hides the outline and its shadow below the content.
    down(hL + 4 * mmY);
    // Has to follow the outline and precede the next frame, since later items cover earlier ones.
    // If the content ends 120 mm below the frame's top, this box covers 120 to 420 mm, past the
    // outline's end at 300 and the shadow's at 301.
    box(C[0], y, C[7] + mmX, y + kOutlineMm * mmY, kWhite, true);
    // The bottom shadow and edge come after the white box, which would otherwise hide them.
    box(C[0] + mmX, y, C[7] + mmX, y + mmY, kUnitBillsReportGrey, true);
    Report.AddLine(ReportCoordinate(C[0]), ReportCoordinate(y), ReportCoordinate(C[7]), ReportCoordinate(y),
                   kUnitBillsReportBlack, false, false);
  }

  // Leaves a margin below the last frame. Without any member of type 2 the height is five large
  // lines: 2.5 for the heading and 2.5 here.
  down(2.5 * hL);
  Report.SetHeight(ReportCoordinate(y));
}

}  // namespace vexor
