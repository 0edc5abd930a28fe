// The regulated (blue, green, conventional, special) and free-market (blue,
// green) invoices of a period, on the rules every invoice shares.
#include "units/vexor/simulation/SimulationInvoices.h"

namespace vexor {
namespace {

// Prices the same measured period under six contracts, four regulated and two free-market. Each
// invoice gets its demands from the shared rule, sets prices that carry taxes through the gross-up
// factors, multiplies them into values, then divides the factors out again to hand net amounts to
// the shared tax and total step. Only after that are the shown prices restated with taxes
// embedded. The free-market invoices read blue and green prices and the four regulated totals from
// the record, so those have to be computed first. Sums over the posts take P and FP only.
constexpr std::size_t P = 0, FPI = 1, FPC = 2, FP = 3;

// Bundles what the invoices read. It holds references to the record, the settings and the factors,
// so it must not outlive them; R, S, flagInTe and tusdApart are taken once, before the first
// invoice writes to the record.
struct Context {
  const SimulationFat& fat;
  const SimulationPars& pars;
  const SimulationTaxFactors& f;
  std::int32_t R;
  std::int32_t S;
  // The flag price added to the TE prices under resolution 3.
  double flagInTe;
  // Under the mode that spares the TUSD from ICMS its energy is grossed up
  // and handed to the tax split apart from the rest of the energy.
  bool tusdApart;
  double DF() const { return f.DemandTaxFactor; }
  double EF() const { return f.EnergyTaxFactor; }
  double TF() const { return f.TusdEnergyTaxFactor; }
  // Under resolution 1 a pair of A and B energy settings holds the prices of two seasons, and S =
  // 1 picks B. Under the other resolutions the same pair holds the TUSD part (A) and the TE part
  // (B), so Season may be used only when R is 1.
  double Season(double a, double b) const { return S == 1 ? b : a; }
};

Context MakeContext(const SimulationFat& fat, const SimulationPars& pars, const SimulationTaxFactors& f) {
  // Flag 1 takes the yellow price and 2 the red one; another value adds nothing. The price reaches
  // flagInTe only under resolution 3 with FlagInEnergyPrice set, so elsewhere adding flagInTe
  // changes no price.
  const double flag = fat.TariffFlag == 1 ? fat.FlagPriceYellow : fat.TariffFlag == 2 ? fat.FlagPriceRed : 0;
  // The initializers are positional: they must keep the field order of Context, since R and S
  // share a type and a swap would still compile.
  return Context{fat,
                 pars,
                 f,
                 fat.NormativeResolution,
                 fat.Season,
                 fat.NormativeResolution == 3 && fat.FlagInEnergyPrice ? flag : 0,
                 SimulationIcmsMode(fat) == 3};
}

// The record's arrays keep the whole period at element 0 and the posts at 1 to 4, so post x is
// element x + 1: P reads element 1 and FP element 4.
void CopyPosts(const SimulationFat& fat, InvoicePosts& energy, InvoicePosts& excess) {
  for (std::size_t x = 0; x < 4; ++x) {
    energy[x] = fat.ActiveEnergy[x + 1];
    excess[x] = fat.ExcessReactiveEnergy[x + 1];
  }
}

// The energy amount of an invoice free of taxes; `tusd` is the part of
// `all` that is TUSD.
void EnergyAmounts(const Context& c, double all, double tusd, SimulationNetAmounts& a) {
  // Each part is divided by the factor its price was multiplied with. With EF 1.2 and TF 1.1, a
  // total of 175 holding 55 of TUSD gives 120 / 1.2 = 100 and 55 / 1.1 = 50; dividing the whole by
  // 1.2 would give 145.83.
  if (c.tusdApart) {
    a.Energy = (all - tusd) / c.EF();
    a.EnergyTusd = tusd / c.TF();
  } else {
    // EnergyTusd stays 0 here and `tusd` is ignored, so a caller's TUSD part matters only when the
    // split is in force.
    a.Energy = all / c.EF();
  }
}

template <typename Invoice>
void ExcessReactiveEnergyByPost(Invoice& v) {
  // P alone takes the peak price; the other three posts share the off-peak one. The prices and the
  // copied energies must be in place before the call.
  v.ExcessReactiveEnergyValue[P] = v.ExcessReactiveEnergyPricePeak * v.ExcessReactiveEnergy[P];
  for (std::size_t x : {FPI, FPC, FP})
    v.ExcessReactiveEnergyValue[x] = v.ExcessReactiveEnergyPriceOffPeak * v.ExcessReactiveEnergy[x];
}

// Blue and green energy lines: one price per post group, or, with the tariff
// split, TE and TUSD apart and the flag riding on the energy tariff.
template <typename Invoice>
void PeakOffPeakEnergyValues(const Context& c, Invoice& v) {
  // Resolution 1 has one price for the whole energy, so the TE and TUSD fields are left untouched.
  if (c.R == 1) {
    v.EnergyValue[P] = v.EnergyPricePeak * v.Energy[P];
    for (std::size_t x : {FPI, FPC, FP}) v.EnergyValue[x] = v.EnergyPriceOffPeak * v.Energy[x];
    return;
  }
  // The flag joins the TE price and the full price alike, so that the full price remains TE plus
  // TUSD: 0.30 + 0.10 with a flag of 0.02 becomes 0.32 + 0.10 = 0.42. The addition is in place: it
  // must run once, after the prices are set and before the values.
  v.TePricePeak += c.flagInTe;
  v.TePriceOffPeak += c.flagInTe;
  v.EnergyPricePeak += c.flagInTe;
  v.EnergyPriceOffPeak += c.flagInTe;
  v.TusdValue[P] = v.TusdPricePeak * v.Energy[P];
  v.TeValue[P] = v.Energy[P] * v.TePricePeak;
  for (std::size_t x : {FPI, FPC, FP}) {
    v.TusdValue[x] = v.TusdPriceOffPeak * v.Energy[x];
    v.TeValue[x] = v.Energy[x] * v.TePriceOffPeak;
  }
  for (std::size_t x = 0; x < 4; ++x) v.EnergyValue[x] = v.TeValue[x] + v.TusdValue[x];
}

// Two-post (blue) demands: contracted, registered and the demand rule at
// peak and off-peak, then the energy posts.
template <typename Invoice>
void PeakOffPeakDemands(const Context& c, const SimulationFat& fat, double contractedPeakW, double contractedOffPeakW,
                        Invoice& v) {
  // Contracts are set in W while the demand rule works in kW.
  v.ContractedDemandPeak = contractedPeakW / 1000;
  v.ContractedDemandOffPeak = contractedOffPeakW / 1000;
  // Demand elements follow the same layout as the energies: 1 is peak and 4 off-peak. The rule
  // runs once for each post, so an excess at peak is not offset by spare demand off-peak.
  v.RegisteredDemandPeak = fat.DemandMax[1];
  v.RegisteredDemandOffPeak = fat.DemandMax[4];
  const SimulationDemand peak = SimulationDemandRule(v.ContractedDemandPeak, v.RegisteredDemandPeak,
                                                     fat.CorrectedDemandMax[1], c.R, fat.TariffGroup, fat.TestPeriod);
  const SimulationDemand off = SimulationDemandRule(v.ContractedDemandOffPeak, v.RegisteredDemandOffPeak,
                                                    fat.CorrectedDemandMax[4], c.R, fat.TariffGroup, fat.TestPeriod);
  v.BilledDemandPeak = peak.Billed;
  v.ExceededDemandPeak = peak.Exceeded;
  v.ExcessReactiveDemandPeak = peak.ExcessReactive;
  v.BilledDemandOffPeak = off.Billed;
  v.ExceededDemandOffPeak = off.Exceeded;
  v.ExcessReactiveDemandOffPeak = off.ExcessReactive;
  CopyPosts(fat, v.Energy, v.ExcessReactiveEnergy);
}

// Works in a fixed order: demands, prices with taxes, values, net amounts, totals, shown prices.
// The prices left in the record also feed the free-market invoices: the energy prices under
// resolution 1 and the TE prices as the base of the contract taxes.
void ComputeBlue(const Context& c, SimulationFat& fat) {
  const SimulationPars& p = c.pars;
  BlueInvoice& b = fat.Blue;
  PeakOffPeakDemands(c, fat, p.BlueDemandPeak, p.BlueDemandOffPeak, b);
  b.DemandPricePeak = c.DF() * p.BlueDemandPricePeak;
  b.DemandPriceOffPeak = c.DF() * p.BlueDemandPriceOffPeak;
  if (c.R == 1) {
    // Exceeded demand costs three times the normal price under resolution 1 and twice under the
    // others. These prices derive from DemandPricePeak and DemandPriceOffPeak, which must be set
    // first.
    b.ExceededDemandPricePeak = 3 * b.DemandPricePeak;
    b.ExceededDemandPriceOffPeak = 3 * b.DemandPriceOffPeak;
    b.ExcessReactiveDemandPricePeak = b.DemandPricePeak;
    b.ExcessReactiveDemandPriceOffPeak = b.DemandPriceOffPeak;
    // Energy settings are priced per 1000 units of energy, hence the division; demand prices are
    // used without it.
    b.EnergyPricePeak = c.EF() * c.Season(p.BlueEnergyPeakA, p.BlueEnergyPeakB) / 1000;
    b.EnergyPriceOffPeak = c.EF() * c.Season(p.BlueEnergyOffPeakA, p.BlueEnergyOffPeakB) / 1000;
    b.ExcessReactiveEnergyPricePeak = b.EnergyPricePeak;
    b.ExcessReactiveEnergyPriceOffPeak = b.EnergyPriceOffPeak;
  } else {
    b.ExceededDemandPricePeak = 2 * b.DemandPricePeak;
    b.ExceededDemandPriceOffPeak = 2 * b.DemandPriceOffPeak;
    // Outside resolution 1 both posts pay excess reactive demand at the off-peak price, and excess
    // reactive energy at the B1 price whatever the post.
    b.ExcessReactiveDemandPricePeak = b.ExcessReactiveDemandPriceOffPeak = b.DemandPriceOffPeak;
    b.TusdPricePeak = c.TF() * p.BlueEnergyPeakA / 1000;
    b.TusdPriceOffPeak = c.TF() * p.BlueEnergyOffPeakA / 1000;
    b.TePricePeak = c.EF() * p.BlueEnergyPeakB / 1000;
    b.TePriceOffPeak = c.EF() * p.BlueEnergyOffPeakB / 1000;
    b.EnergyPricePeak = b.TusdPricePeak + b.TePricePeak;
    b.EnergyPriceOffPeak = b.TePriceOffPeak + b.TusdPriceOffPeak;
    b.ExcessReactiveEnergyPricePeak = b.ExcessReactiveEnergyPriceOffPeak = c.EF() * p.B1EnergyPrice / 1000;
  }
  b.DemandValuePeak = b.DemandPricePeak * b.BilledDemandPeak;
  b.DemandValueOffPeak = b.BilledDemandOffPeak * b.DemandPriceOffPeak;
  b.ExceededDemandValuePeak = b.ExceededDemandPricePeak * b.ExceededDemandPeak;
  b.ExceededDemandValueOffPeak = b.ExceededDemandPriceOffPeak * b.ExceededDemandOffPeak;
  b.ExcessReactiveDemandValuePeak = b.ExcessReactiveDemandPricePeak * b.ExcessReactiveDemandPeak;
  b.ExcessReactiveDemandValueOffPeak = b.ExcessReactiveDemandPriceOffPeak * b.ExcessReactiveDemandOffPeak;
  ExcessReactiveEnergyByPost(b);
  PeakOffPeakEnergyValues(c, b);
  SimulationNetAmounts a;
  // Used takes the registered demand at the normal price plus the exceeded and reactive amounts.
  // Together with Unconsumed it covers the billed demand: at a net price of 10 with 100 billed and
  // 80 registered, 800 is used and 200 unconsumed. They are kept apart because ICMS can treat them
  // differently.
  a.Used = (b.DemandPricePeak * b.RegisteredDemandPeak + b.DemandPriceOffPeak * b.RegisteredDemandOffPeak +
            b.ExceededDemandValuePeak + b.ExceededDemandValueOffPeak + b.ExcessReactiveDemandValuePeak +
            b.ExcessReactiveDemandValueOffPeak) /
           c.DF();
  a.Unconsumed = ((b.BilledDemandOffPeak - b.RegisteredDemandOffPeak) * b.DemandPriceOffPeak +
                  (b.BilledDemandPeak - b.RegisteredDemandPeak) * b.DemandPricePeak) /
                 c.DF();
  // The flag total counts as energy outside the TUSD part, so under the split it is divided by EF.
  EnergyAmounts(c,
                b.EnergyValue[FP] + b.EnergyValue[P] + b.ExcessReactiveEnergyValue[P] +
                    b.ExcessReactiveEnergyValue[FP] + fat.FlagValueTotal,
                b.TusdValue[P] + b.TusdValue[FP], a);
  SimulationInvoiceTotal(fat, a, b);
  // Embedding overwrites the demand prices and values, so it has to follow the net amounts:
  // computed from restated prices, those would still contain taxes.
  if (fat.TaxesInPrices) {
    b.DemandValuePeak = SimulationEmbeddedDemand(b.DemandPricePeak, b.BilledDemandPeak, b.RegisteredDemandPeak, c.f);
    b.DemandValueOffPeak =
        SimulationEmbeddedDemand(b.DemandPriceOffPeak, b.BilledDemandOffPeak, b.RegisteredDemandOffPeak, c.f);
  }
}

// The single demand of the green, conventional and special invoices.
template <typename Invoice>
void OneDemand(const Context& c, const SimulationFat& fat, double contracted, double price, double blueOffPeakPrice,
               Invoice& v) {
  // The whole-period maximum at element 0 is used, as these contracts have one demand for every
  // post.
  v.ContractedDemand = contracted / 1000;
  v.RegisteredDemand = fat.DemandMax[0];
  const SimulationDemand d = SimulationDemandRule(v.ContractedDemand, v.RegisteredDemand, fat.CorrectedDemandMax[0],
                                                  c.R, fat.TariffGroup, fat.TestPeriod);
  v.BilledDemand = d.Billed;
  v.ExceededDemand = d.Exceeded;
  v.ExcessReactiveDemand = d.ExcessReactive;
  v.DemandPrice = c.DF() * price;
  // The multiples follow the blue invoice, but the reactive price outside resolution 1 is the blue
  // off-peak one. It must arrive with DF already in it, because the amounts built from it are
  // divided by DF later.
  v.ExceededDemandPrice = (c.R == 1 ? 3 : 2) * v.DemandPrice;
  v.ExcessReactiveDemandPrice = c.R == 1 ? v.DemandPrice : blueOffPeakPrice;
  v.DemandValue = v.DemandPrice * v.BilledDemand;
  v.ExceededDemandValue = v.ExceededDemandPrice * v.ExceededDemand;
  v.ExcessReactiveDemandValue = v.ExcessReactiveDemandPrice * v.ExcessReactiveDemand;
}

// Single-demand form of the used and unconsumed split. It reads DemandPrice, so it must run before
// OneDemandEmbedded changes that price.
template <typename Invoice>
void OneDemandAmounts(const Context& c, const Invoice& v, SimulationNetAmounts& a) {
  a.Used = (v.DemandPrice * v.RegisteredDemand + v.ExceededDemandValue + v.ExcessReactiveDemandValue) / c.DF();
  a.Unconsumed = (v.BilledDemand - v.RegisteredDemand) * v.DemandPrice / c.DF();
}

// Last step of the single-demand invoices; without TaxesInPrices the price and value stay as
// OneDemand left them.
template <typename Invoice>
void OneDemandEmbedded(const Context& c, const SimulationFat& fat, Invoice& v) {
  if (fat.TaxesInPrices)
    v.DemandValue = SimulationEmbeddedDemand(v.DemandPrice, v.BilledDemand, v.RegisteredDemand, c.f);
}

// Same course as the blue invoice with one demand instead of two. The green energy prices it
// stores are read again by the free green invoice under resolution 1.
void ComputeGreen(const Context& c, SimulationFat& fat, double blueOffPeakPrice) {
  const SimulationPars& p = c.pars;
  GreenInvoice& g = fat.Green;
  OneDemand(c, fat, p.GreenDemand, p.GreenDemandPrice, blueOffPeakPrice, g);
  CopyPosts(fat, g.Energy, g.ExcessReactiveEnergy);
  if (c.R == 1) {
    g.EnergyPricePeak = c.EF() * c.Season(p.GreenEnergyPeakA, p.GreenEnergyPeakB) / 1000;
    g.EnergyPriceOffPeak = c.EF() * c.Season(p.GreenEnergyOffPeakA, p.GreenEnergyOffPeakB) / 1000;
    // The reactive energy price is copied from the energy price of its post, so it follows the
    // season chosen above.
    g.ExcessReactiveEnergyPricePeak = g.EnergyPricePeak;
    g.ExcessReactiveEnergyPriceOffPeak = g.EnergyPriceOffPeak;
  } else {
    g.TusdPricePeak = c.TF() * p.GreenEnergyPeakA / 1000;
    g.TusdPriceOffPeak = c.TF() * p.GreenEnergyOffPeakA / 1000;
    g.TePricePeak = c.EF() * p.GreenEnergyPeakB / 1000;
    g.TePriceOffPeak = c.EF() * p.GreenEnergyOffPeakB / 1000;
    g.EnergyPricePeak = g.TePricePeak + g.TusdPricePeak;
    g.EnergyPriceOffPeak = g.TePriceOffPeak + g.TusdPriceOffPeak;
    g.ExcessReactiveEnergyPricePeak = g.ExcessReactiveEnergyPriceOffPeak = c.EF() * p.B1EnergyPrice / 1000;
  }
  ExcessReactiveEnergyByPost(g);
  PeakOffPeakEnergyValues(c, g);
  SimulationNetAmounts a;
  OneDemandAmounts(c, g, a);
  EnergyAmounts(c,
                g.EnergyValue[FP] + g.EnergyValue[P] + g.ExcessReactiveEnergyValue[P] +
                    g.ExcessReactiveEnergyValue[FP] + fat.FlagValueTotal,
                g.TusdValue[P] + g.TusdValue[FP], a);
  SimulationInvoiceTotal(fat, a, g);
  OneDemandEmbedded(c, fat, g);
}

// One price for all hours: the energy is the whole-period element 0 and there are no posts. Under
// resolution 1 the A setting alone is used, with no season choice.
void ComputeConventional(const Context& c, SimulationFat& fat, double blueOffPeakPrice) {
  const SimulationPars& p = c.pars;
  ConventionalInvoice& v = fat.Conventional;
  OneDemand(c, fat, p.ConventionalDemand, p.ConventionalDemandPrice, blueOffPeakPrice, v);
  v.Energy = fat.ActiveEnergy[0];
  v.ExcessReactiveEnergy = fat.ExcessReactiveEnergy[0];
  if (c.R == 1) {
    v.EnergyPrice = c.EF() * p.ConventionalEnergyA / 1000;
    v.ExcessReactiveEnergyPrice = v.EnergyPrice;
  } else {
    v.TusdPrice = c.TF() * p.ConventionalEnergyA / 1000;
    v.TePrice = c.EF() * p.ConventionalEnergyB / 1000;
    v.EnergyPrice = v.TePrice + v.TusdPrice;
    v.ExcessReactiveEnergyPrice = c.EF() * p.B1EnergyPrice / 1000;
  }
  v.ExcessReactiveEnergyValue = v.ExcessReactiveEnergyPrice * v.ExcessReactiveEnergy;
  if (c.R == 1) {
    v.EnergyValue = v.EnergyPrice * v.Energy;
  } else {
    // The flag is added after the reactive energy has been priced and before the active energy is
    // valued, so it raises TeValue and EnergyValue but leaves the TUSD value alone.
    v.TePrice += c.flagInTe;
    v.EnergyPrice += c.flagInTe;
    v.TusdValue = v.Energy * v.TusdPrice;
    v.TeValue = v.Energy * v.TePrice;
    v.EnergyValue = v.TeValue + v.TusdValue;
  }
  SimulationNetAmounts a;
  OneDemandAmounts(c, v, a);
  // TusdValue goes in twice, inside EnergyValue and as the separate part, because EnergyAmounts
  // subtracts it from the whole under the split.
  EnergyAmounts(c, v.EnergyValue + v.ExcessReactiveEnergyValue + fat.FlagValueTotal, v.TusdValue, a);
  SimulationInvoiceTotal(fat, a, v);
  OneDemandEmbedded(c, fat, v);
}

// Splits the peak-post energy between the normal price and the two tiers:
// the normal price up to the lower active threshold, the lower tier between
// the thresholds, the other tier above its own.
void SpecialTiers(SpecialInvoice& s) {
  const double ep = s.Energy[P];
  // A tier counts as active with a threshold or a price alone. With threshold 0 and a price set,
  // it starts at the first unit of energy, leaving nothing at the normal price if the other tier
  // is off.
  const bool tier1 = s.Limit1 > 0 || s.SpecialPrice1 > 0;
  const bool tier2 = s.Limit2 > 0 || s.SpecialPrice2 > 0;
  s.EnergyNormal = ep;
  s.EnergySpecial1 = s.EnergySpecial2 = 0;
  // With Limit2 100, Limit1 150 and 200 of energy, tier 2 first takes all 100 above its threshold;
  // the tier 1 step then cuts it to 150 - 100 = 50 and takes the last 50 itself. The three parts
  // add up to the 200.
  if (s.Limit1 > s.Limit2) {
    if (tier2 && ep > s.Limit2) {
      s.EnergyNormal = s.Limit2;
      s.EnergySpecial2 = ep - s.Limit2;
    }
    if (tier1) {
      // Holds only when tier 2 is off, as an active tier 2 has already brought the normal part
      // down to Limit2 or below.
      if (s.EnergyNormal > s.Limit1) {
        s.EnergyNormal = s.Limit1;
        s.EnergySpecial1 = ep - s.Limit1;
      } else if (ep > s.Limit1) {
        s.EnergySpecial2 = s.Limit1 - s.Limit2;
        s.EnergySpecial1 = ep - s.Limit1;
      }
    }
  } else {
    // Mirror case, which also takes equal thresholds: at 100 and 100 with 200 of energy and both
    // tiers active, tier 1 is cut to 0 and tier 2 takes the 100 above.
    if (tier1 && ep > s.Limit1) {
      s.EnergyNormal = s.Limit1;
      s.EnergySpecial1 = ep - s.Limit1;
    }
    if (tier2) {
      if (s.EnergyNormal > s.Limit2) {
        s.EnergyNormal = s.Limit2;
        s.EnergySpecial2 = ep - s.Limit2;
      } else if (ep > s.Limit2) {
        s.EnergySpecial1 = s.Limit2 - s.Limit1;
        s.EnergySpecial2 = ep - s.Limit2;
      }
    }
  }
}

// Differs from the other single-demand invoices in its peak energy, which is raised to a minimum
// and split into tiers before it is valued. The off-peak posts are priced as in the green invoice.
void ComputeSpecial(const Context& c, SimulationFat& fat, double blueOffPeakPrice) {
  const SimulationPars& p = c.pars;
  SpecialInvoice& s = fat.Special;
  OneDemand(c, fat, p.SpecialDemand, p.SpecialDemandPrice, blueOffPeakPrice, s);
  CopyPosts(fat, s.Energy, s.ExcessReactiveEnergy);
  // Set before SpecialTiers runs, because a price above 0 is enough to make a tier active.
  s.SpecialPrice1 = c.EF() * p.SpecialEnergyPrice1 / 1000;
  s.SpecialPrice2 = c.EF() * p.SpecialEnergyPrice2 / 1000;
  // The TUSD part of the normal peak price, handed to the tax split apart.
  double tusdPeakPrice = 0;
  if (c.R == 1) {
    s.EnergyPricePeak = c.EF() * c.Season(p.SpecialEnergyPeakA, p.SpecialEnergyPeakB) / 1000;
    s.EnergyPriceOffPeak = c.EF() * c.Season(p.SpecialEnergyOffPeakA, p.SpecialEnergyOffPeakB) / 1000;
    s.ExcessReactiveEnergyPricePeak = s.EnergyPricePeak;
    s.ExcessReactiveEnergyPriceOffPeak = s.EnergyPriceOffPeak;
  } else {
    if (c.tusdApart) {
      tusdPeakPrice = c.TF() * p.SpecialEnergyPeakA / 1000;
      // Under the split each part carries its own factor. In the other branch tusdPeakPrice stays
      // 0, which does no harm because EnergyAmounts then ignores the TUSD argument.
      s.EnergyPricePeak = c.EF() * p.SpecialEnergyPeakB / 1000 + tusdPeakPrice;
    } else {
      s.EnergyPricePeak = (p.SpecialEnergyPeakB + p.SpecialEnergyPeakA) * c.EF() / 1000;
    }
    s.TusdPriceOffPeak = c.TF() * p.SpecialEnergyOffPeakA / 1000;
    s.TePriceOffPeak = c.EF() * p.SpecialEnergyOffPeakB / 1000;
    s.EnergyPriceOffPeak = s.TePriceOffPeak + s.TusdPriceOffPeak;
    s.ExcessReactiveEnergyPricePeak = s.ExcessReactiveEnergyPriceOffPeak = c.EF() * p.B1EnergyPrice / 1000;
  }
  ExcessReactiveEnergyByPost(s);
  s.Limit1 = p.SpecialLimit1 / 1000;
  s.Limit2 = p.SpecialLimit2 / 1000;
  s.MinimumEnergy = p.SpecialMinimumBilling / 1000;
  // The minimum replaces the measured peak energy in the invoice, so it must come before the
  // tiers: with a minimum of 500 and 420 consumed, 500 is split and billed. The record's own
  // ActiveEnergy is not changed.
  if (s.Energy[P] < s.MinimumEnergy) s.Energy[P] = s.MinimumEnergy;
  SpecialTiers(s);
  s.EnergyValueSpecial1 = s.EnergySpecial1 * s.SpecialPrice1;
  s.EnergyValueSpecial2 = s.EnergySpecial2 * s.SpecialPrice2;
  // EnergyValue, TusdValue and TeValue hold FPI, FPC, FP.
  constexpr std::size_t kOff[] = {FPI, FPC, FP};
  if (c.R == 1) {
    s.EnergyValueNormal = s.EnergyPricePeak * s.EnergyNormal;
    for (std::size_t i = 0; i < 3; ++i) s.EnergyValue[i] = s.EnergyPriceOffPeak * s.Energy[kOff[i]];
  } else {
    // Only the normal peak price and the off-peak prices take the flag; the tier prices were
    // valued above without it.
    s.EnergyPricePeak += c.flagInTe;
    s.TePriceOffPeak += c.flagInTe;
    s.EnergyPriceOffPeak += c.flagInTe;
    s.EnergyValueNormal = s.EnergyPricePeak * s.EnergyNormal;
    for (std::size_t i = 0; i < 3; ++i) {
      s.TusdValue[i] = s.TusdPriceOffPeak * s.Energy[kOff[i]];
      s.TeValue[i] = s.Energy[kOff[i]] * s.TePriceOffPeak;
      s.EnergyValue[i] = s.TeValue[i] + s.TusdValue[i];
    }
  }
  SimulationNetAmounts a;
  OneDemandAmounts(c, s, a);
  // Index 2 of the three-element arrays is FP. The peak post enters as its normal part and both
  // tiers, and the TUSD share covers the normal part alone.
  EnergyAmounts(c,
                s.EnergyValueNormal + s.EnergyValueSpecial1 + s.EnergyValueSpecial2 + s.EnergyValue[2] +
                    s.ExcessReactiveEnergyValue[P] + s.ExcessReactiveEnergyValue[FP] + fat.FlagValueTotal,
                tusdPeakPrice * s.EnergyNormal + s.TusdValue[2], a);
  SimulationInvoiceTotal(fat, a, s);
  OneDemandEmbedded(c, fat, s);
}

// Taxes of the free-market contract energy M (free of its own taxes).
template <typename Invoice>
void ContractEnergyTaxes(const Context& c, const SimulationFat& fat, double M, Invoice& v) {
  // The taxes fall on one of two bases: the contract energy itself, or the TE amount the blue
  // tariff would charge for the same energy. In the second case M plays no part and the taxes do
  // not move with the contract price.
  const double ap = fat.FreeMarketPis, ac = fat.FreeMarketCofins, i = fat.Icms;
  if (fat.FreeMarketIcmsOnEffectivePrice) {
    v.EnergyPisValue = c.f.FreeMarketTaxOnIcmsFactor * ap * M;
    v.EnergyCofinsValue = c.f.FreeMarketTaxOnIcmsFactor * ac * M;
    v.EnergyIcmsValue = c.f.FreeMarketIcmsFactor * i * M;
    return;
  }
  // The ICMS falls on the regulated TE of the blue tariff.
  const double G = c.f.FreeMarketTeTaxFactor;
  // The blue TE prices include the flag and EF by now, so ComputeBlue must have run; dividing by
  // EF brings the base back to a net amount.
  const double B = (fat.Blue.TePriceOffPeak * fat.ActiveEnergy[4] + fat.Blue.TePricePeak * fat.ActiveEnergy[1] +
                    fat.FlagValueTotal) /
                   c.EF();
  // The contract's own rates act only as switches here: above 0 they turn the tax on, and the
  // amount uses the supply's Pis and Cofins rates. With G 1.25, base 1000 and ICMS 0.18, the ICMS
  // below is 225.
  if (ap > 0) v.EnergyPisValue = G * fat.Pis * B;
  if (ac > 0) v.EnergyCofinsValue = G * fat.Cofins * B;
  v.EnergyIcmsValue = G * i * B;
}

// Taxes on the TUSD discount: `demand` the demand discount by the ICMS mode,
// `energyTusd` the TUSD energy discount, both free of taxes.
template <typename Invoice>
void DiscountTaxes(const SimulationFat& fat, double demand, double energyTusd, bool tusdApart, Invoice& v) {
  if (tusdApart) {
    // No ICMS on the TUSD: the energy discount carries PIS and COFINS only.
    v.TusdDiscountPisValue = energyTusd * fat.PisEffectiveRateWithCofins;
    v.TusdDiscountCofinsValue = energyTusd * fat.CofinsEffectiveRateWithPis;
    v.TusdDiscountIcmsValue = 0;
    return;
  }
  // Demand and energy discounts share the same rates, so they are added first. The caller has
  // already limited the demand part to what the ICMS mode taxes.
  const double d = demand + energyTusd;
  v.TusdDiscountPisValue = d * fat.PisEffectiveRateAll;
  v.TusdDiscountCofinsValue = d * fat.CofinsEffectiveRateAll;
  v.TusdDiscountIcmsValue = d * fat.IcmsEffectiveRateAll;
}

// Totals, the four equivalent prices and, with taxes in prices, the contract
// energy price carrying its own taxes.
template <typename Invoice>
void FreeMarketClose(const Context& c, const SimulationFat& fat, const SimulationNetAmounts& a, double M, Invoice& v) {
  // The discount and contract energy taxes must be settled before this sum, which passes them into
  // the invoice total together with the two fixed charges.
  const double charges = v.TusdDiscountPisValue + v.TusdDiscountCofinsValue + v.TusdDiscountIcmsValue +
                         v.EnergyPisValue + v.EnergyCofinsValue + v.EnergyIcmsValue + fat.FreeMarketConnectionCharge +
                         fat.FreeMarketCceeContribution;
  SimulationInvoiceTotal(fat, a, v, M, charges);
  const double FEF = c.f.FreeMarketEnergyTaxFactor;
  const double energyTaxes = v.EnergyPisValue + v.EnergyCofinsValue + v.EnergyIcmsValue;
  // What the free-market invoice costs apart from its contract energy: the energy and loss values
  // are brought back to net amounts and removed with the energy taxes.
  const double X = v.TotalValue - (v.EnergyValue[FP] + v.EnergyValue[P] + v.LossValue) / FEF - energyTaxes;
  // The regulated totals must be final by now; their order fixes the order of EquivalentPrice.
  const double totals[] = {fat.Blue.TotalValue, fat.Green.TotalValue, fat.Conventional.TotalValue,
                           fat.Special.TotalValue};
  const double D = fat.ActiveEnergy[0] + v.LossEnergy;
  for (std::size_t i = 0; i < 4; ++i) {
    // L is the net contract energy amount that would bring this invoice to the regulated total.
    // When the taxes follow the contract price they scale with L, so the gap is divided: total
    // 1000, X 400 and a divisor of 1.25 give 480. When they rest on the blue TE they are a fixed
    // sum and are subtracted.
    const double L =
        fat.FreeMarketIcmsOnEffectivePrice
            ? (totals[i] - X) / ((fat.FreeMarketCofins + fat.FreeMarketPis) * c.f.FreeMarketTaxOnIcmsFactor + 1 +
                                 c.f.FreeMarketIcmsFactor * fat.Icms)
            : totals[i] - X - energyTaxes;
    // Spread over consumption plus losses and scaled back to the unit of the settings: 480 over
    // 2400 gives 200. Without energy the price is 0.
    v.EquivalentPrice[i] = D != 0 ? L / D * 1000 : 0;
  }
}

// The shown contract energy price with its own taxes; a period without
// energy keeps the price as it is.
template <typename Invoice>
void ContractEnergyShown(const Context& c, Invoice& v) {
  // The estimated factor is taken out and the actual taxes put in: 1000 of energy at 0.30 with
  // factor 1.2 and taxes of 60 gives (250 + 60) / 1000 = 0.31. It overwrites EnergyValue, so it
  // must follow FreeMarketClose, which divides that value by the factor.
  const double Q = v.Energy[P] + v.Energy[FP];
  if (Q != 0)
    v.EnergyPrice = (Q * v.EnergyPrice / c.f.FreeMarketEnergyTaxFactor + v.EnergyPisValue + v.EnergyCofinsValue +
                     v.EnergyIcmsValue) /
                    Q;
  for (std::size_t x = 0; x < 4; ++x) v.EnergyValue[x] = v.EnergyPrice * v.Energy[x];
}

template <typename Invoice>
void ContractEnergyValues(Invoice& v) {
  // The contract has one energy price for every post, while reactive energy keeps separate peak
  // and off-peak prices. LossEnergy and the prices must be set before the call.
  for (std::size_t x = 0; x < 4; ++x) v.EnergyValue[x] = v.EnergyPrice * v.Energy[x];
  v.ExcessReactiveEnergyValue[P] = v.ExcessReactiveEnergyPricePeak * v.ExcessReactiveEnergy[P];
  for (std::size_t x : {FPI, FPC, FP})
    v.ExcessReactiveEnergyValue[x] = v.ExcessReactiveEnergyPriceOffPeak * v.ExcessReactiveEnergy[x];
  v.LossValue = v.EnergyPrice * v.LossEnergy;
}

// The distribution part follows the demand rule of the blue invoice, while the contract energy
// travels apart as M with its own taxes. It needs the finished regulated invoices.
void ComputeFreeBlue(const Context& c, SimulationFat& fat) {
  const SimulationPars& p = c.pars;
  FreeBlueInvoice& v = fat.FreeBlue;
  const double d = fat.FreeMarketTusdDiscount, DF = c.DF();
  PeakOffPeakDemands(c, fat, p.FreeBlueDemandPeak, p.FreeBlueDemandOffPeak, v);
  // LossFactor is taken from the record as it stands; nothing in the invoice steps sets it.
  v.LossEnergy = v.LossFactor * fat.ActiveEnergy[0];
  const double aP = p.FreeBlueDemandPricePeak, bP = p.FreeBlueDemandPricePeakFull;
  const double aF = p.FreeBlueDemandPriceOffPeak, bF = p.FreeBlueDemandPriceOffPeakFull;
  // The discount d is a fraction and falls on the first price only; the second is paid in full.
  // With d 0.5, prices 10 and 4 and DF 1.25 this gives 11.25, against 17.5 undiscounted.
  v.DemandPricePeak = ((1 - d) * aP + bP) * DF;
  v.DemandPricePeakUndiscounted = (aP + bP) * DF;
  v.DemandPriceOffPeak = ((1 - d) * aF + bF) * DF;
  v.DemandPriceOffPeakUndiscounted = (aF + bF) * DF;
  v.TusdPricePeak = c.TF() * p.FreeBlueTusdPeak / 1000;
  v.TusdPriceOffPeak = c.TF() * p.FreeBlueTusdOffPeak / 1000;
  v.EnergyPrice = c.f.FreeMarketEnergyTaxFactor * p.FreeBlueEnergyPrice / 1000;
  if (c.R == 1) {
    // Exceeded and excess reactive demand get no discount: their prices start from the full sum of
    // both parts.
    v.ExceededDemandPricePeak = (bP + aP) * DF * 3;
    v.ExceededDemandPriceOffPeak = (bF + aF) * DF * 3;
    v.ExcessReactiveDemandPricePeak = (bP + aP) * DF;
    v.ExcessReactiveDemandPriceOffPeak = (bF + aF) * DF;
    // Resolution 1 borrows the blue energy prices for reactive energy, as the contract price
    // covers active energy only.
    v.ExcessReactiveEnergyPricePeak = fat.Blue.EnergyPricePeak;
    v.ExcessReactiveEnergyPriceOffPeak = fat.Blue.EnergyPriceOffPeak;
  } else {
    v.ExceededDemandPricePeak = (bP + aP) * DF * 2;
    v.ExceededDemandPriceOffPeak = (bF + aF) * DF * 2;
    v.ExcessReactiveDemandPricePeak = v.ExcessReactiveDemandPriceOffPeak = (bF + aF) * DF;
    v.ExcessReactiveEnergyPricePeak = v.ExcessReactiveEnergyPriceOffPeak = c.EF() * p.B1EnergyPrice / 1000;
  }
  v.DemandValuePeak = v.DemandPricePeak * v.BilledDemandPeak;
  v.DemandValuePeakUndiscounted = v.BilledDemandPeak * v.DemandPricePeakUndiscounted;
  v.DemandValueOffPeak = v.DemandPriceOffPeak * v.BilledDemandOffPeak;
  v.DemandValueOffPeakUndiscounted = v.BilledDemandOffPeak * v.DemandPriceOffPeakUndiscounted;
  v.ExceededDemandValuePeak = v.ExceededDemandPricePeak * v.ExceededDemandPeak;
  v.ExceededDemandValueOffPeak = v.ExceededDemandPriceOffPeak * v.ExceededDemandOffPeak;
  v.ExcessReactiveDemandValuePeak = v.ExcessReactiveDemandPricePeak * v.ExcessReactiveDemandPeak;
  v.ExcessReactiveDemandValueOffPeak = v.ExcessReactiveDemandPriceOffPeak * v.ExcessReactiveDemandOffPeak;
  v.TusdValuePeak = v.Energy[P] * v.TusdPricePeak;
  v.TusdValueOffPeak = v.TusdPriceOffPeak * v.Energy[FP];
  ContractEnergyValues(v);

  SimulationNetAmounts a;
  a.Used = (v.DemandPriceOffPeak * v.RegisteredDemandOffPeak + v.DemandPricePeak * v.RegisteredDemandPeak +
            v.ExceededDemandValuePeak + v.ExceededDemandValueOffPeak + v.ExcessReactiveDemandValuePeak +
            v.ExcessReactiveDemandValueOffPeak) /
           DF;
  a.Unconsumed = ((v.BilledDemandPeak - v.RegisteredDemandPeak) * v.DemandPricePeak +
                  (v.BilledDemandOffPeak - v.RegisteredDemandOffPeak) * v.DemandPriceOffPeak) /
                 DF;
  // The contract energy is left out of these amounts because it reaches the total through M.
  EnergyAmounts(c,
                v.TusdValueOffPeak + v.TusdValuePeak + v.ExcessReactiveEnergyValue[P] + v.ExcessReactiveEnergyValue[FP],
                v.TusdValueOffPeak + v.TusdValuePeak, a);
  const double M = (v.EnergyValue[FP] + v.EnergyValue[P]) / c.f.FreeMarketEnergyTaxFactor;
  ContractEnergyTaxes(c, fat, M, v);

  // Stay 0 when the discount is not taxed or the mode leaves the demand out, so that adding their
  // taxes later changes nothing.
  double Dp = 0, Df = 0;
  if (fat.FreeMarketTaxesOnTusdDiscount) {
    // Mode 0 taxes the discount on the whole billed demand, mode 1 on the registered part. A net
    // discount of 5 with 100 billed and 80 registered gives 500 or 400.
    switch (SimulationIcmsMode(fat)) {
      case 0:
        Dp = (v.DemandValuePeakUndiscounted - v.DemandValuePeak) / DF;
        Df = (v.DemandValueOffPeakUndiscounted - v.DemandValueOffPeak) / DF;
        break;
      case 1:
        Dp = (v.DemandPricePeakUndiscounted - v.DemandPricePeak) * v.RegisteredDemandPeak / DF;
        Df = (v.DemandPriceOffPeakUndiscounted - v.DemandPriceOffPeak) * v.RegisteredDemandOffPeak / DF;
        break;
      default:  // no ICMS on the demand: the demand discount is not taxed
        break;
    }
    // The energy discount is 0 because the blue TUSD energy prices carry no discount.
    DiscountTaxes(fat, Df + Dp, 0, c.tusdApart, v);
  }
  FreeMarketClose(c, fat, a, M, v);

  if (fat.TaxesInPrices) {
    v.DemandValuePeak = SimulationEmbeddedDemand(v.DemandPricePeak, v.BilledDemandPeak, v.RegisteredDemandPeak, c.f);
    v.DemandValueOffPeak =
        SimulationEmbeddedDemand(v.DemandPriceOffPeak, v.BilledDemandOffPeak, v.RegisteredDemandOffPeak, c.f);
    if (fat.FreeMarketTaxesOnTusdDiscount) {
      // The discount's taxes are added to the shown value and the price is derived again, so that
      // price times billed demand still gives the value. With nothing billed the price is kept to
      // avoid a division by 0.
      v.DemandValuePeak = Dp * fat.TaxEffectiveRateAll + v.DemandValuePeak;
      if (v.BilledDemandPeak != 0) v.DemandPricePeak = v.DemandValuePeak / v.BilledDemandPeak;
      v.DemandValueOffPeak = Df * fat.TaxEffectiveRateAll + v.DemandValueOffPeak;
      if (v.BilledDemandOffPeak != 0) v.DemandPriceOffPeak = v.DemandValueOffPeak / v.BilledDemandOffPeak;
    }
    ContractEnergyShown(c, v);
  }
}

// Follows the free blue invoice with a single demand, and adds a discount on the peak TUSD energy
// under resolution 3.
void ComputeFreeGreen(const Context& c, SimulationFat& fat) {
  const SimulationPars& p = c.pars;
  FreeGreenInvoice& v = fat.FreeGreen;
  const double d = fat.FreeMarketTusdDiscount, DF = c.DF();
  v.ContractedDemand = p.FreeGreenDemand / 1000;
  v.RegisteredDemand = fat.DemandMax[0];
  const SimulationDemand dem = SimulationDemandRule(v.ContractedDemand, v.RegisteredDemand, fat.CorrectedDemandMax[0],
                                                    c.R, fat.TariffGroup, fat.TestPeriod);
  v.BilledDemand = dem.Billed;
  v.ExceededDemand = dem.Exceeded;
  v.ExcessReactiveDemand = dem.ExcessReactive;
  CopyPosts(fat, v.Energy, v.ExcessReactiveEnergy);
  v.LossEnergy = v.LossFactor * fat.ActiveEnergy[0];
  const double a = p.FreeGreenDemandPrice, b = p.FreeGreenDemandPriceFull;
  v.DemandPrice = ((1 - d) * a + b) * DF;
  v.DemandPriceUndiscounted = (b + a) * DF;
  const double tp = p.FreeGreenTusdPeak, tf = p.FreeGreenTusdOffPeak;
  // With 500 at peak, 100 off-peak and a discount of 0.5, the price before factors is 400 * 0.5 +
  // 100 = 300. The undiscounted price is kept because the taxes on the discount need the
  // difference.
  v.TusdPricePeakUndiscounted = c.TF() * tp / 1000;
  // Under resolution 3 the discount falls only on what the peak TUSD exceeds the off-peak one by.
  v.TusdPricePeak = c.R == 3 ? ((tp - tf) * (1 - d) + tf) * c.TF() / 1000 : v.TusdPricePeakUndiscounted;
  v.TusdPriceOffPeak = c.TF() * tf / 1000;
  v.EnergyPrice = c.f.FreeMarketEnergyTaxFactor * p.FreeGreenEnergyPrice / 1000;
  v.ExceededDemandPrice = (b + a) * DF * (c.R == 1 ? 3 : 2);
  v.ExcessReactiveDemandPrice = (b + a) * DF;
  if (c.R == 1) {
    // Needs ComputeGreen to have run, since these prices are read from its invoice.
    v.ExcessReactiveEnergyPricePeak = fat.Green.EnergyPricePeak;
    v.ExcessReactiveEnergyPriceOffPeak = fat.Green.EnergyPriceOffPeak;
  } else {
    v.ExcessReactiveEnergyPricePeak = v.ExcessReactiveEnergyPriceOffPeak = c.EF() * p.B1EnergyPrice / 1000;
  }
  v.DemandValue = v.DemandPrice * v.BilledDemand;
  v.DemandValueUndiscounted = v.BilledDemand * v.DemandPriceUndiscounted;
  v.ExceededDemandValue = v.ExceededDemandPrice * v.ExceededDemand;
  v.ExcessReactiveDemandValue = v.ExcessReactiveDemandPrice * v.ExcessReactiveDemand;
  v.TusdValuePeak = v.TusdPricePeak * v.Energy[P];
  v.TusdValuePeakUndiscounted = v.Energy[P] * v.TusdPricePeakUndiscounted;
  v.TusdValueOffPeak = v.TusdPriceOffPeak * v.Energy[FP];
  ContractEnergyValues(v);

  SimulationNetAmounts n;
  n.Used = (v.DemandPrice * v.RegisteredDemand + v.ExceededDemandValue + v.ExcessReactiveDemandValue) / DF;
  n.Unconsumed = (v.BilledDemand - v.RegisteredDemand) * v.DemandPrice / DF;
  EnergyAmounts(c,
                v.TusdValuePeak + v.TusdValueOffPeak + v.ExcessReactiveEnergyValue[P] + v.ExcessReactiveEnergyValue[FP],
                v.TusdValuePeak + v.TusdValueOffPeak, n);
  const double M = (v.EnergyValue[FP] + v.EnergyValue[P]) / c.f.FreeMarketEnergyTaxFactor;
  ContractEnergyTaxes(c, fat, M, v);

  double Dd = 0, De = 0;
  if (fat.FreeMarketTaxesOnTusdDiscount) {
    switch (SimulationIcmsMode(fat)) {
      case 0: Dd = (v.DemandValueUndiscounted - v.DemandValue) / DF; break;
      case 1: Dd = (v.DemandPriceUndiscounted - v.DemandPrice) * v.RegisteredDemand / DF; break;
      default: break;
    }
    // The difference is divided by the factor the tax split uses for TUSD, giving a net discount.
    // It is 0 outside resolution 3, where both peak values are equal.
    De = (v.TusdValuePeakUndiscounted - v.TusdValuePeak) / (c.tusdApart ? c.TF() : c.EF());
    DiscountTaxes(fat, Dd, De, c.tusdApart, v);
  }
  FreeMarketClose(c, fat, n, M, v);

  if (fat.TaxesInPrices) {
    v.DemandValue = SimulationEmbeddedDemand(v.DemandPrice, v.BilledDemand, v.RegisteredDemand, c.f);
    if (fat.FreeMarketTaxesOnTusdDiscount) {
      v.DemandValue = Dd * fat.TaxEffectiveRateAll + v.DemandValue;
      if (v.BilledDemand != 0) v.DemandPrice = v.DemandValue / v.BilledDemand;
      // The peak TUSD is restated like the demand, from De and the same rate. ActiveEnergy[1] is
      // the energy copied into post P, so value and price still agree.
      v.TusdValuePeak = De * fat.TaxEffectiveRateAll + v.TusdValuePeak;
      if (fat.ActiveEnergy[1] != 0) v.TusdPricePeak = v.TusdValuePeak / fat.ActiveEnergy[1];
    }
    ContractEnergyShown(c, v);
  }
}

}  // namespace

void SimulationComputeInvoices(SimulationFat& fat, const SimulationPars& Pars, const SimulationTaxFactors& factors) {
  const Context c = MakeContext(fat, Pars, factors);
  ComputeBlue(c, fat);
  // The other invoices price their excess reactive demand at the blue
  // off-peak demand price as set from the settings: the blue invoice's
  // embedded-tax step restates that price with the blue contract's own
  // unconsumed demand, which is no part of theirs.
  const double blueOffPeakPrice = factors.DemandTaxFactor * Pars.BlueDemandPriceOffPeak;
  // Takes the price computed above instead of reading it from fat.Blue, where it may already have
  // been restated.
  ComputeGreen(c, fat, blueOffPeakPrice);
  ComputeConventional(c, fat, blueOffPeakPrice);
  ComputeSpecial(c, fat, blueOffPeakPrice);
  // Both free-market invoices come last: their equivalent prices compare against the totals of the
  // four before them.
  ComputeFreeBlue(c, fat);
  ComputeFreeGreen(c, fat);
}

}  // namespace vexor
