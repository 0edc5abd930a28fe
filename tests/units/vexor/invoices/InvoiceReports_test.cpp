// The invoice analysis and the detailed invoices as display lists on the
// fixed text meter: golden lists, the composite period's figures and the
// examples of each block.
#include "units/vexor/invoices/InvoiceReports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "common/Holidays.h"
#include "invoice_fixture.h"
#include "support/GoldenText.h"
#include "support/SourcePath.h"

namespace vexor {
namespace {

using test::CompositeFat;
using test::CompositePars;
using test::CountText;
using test::DisplayList;
using test::FindText;
using test::kNavy;
using test::kRed;
using test::RowOf;
using test::Texts;

// Draws the whole analysis on the fixed meter. The device gets no page bottom, so even with the
// printer layout no invoice is broken by its height; the page break test passes its own bottom
// instead.
classReport Analysis(const SimulationFat& fat, std::int32_t options, bool printer) {
  const FixedReportTextMeter meter(printer);
  classReport r;
  ReportInvoices({printer ? kInvoicePrinter : kInvoiceScreen, meter}, r, CountPeriodDays(fat.StartDate, fat.EndDate),
                 {fat}, options, fat.StartDate, fat.EndDate);
  return r;
}

// Draws one detailed invoice without the summary, its frame starting at y. Tests use it to look at
// a single builder or to compute where an invoice inside the analysis should stand.
classReport Invoice(const SimulationFat& fat, std::int32_t tariff, bool printer = false, float y = 0) {
  const FixedReportTextMeter meter(printer);
  classReport r;
  ReportInvoiceDetail({fat}, tariff, {printer ? kInvoicePrinter : kInvoiceScreen, meter}, r, y);
  return r;
}

// Compares the complete display list with a file in the "golden" directory beside this source, so
// a change of position, colour or order shows up as well as a change of text.
void ExpectGolden(const std::string& name, const classReport& r) {
  test::ExpectGoldenFile(test::TestSourceDir(__FILE__) / "golden" / name, DisplayList(r));
}

// Line heights of "0" on the fixed meter: 1.625 × points × 15, rounded.
constexpr double kLarge = 244, kMedium = 219;  // screen: 10 and 9 points
// Report units per millimetre: 1440 to the inch over 25.4 mm is about 56.69, so a gap of 1.5 mm is
// about 85 units.
constexpr double kInvoiceReportsMm = 1440.0 / 25.4;

// A record with every amount in place, for the examples to change.
SimulationFat Plain(std::int32_t tariff = 0) {
  SimulationFat f;
  // The quarter day puts the start at six in the morning, so the dates and the day count are
  // worked out from a value that is not a whole day.
  f.StartDate = DateSerial(2014, 3, 1) + 0.25;
  f.EndDate = DateSerial(2014, 4, 1);
  f.Identification = "Fábrica";
  f.ConsumerUnitCode = "12345";
  f.Utility = "Distribuidora";
  f.TariffGroupName = "A4";
  f.NormativeResolution = 2;
  f.Tariff = tariff;
  // 127 sets the seven low bits: 1 for the summary and one bit for each of the six invoices. What
  // is drawn also depends on the options passed to ReportInvoices.
  f.InvoiceDisplay = 127;
  // The figures agree with each other: 200000 + 70000 = 270000, and 30000 more gives the 300000 in
  // front. No load factor is zero, so an example that counts "-" finds only the dashes it causes
  // itself.
  f.ActiveEnergy = {300000, 30000, 200000, 70000, 270000};
  f.LoadFactor = {0.5, 0.4, 0.6, 0.3, 0.55};
  f.Blue.ContractedDemandPeak = 500;
  // Only the blue and the green tariff get a total here; an example about another tariff sets the
  // amounts it needs.
  f.Blue.TotalValue = 1000;
  f.Green.TotalValue = 2000;
  return f;
}

// ---- Golden display lists -------------------------------------------------

struct GoldenCase {
  const char* file;
  bool printer;
  std::int32_t options;
  // Changes the simulation's settings, not the finished record, so each golden list also depends
  // on the figures the simulation derives from them.
  std::function<void(SimulationPars&)> settings;
};

// Each case runs settings through the simulation, draws the result and compares it with its own
// file. The cases vary the layout, the option bits and the rule sets together, so that few files
// cover many combinations.
TEST(InvoiceReportsGolden, SummaryAndInvoicesOverLayoutsFlagsAndOptions) {
  const GoldenCase cases[] = {
      {"composite_screen.txt", false, -1, [](SimulationPars&) {}},
      {"composite_printer.txt", true, -1, [](SimulationPars&) {}},
      {"merged_tusd_te_and_posts_green.txt", false, 127,
       [](SimulationPars& p) {
         p.MergeTusdTe = p.MergeOffPeakPosts = true;
         p.Tariff = 1;
       }},
      {"seasonal_rules_posts_apart_test_period_printer.txt", true, 127,
       [](SimulationPars& p) {
         // Rules, season and test period are combined with every optional charge, a fine, a
         // discount and an extra parcel, so their blocks are all laid out in one printer list. The
         // second parcel text stays empty on purpose of contrast with the first.
         p.NormativeResolution = 1;
         p.SeasonalPeriod = 2;
         p.TestPeriod = true;
         p.Tariff = 2;
         p.EcePrice = 2.5;
         p.EaeeePrice = 1.25;
         p.PublicLightingFee = 150;
         p.FineValue = 1234.5;
         p.DiscountValue = 100;
         p.DiscountText = "Acordo";
         p.BlueExtraValue1 = 50;
         p.BlueExtraText = {"Parcela do contrato", ""};
       }},
      {"flag_rules_red_merged_posts_free_market.txt", false, 126,
       [](SimulationPars& p) {
         // This case's options are 126, which is 127 without bit 1: the invoices are drawn and the
         // summary is left out.
         p.NormativeResolution = 3;
         p.TariffFlag = 2;
         p.RedFlagPrice = 30;
         p.MergeOffPeakPosts = true;
         p.Tariff = 3;
         p.FreeMarketConnectionCharge = 300;
         p.FreeMarketCceeContribution = 45.5;
       }},
      {"flag_rules_yellow_embedded_tusd_te_posts_apart_acl_green.txt", false, 127,
       [](SimulationPars& p) {
         p.NormativeResolution = 3;
         p.TariffFlag = 1;
         p.YellowFlagPrice = 18.85;
         // With the flag inside the energy price and the taxes inside the prices, neither is laid
         // out the way the red flag case above shows it.
         p.FlagInEnergyPrice = true;
         p.TaxesInPrices = true;
         p.Tariff = 5;
         p.FreeMarketLossFactor = 0.025;
       }},
  };
  for (const GoldenCase& c : cases) {
    SCOPED_TRACE(c.file);
    SimulationPars p = CompositePars();
    // These common values come before c.settings, so a case may still override them.
    p.InvoiceDisplay = 127;
    p.ConsumerUnitCode = "0301-22";
    p.Utility = "Distribuidora Sul";
    c.settings(p);
    ExpectGolden(c.file, Analysis(CompositeFat(p), c.options, c.printer));
  }
}

// On paper an invoice that reaches the page's bottom closes its frame there
// and goes on in a new one, the value columns' rules drawn again.
TEST(InvoiceReportsGolden, InvoiceContinuedOnTheNextPage) {
  SimulationFat f = Plain(4);
  // The taxes and the fine are given values so that their rows are drawn and add to the invoice's
  // height.
  f.Pis = f.Cofins = f.Icms = 0.1;
  f.FineValue = 1;
  const FixedReportTextMeter meter(true);
  classReport r;
  // The invoice starts at 300 and may not pass 8000. Its rows cross that limit once, which gives
  // the two pages expected below.
  ReportInvoiceDetail({f}, 4, {kInvoicePrinter, meter, 8000.0}, r, 300);
  EXPECT_EQ(r.GetPages(), 2);
  ExpectGolden("page_break_acl_blue_printer.txt", r);
}

// ---- The composite period's figures ---------------------------------------

TEST(InvoiceReports, CompositePeriodFigures) {
  SimulationPars p = CompositePars();
  p.InvoiceDisplay = 127;
  const classReport r = Analysis(CompositeFat(p), -1, false);
  // Block 4 lists the totals first, in the order of the blue tariff.
  const std::vector<std::string> totals = {"182.570,45", "196.838,49", "232.302,41",
                                           "173.470,79", "155.546,57", "174.788,77"};
  const char* labels[] = {"     Azul", "     Verde", "     Convencional", "     Especial", "     ACL Azul",
                          "     ACL Verde"};
  for (std::size_t t = 0; t < 6; ++t) {
    // RowOf counts matches from zero, so 0 is the tariff's row in block 4. The last text of the
    // row is its amount.
    const std::vector<ReportTextItem> row = RowOf(r, labels[t], 0);
    ASSERT_FALSE(row.empty()) << labels[t];
    EXPECT_EQ(row.back().Text, totals[t]) << labels[t];
    EXPECT_EQ(row.back().FontColor, kNavy);
  }
  // Block 14: the four regulated tariffs after the ten blocks of six rows.
  const std::vector<std::string> equivalent = {"322,2487", "360,3946", "455,2079", "297,9207"};
  // Blocks 4 to 13 use up the matches 0 to 9 of each label, so match 10 is the row in block 14.
  for (std::size_t t = 0; t < 4; ++t) EXPECT_EQ(RowOf(r, labels[t], 10).back().Text, equivalent[t]) << labels[t];
  // Each detailed invoice ends with its total, in the same order.
  std::vector<std::string> invoiceTotals;
  for (std::size_t n = 0; n < 6; ++n) invoiceTotals.push_back(RowOf(r, "Total da fatura", n).back().Text);
  // The summary and the detailed invoices must print the same totals; comparing both with one list
  // catches a change that reaches only one of them.
  EXPECT_EQ(invoiceTotals, totals);
}

// ---- The examples of the blocks, one table --------------------------------

// A text that must (or must not) be drawn, in a colour when given.
struct Want {
  // Compared as a whole text, so leading spaces and signs count: "     Verde" does not match "
  // ACL Verde".
  std::string text;
  std::optional<std::int32_t> color = std::nullopt;
  // When false, no match may exist and count is not looked at. If a colour is given, only texts in
  // that colour are counted.
  bool present = true;
  // How many times, when it matters.
  std::optional<std::size_t> count = std::nullopt;
};

// One row of the table: set changes a Plain record, the record is drawn, and each Want is checked
// against the texts. A tariff of -1 draws the analysis with options; otherwise that tariff's
// invoice is drawn and options is ignored.
struct Example {
  const char* name;
  std::function<void(SimulationFat&)> set;
  // The invoice of this tariff, or the analysis (-1) with these options.
  std::int32_t tariff;
  std::int32_t options;
  bool printer;
  std::vector<Want> wants;
};

TEST(InvoiceReports, ExamplesOfTheBlocks) {
  const std::vector<Example> examples = {
      {"tariff in force 5: ACL Verde first and current in every tariff block",
       [](SimulationFat& f) { f.Tariff = 5; }, -1, 1, false,
       {{"(atual)", 0, true, 10}, {"     ACL Verde", 0, true, 10}, {"     Verde", 0, true, 12}}},
      {"no energy: averages and equivalents show -",
       [](SimulationFat& f) { f.ActiveEnergy = {}; }, -1, 1, false,
       // Blocks 10 to 13 of six tariffs, 14 and 15 of four, and the ratio of
       // block 9 (this record has no supply value).
       {{"-", kNavy, true, 6 * 4 + 4 * 2 + 6}}},
      {"load factor 0.853 is 85,3 in the summary", [](SimulationFat& f) { f.LoadFactor[0] = 0.853; }, -1, 1, false,
       {{"85,3", kNavy}}},
      {"load factor 0.853 is 85,3% on the invoice, 0 is -",
       [](SimulationFat& f) {
         // The first factor gives "85,3%" and each of the four zeros gives one "-", hence the
         // count of 4.
         f.LoadFactor = {0.853, 0, 0, 0, 0};
       },
       0, 0, false, {{"85,3%", kNavy}, {"-", kNavy, true, 4}}},
      {"a long code ends with the screen's ellipsis",
       [](SimulationFat& f) { f.ConsumerUnitCode = std::string(60, '7'); }, 0, 0, false,
       {{std::string(17, '7') + " ...", kNavy}}},
      {"a long code ends with the printer's ellipsis",
       [](SimulationFat& f) { f.ConsumerUnitCode = std::string(60, '7'); }, 0, 0, true,
       {{std::string(16, '7') + " ... ", kNavy}}},
      {"NormativeResolution 3, yellow flag in the TE, TUSD and TE with the posts apart: the suffix on the TE rows only",
       [](SimulationFat& f) {
         // The flag is part of the TE price here, so the three TE rows carry the suffix and no
         // separate flag row may appear.
         f.NormativeResolution = 3;
         f.TariffFlag = 1;
         f.FlagInEnergyPrice = true;
       },
       0, 0, false,
       {{"Consumo ativo - TE (BAM) - P", 0},
        {"Consumo ativo - TE (BAM) - FPI", 0},
        {"Consumo ativo - TE (BAM) - FPC", 0},
        {"Consumo ativo - TUSD - P", 0},
        {"Adic. Bandeira Amarela - P", std::nullopt, false}}},
      {"red flag apart: the three flag rows even at zero",
       [](SimulationFat& f) {
         // Only the price is set, not the flag amounts. The rows must still be drawn, each with
         // the price to six decimals, 0.03 as "0,030000", which makes three of them.
         f.NormativeResolution = 3;
         f.TariffFlag = 2;
         f.FlagPriceRed = 0.03;
       },
       0, 0, false,
       {{"Adic. Bandeira Vermelha - P", 0},
        {"Adic. Bandeira Vermelha - FPI", 0},
        {"Adic. Bandeira Vermelha - FPC", 0},
        {"0,030000", kNavy, true, 3}}},
      {"NormativeResolution 2 keeps no flag", [](SimulationFat& f) { f.TariffFlag = 2; }, 0, 0, false,
       {{"Adic. Bandeira Vermelha - P", std::nullopt, false}}},
      {"test period: the mark in red on both blue demand rows", [](SimulationFat& f) { f.TestPeriod = true; }, 0, 0,
       false, {{"período de teste", kRed, true, 2}}},
      {"an FP overrun alone, its value with a red plus",
       [](SimulationFat& f) {
         // The peak side stays at zero, so its row has to be missing while the off-peak row is
         // drawn.
         f.Blue.ExceededDemandOffPeak = 12;
         f.Blue.ExceededDemandValueOffPeak = 1234.5;
       },
       0, 0, false,
       {{"Ultrapassagem de demanda - FP", 0},
        {"Ultrapassagem de demanda - P", std::nullopt, false},
        {"+1.234,50", kRed}}},
      {"special: limit 1 with tariff 0 draws the tier with > and the limit",
       [](SimulationFat& f) { f.Special.Limit1 = 10000; }, 3, 0, false,
       {{">", kNavy}, {"    10.000,0", kNavy}, {"(tarifa especial 1)", 0}, {"(tarifa especial 2)", std::nullopt, false}}},
      {"ACL discount note in navy", [](SimulationFat& f) { f.FreeMarketTusdDiscount = 0.125; }, 4, 0, false,
       {{"desc. 12,5%", kNavy, true, 2}}},
      {"the test period hides the discount note",
       [](SimulationFat& f) {
         // A discount of 0.2 would read "desc. 20%", but the test period mark takes the place of
         // the note. The green invoice shows that mark once, where the blue one shows it twice.
         f.FreeMarketTusdDiscount = 0.2;
         f.TestPeriod = true;
       },
       5, 0, false, {{"período de teste", kRed, true, 1}, {"desc. 20%", std::nullopt, false}}},
      {"free-market penalty and losses",
       [](SimulationFat& f) {
         f.FreeGreen.ExcessReactiveDemand = 3;
         f.FreeGreen.ExcessReactiveDemandValue = 1234.5;
         f.FreeGreen.LossFactor = 0.025;
       },
       5, 0, false, {{"+1.234,50", kRed}, {"2,5%", kNavy}, {"Perdas de transmissão", 0}}},
      {"ECE at 2.5 R$/MWh", [](SimulationFat& f) { f.EcePrice = 2.5; }, 0, 0, false,
       {{"0,002500", kNavy}, {"ECE", 0}, {"EAEEE", std::nullopt, false}}},
      {"COSIP alone, one row",
       [](SimulationFat& f) {
         // The connection charge is set as well to show that a regulated invoice ignores it and
         // draws COSIP alone.
         f.PublicLightingValue = 80;
         f.FreeMarketConnectionCharge = 300;
       },
       0, 0, false,
       {{"Encargos e contribuições", 0}, {"COSIP", 0}, {"80,00", kNavy}, {"Encargo de conexão", std::nullopt, false}}},
      {"taxes of 18 % in the value column",
       [](SimulationFat& f) {
         // A tax contained in its own base: 0.18 / (1 - 0.18) is about 0.2195, shown as "21,95%"
         // beside the nominal "18,00%".
         f.Icms = 0.18;
         f.IcmsEffectiveRate = 0.18 / 0.82;
         f.Blue.IcmsValue = 999.5;
       },
       0, 0, false,
       {{"ICMS", 0}, {"18,00%", kNavy}, {"21,95%", kNavy}, {")", 0}, {"999,50", kNavy}, {"PIS", std::nullopt, false}}},
      {"taxes of 18 % inside the prices",
       [](SimulationFat& f) {
         // The same tax as in the example before, but the amount now stands inside the
         // description, followed by the note that it is included in the tariffs.
         f.Icms = 0.18;
         f.IcmsEffectiveRate = 0.18 / 0.82;
         f.Blue.IcmsValue = 999.5;
         f.TaxesInPrices = true;
       },
       0, 0, false,
       {{" , valor R$  ", 0}, {"999,50", kNavy}, {" , incluso nas tarifas", 0}, {")", 0}}},
      {"an untitled fine in red, a blank discount",
       [](SimulationFat& f) {
         // With no text given, the default names are drawn. The sign follows the amount, plus for
         // the fine and minus for the discount.
         f.FineValue = 1234.5;
         f.DiscountValue = 10;
       },
       0, 0, false, {{"Multa", 0}, {"1.234,50+", kRed}, {"Desconto", 0}, {"10,00-", kNavy}}},
      {"a parcel that rounds to zero draws no block",
       [](SimulationFat& f) { f.Blue.ExtraValue[0] = 0.00004; }, 0, 0, false,
       {{"Outras parcelas", std::nullopt, false}}},
      {"a parcel with its text",
       [](SimulationFat& f) {
         // Only the second parcel has a value, so the row of the first must not appear under its
         // default name.
         f.Blue.ExtraValue[1] = 12.5;
         f.Blue.ExtraText[1] = "Ajuste";
       },
       0, 0, false, {{"Ajuste", 0}, {"12,50", kNavy}, {"Parcela adicional 1", std::nullopt, false}}},
      {"settings of any length are cut to their cells",
       [](SimulationFat& f) {
         // At 0.75 × 9 × 15 = 101.25 units a character, 78 mm (about 4422 units) holds 43
         // characters, 4353.75 units, but not 44, 4455 units. The ellipsis with its space takes
         // four of the 43, which leaves 39 letters.
         f.Identification = f.Utility = std::string(80, 'a');
         f.FineText = std::string(200, 'b');
         f.FineValue = 1;
       },
       0, 0, false,
       // 78 mm for the unit, 38 mm for the utility, 141 mm for a description.
       {{std::string(39, 'a') + " ...", kNavy},
        {std::string(17, 'a') + " ...", kNavy},
        {std::string(74, 'b') + " ...", 0},
        {std::string(80, 'a'), std::nullopt, false}}},
      {"a total of zero", [](SimulationFat& f) { f.Blue.TotalValue = 0; }, 0, 0, false, {{"0,00", kNavy}}},
      {"amounts no Currency holds show -",
       [](SimulationFat& f) {
         // Currency ends near 9.22e14, so 1e15 is out of range, and NaN is no amount at all. The
         // parcel's row is still drawn, unlike one that rounds to zero, so there are two dashes:
         // the parcel's and the total's.
         f.Blue.TotalValue = 1e15;
         f.Blue.ExtraValue[0] = std::numeric_limits<double>::quiet_NaN();
       },
       0, 0, false, {{"Parcela adicional 1", 0}, {"-", kNavy, true, 2}}},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.name);
    // The analysis has no tariff of its own in the table, so -1 becomes tariff 0 in force. Calling
    // set afterwards lets an example replace that too.
    SimulationFat f = Plain(e.tariff < 0 ? 0 : e.tariff);
    e.set(f);
    const classReport r = e.tariff < 0 ? Analysis(f, e.options, e.printer) : Invoice(f, e.tariff, e.printer);
    for (const Want& w : e.wants) {
      std::size_t n = 0;
      for (const ReportTextItem& t : Texts(r))
        if (t.Text == w.text && (!w.color || t.FontColor == *w.color)) ++n;
      // The order of the tests matters: absence comes first, then an exact count, and otherwise
      // one match is enough.
      if (!w.present)
        EXPECT_EQ(n, 0u) << "|" << w.text << "|";
      else if (w.count)
        EXPECT_EQ(n, *w.count) << "|" << w.text << "|";
      else
        EXPECT_GE(n, 1u) << "|" << w.text << "|";
    }
  }
}

TEST(InvoiceReports, HeightsOfTheSummaryAlone) {
  SimulationFat f = Plain();
  // With no display bit set nothing is drawn, even though the options ask for everything.
  f.InvoiceDisplay = 0;
  const classReport none = Analysis(f, -1, false);
  ASSERT_TRUE(none.PrintOptions());
  EXPECT_EQ(*none.PrintOptions(), (ReportPrintOptions{{1, "Análise de faturas", 0}}));
  // Count() is the index of the last item, not the number of items: 0 means a single item and -1
  // an empty report.
  EXPECT_EQ(none.Count(), 0);
  // Five large lines make 5 × 244 = 1220 units.
  EXPECT_EQ(none.Height(), 5 * kLarge);

  const classReport summary = Analysis(Plain(), 1, false);
  EXPECT_FALSE(summary.PrintOptions());
  const ReportLineItem closing = test::Lines(summary).back();
  EXPECT_EQ(closing.LineColor, 0);
  // The summary's closing line is followed by 2.5 large lines of space, 2.5 × 244 = 610 units.
  EXPECT_EQ(summary.Height(), closing.Y1 + std::nearbyint(2.5 * kLarge));
  EXPECT_EQ(summary.GetPages(), 1);
}

TEST(InvoiceReports, PrinterPagesAndScreenSpacing) {
  // Summary and two invoices: two summary pages, then one page each.
  const classReport paper = Analysis(Plain(), 1 + 2 + 4, true);
  EXPECT_EQ(paper.GetPages(), 4);
  // The report ends with a drawn line and not with a page break, so no blank page follows the last
  // invoice.
  EXPECT_EQ(paper.LastItem().Type(), ReportItemType::Line);

  const classReport screen = Analysis(Plain(), 1 + 2 + 4, false);
  EXPECT_EQ(screen.GetPages(), 1);
  const ReportTextItem first = *FindText(screen, "Fatura - Tarifa Azul");
  const ReportTextItem second = *FindText(screen, "Fatura - Tarifa Verde");
  EXPECT_TRUE(FindText(screen, "(atual)"));
  // The second title stands 2.5 medium lines below the first invoice's bottom edge.
  const classReport alone = Invoice(Plain(), 0, false, static_cast<float>(first.Y + 1.2 * kMedium));
  // The invoice drawn alone starts 1.2 medium lines below the first title, as it does in the
  // analysis, so its height is the bottom edge to measure from. The gap is 2.5 × 219 = 547.5
  // units, rounded only after it is added.
  EXPECT_EQ(second.Y, std::nearbyint(alone.Height() + 2.5 * kMedium));
}

TEST(InvoiceReports, InvoiceGeometry) {
  SimulationFat f = Plain();
  // A position exactly between two units shows which way the builder rounds; 1235.5 would go up to
  // 1236.
  const float y = 1234.5f;
  const classReport r = Invoice(f, 0, false, y);
  // The frame opens at Y and the bottom edge is the report's height.
  const std::vector<ReportLineItem> lines = test::Lines(r);
  EXPECT_EQ(lines[1].Y1, 1234);  // halves to even
  EXPECT_EQ(lines.back().Y1, r.Height());
  EXPECT_FALSE(lines.back().Bar);
  // The demand rows stand 1 mm plus a line below "Fornecimento"; the green one 0.5 mm closer.
  const ReportTextItem heading = *FindText(r, "Fornecimento");
  // Match 1 is the demand row below the heading, the second with this label. The expected distance
  // is 244 + 56.69, about 300.69 units, and the tolerance of 1 allows for both positions being
  // rounded.
  EXPECT_NEAR(RowOf(r, "Demanda - P", 1).back().Y - heading.Y, kLarge + kInvoiceReportsMm, 1);
  const classReport g = Invoice(Plain(1), 1, false, y);
  EXPECT_NEAR(FindText(g, "Demanda")->Y - FindText(g, "Fornecimento")->Y, kLarge + 0.5 * kInvoiceReportsMm, 1);
  // Values stand right-aligned 1.5 mm left of their column (168 mm for the value).
  const ReportTextItem total = RowOf(r, "Total da fatura").back();
  EXPECT_EQ(total.Text, "1.000,00");
  // "1.000,00" has 8 characters of 101.25 units, 810 in all. Added to X, this gives the right
  // edge, which belongs at 166.5 mm or about 9439 units.
  EXPECT_NEAR(total.X + 8 * 0.75 * 9 * 15, 168 * kInvoiceReportsMm - 1.5 * kInvoiceReportsMm, 1);
  EXPECT_TRUE(total.FontBold);
}

TEST(InvoiceReports, BothBuildersShareTheHeadUpToTheSupplyTitle) {
  const SimulationFat f = Plain();
  const FixedReportTextMeter meter;
  classReport a, b;
  ReportInvoiceRegulated({f}, 2, {kInvoiceScreen, meter}, a, 0);
  ReportInvoiceFreeMarket({f}, 2, {kInvoiceScreen, meter}, b, 0);
  // Declared outside the loop because its final value is checked afterwards.
  std::int32_t i = 0;
  for (; i <= a.Count(); ++i) {
    ASSERT_EQ(a.ItemAt(i), b.ItemAt(i)) << i;
    if (a.ItemAt(i).Text() && a.ItemAt(i).Text()->Text == "Fornecimento") break;
  }
  // The loop must have stopped at the title with more items to come. Had the title not been found,
  // i would end at Count() + 1.
  EXPECT_LT(i, a.Count());
  EXPECT_TRUE(FindText(a, "Convencional - A4"));
}

// The tariff in force comes from outside (settings the server and the
// clipboard write): outside 0 to 5 it marks nothing and indexes nothing.
TEST(InvoiceReports, TariffOutsideTheSixIsNoTariffInForce) {
  // One below the range, one above it, and a value large enough that using it as an index would
  // reach far outside a table of six.
  for (const std::int32_t tariff : {-1, 6, 1 << 30}) {
    SCOPED_TRACE(tariff);
    SimulationFat f = Plain();
    f.Tariff = tariff;
    const classReport r = Analysis(f, -1, false);
    EXPECT_EQ(CountText(r, "(atual)"), 0u);
    EXPECT_EQ(CountText(r, "Total da fatura"), 6u);
    // The blue invoice comes first, unmarked.
    const std::vector<ReportTextItem> all = Texts(r);
    std::vector<std::string> titles;
    // rfind with position 0 can match only at the start, so this keeps the texts that begin with
    // the prefix.
    for (const ReportTextItem& t : all)
      if (t.Text.rfind("Fatura - ", 0) == 0) titles.push_back(t.Text);
    EXPECT_EQ(titles.front(), "Fatura - Tarifa Azul");

    classReport kept;
    // The preset height shows that the builder leaves the report untouched for such a tariff: no
    // item is added and 77 remains.
    kept.SetHeight(77);
    const FixedReportTextMeter meter;
    ReportInvoiceDetail({f}, tariff, {kInvoiceScreen, meter}, kept, 0);
    EXPECT_EQ(kept.Count(), -1);
    EXPECT_EQ(kept.Height(), 77);
  }
}

// Positions beyond the report's 32-bit range stop at its end instead of
// wrapping (the conversion itself would be undefined).
TEST(InvoiceReports, PositionsStopAtTheReportRange) {
  const FixedReportTextMeter meter;
  classReport r;
  // 3e9 is above 2147483647, the largest 32-bit value, so the line and the report's height both
  // have to stop there.
  ReportInvoiceDetail({Plain()}, 0, {kInvoiceScreen, meter}, r, 3e9f);
  EXPECT_EQ(test::Lines(r).back().Y1, std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(r.Height(), std::numeric_limits<std::int32_t>::max());
  classReport low;
  ReportInvoiceDetail({Plain()}, 0, {kInvoiceScreen, meter}, low, -1e30f);
  EXPECT_EQ(test::Lines(low).front().Y1, std::numeric_limits<std::int32_t>::min());
}

// An empty array is drawn as a record of zeros: the total reads "0,00", the load factor has no
// value to show, and date zero is 30 December 1899. Either date separator is accepted.
TEST(InvoiceReports, NoArrayDrawsAZeroedInvoice) {
  const FixedReportTextMeter meter;
  classReport r;
  ReportInvoiceDetail({}, 0, {kInvoiceScreen, meter}, r, 0);
  EXPECT_EQ(RowOf(r, "Total da fatura").back().Text, "0,00");
  EXPECT_EQ(RowOf(r, "Fator de carga - Global").back().Text, "-");
  EXPECT_TRUE(FindText(r, "30/12/1899") || FindText(r, "30.12.1899"));
}

// A rate of 100 % leaves no base for the effective rate: the simulation
// refuses the period, so no such record reaches the builders.
TEST(InvoiceReports, FullRateNeverReachesTheBuilders) {
  // The effective rate divides by one minus the rate, as in 0.18 / 0.82 above, so a rate of 1
  // would divide by zero. Each tax is tried alone.
  for (const auto& set : std::vector<std::function<void(SimulationPars&)>>{
           [](SimulationPars& p) { p.Icms = 1; }, [](SimulationPars& p) { p.Pis = 1; },
           [](SimulationPars& p) { p.Cofins = 1; }}) {
    SimulationPars p = CompositePars();
    set(p);
    std::vector<SimulationFat> fats;
    const DaoStatus st = SimulationGetBillings(DateSerial(2014, 3, 1), DateSerial(2014, 4, 1), "Medidor", {p},
                                               {test::CompositePeriod()}, fats);
    EXPECT_FALSE(st.ok());
    // A failed status is not enough: the output must stay empty too, so that no half-computed
    // record can be drawn.
    EXPECT_TRUE(fats.empty());
  }
}

}  // namespace
}  // namespace vexor
