// How a consumer of a unit's stored readings (a bill, a report, a graph, an
// exportation) names a period it could not read, instead of showing it as
// zeros: the unit as the user named it, the period and why.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/framework/PeriodReadings.h"
#include "units/framework/ServerRestore.h"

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
// The same of interval records stamped with the end of their interval.
std::vector<double> DaysWithoutReadings(double StartDate, double EndDate, const std::vector<double>& intervalEnds,
                                        double until);

// A period read whole but for these days, whose readings the unit's restore
// from the server is still bringing back (after a repair that lost them);
// `unreached`: no session has reached the server since the loss, said too.
std::string AwaitingRestoreText(const std::string& unitName, const std::vector<double>& days, bool unreached = false);
// The same of days nothing can bring back any more, named as the loss that
// took them (cause and date: "perdidas no reparo de 12/12/2026").
std::string LostDaysNoteText(const std::string& unitName, const std::vector<double>& days, RestoreCause cause,
                             double lostAt);

// What stands in for a period's readings that a loss took: Refusal while the
// unit's restore can still bring them back (nothing is made of the period),
// else Note, said with what is made of what the file holds. Both empty for
// every day the loss did not take: a device's own gap, a new unit's days, a
// reading after the loss. Decided from the unit's file alone.
struct MissingReadings {
  std::string Refusal;
  std::string Note;
};
// intervalEnds: the ends of the intervals read.
MissingReadings LostReadingsOf(const Unit_& unit, double StartDate, double EndDate,
                               const std::vector<double>& intervalEnds);
// The same where the intervals are read only when a loss the file keeps
// touches the period (a month's or a year's graph, whose own records are
// sums); nullopt from intervalEnds: not read, nothing named.
MissingReadings LostReadingsOf(const Unit_& unit, double StartDate, double EndDate,
                               const std::function<std::optional<std::vector<double>>()>& intervalEnds);
// The same of a unit's period readings (variable set 4) asked from
// StartDate: their intervals count from it, whatever date their first record has.
MissingReadings LostReadingsOf(const Unit_& unit, const std::string& unitName, double StartDate,
                               const PeriodReadings& readings, double EndDate);

// The Refusal of LostReadingsOf.
std::string AwaitedDaysText(const Unit_& unit, double StartDate, double EndDate,
                            const std::vector<double>& intervalEnds);
// What stands instead of a period whose read gave `read`: its failure named,
// else the Refusal of LostReadingsOf; empty when it can be shown.
std::string UnreadOrAwaitedText(const Unit_& unit, double StartDate, double EndDate, const DaoStatus& read,
                                const std::vector<double>& intervalEnds);

// A stored reading that is not a finite number, where present[k] says the
// interval k has a record: its days named as unread, never taken for 0;
// empty when every one is a number.
std::string NotNumberText(const std::string& unitName, double StartDate, const std::vector<double>& values,
                          const std::vector<bool>& present);

}  // namespace vexor
