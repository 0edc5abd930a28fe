// The invoice analysis: the summary that sets the period beside what its
// bill costs under each displayed tariff, then the detailed invoices.
#include <array>
#include <functional>
#include <optional>

#include "common/LocaleFormat.h"
#include "units/vexor/invoices/InvoiceBuilder.h"
#include "units/vexor/invoices/InvoiceReports.h"

namespace vexor {

using namespace invoices;

namespace {

// Right-hand limit shared by the whole report: horizontal rules end here, and values are
// right-aligned by subtracting their measured width from it.
constexpr double kRightEdge = 7000;

// The row index is the tariff in force and each row is a permutation of 0 to 5 that starts with
// that same tariff. Block and the invoice loop depend on this: they put "(atual)" on position 0
// without comparing tariff numbers. With tariff 4 in force the sequence is 4, 5, 0, 1, 2, 3, so
// ACL Azul comes first, then ACL Verde, then the regulated four.
const std::array<std::array<std::int32_t, 6>, 6> kTariffOrder = {{{0, 1, 2, 3, 4, 5},
                                                                  {1, 0, 2, 3, 5, 4},
                                                                  {2, 0, 1, 3, 4, 5},
                                                                  {3, 0, 1, 2, 4, 5},
                                                                  {4, 5, 0, 1, 2, 3},
                                                                  {5, 4, 1, 0, 2, 3}}};
// Without a tariff in force (a record from outside the six) the tariffs
// keep their own order and none is marked.
constexpr std::array<std::int32_t, 6> kPlainOrder = {0, 1, 2, 3, 4, 5};

// Indexed by tariff number, as is kInvoiceTitle. The leading spaces are the indentation under the
// block titles, and they count in the measured width that places "(atual)".
const char* const kRowLabel[] = {"     Azul",     "     Verde",    "     Convencional",
                                 "     Especial", "     ACL Azul", "     ACL Verde"};
const char* const kInvoiceTitle[] = {"Tarifa Azul",     "Tarifa Verde", "Tarifa Convencional",
                                     "Tarifa Especial", "ACL Azul",     "ACL Verde"};
// Indexed by option bit, not by tariff: entry 0 is the summary and tariff t sits at t + 1, so bit
// 3 is tariff 2, Convencional.
const char* const kSectionCaption[] = {"Resumo",
                                       "Fatura - Tarifa Azul",
                                       "Fatura - Tarifa Verde",
                                       "Fatura - Tarifa Convencional",
                                       "Fatura - Tarifa Especial",
                                       "Fatura - ACL Azul",
                                       "Fatura - ACL Verde"};

// The cast to unsigned makes the shift fill with zeros even for a negative set. Bit 0 stands for
// the summary and bit t + 1 for tariff t: a set of 5 (binary 101) holds the summary and tariff 1.
// The bit must lie within 0 to 31.
bool Bit(std::int32_t set, std::int32_t bit) { return ((static_cast<std::uint32_t>(set) >> bit) & 1U) != 0; }

// When a value is shown: always, or only with a positive supply value or a
// positive period energy; a value of exactly 0 may also stand for nothing.
enum class Guard { None, NotZero, SupplyPositive, EnergyPositive };
// Period prints three fixed slots, Tariffs prints the displayed tariffs, and RegulatedTariffs does
// the same but leaves out 4 and 5.
enum class Rows { Period, Tariffs, RegulatedTariffs };

// One entry of the summary, described as data so that Block can draw all of them with the same
// code. A new block needs only a table entry, plus a change to the index ranges in ReportInvoices.
struct SummaryBlock {
  const char* Title;
  const char* Unit;
  // Decides what the integer passed to Field means, so it has to agree with the lambda given: a
  // period slot for Period, a tariff number otherwise.
  Rows rows;
  // The value of a period slot (0 total, 1 P, 4 FP) or of a tariff.
  std::function<double(const SimulationFat&, std::int32_t)> Field;
  const char* Format;
  // NotZero is honoured only for Period rows, and the two Positive guards only for tariff rows. In
  // the wrong kind of block a guard has no effect and the value is shown.
  Guard guard;
  // Blocks 1 to 3 name their last row "Total" or "Global".
  const char* LastPeriod = "     Total";
};

// Taking a pointer to member lets each table entry name just the field it wants, while the lookup
// of the tariff's totals stays in one place.
double Totals(const SimulationFat& f, std::int32_t t, double SimulationInvoiceTotals::*field) {
  return InvoiceTotals(f, t).*field;
}

// The order is part of the contract, because ReportInvoices picks blocks by index: 0 to 2 by
// period, 3 to 8 money and the tax ratio, 9 to 12 average costs, 13 and 14 equivalent prices.
// Inserting or moving an entry means adjusting those loops. The table is built on the first call
// and then reused.
const std::array<SummaryBlock, 15>& SummaryBlocks() {
  static const std::array<SummaryBlock, 15> blocks = {{
      {"   Intervalos de demanda", "", Rows::Period,
       [](const SimulationFat& f, std::int32_t s) { return static_cast<double>(f.Intervals[s]); }, "#,###,##0",
       Guard::None},
      {"   Consumo", "[kWh]", Rows::Period, [](const SimulationFat& f, std::int32_t s) { return f.ActiveEnergy[s]; },
       "#,###,##0", Guard::None},
      {"   Fator de carga", "[%]", Rows::Period,
       [](const SimulationFat& f, std::int32_t s) { return f.LoadFactor[s] * 100; }, "0.0", Guard::NotZero,
       "     Global"},
      {"   Valor total da fatura", "[R$]", Rows::Tariffs,
       [](const SimulationFat& f, std::int32_t t) { return Totals(f, t, &SimulationInvoiceTotals::TotalValue); },
       "#,###,##0.00", Guard::None},
      {"   Valor do fornecimento", "[R$]", Rows::Tariffs,
       [](const SimulationFat& f, std::int32_t t) { return Totals(f, t, &SimulationInvoiceTotals::SupplyValue); },
       "#,###,##0.00", Guard::None},
      {"   Valor do fornecimento - parcela de demanda", "[R$]", Rows::Tariffs,
       [](const SimulationFat& f, std::int32_t t) { return Totals(f, t, &SimulationInvoiceTotals::SupplyDemandValue); },
       "#,###,##0.00", Guard::None},
      {"   Valor do fornecimento - parcela de consumo", "[R$]", Rows::Tariffs,
       [](const SimulationFat& f, std::int32_t t) { return Totals(f, t, &SimulationInvoiceTotals::SupplyEnergyValue); },
       "#,###,##0.00", Guard::None},
      {"   Valor dos tributos", "[R$]", Rows::Tariffs,
       [](const SimulationFat& f, std::int32_t t) { return Totals(f, t, &SimulationInvoiceTotals::TaxesValue); },
       "#,###,##0.00", Guard::None},
      {"   Relação tributos/fornecimento", "[%]", Rows::Tariffs,
       [](const SimulationFat& f, std::int32_t t) {
         const SimulationInvoiceTotals& v = InvoiceTotals(f, t);
         // Block evaluates this before it applies the guard, so a supply value of 0 does reach the
         // division; the floating-point result is then dropped and "-" printed. Taxes of 30 on a
         // supply of 120 give 25.0.
         return v.TaxesValue / v.SupplyValue * 100;
       },
       "0.0", Guard::SupplyPositive},
      {"   Custo médio da fatura", "[R$/MWh]", Rows::Tariffs,
       [](const SimulationFat& f, std::int32_t t) { return Totals(f, t, &SimulationInvoiceTotals::TotalAverageCost); },
       "#,###,##0.00", Guard::EnergyPositive},
      {"   Custo médio do fornecimento", "[R$/MWh]", Rows::Tariffs,
       [](const SimulationFat& f, std::int32_t t) { return Totals(f, t, &SimulationInvoiceTotals::SupplyAverageCost); },
       "#,###,##0.00", Guard::EnergyPositive},
      {"   Custo médio do fornecimento - parcela de demanda", "[R$/MWh]", Rows::Tariffs,
       [](const SimulationFat& f, std::int32_t t) {
         return Totals(f, t, &SimulationInvoiceTotals::SupplyDemandAverageCost);
       },
       "#,###,##0.00", Guard::EnergyPositive},
      {"   Custo médio do fornecimento - parcela de consumo", "[R$/MWh]", Rows::Tariffs,
       [](const SimulationFat& f, std::int32_t t) {
         return Totals(f, t, &SimulationInvoiceTotals::SupplyEnergyAverageCost);
       },
       "#,###,##0.00", Guard::EnergyPositive},
      {"   Tarifa equivalente no ACL Azul", "[R$/MWh]", Rows::RegulatedTariffs,
       [](const SimulationFat& f, std::int32_t t) { return f.FreeBlue.EquivalentPrice[static_cast<std::size_t>(t)]; },
       "#,###,##0.0000", Guard::EnergyPositive},
      {"   Tarifa equivalente no ACL Verde", "[R$/MWh]", Rows::RegulatedTariffs,
       [](const SimulationFat& f, std::int32_t t) { return f.FreeGreen.EquivalentPrice[static_cast<std::size_t>(t)]; },
       "#,###,##0.0000", Guard::EnergyPositive},
  }};
  return blocks;
}

// Draws the summary with a cursor, Y, that the caller also moves and resets to 0 after a page
// break. Text and Rule leave the cursor alone; Down and the helpers built on it advance it. The
// meter, report and record are held by reference and must outlive the writer.
class SummaryWriter {
 public:
  SummaryWriter(const InvoiceReportDevice& device, classReport& report, const SimulationFat& fat)
      : meter_(device.Meter), report_(report), fat_(fat), fonts_(FontsFor(device.OutputDevice)) {
    const LineHeights h = MeasureLineHeights(meter_, fonts_);
    small_ = h.Small;
    medium_ = h.Medium;
    large_ = h.Large;
    // Offset that lowers small text so that it sits well beside medium text on the same row. With
    // heights of 120 and 90 and a divisor of 1.5 it would be 20.
    drop_ = static_cast<float>((medium_ - small_) / fonts_.DropDivisor);
  }

