// The invoice record of a billing period and the rules every invoice shares.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/vexor/simulation/SimulationTypes.h"

namespace vexor {

// Factors that take PIS, COFINS and (where it falls) ICMS out of an amount.
struct SimulationTaxFactors {
  double DemandTaxFactor = 1;
  double UnconsumedDemandTaxFactor = 1;
  double EnergyTaxFactor = 1;
  // The distribution (TUSD) part of the energy: equal to EnergyTaxFactor
  // except where ICMS falls on the energy's TE part only.
  double TusdEnergyTaxFactor = 1;
  double FreeMarketEnergyTaxFactor = 1;
  double FreeMarketTaxOnIcmsFactor = 0;
  double FreeMarketIcmsFactor = 0;
  // Grosses the blue TE amount up for the free-market contract energy taxes
  // when ICMS falls on that TE: 1 / (1 − the PIS and COFINS the contract
  // carries − ICMS).
  double FreeMarketTeTaxFactor = 1;
};

struct SimulationDemand {
  double Billed = 0;
  double Exceeded = 0;
  double ExcessReactive = 0;
};

// Billed, exceeded and excess reactive demand (kW) of contracted Dc,
// registered Dr and corrected Dq.
SimulationDemand SimulationDemandRule(double Dc, double Dr, double Dq, std::int32_t NormativeResolution,
                                      std::int32_t TariffGroup, bool TestPeriod);

// Supply amounts free of PIS, COFINS and ICMS: U the used demand with its
// exceeded and reactive amounts, N the unconsumed demand, E the energy
// (EnergyTusd: the TUSD part of the energy, divided by TusdEnergyTaxFactor).
struct SimulationNetAmounts {
  double Used = 0;
  double Unconsumed = 0;
  double Energy = 0;
  double EnergyTusd = 0;
};

// How ICMS falls on the demand: mode 3 is mode 2 under resolution 1.
std::int32_t SimulationIcmsMode(const SimulationFat& fat);

// PIS, COFINS and ICMS of the amounts, then the invoice's totals and average
// costs. `freeMarketEnergy` and `freeMarketCharges` are the free-market
// invoices' additions to the supply and to the taxes.
void SimulationInvoiceTotal(const SimulationFat& fat, const SimulationNetAmounts& amounts,
                            SimulationInvoiceTotals& invoice, double freeMarketEnergy = 0,
                            double freeMarketCharges = 0);

// The shown demand amount of a price with the taxes embedded; the price
// becomes that amount over the billed demand when it is not 0.
double SimulationEmbeddedDemand(double& price, double billed, double registered, const SimulationTaxFactors& factors);

// Steps of the computation before the invoices: the record with its period
// quantities, settings, effective rates, working factors and flag charges.
// Fails, leaving `fat` and `factors` as they were, when the rates of the
// record make a divisor 0 or negative (the free-market contract's as well,
// by how ICMS falls on it).
[[nodiscard]] DaoStatus SimulationBillingBase(double StartDate, double EndDate, const std::string& Identification,
                                              const std::vector<SimulationPars>& ParsArrayPtr,
                                              const SimulationVars1& Period, SimulationFat& fat,
                                              SimulationTaxFactors& factors, const SimulationPars*& Pars);

// The six invoices of the period; by default `SimulationComputeInvoices`.
using SimulationInvoices =
    std::function<DaoStatus(SimulationFat& fat, const SimulationPars& Pars, const SimulationTaxFactors& factors)>;

// The invoice record of a period with its six invoices in place of
// `FatArrayPtr` (left as it was on failure). Fails when a total or
// equivalent price of an invoice is not a finite number.
[[nodiscard]] DaoStatus SimulationGetBillings(double StartDate, double EndDate, const std::string& Identification,
                                              const std::vector<SimulationPars>& ParsArrayPtr,
                                              const std::vector<SimulationVars1>& Vars2ArrayPtr,
                                              std::vector<SimulationFat>& FatArrayPtr,
                                              const SimulationInvoices& invoices = {});

}  // namespace vexor
