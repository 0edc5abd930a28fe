// The six invoices against an independent decimal reference of the billing
// rules over a seeded table of settings and periods.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/DaySerial.h"
#include "support/TempDir.h"
#include "units/vexor/simulation/SimulationInvoices.h"
#include "support/SourcePath.h"
#include "units/vexor/simulation/composite_fixture.h"
#include "support/CommandOutput.h"

namespace vexor {
namespace {

// One seeded input for both calculations. `season` restates SeasonalPeriod as an index, 0 for 1
// and 1 for 2, and goes to the script alone; the C++ side works from `pars`.
struct Case {
  SimulationPars pars;
  SimulationVars1 period;
  std::int32_t season = 0;
};

// Builds the members of a JSON object as one string, without the outermost braces, which CaseJson
// adds. Names are written without escaping, so they must hold no quotes or backslashes.
class Writer {
 public:
  void Num(const char* name, double v) { Sep() << '"' << name << "\":" << Fmt(v); }
  void Bool(const char* name, bool v) { Sep() << '"' << name << "\":" << (v ? "true" : "false"); }
  void Groups(const char* name, const PostGroups& g) {
    Sep() << '"' << name << "\":[";
    for (std::size_t i = 0; i < 5; ++i) os_ << (i ? "," : "") << Fmt(g[i]);
    os_ << ']';
  }
  void Open(const char* name) {
    // Sep runs before `first_` is set again: the object is parted from the member before it, while
    // its own first member gets no comma.
    Sep() << '"' << name << "\":{";
    first_ = true;
  }
  void Close() {
    os_ << '}';
    // The closed object counts as a member of the outer one, so whatever follows needs a comma,
    // even after an empty object.
    first_ = false;
  }
  std::string Text() const { return os_.str(); }