  void Text(std::string text, double x, double y, std::int32_t size, std::int32_t color, bool bold) {
    report_.AddText(std::move(text), ReportCoordinate(x), ReportCoordinate(y), std::string(kFace), size, color, bold,
                    false);
  }
  // Size and bold must match those used to draw the text, or whatever is placed beside it will be
  // misaligned.
  double Width(std::string_view text, std::int32_t size, bool bold = false) const {
    return TextWidth(meter_, text, size, bold);
  }
  void Down(double dy) { Y = static_cast<float>(Y + dy); }
  void Rule(double x, std::int32_t color) {
    report_.AddLine(ReportCoordinate(x), ReportCoordinate(Y), ReportCoordinate(kRightEdge), ReportCoordinate(Y), color,
                    false, false);
  }
  void GreyRule() {
    Rule(Width("   ", fonts_.MediumFontSize), kLightGrey);
    Down(0.5 * medium_);
  }

  // The unit starts after the title and one space, measured in the title's font, and is skipped
  // when empty. The cursor moves only 0.2 of a line because ValueRow adds 1.1 before drawing,
  // which puts the first row 1.3 lines below the title.
  void BlockHead(const char* title, const char* unit) {
    const std::int32_t M = fonts_.MediumFontSize;
    Text(title, 0, Y, M, kBlack, false);
    if (*unit != '\0') Text(unit, Width(std::string(title) + " ", M), Y + drop_, fonts_.SmallFontSize, kBlack, false);
    Down(0.2 * medium_);
  }
  // Moves down before drawing, so Y stays on the last row printed and BlockEnd measures its gap
  // from there. The value is right-aligned: one 450 wide starts at 6550.
  void ValueRow(const std::string& label, const std::string& value, bool current) {
    const std::int32_t M = fonts_.MediumFontSize;
    Down(1.1 * medium_);
    Text(label, 0, Y, M, kBlack, false);
    if (current) Text("(atual)", Width(label + " ", M), Y + drop_, fonts_.SmallFontSize, kBlack, false);
    Text(value, kRightEdge - Width(value, M), Y, M, kValueColor, false);
  }
  void BlockEnd() { Down(1.7 * medium_); }

