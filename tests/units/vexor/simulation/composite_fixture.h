// The composite billing period and its settings, whose six invoices the
// simulation tests work out by hand and the invoice reports draw.
#pragma once

#include <algorithm>

#include "common/DaySerial.h"
#include "units/vexor/simulation/SimulationTypes.h"

namespace vexor::test {

// Post groups 0 all, 1 P, 2 FPI, 3 FPC, 4 FP from the three posts, by the
// aggregates' rule: maxima take the larger, energies add up.
inline PostGroups Maxima(double p, double fpi, double fpc) {
  const double fp = std::max(fpi, fpc);
  return {std::max(p, fp), p, fpi, fpc, fp};
}
inline PostGroups Sums(double p, double fpi, double fpc) { return {p + fpi + fpc, p, fpi, fpc, fpi + fpc}; }

// The composite period, in the aggregates' units (W, Wh).
inline SimulationVars1 CompositePeriod(double correctedFpi = 630) {
  SimulationVars1 r;
  r.DemandMax = Maxima(520e3, 640e3, 600e3);
  r.CorrectedDemandMax = Maxima(540e3, correctedFpi * 1e3, 610e3);
  r.ActiveEnergy = Sums(30000e3, 200000e3, 70000e3);
  r.ExcessReactiveEnergy = Sums(500e3, 1200e3, 300e3);
  return r;
}

inline SimulationPars CompositePars() {
  SimulationPars p;
  p.ValidFrom = DateSerial(2014, 1, 1);
  p.NormativeResolution = 2;
  p.TariffGroup = 4;
  p.BlueDemandPeak = 500e3;
  p.BlueDemandOffPeak = 600e3;
  p.BlueDemandPricePeak = 20;
  p.BlueDemandPriceOffPeak = 8;
  p.BlueEnergyPeakA = 300;
  p.BlueEnergyOffPeakA = 100;
  p.BlueEnergyPeakB = 400;
  p.BlueEnergyOffPeakB = 250;
  p.B1EnergyPrice = 500;
  p.GreenDemand = p.SpecialDemand = p.ConventionalDemand = 600e3;
  p.GreenDemandPrice = p.SpecialDemandPrice = 10;
  p.GreenEnergyPeakA = p.SpecialEnergyPeakA = 900;
  p.GreenEnergyOffPeakA = p.SpecialEnergyOffPeakA = 100;
  p.GreenEnergyPeakB = p.SpecialEnergyPeakB = 450;
  p.GreenEnergyOffPeakB = p.SpecialEnergyOffPeakB = 250;
  p.ConventionalDemandPrice = 25;
  p.ConventionalEnergyA = 200;
  p.ConventionalEnergyB = 300;
  p.SpecialLimit1 = 10000e3;
  p.SpecialLimit2 = 20000e3;
  p.SpecialEnergyPrice1 = 600;
  p.SpecialEnergyPrice2 = 400;
  p.FreeMarketTusdDiscount = 0.5;
  p.FreeBlueDemandPeak = 500e3;
  p.FreeBlueDemandOffPeak = 600e3;
  p.FreeBlueDemandPricePeak = 10;
  p.FreeBlueDemandPricePeakFull = 2;
  p.FreeBlueDemandPriceOffPeak = 6;
  p.FreeBlueDemandPriceOffPeakFull = 1;
  p.FreeBlueTusdPeak = 300;
  p.FreeBlueTusdOffPeak = 100;
  p.FreeGreenDemand = 600e3;
  p.FreeGreenDemandPrice = 7;
  p.FreeGreenDemandPriceFull = 1;
  p.FreeGreenTusdPeak = 900;
  p.FreeGreenTusdOffPeak = 100;
  p.FreeBlueEnergyPrice = p.FreeGreenEnergyPrice = 250;
  p.Pis = p.FreeMarketPis = 0.0165;
  p.Cofins = p.FreeMarketCofins = 0.076;
  p.Icms = 0.18;
  p.FreeMarketIcmsOnEffectivePrice = true;
  p.FreeMarketTaxesOnTusdDiscount = true;
  return p;
}

}  // namespace vexor::test
