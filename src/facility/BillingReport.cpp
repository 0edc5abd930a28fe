// The report "Faturamento": the summary of the bill held and the table of
// the members, as a display list for the screen or paper.
#include <cmath>
#include <limits>

#include "common/LocaleFormat.h"
#include "facility/Facility.h"
#include "reports/moduleReport.h"

namespace vexor {

namespace {

// Colours hold blue in the high byte: kNavy is 0x800000, half blue without green or red.
constexpr std::int32_t kBlack = 0;
constexpr std::int32_t kNavy = 8388608;
constexpr std::int32_t kGrey = 10526880;
constexpr const char* kFace = "Arial";

// One figure of a member row. The kind is a letter that the switch in BillingReportAssemble turns
// into text; the position is the figure's right edge, except for 'I', which is drawn from the left
// at a fixed 240.
struct Cell {
  int position;
  char kind;
};

// The cells of a member row by billing type (0 to 3) and layout mode.
const std::vector<Cell>& RowCells(int type, int mode) {
  // Indexed by type, then by mode. Only type 2 has the 'T' and 'V' cells, so rows of other types
  // leave the tariff and value columns blank. The mode is not checked here and must be 0 to 3, as
  // BillingReportAssemble builds it.
  static const std::vector<Cell> table[4][4] = {
      {{{240, 'I'}, {6600, 'R'}, {7800, 'C'}},
       {{240, 'I'}, {4800, 'R'}, {6500, 'D'}},
       {{240, 'I'}, {4800, 'R'}, {6000, 'C'}},
       {{240, 'I'}, {4500, 'R'}, {5600, 'D'}}},
      {{{240, 'I'}, {6600, 'R'}, {7800, 'C'}},
       {{240, 'I'}, {4800, 'R'}, {7800, 'G'}},
       {{240, 'I'}, {4800, 'R'}, {6000, 'C'}},
       {{240, 'I'}, {4500, 'R'}, {6700, 'G'}}},
      {{{240, 'I'}, {6600, 'R'}, {7800, 'C'}, {8800, 'T'}, {10000, 'V'}},
       {{240, 'I'}, {4800, 'R'}, {6500, 'D'}, {7800, 'G'}, {8800, 'T'}, {10000, 'V'}},
       {{240, 'I'}, {4800, 'R'}, {6000, 'C'}, {7800, 'F'}, {8800, 'T'}, {10000, 'V'}},
       {{240, 'I'}, {4500, 'R'}, {5600, 'D'}, {6700, 'G'}, {7800, 'A'}, {8800, 'T'}, {10000, 'V'}}},
      {{{240, 'I'}, {6600, 'R'}, {7800, 'C'}},
       {{240, 'I'}, {4800, 'R'}, {6500, 'D'}, {7800, 'G'}},
       {{240, 'I'}, {4800, 'R'}, {6000, 'C'}},
       {{240, 'I'}, {4500, 'R'}, {5600, 'D'}, {6700, 'G'}, {7800, 'A'}}},
  };
  // A type outside the four draws as a unit that is not apportioned.
  return table[type >= 0 && type <= 3 ? type : 3][mode];
}

// A heading over the member rows. The position is a right edge and has to equal that of the
// matching cell in RowCells for the same mode, or figures and captions no longer line up: in mode
// 2 the common area ends at 7800 in both tables.
struct Column {
  int position;
  const char* caption;
  const char* unit;
};

const std::vector<Column>& Columns(int mode) {
  static const std::vector<Column> table[4] = {
      {{6600, "Leitura atual - anterior", "[kWh]"},
       {7800, "Consumo", "[kWh]"},
       {8800, "Tarifa", "[R$/kWh]"},
       {10000, "Valor", "[R$]"}},
      {{4800, "Leitura atual - anterior", "[kWh]"},
       {6500, "Consumo distribuidora", "[kWh]"},
       {7800, "Consumo geração", "[kWh]"},
       {8800, "Tarifa média", "[R$/kWh]"},
       {10000, "Valor total", "[R$]"}},
      {{4800, "Leitura atual - anterior", "[kWh]"},
       {6000, "Consumo", "[kWh]"},
       {7800, "Área comum", "[kWh], [%]"},
       {8800, "Tarifa média", "[R$/kWh]"},
       {10000, "Valor total", "[R$]"}},
      {{4500, "Leitura atual - anterior", "[kWh]"},
       {5600, "Distribuidora", "[kWh]"},
       {6700, "Geração", "[kWh]"},
       {7800, "Área comum", "[kWh]"},
       {8800, "Tarifa média", "[R$/kWh]"},
       {10000, "Valor total", "[R$]"}},
  };
  return table[mode];
}

// Rounded to whole report units when placed (halves to even).
std::int32_t Units(double v) { return static_cast<std::int32_t>(std::nearbyint(v)); }

// Measures on the device and draws into the report, both held by reference and so needed for as
// long as the Layout lives. Positions stay in double until they are placed, so the rounding of one
// line does not add up down the page.
class Layout {
 public:
  Layout(const ReportTextMeter& device, classReport& report) : device_(device), report_(report) {}