  // Draws one block from its table entry. The displayed mask filters the tariff rows, while marked
  // says whether position 0 of the order really is the tariff in force.
  void Block(const SummaryBlock& b, const std::array<std::int32_t, 6>& order, std::int32_t displayed, bool marked) {
    BlockHead(b.Title, b.Unit);
    // The value has already been computed when this runs; shown only chooses between the formatted
    // number and a dash.
    const auto text = [&](double value, bool shown) {
      return shown ? FormatNumberPattern(value, b.Format) : std::string("-");
    };
    if (b.rows == Rows::Period) {
      const std::pair<const char*, std::int32_t> rows[] = {
          {"     Ponta", 1}, {"     Fora de ponta", 4}, {b.LastPeriod, 0}};
      for (const auto& [label, slot] : rows) {
        const double v = b.Field(fat_, slot);
        ValueRow(label, text(v, b.guard != Guard::NotZero || v != 0), false);
      }
    } else {
      for (std::size_t p = 0; p < order.size(); ++p) {
        const std::int32_t t = order[p];
        // Tested before anything is computed, so a hidden tariff takes no space. A mask of 6 has
        // bits 1 and 2 set and prints tariffs 0 and 1.
        if (!Bit(displayed, t + 1)) continue;
        // Must come before the Field call, which would otherwise index the equivalent prices with
        // 4 or 5.
        if (b.rows == Rows::RegulatedTariffs && t > 3) continue;
        bool shown = true;
        if (b.guard == Guard::SupplyPositive) shown = InvoiceTotals(fat_, t).SupplyValue > 0;
        if (b.guard == Guard::EnergyPositive) shown = fat_.ActiveEnergy[0] > 0;
        // If the tariff in force is not displayed, position 0 was skipped above and no row is
        // marked.
        ValueRow(kRowLabel[t], text(b.Field(fat_, t), shown), marked && p == 0);
      }
    }
    BlockEnd();
  }

