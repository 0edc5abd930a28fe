// The exports a stored billing starts by itself, into the formats the unit's
// settings ask for, with copies and the export log; the billing periods.
#pragma once

#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "reports/IReport_.h"
#include "units/framework/UnitTypes.h"
#include "units/nbr14522/Unit_NBR14522.h"

namespace vexor::nbr14522 {

// Every row of "Faturamento histórico" in key order, then the first row of
// "Faturamento atual".
DaoResult<std::vector<ReportPeriod>> GetBillingPeriods(const std::string& DatabasePath);
// Start and end of each period, newest first (the current one, then the past
// ones from the last); {0} when there is none.
DaoResult<std::vector<double>> SimulationGetDates(const std::string& DatabasePath);

// One run for the newest period of `TableName` ("Faturamento histórico" or
// "Faturamento atual"): each format on is asked for what its folder lacks,
// every line of the log carrying the stamp of `now`. A failing format is
// logged with its reason and the run goes on; false when something failed.
bool ExportBilling(const std::string& ExportFolder, const std::string& Id, const std::string& DatabasePath,
                   const std::string& TableName, double now);

// The run as the reading calls it, into the program's exportation folder.
class Nbr14522BillingExport : public INbr14522BillingExport {
 public:
  bool ExportBilling(Unit_NBR14522& unit, const std::string& table) override;
};
Nbr14522BillingExport& ProgramBillingExport();

// Both billing tables, past first (the window's double click in debug mode).
void DebugEx(Unit_NBR14522& unit);

// The writers the exportation-folder maintenance calls for type 50; a writer
// that failed as a whole reports its folder with -1.
ExportWriters Nbr14522ExportWriters();

}  // namespace vexor::nbr14522
