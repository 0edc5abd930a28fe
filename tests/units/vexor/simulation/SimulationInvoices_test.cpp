// The six invoices of a period, against figures worked out by hand and by an
// independent script.
#include "units/vexor/simulation/SimulationInvoices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/DaySerial.h"
#include "simulation_fixture.h"
#include "units/vexor/simulation/composite_fixture.h"

namespace vexor {
namespace {

using test::CompositePars;
using test::Maxima;
using test::Sums;
using test::CompositePeriod;

// Bills one settings record over March 2014 and returns its single result. A fatal assertion
// cannot be used in a function that returns a value, so a failed call is recorded and a default
// SimulationFat keeps the caller from indexing an empty vector.
SimulationFat Bill(const SimulationPars& p, const SimulationVars1& period) {
  std::vector<SimulationFat> fats;
  const DaoStatus st =
      SimulationGetBillings(DateSerial(2014, 3, 1), DateSerial(2014, 4, 1), "Medidor", {p}, {period}, fats);
  EXPECT_TRUE(st.ok()) << st.description();
  return fats.empty() ? SimulationFat{} : fats[0];
}

TEST(SimulationInvoices, CompositePeriodTotals) {
  const SimulationFat fat = Bill(CompositePars(), CompositePeriod());
  test::ExpectRel(182570.446735, fat.Blue.TotalValue, 1e-9, 1e-11);
  test::ExpectRel(196838.487973, fat.Green.TotalValue, 1e-9, 1e-11);
  test::ExpectRel(232302.405498, fat.Conventional.TotalValue, 1e-9, 1e-11);
  test::ExpectRel(173470.790378, fat.Special.TotalValue, 1e-9, 1e-11);
  test::ExpectRel(155546.565781, fat.FreeBlue.TotalValue, 1e-9, 1e-11);
  test::ExpectRel(174788.765094, fat.FreeGreen.TotalValue, 1e-9, 1e-11);
  // The slots follow the blue, green, conventional and special totals: the cheapest of these, the
  // special one, gives the lowest price, 297.92, and the conventional one the highest, 455.21.
  const double equivalent[] = {322.248744, 360.394562, 455.207867, 297.920678};
  for (std::size_t i = 0; i < 4; ++i) test::ExpectRel(equivalent[i], fat.FreeBlue.EquivalentPrice[i], 1e-9, 1e-8);
  // Each free-market invoice costs the regulated total at its equivalent price.
  SimulationPars p = CompositePars();
  // Slot 1 answers to the green invoice. Fed back as the contract price, it must bring the free
  // blue total to the green total, which checks the inversion without a figure worked out by hand.
  p.FreeBlueEnergyPrice = fat.FreeBlue.EquivalentPrice[1];
  test::ExpectRel(fat.Green.TotalValue, Bill(p, CompositePeriod()).FreeBlue.TotalValue, 1e-9);
}

TEST(SimulationInvoices, CompositePeriodFlagAndTaxesInPrices) {
  SimulationPars p = CompositePars();
  p.NormativeResolution = 3;
  p.TariffFlag = 1;
  p.YellowFlagPrice = 18.85;
  p.TaxesInPrices = true;
  p.IcmsOnDemand = 1;
  p.BlueDemandOffPeak = 700e3;
  const SimulationFat fat = Bill(p, CompositePeriod());
  // 300,000 kWh at 18.85 R$/MWh make 5655 R$; with the taxes inside the price, 5655 / (1 − 0.0165
  // − 0.076 − 0.18) = 7773.195876.
  test::ExpectRel(7773.195876, fat.FlagValueTotal, 1e-9, 1e-9);
  test::ExpectRel(189992.843146, fat.Blue.TotalValue, 1e-9, 1e-11);
}

// The green, conventional and special excess reactive demand takes the blue
// off-peak price as the settings set it, not as the blue invoice restates it
// with its own unconsumed demand.
TEST(SimulationInvoices, ExcessReactiveDemandTakesTheBlueSettingsPrice) {
  SimulationPars p = CompositePars();
  p.NormativeResolution = 3;
  p.TaxesInPrices = true;
  p.IcmsOnDemand = 1;
  p.BlueDemandOffPeak = 700e3;
  const SimulationFat fat = Bill(p, CompositePeriod(660));
  // Gross-up with all three taxes: 1 / 0.7275, about 1.3746, which turns the price of 8 into about
  // 11.00 R$/kW.
  const double df = 1 / (1 - 0.0165 - 0.076 - 0.18);
  const GreenInvoice& g = fat.Green;
  test::ExpectRel(8 * df, g.ExcessReactiveDemandPrice, 1e-9);
  test::ExpectRel(20, g.ExcessReactiveDemand, 1e-9);
  // Dividing by `df` takes the taxes out again. Of the 7360 R$, the excess reactive demand is 20 ×
  // 8 = 160, which leaves 7200 for the registered demand at 10 R$/kW and the exceeded demand.
  const double used = (10 * df * g.RegisteredDemand + g.ExceededDemandValue + g.ExcessReactiveDemandValue) / df;
  test::ExpectRel(7360.00, used, 1e-9);
  test::ExpectRel(8 * df, fat.Conventional.ExcessReactiveDemandPrice, 1e-9);
  test::ExpectRel(8 * df, fat.Special.ExcessReactiveDemandPrice, 1e-9);
  // The blue invoice itself shows its restated price.
  EXPECT_LT(fat.Blue.DemandPriceOffPeak, 8 * df);
}

// Demands in W chosen to part the rules. At peak, slot 1, the corrected 540 kW passes the measured
// 520, so there is excess reactive demand; off peak the corrected 630 stays below the measured
// 640, so there is none. The energies keep their defaults.
SimulationVars1 BluePeriod() {
  SimulationVars1 r;
  r.DemandMax = {640e3, 520e3, 640e3, 600e3, 640e3};
  r.CorrectedDemandMax = {630e3, 540e3, 630e3, 600e3, 630e3};
  return r;
}

TEST(SimulationInvoices, BlueDemandByResolutionAndGroup) {
  SimulationPars p = CompositePars();
  const BlueInvoice b2 = Bill(p, BluePeriod()).Blue;
  EXPECT_EQ(520, b2.BilledDemandPeak);
  EXPECT_EQ(640, b2.BilledDemandOffPeak);
  // The peak is 20 kW over its contract of 500, or 4 %, and is not charged as exceeded. Off peak,
  // 40 kW over 600 is 6.7 % and is charged from the contract up, not from the edge of the
  // tolerance.
  EXPECT_EQ(0, b2.ExceededDemandPeak);
  EXPECT_EQ(40, b2.ExceededDemandOffPeak);
  // Twice the off-peak price of 8.
  EXPECT_EQ(16, b2.ExceededDemandPriceOffPeak);
  EXPECT_EQ(20, b2.ExcessReactiveDemandPeak);
  // The peak excess takes the off-peak price of 8 here, giving 20 × 8 = 160; under resolution 1
  // with group 2, below, it takes 20.
  EXPECT_EQ(8, b2.ExcessReactiveDemandPricePeak);
  EXPECT_EQ(160, b2.ExcessReactiveDemandValuePeak);
  EXPECT_EQ(0, b2.ExcessReactiveDemandOffPeak);

  // Under resolution 1, with the group still that of CompositePars, the same 6.7 % stays within
  // the tolerance: the whole 640 kW is billed and nothing counts as exceeded.
  p.NormativeResolution = 1;
  const BlueInvoice a4 = Bill(p, BluePeriod()).Blue;
  EXPECT_EQ(520, a4.BilledDemandPeak);
  EXPECT_EQ(640, a4.BilledDemandOffPeak);
  EXPECT_EQ(0, a4.ExceededDemandPeak + a4.ExceededDemandOffPeak);

  // Group 2 has a tighter tolerance under the same resolution: the contract of 600 is billed and
  // the other 40 kW are charged at three times the price, 3 × 8 = 24.
  p.TariffGroup = 2;
  const BlueInvoice a3 = Bill(p, BluePeriod()).Blue;
  EXPECT_EQ(600, a3.BilledDemandOffPeak);
  EXPECT_EQ(40, a3.ExceededDemandOffPeak);
  EXPECT_EQ(24, a3.ExceededDemandPriceOffPeak);
  // The corrected demand is set against the full measured demand, not against the billed 600,
  // which would give an excess of 30.
  EXPECT_EQ(0, a3.ExcessReactiveDemandOffPeak);  // 630 against 640
  EXPECT_EQ(20, a3.ExcessReactiveDemandPeak);
  EXPECT_EQ(20, a3.ExcessReactiveDemandPricePeak);
}

TEST(SimulationInvoices, SeasonPicksThePriceSlots) {
  SimulationPars p = CompositePars();
  p.NormativeResolution = 1;
  // Eight different prices, so that a wrong slot shows in the result. Settings are per MWh and
  // invoices per kWh: 1000 is shown as 1.
  p.BlueEnergyPeakA = 1000, p.BlueEnergyPeakB = 2000, p.BlueEnergyOffPeakA = 3000, p.BlueEnergyOffPeakB = 4000;
  p.GreenEnergyPeakA = 5000, p.GreenEnergyPeakB = 6000;
  p.SpecialEnergyOffPeakA = 7000, p.SpecialEnergyOffPeakB = 8000;
  for (std::int32_t seasonal : {1, 2}) {
    p.SeasonalPeriod = seasonal;
    const SimulationFat fat = Bill(p, CompositePeriod());
    const bool dry = seasonal == 2;
    EXPECT_EQ(dry ? 2 : 1, fat.Blue.EnergyPricePeak);
    EXPECT_EQ(dry ? 4 : 3, fat.Blue.EnergyPriceOffPeak);
    EXPECT_EQ(dry ? 6 : 5, fat.Green.EnergyPricePeak);
    EXPECT_EQ(dry ? 8 : 7, fat.Special.EnergyPriceOffPeak);
    // Resolution 1 has one energy price, with no separate TUSD part.
    EXPECT_EQ(0, fat.Blue.TusdPricePeak);
  }
  // Resolutions 2 and 3: A is the TUSD and B the TE in either season.
  p.NormativeResolution = 2;
  // SeasonalPeriod is still 2 from the loop, so a choice of slot by season would be noticed here.
  // The energy price is the sum of both parts, 1 + 2 = 3.
  const SimulationFat fat = Bill(p, CompositePeriod());
  EXPECT_EQ(1, fat.Blue.TusdPricePeak);
  EXPECT_EQ(2, fat.Blue.TePricePeak);
  EXPECT_EQ(3, fat.Blue.EnergyPricePeak);
}

// A tier starts at its own limit and runs up to the next higher one, whichever of the two comes
// first. With limits 1000/3000, 3500 kWh split into 1000 normal, 2000 in tier 1 and 500 in tier 2;
// with 3000/1000 the tiers swap their amounts. A zero limit with a price starts the tier at the
// first kWh, whereas a zero limit with a zero price leaves it out.
TEST(SimulationInvoices, SpecialTiersAndMinimum) {
  // Energies are in kWh and prices in R$/kWh; the loop multiplies them by 1000 for the settings
  // and the period. The second row of members holds the expected results.
  struct Case {
    double limit1, limit2, price1, price2, minimum, peak;
    double normal, tier1, tier2, billedPeak;
  };
  for (const Case& c :
       {Case{1000, 3000, 0.5, 0.3, 0, 3500, 1000, 2000, 500, 3500},
        Case{3000, 1000, 0.5, 0.3, 0, 3500, 1000, 500, 2000, 3500}, Case{0, 0, 0, 0, 1200, 800, 1200, 0, 0, 1200},
        Case{0, 3000, 0.5, 0, 0, 3500, 0, 3000, 500, 3500}, Case{0, 3000, 0, 0.3, 0, 3500, 3000, 0, 500, 3500}}) {
    SimulationPars p = CompositePars();
    p.SpecialLimit1 = c.limit1 * 1000;
    p.SpecialLimit2 = c.limit2 * 1000;
    p.SpecialEnergyPrice1 = c.price1 * 1000;
    p.SpecialEnergyPrice2 = c.price2 * 1000;
    p.SpecialMinimumBilling = c.minimum * 1000;
    SimulationVars1 period = CompositePeriod();
    // With the energy all at peak, the tier amounts add up to the peak figure and the minimum
    // shows directly in it: 800 kWh are billed as 1200.
    period.ActiveEnergy = Sums(c.peak * 1000, 0, 0);
    const SpecialInvoice s = Bill(p, period).Special;
    EXPECT_DOUBLE_EQ(c.normal, s.EnergyNormal) << c.limit1 << "/" << c.limit2 << " " << c.peak;
    EXPECT_DOUBLE_EQ(c.tier1, s.EnergySpecial1) << c.limit1 << "/" << c.limit2 << " " << c.peak;
    EXPECT_DOUBLE_EQ(c.tier2, s.EnergySpecial2) << c.limit1 << "/" << c.limit2 << " " << c.peak;
    EXPECT_DOUBLE_EQ(c.billedPeak, s.Energy[0]);
    EXPECT_DOUBLE_EQ(c.tier1 * c.price1, s.EnergyValueSpecial1);
  }
  // 3500 kWh over 1000/3000 at 0.5/0.3 R$/kWh: 1000 + 150 R$ in the tiers.
  SimulationPars p = CompositePars();
  // Tier 1 takes 2000 kWh at 0.5 and tier 2 the last 500 kWh at 0.3.
  p.SpecialLimit1 = 1000e3, p.SpecialLimit2 = 3000e3, p.SpecialEnergyPrice1 = 500, p.SpecialEnergyPrice2 = 300;
  SimulationVars1 period = CompositePeriod();
  period.ActiveEnergy = Sums(3500e3, 0, 0);
  const SpecialInvoice s = Bill(p, period).Special;
  EXPECT_DOUBLE_EQ(1000, s.EnergyValueSpecial1);
  EXPECT_DOUBLE_EQ(150, s.EnergyValueSpecial2);
}

TEST(SimulationInvoices, NoEnergyStillBillsDemand) {
  SimulationVars1 period = CompositePeriod();
  period.ActiveEnergy = {};
  period.ExcessReactiveEnergy = {};
  // Demands below the contracts, so that the contract is what gets billed: 500 kW at the blue peak
  // and 600 kW on the green invoice. Equal corrected demands leave no excess reactive demand.
  period.DemandMax = Maxima(300e3, 400e3, 400e3);
  period.CorrectedDemandMax = period.DemandMax;
  SimulationPars p = CompositePars();
  p.TaxesInPrices = true;
  const SimulationFat fat = Bill(p, period);
  const SimulationInvoiceTotals* totals[] = {&fat.Blue,    &fat.Green,    &fat.Conventional,
                                             &fat.Special, &fat.FreeBlue, &fat.FreeGreen};
  for (const SimulationInvoiceTotals* t : totals) {
    EXPECT_GT(t->SupplyDemandValue, 0);
    EXPECT_EQ(0, t->SupplyEnergyValue);
    // The averages per kWh are set to zero when there is no energy to divide by.
    EXPECT_EQ(0, t->TotalAverageCost);
    EXPECT_EQ(0, t->SupplyAverageCost);
  }
  EXPECT_EQ(500, fat.Blue.BilledDemandPeak);
  EXPECT_EQ(600, fat.Green.BilledDemand);
  // Without energy the shown contract price stays the price with its factor.
  const double fef = 1 / (1 - 0.18) * (1 + 0.18 / (1 - 0.18) * (0.076 + 0.0165) / (1 - 0.0165 - 0.076)) * 0.18 + 1 +
                     (0.076 + 0.0165) * (0.18 / (1 - 0.18)) / (1 - 0.0165 - 0.076);
  for (double price : {fat.FreeBlue.EnergyPrice, fat.FreeGreen.EnergyPrice}) {
    EXPECT_TRUE(std::isfinite(price));
    test::ExpectRel(fef * 0.25, price, 1e-9);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(0, fat.FreeBlue.EnergyValue[i]);
    EXPECT_EQ(0, fat.FreeBlue.EquivalentPrice[i]);
  }
}

// Resolutions 1 and 2 discount the demand price, here from 12 to 7, and leave the peak TUSD energy
// price whole.
TEST(SimulationInvoices, FreeMarketDiscountedPrices) {
  SimulationPars p = CompositePars();
  for (std::int32_t r : {1, 2}) {
    p.NormativeResolution = r;
    const SimulationFat fat = Bill(p, CompositePeriod());
    EXPECT_DOUBLE_EQ(7, fat.FreeBlue.DemandPricePeak);
    EXPECT_DOUBLE_EQ(12, fat.FreeBlue.DemandPricePeakUndiscounted);
    // Exceeded demand is priced on the undiscounted 12, three times under resolution 1 and twice
    // under resolution 2.
    EXPECT_DOUBLE_EQ(r == 1 ? 36 : 24, fat.FreeBlue.ExceededDemandPricePeak);
    EXPECT_DOUBLE_EQ(0.9, fat.FreeGreen.TusdPricePeak);
    EXPECT_DOUBLE_EQ(0.9, fat.FreeGreen.TusdPricePeakUndiscounted);
    EXPECT_EQ(0, fat.FreeBlue.LossFactor);
  }
  // Resolution 3: only what the peak TUSD exceeds the off-peak one by is discounted.
  p.NormativeResolution = 3;
  p.FreeGreenTusdPeak = 300;
  p.FreeGreenTusdOffPeak = 100;
  const SimulationFat fat = Bill(p, CompositePeriod());
  // The peak exceeds the off-peak TUSD by 0.3 − 0.1 = 0.2, and half of that is taken off: 0.3 −
  // 0.1 = 0.2. Under resolution 2 the same settings keep the full 0.3.
  EXPECT_DOUBLE_EQ(0.2, fat.FreeGreen.TusdPricePeak);
  EXPECT_DOUBLE_EQ(0.3, fat.FreeGreen.TusdPricePeakUndiscounted);
  p.NormativeResolution = 2;
  EXPECT_DOUBLE_EQ(0.3, Bill(p, CompositePeriod()).FreeGreen.TusdPricePeak);
}

TEST(SimulationInvoices, ContractEnergyTaxesOnTheRegulatedTe) {
  SimulationPars p = CompositePars();
  p.FreeMarketIcmsOnEffectivePrice = false;
  p.FreeMarketPis = 0;
  const SimulationFat fat = Bill(p, CompositePeriod());
  EXPECT_EQ(0, fat.FreeBlue.EnergyPisValue);
  // G leaves PIS out: 1 / (1 − COFINS − ICMS) over the blue TE amount.
  const double b = 0.25 * 270000 + 0.4 * 30000;
  test::ExpectRel(0.18 * b / (1 - 0.076 - 0.18), fat.FreeBlue.EnergyIcmsValue, 1e-9);
  test::ExpectRel(0.076 * b / (1 - 0.076 - 0.18), fat.FreeBlue.EnergyCofinsValue, 1e-9);
}

// With taxes outside the prices a PIS or COFINS of 100 % is allowed (no such
// tax is charged), but a contract that carries that tax makes the gross-up of
// the regulated TE divide by zero: the record is refused as any other whose
// rates reach 100 %.
TEST(SimulationInvoices, ContractTaxesOnTheTeThatReachOneHundredPercent) {
  struct Case {
    const char* what;
    double pis, cofins, freePis, freeCofins;
    bool icmsOnEffectivePrice, refused;
  };
  // A record is refused where a regulated rate of 100 % meets a contract that carries the same
  // tax. The last two rows each lift one condition: a contract rate of zero drops that tax from
  // the sum, and ICMS on the effective price does without this gross-up.
  const Case cases[] = {
      {"PIS", 1, 0, 0.0165, 0, false, true},
      {"COFINS", 0, 1, 0, 0.076, false, true},
      {"PIS e COFINS", 1, 1, 0.0165, 0.076, false, true},
      {"contrato sem PIS", 1, 0, 0, 0.076, false, false},
      {"ICMS no preço efetivo", 1, 0, 0.0165, 0, true, false},
  };
  for (const Case& k : cases) {
    SimulationPars p = CompositePars();
    // Without ICMS, the sum reaches 100 % through PIS and COFINS alone.
    p.Icms = 0;
    p.Pis = k.pis;
    p.Cofins = k.cofins;
    p.FreeMarketPis = k.freePis;
    p.FreeMarketCofins = k.freeCofins;
    p.FreeMarketIcmsOnEffectivePrice = k.icmsOnEffectivePrice;
    std::vector<SimulationFat> fats(1);
    // A marker from before the call: if it is still there after a refusal, the caller's results
    // were left untouched.
    fats[0].Context = 42;
    const DaoStatus st = SimulationGetBillings(DateSerial(2014, 3, 1), DateSerial(2014, 4, 1), "Medidor", {p},
                                               {CompositePeriod()}, fats);
    if (k.refused) {
      EXPECT_FALSE(st.ok()) << k.what;
      EXPECT_NE(std::string::npos, st.description().find("somam 100 %")) << k.what << ": " << st.description();
      EXPECT_EQ(42, fats[0].Context) << k.what;
    } else {
      ASSERT_TRUE(st.ok()) << k.what << ": " << st.description();
      EXPECT_TRUE(std::isfinite(fats[0].FreeBlue.TotalValue)) << k.what;
      EXPECT_TRUE(std::isfinite(fats[0].FreeGreen.EquivalentPrice[0])) << k.what;
    }
  }
}

// A total that is not a number never comes back as a result.
TEST(SimulationInvoices, TotalThatIsNotFiniteFailsTheSimulation) {
  SimulationPars p = CompositePars();
  // The price itself is finite, but multiplied by the billed kW it overflows to infinity.
  p.BlueDemandPricePeak = std::numeric_limits<double>::max();
  std::vector<SimulationFat> fats(1);
  fats[0].Context = 42;
  DaoStatus st =
      SimulationGetBillings(DateSerial(2014, 3, 1), DateSerial(2014, 4, 1), "Medidor", {p}, {CompositePeriod()}, fats);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(42, fats[0].Context);
  // Whatever computes the invoices.
  const SimulationInvoices nan = [](SimulationFat& fat, const SimulationPars&, const SimulationTaxFactors&) {
    fat.FreeGreen.EquivalentPrice[3] = std::nan("");
    return DaoStatus::Ok();
  };
  st = SimulationGetBillings(DateSerial(2014, 3, 1), DateSerial(2014, 4, 1), "Medidor", {CompositePars()},
                             {CompositePeriod()}, fats, nan);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(42, fats[0].Context);
}

TEST(SimulationInvoices, DiscountTaxesByIcmsMode) {
  SimulationPars p = CompositePars();
  p.IcmsOnDemand = 2;
  p.NormativeResolution = 3;
  p.FreeGreenTusdPeak = 300;
  p.FreeGreenTusdOffPeak = 100;
  const SimulationFat fat = Bill(p, CompositePeriod());
  // In this ICMS mode the discount on demand bears no taxes, which leaves the free blue invoice
  // with none on its discount.
  EXPECT_EQ(
      0, fat.FreeBlue.TusdDiscountPisValue + fat.FreeBlue.TusdDiscountCofinsValue + fat.FreeBlue.TusdDiscountIcmsValue);
  // The peak TUSD energy discount of 0.1 R$/kWh on 30,000 kWh is still taxed.
  test::ExpectRel(3000 * fat.PisEffectiveRateAll, fat.FreeGreen.TusdDiscountPisValue, 1e-9);
  test::ExpectRel(3000 * fat.IcmsEffectiveRateAll, fat.FreeGreen.TusdDiscountIcmsValue, 1e-9);
  p.NormativeResolution = 2;
  const SimulationFat r2 = Bill(p, CompositePeriod());
  // Resolution 2 gives no discount on the TUSD energy, so there is nothing left to tax.
  EXPECT_EQ(0, r2.FreeGreen.TusdDiscountPisValue);
}

// With a regulated blue total of zero, the other charges of the free-market invoices already cost
// more, so a contract could match it only at a price below zero. The result keeps its sign and is
// not cut off at zero.
TEST(SimulationInvoices, CheapRegulatedInvoiceGivesNegativeEquivalentPrice) {
  SimulationPars p = CompositePars();
  p.BlueDemandPricePeak = p.BlueDemandPriceOffPeak = 0;
  p.BlueEnergyPeakA = p.BlueEnergyPeakB = p.BlueEnergyOffPeakA = p.BlueEnergyOffPeakB = p.B1EnergyPrice = 0;
  const SimulationFat fat = Bill(p, CompositePeriod());
  EXPECT_EQ(0, fat.Blue.TotalValue);
  EXPECT_LT(fat.FreeBlue.EquivalentPrice[0], 0);
  EXPECT_LT(fat.FreeGreen.EquivalentPrice[0], 0);
}

// With ICMS spared on the demand and the TUSD, the TUSD energy carries PIS
// and COFINS only, in the tax split as in its price.
TEST(SimulationInvoices, TusdWithoutIcmsIsTaxedApart) {
  SimulationPars p = CompositePars();
  p.NormativeResolution = 3;
  p.IcmsOnDemand = 3;
  p.TaxesInPrices = true;
  SimulationVars1 period = CompositePeriod();
  period.ExcessReactiveEnergy = {};
  // Zero demand and zero contracts take the demand charges off the blue invoice, so its taxes come
  // from energy alone.
  period.DemandMax = Maxima(0, 0, 0);
  period.CorrectedDemandMax = period.DemandMax;
  p.BlueDemandPeak = p.BlueDemandOffPeak = 0;
  const SimulationFat fat = Bill(p, period);
  const double withoutIcms = 1 / (1 - 0.0165 - 0.076), all = 1 / (1 - 0.0165 - 0.076 - 0.18);
  test::ExpectRel(withoutIcms * 0.3, fat.Blue.TusdPricePeak, 1e-9);
  test::ExpectRel(all * 0.4, fat.Blue.TePricePeak, 1e-9);
  const double tusd = 0.3 * 30000 + 0.1 * 270000, te = 0.4 * 30000 + 0.25 * 270000;
  // The TE amounts to 12000 + 67500 = 79500 R$ and gives an ICMS of 0.18 / 0.7275 × 79500, about
  // 19670.10. The 36000 R$ of TUSD must add nothing to it.
  test::ExpectRel(0.18 / (1 - 0.0165 - 0.076 - 0.18) * te, fat.Blue.IcmsValue, 1e-9);
  // The supply value is net of taxes even with taxes inside the prices: 36000 + 79500 = 115500 R$.
  test::ExpectRel(tusd + te, fat.Blue.SupplyEnergyValue, 1e-9);
}

}  // namespace
}  // namespace vexor