 private:
  static std::string Fmt(double v) {
    char buf[40];
    // Seventeen significant digits carry a double through text and back unchanged, so the script
    // can start from the same values as the C++ code. The longest finite output, such as
    // -1.7976931348623157e+308, takes 24 characters and fits the buffer.
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
  }
  std::ostream& Sep() {
    if (!first_) os_ << ',';
    first_ = false;
    return os_;
  }
  std::ostringstream os_;
  bool first_ = true;
};

// The result holds no line break, which lets the test write one case per line. ValidFrom and
// SeasonalPeriod are left out; `season` stands in for the latter.
std::string CaseJson(const Case& c) {
  const SimulationPars& p = c.pars;
  Writer w;
  w.Num("season", c.season);
  w.Open("pars");
// `#f` makes the key the member's own name, so renaming a field also changes the JSON that the
// script receives. Integer fields pass through double and still print without a decimal point: 3
// gives 3.
#define NUM(f) w.Num(#f, p.f)
  NUM(NormativeResolution);
  NUM(TariffGroup);
  NUM(Pis);
  NUM(Cofins);
  NUM(Icms);
  NUM(FreeMarketPis);
  NUM(FreeMarketCofins);
  NUM(IcmsOnDemand);
  NUM(TariffFlag);
  NUM(YellowFlagPrice);
  NUM(RedFlagPrice);
  NUM(EaeeePrice);
  NUM(EcePrice);
  NUM(PublicLightingFee);
  NUM(FineValue);
  NUM(DiscountValue);
  NUM(BlueDemandPeak);
  NUM(BlueDemandOffPeak);
  NUM(BlueDemandPricePeak);
  NUM(BlueDemandPriceOffPeak);
  NUM(BlueEnergyPeakA);
  NUM(BlueEnergyPeakB);
  NUM(BlueEnergyOffPeakA);
  NUM(BlueEnergyOffPeakB);
  NUM(BlueExtraValue1);
  NUM(BlueExtraValue2);
  NUM(B1EnergyPrice);
  NUM(GreenDemand);
  NUM(GreenDemandPrice);
  NUM(GreenEnergyPeakA);
  NUM(GreenEnergyPeakB);
  NUM(GreenEnergyOffPeakA);
  NUM(GreenEnergyOffPeakB);
  NUM(GreenExtraValue1);
  NUM(GreenExtraValue2);
  NUM(ConventionalDemand);
  NUM(ConventionalDemandPrice);
  NUM(ConventionalEnergyA);
  NUM(ConventionalEnergyB);
  NUM(ConventionalExtraValue1);
  NUM(ConventionalExtraValue2);
  NUM(SpecialDemand);
  NUM(SpecialDemandPrice);
  NUM(SpecialEnergyPeakA);
  NUM(SpecialEnergyPeakB);
  NUM(SpecialEnergyOffPeakA);
  NUM(SpecialEnergyOffPeakB);
  NUM(SpecialEnergyPrice1);
  NUM(SpecialEnergyPrice2);
  NUM(SpecialLimit1);
  NUM(SpecialLimit2);
  NUM(SpecialMinimumBilling);
  NUM(SpecialExtraValue1);
  NUM(SpecialExtraValue2);
  NUM(FreeMarketTusdDiscount);
  NUM(FreeMarketConnectionCharge);
  NUM(FreeMarketCceeContribution);
  NUM(FreeBlueDemandPeak);
  NUM(FreeBlueDemandOffPeak);
  NUM(FreeBlueDemandPricePeak);
  NUM(FreeBlueDemandPricePeakFull);
  NUM(FreeBlueDemandPriceOffPeak);
  NUM(FreeBlueDemandPriceOffPeakFull);
  NUM(FreeBlueTusdPeak);
  NUM(FreeBlueTusdOffPeak);
  NUM(FreeBlueEnergyPrice);
  NUM(FreeBlueExtraValue1);
  NUM(FreeBlueExtraValue2);
  NUM(FreeGreenDemand);
  NUM(FreeGreenDemandPrice);
  NUM(FreeGreenDemandPriceFull);
  NUM(FreeGreenTusdPeak);
  NUM(FreeGreenTusdOffPeak);
  NUM(FreeGreenEnergyPrice);
  NUM(FreeGreenExtraValue1);
  NUM(FreeGreenExtraValue2);
#undef NUM
  w.Bool("TestPeriod", p.TestPeriod);
  w.Bool("TaxesInPrices", p.TaxesInPrices);
  w.Bool("FlagInEnergyPrice", p.FlagInEnergyPrice);
  w.Bool("FreeMarketIcmsOnEffectivePrice", p.FreeMarketIcmsOnEffectivePrice);
  w.Bool("FreeMarketTaxesOnTusdDiscount", p.FreeMarketTaxesOnTusdDiscount);
  w.Close();
  w.Open("period");
  w.Groups("DemandMax", c.period.DemandMax);
  w.Groups("CorrectedDemandMax", c.period.CorrectedDemandMax);
  w.Groups("ActiveEnergy", c.period.ActiveEnergy);
  w.Groups("ExcessReactiveEnergy", c.period.ExcessReactiveEnergy);
  w.Close();
  return "{" + w.Text() + "}";
}

using test::Maxima;
using test::Sums;

// The order and number of draws from `g` fix the table: one more draw shifts the values after it,
// in this case and in the later ones. Fields not set here, such as GreenExtraValue2, keep the
// defaults of SimulationPars and are still written to the JSON.
Case RandomCase(std::mt19937& g) {
  auto u = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g); };
  // Both bounds are inclusive, so pick(3) gives 0, 1 or 2; codes that start at 1 add one to it.
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(g); };
  auto coin = [&](double chance) { return u(0, 1) < chance; };
  Case c;
  SimulationPars& p = c.pars;
  p.ValidFrom = DateSerial(2010, 1, 1);
  p.NormativeResolution = 1 + pick(3);
  p.TariffGroup = pick(10);
  p.SeasonalPeriod = 1 + pick(2);
  c.season = p.SeasonalPeriod == 2 ? 1 : 0;
  p.TestPeriod = coin(0.05);
  // At the top of their ranges the three rates add up to 0.03 + 0.1 + 0.3 = 0.43, so a gross-up of
  // 1 / (1 − sum) stays finite. The zeros cover a tax that is not charged.
  p.Pis = coin(0.1) ? 0 : u(0, 0.03);
  p.Cofins = coin(0.1) ? 0 : u(0, 0.1);
  p.Icms = coin(0.1) ? 0 : u(0, 0.3);
  p.FreeMarketPis = coin(0.2) ? 0 : u(0, 0.03);
  p.FreeMarketCofins = coin(0.2) ? 0 : u(0, 0.1);
  p.IcmsOnDemand = pick(4);
  p.TariffFlag = pick(3);
  p.YellowFlagPrice = u(0, 50);
  p.RedFlagPrice = u(0, 100);
  p.FlagInEnergyPrice = coin(0.5);
  p.TaxesInPrices = coin(0.5);
  p.FreeMarketIcmsOnEffectivePrice = coin(0.5);
  p.FreeMarketTaxesOnTusdDiscount = coin(0.5);
  p.EaeeePrice = u(0, 5);
  p.EcePrice = u(0, 5);
  p.PublicLightingFee = u(0, 500);
  p.FineValue = coin(0.2) ? u(0, 100) : 0;
  p.DiscountValue = coin(0.2) ? u(0, 100) : 0;
  // Contracted demands are in W, here 100 to 900 kW, with about one in ten at zero.
  auto demand = [&] { return coin(0.1) ? 0 : u(100e3, 900e3); };
  auto price = [&](double hi) { return u(0, hi); };
  p.BlueDemandPeak = demand(), p.BlueDemandOffPeak = demand();
  p.BlueDemandPricePeak = price(40), p.BlueDemandPriceOffPeak = price(20);
  p.BlueEnergyPeakA = price(500), p.BlueEnergyPeakB = price(500);
  p.BlueEnergyOffPeakA = price(300), p.BlueEnergyOffPeakB = price(300);
  p.BlueExtraValue1 = price(50), p.BlueExtraValue2 = -price(50);
  p.B1EnergyPrice = price(600);
  p.GreenDemand = demand(), p.GreenDemandPrice = price(20);
  p.GreenEnergyPeakA = price(1000), p.GreenEnergyPeakB = price(500);
  p.GreenEnergyOffPeakA = price(300), p.GreenEnergyOffPeakB = price(300);
  p.GreenExtraValue1 = price(50);
  p.ConventionalDemand = demand(), p.ConventionalDemandPrice = price(30);
  p.ConventionalEnergyA = price(400), p.ConventionalEnergyB = price(400);
  p.ConventionalExtraValue2 = price(50);
  p.SpecialDemand = demand(), p.SpecialDemandPrice = price(20);
  p.SpecialEnergyPeakA = price(1000), p.SpecialEnergyPeakB = price(500);
  p.SpecialEnergyOffPeakA = price(300), p.SpecialEnergyOffPeakB = price(300);
  p.SpecialEnergyPrice1 = coin(0.3) ? 0 : price(800);
  p.SpecialEnergyPrice2 = coin(0.3) ? 0 : price(800);
  // The limits are drawn independently, so the table holds them in either order as well as at
  // zero.
  p.SpecialLimit1 = coin(0.3) ? 0 : u(0, 40000e3);
  p.SpecialLimit2 = coin(0.3) ? 0 : u(0, 40000e3);
  p.SpecialMinimumBilling = coin(0.3) ? u(0, 40000e3) : 0;
  p.FreeMarketTusdDiscount = coin(0.3) ? 0 : u(0, 1);
  p.FreeMarketConnectionCharge = price(300);
  p.FreeMarketCceeContribution = price(300);
  p.FreeBlueDemandPeak = demand(), p.FreeBlueDemandOffPeak = demand();
  p.FreeBlueDemandPricePeak = price(20), p.FreeBlueDemandPricePeakFull = price(5);
  p.FreeBlueDemandPriceOffPeak = price(10), p.FreeBlueDemandPriceOffPeakFull = price(3);
  p.FreeBlueTusdPeak = price(500), p.FreeBlueTusdOffPeak = price(200);
  p.FreeBlueEnergyPrice = price(400);
  p.FreeBlueExtraValue1 = price(20);
  p.FreeGreenDemand = demand(), p.FreeGreenDemandPrice = price(15), p.FreeGreenDemandPriceFull = price(3);
  p.FreeGreenTusdPeak = price(1000), p.FreeGreenTusdOffPeak = price(200);
  p.FreeGreenEnergyPrice = price(400);
  p.FreeGreenExtraValue2 = price(20);

  // About one case in twenty has no energy at all, to reach the averages per kWh with a zero
  // divisor. The empty groups also skip their draws.
  const bool noEnergy = coin(0.05);
  const double dp = u(50e3, 1000e3), dfpi = u(50e3, 1000e3), dfpc = u(50e3, 1000e3);
  c.period.DemandMax = Maxima(dp, dfpi, dfpc);
  // The corrected demand runs from 90 to 120 % of the measured one, so cases fall on both sides of
  // the point where excess reactive demand begins.
  c.period.CorrectedDemandMax = Maxima(dp * u(0.9, 1.2), dfpi * u(0.9, 1.2), dfpc * u(0.9, 1.2));
  c.period.ActiveEnergy = noEnergy ? PostGroups{} : Sums(u(0, 60000e3), u(0, 300000e3), u(0, 100000e3));
  c.period.ExcessReactiveEnergy = noEnergy ? PostGroups{} : Sums(u(0, 2000e3), u(0, 3000e3), u(0, 1000e3));
  return c;
}

