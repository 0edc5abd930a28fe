// Settings texts from the server and the clipboard into simulation parameter
// records: every number finite and every coded field within its range.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "units/vexor/simulation/SimulationPars.h"

namespace {

// Unlike assert, this still stops the run when NDEBUG is defined, and the abort is what makes the
// fuzzer keep the input.
void Check(bool ok) {
  if (!ok) std::abort();
}

// The limit is on size as well as finiteness: 1e15 itself fails, and negative values pass, so
// fields that must not be negative are checked again further down.
void Finite(double v) { Check(std::isfinite(v) && std::fabs(v) < 1e15); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The explicit size keeps NUL bytes inside the text. An empty input is read too, so the values
  // left by an empty text must meet the same ranges.
  const std::string text(reinterpret_cast<const char*>(data), size);
  // The same text is read once for each start of validity, and the bounds below hold whichever one
  // is given.
  for (double validFrom : {36526.0, 40435.0, 42005.0}) {
    const vexor::SimulationPars p = vexor::SimulationParsFromText(text, validFrom, 0);
    // The list is kept by hand: a number added to SimulationPars is not checked until it is named
    // here or in a check below.
    for (double v : {p.K,
                     p.TransformerLosses,
                     p.PeakStart,
                     p.PeakEnd,
                     p.CapacitiveStart,
                     p.CapacitiveEnd,
                     p.ReactiveIntervalStart,
                     p.BlueDemandPeak,
                     p.BlueDemandOffPeak,
                     p.BlueDemandPricePeak,
                     p.BlueDemandPriceOffPeak,
                     p.BlueEnergyPeakA,
                     p.BlueEnergyPeakB,
                     p.BlueEnergyOffPeakA,
                     p.BlueEnergyOffPeakB,
                     p.BlueExtraValue1,
                     p.BlueExtraValue2,
                     p.GreenDemand,
                     p.GreenDemandPrice,
                     p.GreenEnergyPeakA,
                     p.GreenEnergyPeakB,
                     p.GreenEnergyOffPeakA,
                     p.GreenEnergyOffPeakB,
                     p.GreenExtraValue1,
                     p.GreenExtraValue2,
                     p.ConventionalDemand,
                     p.ConventionalDemandPrice,
                     p.ConventionalEnergyA,
                     p.ConventionalEnergyB,
                     p.ConventionalExtraValue1,
                     p.ConventionalExtraValue2,
                     p.SpecialDemand,
                     p.SpecialLimit1,
                     p.SpecialLimit2,
                     p.SpecialMinimumBilling,
                     p.SpecialEnergyPrice1,
                     p.SpecialEnergyPrice2,
                     p.SpecialExtraValue1,
                     p.SpecialExtraValue2,
                     p.FreeMarketAverageMW,
                     p.FreeMarketEnergyPrice,
                     p.FreeMarketTusdDiscount,
                     p.FreeMarketLossFactor,
                     p.FreeMarketProinfa,
                     p.FreeMarketFlexMin,
                     p.FreeMarketFlexMax,
                     p.FreeBlueDemandPeak,
                     p.FreeBlueDemandOffPeak,
                     p.FreeBlueDemandPricePeak,
                     p.FreeBlueDemandPricePeakFull,
                     p.FreeBlueDemandPriceOffPeak,
                     p.FreeBlueDemandPriceOffPeakFull,
                     p.FreeBlueTusdPeak,
                     p.FreeBlueTusdOffPeak,
                     p.FreeBlueExtraValue1,
                     p.FreeBlueExtraValue2,
                     p.FreeGreenDemand,
                     p.FreeGreenDemandPrice,
                     p.FreeGreenDemandPriceFull,
                     p.FreeGreenTusdPeak,
                     p.FreeGreenTusdOffPeak,
                     p.FreeGreenExtraValue1,
                     p.FreeGreenExtraValue2,
                     p.B1EnergyPrice,
                     p.YellowFlagPrice,
                     p.RedFlagPrice,
                     p.EaeeePrice,
                     p.EcePrice,
                     p.FreeMarketConnectionCharge,
                     p.FreeMarketCceeContribution,
                     p.PublicLightingFee,
                     p.FineValue,
                     p.DiscountValue})
      Finite(v);
    for (double g : p.Goals) Finite(g);
    // Rates are fractions, not percentages: 0.18 passes and 18 aborts. They are absent from the
    // long list because this range already excludes infinities, and NaN fails both comparisons.
    for (double rate : {p.Pis, p.Cofins, p.Icms, p.FreeMarketPis, p.FreeMarketCofins}) Check(rate >= 0 && rate <= 1);
    // The range is half open, so 0 and 0.75 pass but 1 does not. PeakEnd and CapacitiveEnd are not
    // held to it; they only go through Finite above.
    for (double start : {p.PeakStart, p.CapacitiveStart, p.ReactiveIntervalStart}) Check(start >= 0 && start < 1);
    // Zero is allowed for both, so code that divides by K cannot rely on this check.
    Check(p.K >= 0 && p.TransformerLosses >= 0);
    Check(p.SeasonalPeriod >= 0 && p.SeasonalPeriod <= 2);
    // This code starts at 1, unlike the others here, so a record left at 0 aborts. The bounds are
    // inclusive, and a new code value needs its upper limit raised here.
    Check(p.NormativeResolution >= 1 && p.NormativeResolution <= 3);
    Check(p.TariffGroup >= 0 && p.TariffGroup <= 9);
    Check(p.Tariff >= 0 && p.Tariff <= 5);
    Check(p.TariffFlag >= 0 && p.TariffFlag <= 2);
    Check(p.IcmsOnDemand >= 0 && p.IcmsOnDemand <= 3);
    // 127 is the largest value of seven bits, so any higher bit, or a negative number, aborts.
    Check(p.InvoiceDisplay >= 0 && p.InvoiceDisplay <= 127);
  }
  return 0;
}