  [[nodiscard]] double Width(const std::string& text, int size, bool bold = false) const {
    return MeasureText(device_, kFace, text, size, bold).Width;
  }
  // Taken from "0" rather than from the text drawn, so the line pitch depends on the size alone.
  [[nodiscard]] double Height(int size) const { return MeasureText(device_, kFace, "0", size, false).Height; }

  void Text(const std::string& text, double x, double y, std::optional<int> size = {},
            std::optional<std::int32_t> color = {}, std::optional<bool> bold = {},
            std::optional<bool> italic = {}, std::optional<std::string> face = {}) {
    report_.AddText(text, Units(x), Units(y), std::move(face), size, color, bold, italic);
  }
  // Right-aligned at x, measured at its own size.
  void Right(const std::string& text, double x, double y, int size, std::optional<std::int32_t> color = {},
             bool measuredBold = false) {
    Text(text, x - Width(text, size, measuredBold), y, size, color);
  }
  void Line(double x1, double y, double x2) { report_.AddLine(Units(x1), Units(y), Units(x2), Units(y), 0, false, false); }

 private:
  const ReportTextMeter& device_;
  classReport& report_;
};

}  // namespace

// Draws from top to bottom with a single cursor, y, which the lambdas below capture by reference
// and move. The order of their calls is therefore the order on the page, and a section left out
// closes the gap by itself. The bill is only read; the last parameter is not used.
void Facility::BillingReportAssemble(const ReportTextMeter& device, classReport& report, std::int32_t) const {
  using namespace BillingKind;
  constexpr int I = FacilityScope::Installation, U = FacilityScope::Units, CA = FacilityScope::CommonArea;
  const FacilityBilling& b = billing_;
  const auto& c = b.Consumption;
  const auto& v = b.Value;
  const double K = b.IdealFractionTotal;
  const bool printer = device.IsPrinter();

  report.SetPrintOptions(ReportPrintOptions{{0, "Faturamento", 1}});
  const int large = printer ? 9 : 10;
  const int medium = printer ? 8 : 9;
  const int small = printer ? 6 : 7;
  const double divisor = printer ? 2 : 1.5;
  Layout out(device, report);
  const double Hl = out.Height(large);
  const double Hm = out.Height(medium);
  const double Hs = out.Height(small);
  // How far small text is lowered to sit beside medium text on the same row. With heights of 200
  // and 160 the shift is 20 on a printer and about 26.7 on the screen.
  const double d = (Hm - Hs) / divisor;
  // Room kept for the share at the right of the summary, so that the kWh figures end on one edge
  // however long the share is.
  const double Wp = out.Width("-  100.0%", small);
  report.Clear();

  // Bit 0 stands for generation and bit 1 for a billed common area, so a bill with both has mode
  // 3. The value picks the columns, the cells of the rows and the totals, which must agree.
  const int mode = (c[Generation][I] > 0 ? 1 : 0) + (b.BillCommonArea ? 2 : 0);
  const bool generation = (mode & 1) != 0;
  // Infinity makes the test in pageTest fail for every y, so the screen, or a printer without a
  // PageBottom service, gets one unbroken page.
  const double pageBottom = printer && services_.PageBottom ? services_.PageBottom()
                                                            : std::numeric_limits<double>::infinity();

  // Title and period.
  out.Text("Faturamento de energia elétrica", 0, 0, large, kBlack, true, false, std::string(kFace));
  const double Yr = 2.5 * Hl;
  out.Text("Resumo", 0, Yr, medium, kBlack, true, false, std::string(kFace));
  const double rule = Yr + 1.2 * Hm;
  out.Line(0, rule, 7000);
  const double Yp = rule + 0.7 * Hm;
  out.Text("   Período de faturamento", 0, Yp, medium, kBlack, false);
  {
    const std::string dateFormat = LongDatePattern();
    const std::string pieces[4] = {FormatDatePattern(b.EndDate, "  hh:mm"),
                                   "    à    " + FormatDatePattern(b.EndDate, dateFormat),
                                   FormatDatePattern(b.StartDate, "  hh:mm"),
                                   FormatDatePattern(b.StartDate, dateFormat)};
    // The pieces are laid from right to left: x starts at the right edge, and the width of a piece
    // is taken off before it is drawn. The end time therefore comes first in the array, and the
    // line reads start date, start time, "à", end date, end time.
    double x = 7000;
    for (int k = 0; k < 4; ++k) {
      const bool isTime = k % 2 == 0;
      const int size = isTime ? small : medium;
      x -= out.Width(pieces[k], size);
      if (k == 0) {
        out.Text(pieces[k], x, Yp + d, size, kNavy);
      } else {
        out.Text(pieces[k], x, isTime ? Yp + d : Yp, size);
      }
    }
  }

  // Consumption blocks.
  double y = Yp;
  // Moves y down before drawing and leaves it on the heading's own line, so what follows must add
  // its own distance.
  const auto heading = [&](const std::string& text, const char* unit) {
    y += 1.7 * Hm;
    out.Text(text, 0, y, {}, kBlack, false);
    if (unit != nullptr) out.Text(unit, out.Width(text + " ", medium), y + d, small);
  };
  // Takes the quotient as a fraction, 300 of 400 being 0.75. The whole must not be zero; block
  // tests for that before it calls.
  const auto shareText = [](double part, double whole) {
    return FormatNumberPattern(part / whole, "(0.0%)");
  };
  // In the Total block a share is the scope's part of the installation: 400 of 500 kWh gives 80%.
  // In the other blocks it is the source's part of the same scope: 300 kWh from the distributor
  // out of 400 in the units gives 75%.
  const auto block = [&](const char* title, int kind) {
    heading(title, "[kWh]");
    const int scopes[3] = {U, CA, I};
    const char* labels[3] = {"     Unidades", "     Área comum", "     Total"};
    double ry = y + 1.3 * Hm;
    for (int r = 0; r < 3; ++r, ry += 1.1 * Hm) {
      const int s = scopes[r];
      const double value = c[kind][s];
      std::string share;
      // Tested first because the Total branch below divides by the installation's figure without a
      // test of its own.
      if (c[kind][I] == 0) {
        share = "(0.0%)";
      } else if (kind == Total) {
        share = s == I ? "(100%)" : shareText(value, c[Total][I]);
      } else if (value == c[Total][s]) {
        share = "(100%)";
      } else if (c[Total][s] == 0) {
        share = "(0.0%)";
      } else {
        share = shareText(value, c[Total][s]);
      }
      out.Text(labels[r], 0, ry, medium, kBlack, false);
      out.Right(share, 7000, ry + d, small, kNavy);
      const std::string figure = FormatNumberPattern(value, "#,###,##0.0");
      out.Text(figure, 7000 - Wp - out.Width(figure + "  ", medium), ry, medium);
      // Leaves y on the last row drawn, not on the one after it, since ry has yet to move. The
      // next heading measures its distance from there.
      y = ry;
    }
  };
  block("   Medição", Total);
  if (generation) {
    block("   Distribuidora", Distributor);
    block("   Geração", Generation);
  }

  // Billing parameters and values: rows of a label, an optional unit and a figure.
  const auto figureRow = [&](const std::string& label, const char* unit, const std::string& figure) {
    // Moves first and draws after, so y stays on the row just written, as in heading.
    y += 1.1 * Hm;
    out.Text(label, 0, y, medium, kBlack);
    if (unit != nullptr) out.Text(unit, out.Width(label + " ", medium), y + d, small);
    out.Right(figure, 7000, y, medium, kNavy);
  };
  heading("   Faturamento", nullptr);
  y += 0.2 * Hm;
  figureRow("     Custo distribuidora", "[R$/kWh]", FormatNumberPattern(b.TariffRate, "#,##0.000000"));
  if (generation) {
    // Cannot divide by zero: generation is true only when this same consumption is above zero.
    figureRow("     Custo geração", "[R$/kWh]", FormatNumberPattern(b.GenerationCost / c[Generation][I], "#,##0.000000"));
  }
  figureRow("     Total distribuidora", "[R$]", FormatNumberPattern(c[Distributor][I] * b.TariffRate, "#,###,##0.00"));
  if (generation) figureRow("     Total geração", "[R$]", FormatNumberPattern(b.GenerationCost, "#,###,##0.00"));
  // An additional cost of zero gets no row. A negative one does, since only zero is tested.
  if (b.AdditionalCost != 0) {
    figureRow("     " + (b.AdditionalText.empty() ? std::string("Taxa administrativa") : b.AdditionalText), "[R$]",
              FormatNumberPattern(b.AdditionalCost, "#,###,##0.00"));
  }

  heading("   Valores", "[R$]");
  y += 0.2 * Hm;
  const auto money = [](double x) { return FormatNumberPattern(x, "#,###,##0.00"); };
  figureRow("     Unidades", nullptr, money(v[Total][U]));
  // RoundK(K) decides which rows appear, while the amounts use K itself. With K at 0.8 and a
  // common area worth 500.00, the rows show 400.00 apportioned and 100.00 not. At a rounded K of 1
  // the second row is dropped when the common area is billed.
  if (RoundK(K) > 0 && b.BillCommonArea) figureRow("     Área comum rateada", nullptr, money(v[Total][CA] * K));
  if (!(RoundK(K) == 1 && b.BillCommonArea)) {
    figureRow("     Área comum não rateada", nullptr, money(v[Total][CA] * (1 - K)));
  }
  figureRow("     Total", nullptr, money(v[Total][I]));
  y += 1.7 * Hm;
  out.Line(0, y, 7000);

  // The members' table.
  y += 2.5 * Hl;
  out.Text("Faturamento das unidades", 0, y, large, kBlack, true);
  y += 1.2 * Hl;
  out.Line(0, y, 10000);
  const double Yh = y + 0.5 * Hm;
  out.Text("Medidor / Identificação", 0, Yh, small, kBlack, false);
  for (const Column& col : Columns(mode)) {
    out.Right(col.caption, col.position, Yh, small);
    out.Right(col.unit, col.position, Yh + 1.1 * Hs, small);
  }

  // Breaks when y is within 300 units of the bottom and starts again at 0, so from then on y
  // counts from the top of the new page. It runs before a row, because a group name may have moved
  // y, and after it, so that a following name starts on the new page.
  const auto pageTest = [&] {
    if (printer && y > pageBottom - 300) {
      report.AddPageBreak();
      y = 0;
    }
  };
  // A fixed width for the Id, so that the names start on one edge whatever the length of the Ids.
  const double idOffset = out.Width("00000000    ", small);
  const double shareWidth = out.Width(" 100,0000%", small);
  const auto consumption = [](double x) { return FormatNumberPattern(x, "#,##0.0"); };
  y = Yh + 1.1 * Hs + 2 * Hm;
  // Starting at -1 means that leading members with a GroupIndex of -1 get no group name. Only
  // neighbours are compared, so members have to come sorted by group: indexes 0, 0, 1, 0 would
  // print the name of group 0 twice.
  std::int32_t previousGroup = -1;
  for (std::size_t j = 0; j < b.Members.size(); ++j) {
    const MemberBilling& m = b.Members[j];
    const auto& mc = m.Consumption;
    if (m.GroupIndex != previousGroup) {
      previousGroup = m.GroupIndex;
      if (previousGroup >= 0) {
        // The first name is pulled up towards the table's header; a later one is pushed down, away
        // from the rows of the group before it.
        const double gy = j == 0 ? y - 0.9 * Hm : y + 0.5 * Hm;
        // An index past the end of groups_ gives an empty name, but its line is still taken up.
        const std::string name = static_cast<std::size_t>(previousGroup) < groups_.size()
                                     ? groups_[static_cast<std::size_t>(previousGroup)].Identification
                                     : std::string();
        out.Text(name, 120, gy, medium, kBlack, true, false, std::string(kFace));
        // The name was drawn bold and the cells below pass no bold of their own, so it is switched
        // off here.
        report.SetFontBold(false);
        y = gy + 1.3 * Hm;
      }
    }
    pageTest();
    // Navy marks type 2, whose rows carry a tariff and a value; the other types are grey.
    const std::int32_t color = m.BillingType == 2 ? kNavy : kGrey;
    const std::vector<Cell>& cells = RowCells(m.BillingType, mode);
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const int pos = cells[k].position;
      switch (cells[k].kind) {
        case 'I': {
          out.Text(m.Id, 240, y + d, small, kBlack);
          // The next cell is right-aligned and grows to the left, so 3000 units before its edge
          // are left free for the readings. With the readings ending at 6600 the name may be 3600
          // wide, and longer ones are fitted to that width.
          const int next = k + 1 < cells.size() ? cells[k + 1].position : 10000;
          out.Text(FitTextToWidth(device, kFace, m.Identification, next - 3000, medium, false, 1), 240 + idOffset, y,
                   medium);
          break;
        }
        case 'R':
          out.Right(FormatNumberPattern(m.CurrentReading, "0000000.000") + " - " +
                        FormatNumberPattern(m.PreviousReading, "0000000.000"),
                    pos, y + d, small, color);
          break;
        case 'C': out.Right(consumption(mc[Total][MemberScope::Unit]), pos, y, medium, color); break;
        case 'D': out.Right(consumption(mc[Distributor][MemberScope::Unit]), pos, y, medium, color); break;
        case 'G': out.Right(consumption(mc[Generation][MemberScope::Unit]), pos, y, medium, color); break;
        case 'A': out.Right(consumption(mc[Total][MemberScope::CommonArea]), pos, y, medium, color); break;
        // Two texts share this column: the percentage ends on the column's edge in small type, and
        // the kWh figure ends one share width to its left.
        case 'F':
          out.Right(consumption(mc[Total][MemberScope::CommonArea]), pos - shareWidth, y, medium, color);
          out.Right(FormatNumberPattern(m.IdealFraction, "#0.0000%"), pos, y + d, small, color);
          break;
        case 'T': {
          // The tariff shown is an average, value over consumption: 150.00 for 200 kWh gives
          // 0.7500. With no consumption there is nothing to divide by, and a dash stands in its
          // place.
          const double total = mc[Total][MemberScope::Total];
          out.Right(total == 0 ? std::string("-     ")
                               : FormatNumberPattern(m.Value[Total][MemberScope::Total] / total, "#,##0.0000"),
                    pos, y, medium, color);
          break;
        }
        case 'V': out.Right(money(m.Value[Total][MemberScope::Total]), pos, y, medium, color); break;
        default: break;
      }
    }
    y += 1.1 * Hm;
    pageTest();
  }