// Flattens the invoices into the order in which the script prints them. The comparison goes by
// position, so a change here needs the same change in invoice_reference.py. Six invoices of 7
// figures make 42, three single figures make 45, and the equivalent and contract prices of the two
// free-market invoices close the list.
std::vector<double> Figures(const SimulationFat& f) {
  std::vector<double> v;
  const SimulationInvoiceTotals* totals[] = {&f.Blue, &f.Green, &f.Conventional, &f.Special, &f.FreeBlue, &f.FreeGreen};
  for (const SimulationInvoiceTotals* t : totals)
    v.insert(v.end(), {t->PisValue, t->CofinsValue, t->IcmsValue, t->SupplyValue, t->TaxesValue, t->TotalValue,
                       t->TotalAverageCost});
  v.insert(v.end(), {f.Blue.DemandPricePeak, f.Blue.DemandPriceOffPeak, f.Special.EnergyNormal});
  // The casts give the braced list a single element type, which the loop needs to deduce it.
  for (const FreeMarketEquivalent* e : {static_cast<const FreeMarketEquivalent*>(&f.FreeBlue),
                                        static_cast<const FreeMarketEquivalent*>(&f.FreeGreen)}) {
    v.insert(v.end(), e->EquivalentPrice.begin(), e->EquivalentPrice.end());
    v.push_back(e == &f.FreeBlue ? f.FreeBlue.EnergyPrice : f.FreeGreen.EnergyPrice);
  }
  return v;
}