  const ReportTextMeter& meter_;
  classReport& report_;
  const SimulationFat& fat_;
  DeviceFonts fonts_;
  float small_ = 0, medium_ = 0, large_ = 0, drop_ = 0;
  float Y = 0;
};

// Stands in for the first record when the list is empty, so the report is still drawn. Being
// static, it can be returned by reference and kept by the writer.
const SimulationFat& ZeroedRecord() {
  static const SimulationFat zeroed;
  return zeroed;
}

}  // namespace

// Rebuilds the whole report: title, optional summary, the chosen invoices, then the final height.
// Only the first record of FatArray is read here. Options uses the same bits as InvoiceDisplay and
// selects the sections, but the summary's tariff rows follow InvoiceDisplay whatever Options says.
void ReportInvoices(const InvoiceReportDevice& Device, classReport& Report, const DayTypeCounts& PeriodDays,
                    const std::vector<SimulationFat>& FatArray, std::int32_t Options, double ReportStartDate,
                    double ReportEndDate) {
  const SimulationFat& fat = FatArray.empty() ? ZeroedRecord() : FatArray[0];
  const std::int32_t displayed = fat.InvoiceDisplay;
  std::int32_t options = Options;
  // -1 asks for everything the record displays and also publishes the list of printable sections.
  // Each entry carries 1 << bit, the layout Options is read with, so Fatura - Tarifa Convencional
  // is 8. Other values leave the print options untouched.
  if (Options == -1) {
    options = displayed;
    ReportPrintOptions print = {{1, "Análise de faturas", 0}};
    for (std::int32_t bit = 0; bit <= 6; ++bit)
      if (Bit(displayed, bit)) print.push_back({2, kSectionCaption[bit], 1 << bit});
    Report.SetPrintOptions(std::move(print));
  }
  const bool printer = Device.OutputDevice != kInvoiceScreen;

  SummaryWriter w(Device, Report, fat);
  const DeviceFonts& fonts = w.fonts_;
  const std::int32_t M = fonts.MediumFontSize, S = fonts.SmallFontSize;
  Report.Clear();
  w.Y = 0;
  w.Text("Análise de faturas", 0, 0, fonts.LargeFontSize, kBlack, true);
  w.Down(2.5 * w.large_);

  const std::optional<std::int32_t> inForce = TariffInForce(fat);
  // Both branches are constant tables of the same type, so the reference binds to one of them
  // without a copy.
  const std::array<std::int32_t, 6>& order = inForce ? kTariffOrder[static_cast<std::size_t>(*inForce)] : kPlainOrder;

  if (Bit(options, 0)) {
    w.Text("Resumo", 0, w.Y, M, kBlack, true);
    w.Down(1.2 * w.medium_);
    w.Rule(0, kBlack);
    w.Down(0.7 * w.medium_);
    w.Text("   Período de faturamento", 0, w.Y, M, kBlack, false);
    const std::string dateFormat = LocaleDateFormat();
    // Listed from right to left, because the loop starts at the right edge and subtracts each
    // width before drawing. On paper it reads start date, start time, "à", end date, end time. If
    // the end time is 300 wide it starts at 6700, and the end date finishes there.
    const std::pair<std::string, bool> pieces[] = {
        {FormatDatePattern(ReportEndDate, "  hh:mm"), true},
        {"    à    " + FormatDatePattern(ReportEndDate, dateFormat), false},
        {FormatDatePattern(ReportStartDate, "  hh:mm"), true},
        {FormatDatePattern(ReportStartDate, dateFormat), false},
    };
    double x = kRightEdge;
    for (const auto& [text, small] : pieces) {
      x -= w.Width(text, small ? S : M);
      w.Text(text, x, small ? w.Y + w.drop_ : w.Y, small ? S : M, kValueColor, false);
    }

    w.Down(0.2 * w.medium_);
    const char* const dayLabels[] = {"     Dias úteis", "     Sábados", "     Domingos", "     Feriados"};
    for (std::size_t i = 0; i < 4; ++i) {
      // Only the holiday row disappears at zero; the other three day types are printed even when
      // their count is 0.
      if (i == 3 && PeriodDays[3] == 0) continue;
      w.ValueRow(dayLabels[i], FormatNumberPattern(PeriodDays[i], "#,###,##0"), false);
    }
    w.BlockEnd();

    const auto& blocks = SummaryBlocks();
    // Taken from the displayed mask so that no rule, page break or heading is drawn for a group
    // without rows. A mask of 32 holds only tariff 4: anyTariff is true and anyRegulated false,
    // which skips the equivalent prices.
    bool anyTariff = false, anyRegulated = false;
    for (std::int32_t t = 0; t <= 5; ++t) {
      anyTariff = anyTariff || Bit(displayed, t + 1);
      anyRegulated = anyRegulated || (t <= 3 && Bit(displayed, t + 1));
    }
    for (std::size_t b = 0; b < 3; ++b) w.Block(blocks[b], order, displayed, false);
    if (anyTariff) {
      w.GreyRule();
      for (std::size_t b = 3; b < 9; ++b) w.Block(blocks[b], order, displayed, inForce.has_value());
      w.GreyRule();
      // On paper the average costs start a new page, so the cursor has to restart with it; on
      // screen they simply follow the rule.
      if (printer) {
        Report.AddPageBreak();
        w.Y = 0;
        w.Down(0.5 * w.medium_);
      }
      for (std::size_t b = 9; b < 13; ++b) w.Block(blocks[b], order, displayed, inForce.has_value());
    }
    if (anyRegulated) {
      w.GreyRule();
      const bool marked = inForce.has_value() && *inForce <= 3;
      for (std::size_t b = 13; b < 15; ++b) w.Block(blocks[b], order, displayed, marked);
    }
    w.Rule(0, kBlack);

    bool anyInvoice = false;
    // Looks ahead for an invoice so that a summary printed alone is not followed by an empty page.
    for (std::int32_t bit = 1; bit <= 6; ++bit) anyInvoice = anyInvoice || Bit(options, bit);
    if (anyInvoice) {
      if (printer) {
        Report.AddPageBreak();
        w.Y = 0;
      } else {
        w.Down(2.5 * w.medium_);
      }
    }
  }

  bool drew = false;
  // Walks the same order as the summary, so the invoice of the tariff in force comes first, if
  // selected.
  for (std::size_t p = 0; p < order.size(); ++p) {
    const std::int32_t t = order[p];
    if (!Bit(options, t + 1)) continue;
    const std::string title = std::string("Fatura - ") + kInvoiceTitle[t];
    w.Text(title, 0, w.Y, M, kBlack, true);
    if (p == 0 && inForce)
      w.Text("(atual)", w.Width(title + " ", M, true), w.Y + (w.medium_ - w.small_) / 1.5, S, kBlack, true);
    w.Down(1.2 * w.medium_);
    // Y is passed by value, so the writer's cursor does not follow what the invoice draws. From
    // here on the end of the content has to come from Report.Height().
    ReportInvoiceDetail(FatArray, t, Device, Report, w.Y);
    drew = true;
    bool later = false;
    // Breaks only between invoices: the rest of the order is searched for another selected tariff,
    // and after the last one nothing is added.
    for (std::size_t q = p + 1; q < order.size(); ++q) later = later || Bit(options, order[q] + 1);
    if (later) {
      if (printer) {
        Report.AddPageBreak();
        w.Y = 0;
      } else {
        w.Y = static_cast<float>(Report.Height() + 2.5 * w.medium_);
      }
    }
  }
  // Without an invoice the cursor still marks the end of the content; after one it is stale and
  // the report's own height is used.
  const double H = drew ? Report.Height() : w.Y;
  Report.SetHeight(ReportCoordinate(H + 2.5 * w.large_));
}

// Sends tariffs 0 to 3 to the regulated invoice and 4 and 5 to the free-market one. Any other
// number draws nothing.
void ReportInvoiceDetail(const std::vector<SimulationFat>& FatArrayPtr, std::int32_t Tariff,
                         const InvoiceReportDevice& Device, classReport& Report, float Y) {
  if (Tariff >= 0 && Tariff <= 3) ReportInvoiceRegulated(FatArrayPtr, Tariff, Device, Report, Y);
  if (Tariff == 4 || Tariff == 5) ReportInvoiceFreeMarket(FatArrayPtr, Tariff, Device, Report, Y);
}

// Differs from ReportInvoiceFreeMarket only in the flag given to Draw. Both use just the first
// record, or the zeroed one when the list is empty, and neither checks that the tariff suits the
// flag; ReportInvoiceDetail does that.
void ReportInvoiceRegulated(const std::vector<SimulationFat>& FatArrayPtr, std::int32_t Tariff,
                            const InvoiceReportDevice& Device, classReport& Report, float Y) {
  InvoiceBuilder(FatArrayPtr.empty() ? ZeroedRecord() : FatArrayPtr[0], Tariff, Device, Report, Y).Draw(false);
}

void ReportInvoiceFreeMarket(const std::vector<SimulationFat>& FatArrayPtr, std::int32_t Tariff,
                             const InvoiceReportDevice& Device, classReport& Report, float Y) {
  InvoiceBuilder(FatArrayPtr.empty() ? ZeroedRecord() : FatArrayPtr[0], Tariff, Device, Report, Y).Draw(true);
}

}  // namespace vexor
