// The invoice record and the rules the six invoices share.
#include "units/vexor/simulation/SimulationBillings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "common/DaySerial.h"
#include "simulation_fixture.h"

namespace vexor {
namespace {

// Tests the rules shared by the six invoices, with one tariff record and one period as fixed
// input. Pars and Period build that input, and Base passes it to SimulationBillingBase, which
// fills an invoice record and a set of tax factors. Tests of record choice and of refusal go
// through SimulationGetBillings instead, while the demand rule, the totals and the embedded demand
// price are called directly. Within a test the same record and factors are passed to Base again
// and again, so an assertion reads the outcome of the latest call.
SimulationPars Pars(double validFrom) {
  SimulationPars p;
  p.ValidFrom = validFrom;
  p.NormativeResolution = 3;
  return p;
}

// The slots must stay consistent: slot 0 is the whole, 1 to 3 its parts and 4 joins 2 and 3. So
// 264 + 2016 + 600 = 2880 intervals and 2016 + 600 = 2616, while demand takes the greatest instead
// of the sum. 2880 quarter hours are the 30 days that Base bills.
SimulationVars1 Period() {
  SimulationVars1 r;
  r.Intervals = {2880, 264, 2016, 600, 2616};
  r.ActiveEnergy = {100000, 20000, 60000, 20000, 80000};
  r.ExcessReactiveEnergy = {1000, 0, 400, 600, 1000};
  r.DemandMax = {300000, 300000, 250000, 100000, 250000};
  r.LoadFactor = {0.5, 0.4, 0.6, 0.3, 0.55};
  return r;
}

DaoStatus Base(const std::vector<SimulationPars>& pars, double start, SimulationFat& fat, SimulationTaxFactors& f) {
  const SimulationPars* chosen = nullptr;
  return SimulationBillingBase(start, start + 30, "Medidor", pars, Period(), fat, f, chosen);
}

// The start of the period alone picks the record, and a ValidFrom equal to the start already
// counts: 10 March takes the second record, 9 March still the first.
TEST(SimulationBillings, RecordInForceAtTheStart) {
  std::vector<SimulationPars> pars{Pars(DateSerial(2020, 1, 1)), Pars(DateSerial(2020, 3, 10))};
  pars[0].Context = 1;
  pars[1].Context = 2;
  std::vector<SimulationFat> fats;
  ASSERT_TRUE(
      SimulationGetBillings(DateSerial(2020, 3, 10), DateSerial(2020, 4, 10), "U", pars, {Period()}, fats).ok());
  ASSERT_EQ(1u, fats.size());
  EXPECT_EQ(2, fats[0].Context);
  ASSERT_TRUE(SimulationGetBillings(DateSerial(2020, 3, 9), DateSerial(2020, 4, 9), "U", pars, {Period()}, fats).ok());
  EXPECT_EQ(1, fats[0].Context);
  // Record 0 is never tested.
  ASSERT_TRUE(
      SimulationGetBillings(DateSerial(2019, 3, 9), DateSerial(2019, 4, 9), "U", {pars[1]}, {Period()}, fats).ok());
  EXPECT_EQ(2, fats[0].Context);
  EXPECT_EQ("U", fats[0].Identification);
  EXPECT_EQ(2616, fats[0].Intervals[4]);
  // Energy and demand are divided by 1000 on their way into the invoice (100000 becomes 100);
  // interval counts and load factors are copied unscaled.
  EXPECT_EQ(100, fats[0].ActiveEnergy[0]);
  EXPECT_EQ(300, fats[0].DemandMax[0]);
  EXPECT_EQ(0.55, fats[0].LoadFactor[4]);
}

TEST(SimulationBillings, ResolutionSeasonAndGroupName) {
  SimulationFat fat;
  SimulationTaxFactors f;
  SimulationPars p = Pars(0);
  // 0 leaves the resolution to be derived from the start date, with 15 September 2010 as the first
  // day of resolution 2.
  p.NormativeResolution = 0;
  struct Case {
    double start;
    std::int32_t resolution;
  };
  for (const Case& c : {Case{DateSerial(2012, 6, 1), 2}, Case{DateSerial(2010, 9, 15), 2},
                        Case{DateSerial(2010, 9, 14), 1}, Case{DateSerial(2015, 1, 1), 3}}) {
    ASSERT_TRUE(Base({p}, c.start, fat, f).ok());
    EXPECT_EQ(c.resolution, fat.NormativeResolution);
  }
  struct SeasonCase {
    std::int32_t seasonal;
    int month;
    std::int32_t season;
  };
  // SeasonalPeriod 0 takes the season from the start month, where May and November give 1 but
  // April and December 0. The other values override the month: 1 gives season 0 even in July, 2
  // gives season 1 even in January.
  for (const SeasonCase& c : {SeasonCase{0, 5, 1}, SeasonCase{0, 11, 1}, SeasonCase{0, 12, 0}, SeasonCase{0, 4, 0},
                              SeasonCase{1, 7, 0}, SeasonCase{2, 1, 1}}) {
    p.SeasonalPeriod = c.seasonal;
    ASSERT_TRUE(Base({p}, DateSerial(2020, c.month, 1), fat, f).ok());
    EXPECT_EQ(c.season, fat.Season) << c.seasonal << " " << c.month;
  }
  // Group 10 lies past the last name and falls back to B4.
  for (const auto& [group, name] : std::vector<std::pair<std::int32_t, std::string>>{
           {0, "A1"}, {3, "A3a"}, {5, "AS"}, {8, "B3"}, {9, "B4"}, {10, "B4"}}) {
    p.TariffGroup = group;
    ASSERT_TRUE(Base({p}, DateSerial(2020, 1, 1), fat, f).ok());
    EXPECT_EQ(name, fat.TariffGroupName);
  }
}

TEST(SimulationBillings, DemandRule) {
  struct Case {
    std::int32_t resolution, group;
    double dc, dr, dq;
    // When true, the measured demand is billed as it stands: 150 against 100 gives no excess and
    // no reactive part. A contracted demand of 0 has the same effect.
    bool test;
    double billed, exceeded, reactive;
  };
  // The tolerance depends on resolution and group: under resolution 1, group 4 still accepts 109
  // of 100, group 1 only 105. Beyond it, resolution 1 bills the contracted 100 plus 6 exceeded,
  // while 2 and 3 bill the full 106 plus the same 6. Resolution 3 adds reactive demand above the
  // billed one: 120 - 106 = 14, 130 - 100 = 30, and 95 against 100 gives 0.
  for (const Case& c : {Case{1, 4, 100, 109, 0, false, 109, 0, 0}, Case{1, 1, 100, 106, 0, false, 100, 6, 0},
                        Case{1, 1, 100, 105, 0, false, 105, 0, 0}, Case{2, 4, 100, 105, 0, false, 105, 0, 0},
                        Case{2, 4, 100, 106, 0, false, 106, 6, 0}, Case{3, 4, 100, 106, 120, false, 106, 6, 14},
                        Case{1, 4, 100, 90, 0, false, 100, 0, 0}, Case{2, 4, 100, 90, 0, false, 100, 0, 0},
                        Case{3, 4, 100, 90, 95, false, 100, 0, 0}, Case{3, 4, 100, 90, 130, false, 100, 0, 30},
                        Case{3, 4, 100, 150, 170, true, 150, 0, 0}, Case{3, 4, 0, 150, 170, false, 150, 0, 0}}) {
    const SimulationDemand d = SimulationDemandRule(c.dc, c.dr, c.dq, c.resolution, c.group, c.test);
    EXPECT_EQ(c.billed, d.Billed) << c.resolution << " " << c.dr;
    EXPECT_DOUBLE_EQ(c.exceeded, d.Exceeded) << c.resolution << " " << c.dr;
    EXPECT_DOUBLE_EQ(c.reactive, d.ExcessReactive) << c.resolution << " " << c.dr;
  }
}

TEST(SimulationBillings, EffectiveRatesAndFactors) {
  SimulationPars p = Pars(DateSerial(2020, 1, 1));
  p.Pis = 0.0165;
  p.Cofins = 0.076;
  p.Icms = 0.18;
  p.TaxesInPrices = true;
  p.IcmsOnDemand = 2;
  p.YellowFlagPrice = 500;
  p.TariffFlag = 1;
  SimulationFat fat;
  SimulationTaxFactors f;
  ASSERT_TRUE(Base({p}, DateSerial(2020, 1, 1), fat, f).ok());
  // The full factor is 1 / (1 - 0.0165 - 0.076 - 0.18) = 1 / 0.7275. Without ICMS, as mode 2 wants
  // for demand, it is 1 / 0.9075.
  test::ExpectRel(1.3745704467353952, f.EnergyTaxFactor, 1e-15);
  test::ExpectRel(1.1019283746556472, f.DemandTaxFactor, 1e-15);
  test::ExpectRel(1.1019283746556472, f.UnconsumedDemandTaxFactor, 1e-15);
  test::ExpectRel(0.02268041237113402, fat.PisEffectiveRateAll, 1e-15);
  // The flag price is 500 / 1000 times the full factor; the values below multiply it by the
  // invoice's energy, 100 in total and 20 at peak.
  test::ExpectRel(0.6872852233676976, fat.FlagPriceYellow, 1e-15);
  test::ExpectRel(0.6872852233676976 * 100, fat.FlagValueTotal, 1e-15);
  test::ExpectRel(0.6872852233676976 * 20, fat.FlagValuePeak, 1e-15);

  // The tax split of mode 2: no ICMS on demand.
  SimulationInvoiceTotals t;
  // The extras sum to 3 and enter only the final total: neither the supply value nor a tax base
  // includes them.
  t.ExtraValue = {5, -2};
  SimulationInvoiceTotal(fat, {100, 50, 1000, 0}, t);
  test::ExpectRel(fat.IcmsEffectiveRateAll * 1000, t.IcmsValue, 1e-15);
  test::ExpectRel(150 * fat.PisEffectiveRateWithCofins + 1000 * fat.PisEffectiveRateAll, t.PisValue, 1e-15);
  test::ExpectRel(1150, t.SupplyValue, 1e-15);
  const double total = t.PisValue + t.CofinsValue + t.IcmsValue + 1150 + 3;
  test::ExpectRel(total, t.TotalValue, 1e-15);
  test::ExpectRel(total * 1000 / 100, t.TotalAverageCost, 1e-15);

  // Mode 0 and 1 factors; mode 3 keeps ICMS off the TUSD energy.
  p.IcmsOnDemand = 1;
  // Mode 1 splits demand: the consumed part carries ICMS, the unconsumed part does not.
  ASSERT_TRUE(Base({p}, DateSerial(2020, 1, 1), fat, f).ok());
  test::ExpectRel(1.3745704467353952, f.DemandTaxFactor, 1e-15);
  test::ExpectRel(1.1019283746556472, f.UnconsumedDemandTaxFactor, 1e-15);
  p.IcmsOnDemand = 3;
  ASSERT_TRUE(Base({p}, DateSerial(2020, 1, 1), fat, f).ok());
  test::ExpectRel(1.1019283746556472, f.TusdEnergyTaxFactor, 1e-15);
  test::ExpectRel(1.3745704467353952, f.EnergyTaxFactor, 1e-15);
  // The fourth amount, 400, is the TUSD energy. In mode 3 it joins the demand amounts outside the
  // ICMS base, hence 100 + 50 + 400 = 550 at the lower rate.
  SimulationInvoiceTotal(fat, {100, 50, 600, 400}, t);
  test::ExpectRel(fat.IcmsEffectiveRateAll * 600, t.IcmsValue, 1e-15);
  test::ExpectRel(550 * fat.PisEffectiveRateWithCofins + 600 * fat.PisEffectiveRateAll, t.PisValue, 1e-15);
  // Under resolution 1 mode 3 is mode 2.
  p.NormativeResolution = 1;
  ASSERT_TRUE(Base({p}, DateSerial(2020, 1, 1), fat, f).ok());
  test::ExpectRel(1.3745704467353952, f.TusdEnergyTaxFactor, 1e-15);
  // A mode above 3 reads as 0.
  p.IcmsOnDemand = 7;
  ASSERT_TRUE(Base({p}, DateSerial(2020, 1, 1), fat, f).ok());
  EXPECT_EQ(0, fat.IcmsOnDemand);
  test::ExpectRel(1.3745704467353952, f.UnconsumedDemandTaxFactor, 1e-15);

  // Without embedded taxes every factor is 1.
  p.TaxesInPrices = false;
  ASSERT_TRUE(Base({p}, DateSerial(2020, 1, 1), fat, f).ok());
  EXPECT_EQ(1, f.EnergyTaxFactor);
  EXPECT_EQ(1, f.DemandTaxFactor);
  EXPECT_EQ(0.5, fat.FlagPriceYellow);
}

TEST(SimulationBillings, RatesThatReachOneHundredPercent) {
  SimulationPars p = Pars(DateSerial(2020, 1, 1));
  p.Pis = 1;
  SimulationFat fat;
  SimulationTaxFactors f;
  // With PIS at 1 nothing is left to divide by, yet the call succeeds and the effective rates
  // become 0 instead of infinite.
  ASSERT_TRUE(Base({p}, DateSerial(2020, 1, 1), fat, f).ok());
  EXPECT_EQ(0, fat.PisEffectiveRate);
  EXPECT_EQ(0, fat.PisEffectiveRateAll);
  SimulationInvoiceTotals t;
  SimulationInvoiceTotal(fat, {100, 0, 100, 0}, t);
  EXPECT_EQ(0, t.PisValue);

  // Rates that sum to 100 % are refused, and the caller's record is kept.
  p.Pis = 0.3;
  p.Cofins = 0.3;
  p.Icms = 0.4;
  std::vector<SimulationFat> fats(1);
  fats[0].Context = 42;
  const DaoStatus st =
      SimulationGetBillings(DateSerial(2020, 1, 1), DateSerial(2020, 2, 1), "U", {p}, {Period()}, fats);
  EXPECT_FALSE(st.ok());
  EXPECT_NE(std::string::npos, st.description().find("100 %"));
  EXPECT_EQ(42, fats[0].Context);
  // The ordinary rates go back to 0 so that only the free market pair, 0.5 + 0.5, can cause the
  // refusal.
  p.Pis = p.Cofins = p.Icms = 0;
  p.FreeMarketPis = 0.5;
  p.FreeMarketCofins = 0.5;
  EXPECT_FALSE(Base({p}, DateSerial(2020, 1, 1), fat, f).ok());
}

TEST(SimulationBillings, EmbeddedDemandPrice) {
  SimulationTaxFactors f;
  f.DemandTaxFactor = 1.25;
  f.UnconsumedDemandTaxFactor = 1.1;
  double price = 10;
  // The 20 unconsumed units are repriced from the demand factor to their own: 20 * 10 * 1.1 / 1.25
  // = 176. With 80 * 10 = 800 that makes 976, and price, changed in place, becomes the average
  // 9.76.
  const double amount = SimulationEmbeddedDemand(price, 100, 80, f);
  test::ExpectRel(20 * 10 * 1.1 / 1.25 + 800, amount, 1e-15);
  test::ExpectRel(amount / 100, price, 1e-15);
  price = 10;
  // With no demand there is no average to take, so the price keeps its value.
  SimulationEmbeddedDemand(price, 0, 0, f);
  EXPECT_EQ(10, price);
}

}  // namespace
}  // namespace vexor