  // Totals of what was apportioned. The additional charge goes with them in
  // proportion to consumption, as each row's value carries its share, so the
  // total is the sum of its column.
  y += 0.5 * Hm;
  pageTest();
  out.Text("Total rateado", 120, y, medium, kBlack, true, false, std::string(kFace));
  // Only the apportioned part of the common area counts. With K at 0.5, 200 kWh in the common area
  // and 800 in the units, this is 900 kWh; an additional rate of 0.02 then adds 18.00 to the value
  // below.
  const double apportionedKwh = K * c[Total][CA] + c[Total][U];
  const double apportionedValue = v[Total][CA] * K + v[Total][U] + b.AdditionalRate() * apportionedKwh;
  // Measured as bold to match the bold label drawn just before; measured as plain text, the totals
  // would miss the right edge.
  const auto bold = [&](const std::string& text, double pos) { out.Right(text, pos, y, medium, kNavy, true); };
  const auto average = [&] {
    return apportionedKwh == 0 ? std::string("-     ") : FormatNumberPattern(apportionedValue / apportionedKwh, "#,##0.0000");
  };
  // The positions repeat those of RowCells for type 2 in the same mode, and have to move together
  // with them.
  switch (mode) {
    case 0: bold(consumption(c[Total][U]), 7800); break;
    case 1:
      bold(consumption(c[Distributor][U]), 6500);
      bold(consumption(c[Generation][U]), 7800);
      break;
    case 2:
      bold(consumption(c[Distributor][U]), 6000);
      bold(consumption(c[Total][CA] * K), 7800 - out.Width(" 100,0000%", small, true));
      {
        const std::string k = FormatNumberPattern(K, "#0.0000%");
        out.Text(k, 7800 - out.Width(k, small, true), y + d, small);
      }
      break;
    default:
      bold(consumption(c[Distributor][U]), 5600);
      bold(consumption(c[Generation][U]), 6700);
      bold(consumption(c[Total][CA] * K), 7800);
      break;
  }
  if (mode == 2) {
    // The average follows the share at medium size again.
    out.Text(average(), 8800 - out.Width(average(), medium, true), y, medium);
  } else {
    bold(average(), 8800);
  }
  bold(money(apportionedValue), 10000);
  const double closing = y + 1.7 * Hm;
  out.Line(0, closing, 10000);
  // Days a loss took that nothing brings back: the bill stands without them, and says so.
  double end = closing;
  // Written below the closing rule, with end moving on from it, so the height set last takes these
  // lines in.
  for (const std::string& lost : b.Lost) {
    end += 1.3 * Hm;
    out.Text(lost, 0, end, medium, kBlack, false);
  }
  report.SetHeight(Units(2.5 * Hl + end));
}

}  // namespace vexor
