// The composite period's invoice record for the invoice reports.
#pragma once

#include "support/ReportDisplayList.h"
#include "units/vexor/invoices/InvoiceReports.h"
#include "units/vexor/simulation/SimulationBillings.h"
#include "units/vexor/simulation/composite_fixture.h"

namespace vexor::test {

// The record of the composite period, billed as the simulation tests bill it.
inline SimulationFat CompositeFat(const SimulationPars& p = CompositePars()) {
  std::vector<SimulationFat> fats;
  const DaoStatus st =
      SimulationGetBillings(DateSerial(2014, 3, 1), DateSerial(2014, 4, 1), "Medidor", {p}, {CompositePeriod()}, fats);
  EXPECT_TRUE(st.ok()) << st.description();
  return fats.empty() ? SimulationFat{} : fats[0];
}

}  // namespace vexor::test
