// The invoice record of a period: quantities, taxes and flag charges shared by the six invoices.
#include "units/vexor/simulation/SimulationBillings.h"

#include <cmath>

#include "common/DaySerial.h"
#include "units/vexor/simulation/SimulationInvoices.h"
#include "units/vexor/simulation/SimulationPars.h"

namespace vexor {

// Builds the invoice record of a period from its aggregate and the settings in force at its start.
// SimulationGetBillings runs the sequence: SimulationBillingBase picks the settings, converts
// quantities and derives tax rates and price factors, then the invoices are computed by the
// callback or by SimulationComputeInvoices, and the totals are tested before the result is stored.
// The demand rule, the invoice total and the embedded demand are calculations on their own,
// working from what they are passed. The ICMS mode ties the parts together, since both the price
// factors and the invoice taxes depend on it.
SimulationDemand SimulationDemandRule(double Dc, double Dr, double Dq, std::int32_t NormativeResolution,
                                      std::int32_t TariffGroup, bool TestPeriod) {
  SimulationDemand d;
  // Without a contract, or in a test period, the registered demand is billed as it is. Leaving
  // here also keeps Dc = 0 out of the division below.
  if (Dc == 0 || TestPeriod) {
    d.Billed = Dr;
    return d;
  }
  const double r = Dr / Dc;
  double reference;
  if (NormativeResolution == 1) {
    // Groups 0 to 2, named A1, A2 and A3 below, get 5 % of tolerance and the others 10 %.
    const double tolerance = TariffGroup <= 2 ? 1.05 : 1.10;
    // Beyond the tolerance the contract is billed and the surplus is kept apart. Dc 100 and Dr 115
    // in group 4 give Billed 100 and Exceeded 15. With Dr 108 the whole 108 is billed and nothing
    // is exceeded; with Dr 90 the contract of 100 is billed.
    if (r > tolerance) {
      d.Billed = Dc;
      d.Exceeded = Dr - Dc;
      reference = Dr;
    } else if (r > 1) {
      d.Billed = Dr;
      reference = Dr;
    } else {
      d.Billed = Dc;
      reference = Dc;
    }
  } else {
    // Here the tolerance is 5 % for all tariff groups, and the surplus is inside the billed demand
    // as well: Dc 100 and Dr 115 give Billed 115 and Exceeded 15.
    if (r > 1.05) {
      d.Billed = Dr;
      d.Exceeded = Dr - Dc;
      reference = Dr;
    } else if (r > 1) {
      d.Billed = Dr;
      reference = Dr;
    } else {
      d.Billed = Dc;
      reference = Dc;
    }
  }
  // Reactive excess counts above the larger of registered and contracted demand: Dq 120 against
  // 115 leaves 5, and 90 against 100 leaves 0.
  d.ExcessReactive = Dq - reference;
  // Written as a negation so that a result that is not a number also becomes 0.
  if (!(d.ExcessReactive >= 0)) d.ExcessReactive = 0;
  return d;
}

// Mode 3 does not exist under resolution 1 and acts as mode 2 there. Code that depends on the mode
// has to ask here and not read IcmsOnDemand directly.
std::int32_t SimulationIcmsMode(const SimulationFat& fat) {
  return fat.IcmsOnDemand == 3 && fat.NormativeResolution == 1 ? 2 : fat.IcmsOnDemand;
}

// Adds up one invoice from its net amounts. The charges, fine and discount in fat and the extra
// values in t must be filled in beforehand, as they enter the total.
void SimulationInvoiceTotal(const SimulationFat& fat, const SimulationNetAmounts& a, SimulationInvoiceTotals& t,
                            double freeMarketEnergy, double freeMarketCharges) {
  const double u = a.Used, n = a.Unconsumed, e = a.Energy + a.EnergyTusd;
  switch (SimulationIcmsMode(fat)) {
    // ICMS falls on used demand and energy but not on unconsumed demand. That part takes the PIS
    // and COFINS rates whose divisor leaves ICMS out.
    case 1:
      t.PisValue = (u + e) * fat.PisEffectiveRateAll + n * fat.PisEffectiveRateWithCofins;
      t.CofinsValue = (u + e) * fat.CofinsEffectiveRateAll + n * fat.CofinsEffectiveRateWithPis;
      t.IcmsValue = (u + e) * fat.IcmsEffectiveRateAll;
      break;
    // ICMS falls on energy only, so both parts of the demand take the rates without it.
    case 2:
      t.PisValue = (u + n) * fat.PisEffectiveRateWithCofins + e * fat.PisEffectiveRateAll;
      t.CofinsValue = (u + n) * fat.CofinsEffectiveRateWithPis + e * fat.CofinsEffectiveRateAll;
      t.IcmsValue = e * fat.IcmsEffectiveRateAll;
      break;
    case 3: {
      // ICMS on the energy's TE part only.
      const double untaxed = u + n + a.EnergyTusd;
      t.PisValue = untaxed * fat.PisEffectiveRateWithCofins + a.Energy * fat.PisEffectiveRateAll;
      t.CofinsValue = untaxed * fat.CofinsEffectiveRateWithPis + a.Energy * fat.CofinsEffectiveRateAll;
      t.IcmsValue = a.Energy * fat.IcmsEffectiveRateAll;
      break;
    }
    // Mode 0: demand and energy alike bear all three taxes.
    default:
      t.PisValue = fat.PisEffectiveRateAll * (u + n + e);
      t.CofinsValue = fat.CofinsEffectiveRateAll * (u + n + e);
      t.IcmsValue = fat.IcmsEffectiveRateAll * (u + n + e);
      break;
  }
  t.SupplyValue = n + u + e + freeMarketEnergy;
  t.SupplyDemandValue = n + u;
  t.SupplyEnergyValue = e + freeMarketEnergy;
  t.TaxesValue = fat.EceValue + fat.EaeeeValue + fat.PublicLightingValue + t.PisValue + t.CofinsValue + t.IcmsValue +
                 freeMarketCharges;
  // The extra values are added with their sign, while the discount is stored positive and taken
  // off.
  t.TotalValue = t.TaxesValue + t.SupplyValue + fat.FineValue - fat.DiscountValue + t.ExtraValue[0] + t.ExtraValue[1];
  const double energy = fat.ActiveEnergy[0];
  if (energy != 0) {
    // Energy was divided by 1000 when the record was filled, and the factor of 1000 gives the cost
    // per thousand of that unit: 500 over 2000 is 250.
    t.TotalAverageCost = t.TotalValue * 1000 / energy;
    t.SupplyAverageCost = t.SupplyValue * 1000 / energy;
    t.SupplyDemandAverageCost = t.SupplyDemandValue * 1000 / energy;
    t.SupplyEnergyAverageCost = t.SupplyEnergyValue * 1000 / energy;
  } else {
    // Without energy there is no average, and 0 stands in for a division by zero.
    t.TotalAverageCost = t.SupplyAverageCost = t.SupplyDemandAverageCost = t.SupplyEnergyAverageCost = 0;
  }
}

// For prices that already include taxes: the unconsumed part swaps the demand factor for its own,
// and price becomes the average over the billed demand. Price 12, billed 100, registered 80 and
// factors 1.25 and 1 give 20 * 12 / 1.25 + 80 * 12 = 1152 and a new price of 11.52.
// DemandTaxFactor must not be 0; with nothing billed the price stays.
double SimulationEmbeddedDemand(double& price, double billed, double registered, const SimulationTaxFactors& f) {
  const double amount =
      (billed - registered) * price * f.UnconsumedDemandTaxFactor / f.DemandTaxFactor + registered * price;
  if (billed != 0) price = amount / billed;
  return amount;
}

namespace {

// The position is the tariff group number, so the order must not change.
constexpr const char* kGroupNames[] = {"A1", "A2", "A3", "A3a", "A4", "AS", "B1", "B2", "B3"};

// A divisor of the tax rates; a record whose rates make one 0 or negative is refused.
class Divisors {
 public:
  double Over(double numerator, double divisor) {
    // Negated so that a divisor that is not a number is refused too.
    if (!(divisor > 0)) {
      bad_ = true;
      return 0;
    }
    return numerator / divisor;
  }
  bool Bad() const { return bad_; }

