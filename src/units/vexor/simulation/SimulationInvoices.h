// The six invoices of a billing period: four regulated tariffs, then the two
// free-market ones that compare themselves with the regulated totals.
#pragma once

#include "units/vexor/simulation/SimulationBillings.h"

namespace vexor {

// Fills Blue, Green, Conventional, Special, FreeBlue and FreeGreen of a
// record that `SimulationBillingBase` prepared, in that order.
void SimulationComputeInvoices(SimulationFat& fat, const SimulationPars& Pars, const SimulationTaxFactors& factors);

}  // namespace vexor