TEST(SimulationInvoicesReference, SeededTableAgainstDecimalReference) {
  test::TempDir dir;
  const std::filesystem::path input = dir / "cases.jsonl";
  std::mt19937 g(20241214);
  std::vector<Case> cases;
  {
    // The inner scope closes the stream, and so flushes the file, before the script opens it.
    std::ofstream f(input);
    for (int i = 0; i < 400; ++i) {
      cases.push_back(RandomCase(g));
      f << CaseJson(cases.back()) << '\n';
    }
  }
  const std::string script = (vexor::test::TestSourceDir(__FILE__) / "invoice_reference.py").string();
  const std::string command = "/usr/bin/python3 '" + script + "' '" + input.string() + "'";
  const test::CommandOutput reference = test::RunCommand(command);
  ASSERT_TRUE(reference.Ok()) << "reference failed";
  std::istringstream lines(reference.Text);
  std::string line;
  std::size_t k = 0;
  // Output line k belongs to case k. Output that ends early leaves `k` below the number of cases,
  // which the check after the loop reports.
  for (; std::getline(lines, line) && k < cases.size(); ++k) {
    std::vector<SimulationFat> fats;
    ASSERT_TRUE(SimulationGetBillings(DateSerial(2012, 3, 1), DateSerial(2012, 4, 1), "M", {cases[k].pars},
                                      {cases[k].period}, fats)
                    .ok());
    const std::vector<double> ours = Figures(fats[0]);
    std::istringstream numbers(line);
    // The count comes from our side, so a script line with too few figures fails on extraction
    // instead of passing unnoticed.
    for (std::size_t i = 0; i < ours.size(); ++i) {
      double ref = 0;
      ASSERT_TRUE(numbers >> ref) << "case " << k << " figure " << i;
      // The tolerance is relative above 1 and absolute below it: 2e-4 for a total of 200000, but
      // 1e-9 for a price of 0.3 or for zero.
      ASSERT_NEAR(ref, ours[i], 1e-9 * std::max(1.0, std::fabs(ref))) << "case " << k << " figure " << i;
    }
  }
  EXPECT_EQ(cases.size(), k);
}

}  // namespace
}  // namespace vexor
