// How a consumer of a unit's stored readings (a bill, a report, a graph, an
// exportation) names a period it could not read, instead of showing it as
// zeros: the unit as the user named it, the period and why.
#pragma once

#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/framework/PeriodReadings.h"

namespace vexor {

class Unit_;

// The unit as the user named it (its Id when it has no name).
std::string UnitShownName(const Unit_& unit);
// The same of a name and Id kept apart from the unit (a facility member's own name).
std::string UnitShownName(const std::string& identification, const std::string& id);

// "Loja Gama 2": the period's readings could not be read, and the error.
std::string UnreadPeriodText(const std::string& unitName, double StartDate, double EndDate, const DaoStatus& status);

// The same for the set a unit's last GetVars failed to read; empty when it read.
std::string UnreadVarsText(const Unit_& unit, std::int32_t VarsSet, double StartDate, double EndDate);

// The days (serials of their midnights) with an interval of the period that
// holds no record, up to `until`: present[n] tells whether the interval that
// ends 15 × (n + 1) minutes after StartDate has one.
std::vector<double> DaysWithoutReadings(double StartDate, const std::vector<bool>& present, double until);
// The same of a meter's period readings.
std::vector<double> DaysWithoutReadings(const PeriodReadings& readings, double until);
// The same of interval records stamped with the end of their interval.
std::vector<double> DaysWithoutReadings(double StartDate, double EndDate, const std::vector<double>& intervalEnds,
                                        double until);

// A period read whole but for these days, whose readings the unit's restore
// from the server is still bringing back (after a repair that lost them).
std::string AwaitingRestoreText(const std::string& unitName, const std::vector<double>& days);

// What a bill, report, graph or exportation shows instead of a period read
// whole but for days the unit's running restore still owes: those days, up to
// now, named; empty when no restore runs or no day is owed. intervalEnds: the
// ends of the intervals read.
std::string AwaitedDaysText(const Unit_& unit, double StartDate, double EndDate,
                            const std::vector<double>& intervalEnds);
// What stands instead of a period whose read gave `read`: its failure named,
// else the days a running restore still owes; empty when it can be shown.
std::string UnreadOrAwaitedText(const Unit_& unit, double StartDate, double EndDate, const DaoStatus& read,
                                const std::vector<double>& intervalEnds);
// The same of a meter's period readings, under the name the caller shows.
std::string AwaitedDaysText(const Unit_& unit, const std::string& unitName, const PeriodReadings& readings,
                            double EndDate);

}  // namespace vexor