 private:
  // Stays set once raised, so a single test after the last division covers them all.
  bool bad_ = false;
};

// Whether every total and equivalent price of the six invoices is a number:
// a rate or price no divisor check foresaw must not reach a report as one.
bool TotalsFinite(const SimulationFat& fat) {
  const SimulationInvoiceTotals* invoices[] = {&fat.Blue,    &fat.Green,    &fat.Conventional,
                                               &fat.Special, &fat.FreeBlue, &fat.FreeGreen};
  for (const SimulationInvoiceTotals* t : invoices) {
    for (double v :
         {t->PisValue, t->CofinsValue, t->IcmsValue, t->SupplyValue, t->SupplyDemandValue, t->SupplyEnergyValue,
          t->TaxesValue, t->ExtraValue[0], t->ExtraValue[1], t->TotalValue, t->TotalAverageCost, t->SupplyAverageCost,
          t->SupplyDemandAverageCost, t->SupplyEnergyAverageCost}) {
      if (!std::isfinite(v)) return false;
    }
  }
  // The two free-market invoices also carry equivalent prices, which the loop above does not
  // reach.
  for (const FreeMarketEquivalent* e : {static_cast<const FreeMarketEquivalent*>(&fat.FreeBlue),
                                        static_cast<const FreeMarketEquivalent*>(&fat.FreeGreen)}) {
    for (double v : e->EquivalentPrice) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}

}  // namespace

// Works on local copies and writes the three outputs at the very end, so a failure leaves them
// alone. ParsOut points into ParsArrayPtr, which must therefore stay unchanged for as long as the
// pointer is used.
DaoStatus SimulationBillingBase(double StartDate, double EndDate, const std::string& Identification,
                                const std::vector<SimulationPars>& ParsArrayPtr, const SimulationVars1& Period,
                                SimulationFat& out, SimulationTaxFactors& factorsOut, const SimulationPars*& ParsOut) {
  if (ParsArrayPtr.empty()) return DaoStatus(kDaoErrInvalidArgument, "Nenhuma configuração de faturamento.");
  // Searches from the newest settings back to the last one valid at the start, which needs
  // ValidFrom in ascending order. Dates 100, 200 and 300 with a start of 250 select 200. The
  // oldest record serves when all of them begin later. Settings that begin within the period play
  // no part.
  std::size_t k = ParsArrayPtr.size() - 1;
  while (k >= 1 && ParsArrayPtr[k].ValidFrom > StartDate) --k;
  const SimulationPars& pars = ParsArrayPtr[k];

  SimulationFat fat;
  fat.Context = pars.Context;
  fat.StartDate = StartDate;
  fat.EndDate = EndDate;
  for (std::size_t g = 0; g < 5; ++g) fat.Intervals[g] = static_cast<std::int32_t>(std::nearbyint(Period.Intervals[g]));
  fat.Identification = Identification;
  fat.ConsumerUnitCode = pars.ConsumerUnitCode;
  fat.Utility = pars.Utility;
  fat.TariffGroup = pars.TariffGroup;
  fat.Tariff = pars.Tariff;
  fat.TestPeriod = pars.TestPeriod;
  fat.TransformerLosses = pars.TransformerLosses;
  fat.TariffGroupName = pars.TariffGroup >= 0 && pars.TariffGroup <= 8 ? kGroupNames[pars.TariffGroup] : "B4";
  fat.NormativeResolution = pars.NormativeResolution != 0 ? pars.NormativeResolution : ResolutionByDate(StartDate);
  const int month = SplitDate(StartDate).month;
  // Setting 0 goes by the month in which the period starts, May to November giving season 1;
  // setting 2 forces season 1.
  switch (pars.SeasonalPeriod) {
    case 0: fat.Season = month >= 5 && month <= 11 ? 1 : 0; break;
    case 2: fat.Season = 1; break;
    default: fat.Season = 0; break;
  }
  // Demands and energies are scaled down by 1000. The load factor is a ratio and is copied
  // unscaled.
  for (std::size_t g = 0; g < 5; ++g) {
    fat.DemandMax[g] = Period.DemandMax[g] / 1000;
    fat.CorrectedDemandMax[g] = Period.CorrectedDemandMax[g] / 1000;
    fat.ActiveEnergy[g] = Period.ActiveEnergy[g] / 1000;
    fat.ReactiveEnergy[g] = Period.ReactiveEnergy[g] / 1000;
    fat.ExcessReactiveEnergy[g] = Period.ExcessReactiveEnergy[g] / 1000;
    fat.LoadFactor[g] = Period.LoadFactor[g];
  }

  fat.FreeMarketPis = pars.FreeMarketPis;
  fat.FreeMarketCofins = pars.FreeMarketCofins;
  fat.FreeMarketConnectionCharge = pars.FreeMarketConnectionCharge;
  fat.FreeMarketCceeContribution = pars.FreeMarketCceeContribution;
  fat.FreeMarketTusdDiscount = pars.FreeMarketTusdDiscount;
  fat.FreeMarketIcmsOnEffectivePrice = pars.FreeMarketIcmsOnEffectivePrice;
  fat.FreeMarketTaxesOnTusdDiscount = pars.FreeMarketTaxesOnTusdDiscount;
  fat.Pis = pars.Pis;
  fat.Cofins = pars.Cofins;
  fat.Icms = pars.Icms;
  // Modes above 3 have no rule and read as mode 0, as the settings text does.
  fat.IcmsOnDemand = pars.IcmsOnDemand >= 0 && pars.IcmsOnDemand <= 3 ? pars.IcmsOnDemand : 0;
  fat.EaeeePrice = pars.EaeeePrice;
  fat.EcePrice = pars.EcePrice;
  fat.PublicLightingFee = fat.PublicLightingValue = pars.PublicLightingFee;
  fat.FineValue = pars.FineValue;
  fat.FineText = pars.FineText;
  fat.DiscountValue = pars.DiscountValue;
  fat.DiscountText = pars.DiscountText;
  fat.MergeOffPeakPosts = pars.MergeOffPeakPosts;
  fat.MergeTusdTe = pars.MergeTusdTe;
  fat.FlagInEnergyPrice = pars.FlagInEnergyPrice;
  fat.TaxesInPrices = pars.TaxesInPrices;
  fat.InvoiceDisplay = pars.InvoiceDisplay;
  // Uses the quantities already divided by 1000. With 2000 billed and a price of 5 per thousand
  // the charge is 10.
  const double billedEnergy = fat.ActiveEnergy[0] + fat.ExcessReactiveEnergy[0];
  fat.EaeeeValue = billedEnergy * fat.EaeeePrice / 1000;
  fat.EceValue = billedEnergy * fat.EcePrice / 1000;
  auto extras = [](SimulationInvoiceTotals& t, double v1, double v2, const std::array<std::string, 2>& text) {
    t.ExtraValue = {v1, v2};
    t.ExtraText = text;
  };
  extras(fat.Blue, pars.BlueExtraValue1, pars.BlueExtraValue2, pars.BlueExtraText);
  extras(fat.Green, pars.GreenExtraValue1, pars.GreenExtraValue2, pars.GreenExtraText);
  extras(fat.Conventional, pars.ConventionalExtraValue1, pars.ConventionalExtraValue2, pars.ConventionalExtraText);
  extras(fat.Special, pars.SpecialExtraValue1, pars.SpecialExtraValue2, pars.SpecialExtraText);
  extras(fat.FreeBlue, pars.FreeBlueExtraValue1, pars.FreeBlueExtraValue2, pars.FreeBlueExtraText);
  extras(fat.FreeGreen, pars.FreeGreenExtraValue1, pars.FreeGreenExtraValue2, pars.FreeGreenExtraText);

  const double p = fat.Pis, c = fat.Cofins, i = fat.Icms, ap = fat.FreeMarketPis, ac = fat.FreeMarketCofins;
  Divisors d;
  // Taxes are part of the price they apply to, so a rate on the net amount is divided by what
  // remains. PIS 0.05, COFINS 0.05 and ICMS 0.10 leave 0.80: PIS is then 0.05 / 0.80 = 0.0625 with
  // all three, and 0.05 / 0.90 = 0.0556 without ICMS.
  if (p > 0 && p != 1) {
    fat.PisEffectiveRate = d.Over(p, 1 - p);
    fat.PisEffectiveRateWithCofins = d.Over(p, 1 - p - c);
    fat.PisEffectiveRateAll = d.Over(p, 1 - p - c - i);
  }
  if (c > 0 && c != 1) {
    fat.CofinsEffectiveRate = d.Over(c, 1 - c);
    fat.CofinsEffectiveRateWithPis = d.Over(c, 1 - p - c);
    fat.CofinsEffectiveRateAll = d.Over(c, 1 - p - c - i);
  }
  if (i > 0 && i != 1) {
    fat.IcmsEffectiveRate = d.Over(i, 1 - i);
    fat.IcmsEffectiveRateAll = d.Over(i, 1 - p - c - i);
  }
  // With the rates of that example this is 0.0625 + 0.0625 + 0.125 = 0.25, so a net 80 becomes
  // 100, of which 20 is tax.
  fat.TaxEffectiveRateAll = fat.CofinsEffectiveRateAll + fat.PisEffectiveRateAll + fat.IcmsEffectiveRateAll;
  fat.FreeMarketPisEffectiveRate = d.Over(ap, 1 - ap);
  fat.FreeMarketCofinsEffectiveRate = d.Over(ac, 1 - ac);
  SimulationTaxFactors f;
  const double icmsGross = d.Over(i, 1 - i);
  f.FreeMarketTaxOnIcmsFactor = d.Over(icmsGross, 1 - ap - ac);
  // ICMS on the price, with PIS and COFINS charged on that ICMS as well. For ICMS 0.2 and the
  // other two together 0.2, icmsGross is 0.25 and the factor 1.25 * (1 + 0.25 * 0.25) = 1.328125.
  f.FreeMarketIcmsFactor = d.Over(1, 1 - i) * (1 + icmsGross * d.Over(ac + ap, 1 - ap - ac));
  // When prices are to stay net, the factors set in this block keep their initial values.
  if (fat.TaxesInPrices) {
    const double all = d.Over(1, 1 - p - c - i);
    const double withoutIcms = d.Over(1, 1 - p - c);
    f.EnergyTaxFactor = f.TusdEnergyTaxFactor = all;
    f.FreeMarketEnergyTaxFactor = (ac + ap) * f.FreeMarketTaxOnIcmsFactor + 1 + f.FreeMarketIcmsFactor * i;
    switch (SimulationIcmsMode(fat)) {
      case 0: f.DemandTaxFactor = f.UnconsumedDemandTaxFactor = all; break;
      case 1:
        f.DemandTaxFactor = all;
        f.UnconsumedDemandTaxFactor = withoutIcms;
        break;
      // TUSD energy goes without ICMS here, matching the case 3 taxes in SimulationInvoiceTotal;
      // EnergyTaxFactor keeps it.
      case 3:
        f.TusdEnergyTaxFactor = withoutIcms;
        f.DemandTaxFactor = f.UnconsumedDemandTaxFactor = withoutIcms;
        break;
      default: f.DemandTaxFactor = f.UnconsumedDemandTaxFactor = withoutIcms; break;
    }
  }
  if (!fat.FreeMarketIcmsOnEffectivePrice) {
    // The ordinary PIS and COFINS rates count, but each only if its free-market rate is above 0.
    // With 0.05 for both, ICMS 0.10 and just the free-market COFINS set, the factor is 1 / (1 -
    // 0.05 - 0.10) = 1.176.
    const double carried = (ap > 0 ? p : 0) + (ac > 0 ? c : 0);
    f.FreeMarketTeTaxFactor = d.Over(1, 1 - carried - i);
  }
  if (d.Bad())
    return DaoStatus(kDaoErrInvalidArgument, "Os tributos da configuração de " + FormatYmd(pars.ValidFrom) +
                                                 " somam 100 % ou mais; as faturas não podem ser calculadas.");

  fat.TariffFlag = pars.TariffFlag;
  // Group 4 already contains groups 2 and 3, so adding those here would count them twice.
  fat.FlagEnergyTotal = fat.ActiveEnergy[1] + fat.ActiveEnergy[4];
  fat.FlagEnergyPeak = fat.ActiveEnergy[1];
  fat.FlagEnergyOffPeak = fat.ActiveEnergy[4];
  fat.FlagEnergyFpi = fat.ActiveEnergy[2];
  fat.FlagEnergyFpc = fat.ActiveEnergy[3];
  fat.FlagPriceYellow = f.EnergyTaxFactor * pars.YellowFlagPrice / 1000;
  fat.FlagPriceRed = f.EnergyTaxFactor * pars.RedFlagPrice / 1000;
  const double flagPrice = fat.TariffFlag == 1 ? fat.FlagPriceYellow : fat.TariffFlag == 2 ? fat.FlagPriceRed : 0;
  // When the flag is part of the energy price, no separate amounts are worked out. The flag prices
  // above are filled in either way.
  if (!fat.FlagInEnergyPrice) {
    fat.FlagValueTotal = flagPrice * fat.FlagEnergyTotal;
    fat.FlagValuePeak = flagPrice * fat.FlagEnergyPeak;
    fat.FlagValueOffPeak = flagPrice * fat.FlagEnergyOffPeak;
    fat.FlagValueFpi = flagPrice * fat.FlagEnergyFpi;
    fat.FlagValueFpc = flagPrice * fat.FlagEnergyFpc;
  }
  out = std::move(fat);
  factorsOut = f;
  ParsOut = &pars;
  return DaoStatus::Ok();
}

DaoStatus SimulationGetBillings(double StartDate, double EndDate, const std::string& Identification,
                                const std::vector<SimulationPars>& ParsArrayPtr,
                                const std::vector<SimulationVars1>& Vars2ArrayPtr,
                                std::vector<SimulationFat>& FatArrayPtr, const SimulationInvoices& invoices) {
  // Only the first record is read, the one that SimulationGetVars2 produces for the whole period.
  if (Vars2ArrayPtr.empty()) return DaoStatus(kDaoErrInvalidArgument, "Nenhum registro do período.");
  SimulationFat fat;
  SimulationTaxFactors factors;
  const SimulationPars* pars = nullptr;
  if (DaoStatus st =
          SimulationBillingBase(StartDate, EndDate, Identification, ParsArrayPtr, Vars2ArrayPtr[0], fat, factors, pars);
      !st)
    return st;
  // A callback that is set replaces the built-in computation altogether, and its error is passed
  // on unchanged.
  if (invoices) {
    if (DaoStatus st = invoices(fat, *pars, factors); !st) return st;
  } else {
    SimulationComputeInvoices(fat, *pars, factors);
  }
  // Has to follow the invoices, which fill in the totals. The divisor checks look at tax rates
  // only, so an infinite price shows up here first.
  if (!TotalsFinite(fat))
    return DaoStatus(kDaoErrInvalidArgument, "Os valores da configuração de " + FormatYmd(pars->ValidFrom) +
                                                 " levam a totais infinitos ou indefinidos; as faturas não podem ser "
                                                 "calculadas.");
  FatArrayPtr.assign(1, std::move(fat));
  return DaoStatus::Ok();
}

}  // namespace vexor
