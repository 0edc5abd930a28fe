// The texts that name a period of a unit's readings that cannot be shown.
#include "units/framework/UnreadReadings.h"

#include <algorithm>
#include <cmath>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "units/framework/DatabaseWork.h"
#include "units/framework/Unit_.h"

namespace vexor {

namespace {

// days(until): the period's days without readings up to `until`.
template <typename Days>
std::string Awaited(const Unit_& unit, const std::string& unitName, double EndDate, Days&& days) {
  // Without a restore a missing day is the device's own gap, shown as such.
  if (!unit.ServerRestoreRunning()) return {};
  const std::vector<double> missing = days(std::min(EndDate, Now()));
  return missing.empty() ? std::string() : AwaitingRestoreText(unitName, missing);
}

}  // namespace

std::string UnitShownName(const Unit_& unit) { return UnitShownName(unit.Identification(), unit.Id()); }

std::string UnitShownName(const std::string& identification, const std::string& id) {
  return identification.empty() ? id : identification;
}

std::string UnreadPeriodText(const std::string& unitName, double StartDate, double EndDate, const DaoStatus& status) {
  std::string text = Quoted(unitName) + ": as medições de " + FormatGeneralDate(StartDate) + " a " +
                     FormatGeneralDate(EndDate) + " não puderam ser lidas";
  if (!status.ok()) {
    std::string why = status.description();
    while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
    text += " (Erro " + std::to_string(status.number()) + ": " + why + ")";
  }
  return text + ".";
}

std::string UnreadVarsText(const Unit_& unit, std::int32_t VarsSet, double StartDate, double EndDate) {
  const DaoStatus& status = unit.VarsStatus(VarsSet);
  if (status.ok()) return {};
  return UnreadPeriodText(UnitShownName(unit), StartDate, EndDate, status);
}

std::vector<double> DaysWithoutReadings(double StartDate, const std::vector<bool>& present, double until) {
  std::vector<double> days;
  for (std::size_t k = 0; k < present.size(); ++k) {
    const double start = StartDate + static_cast<double>(k) / 96;
    if (start + 1.0 / 96 > until + 1e-9) break;
    if (present[k]) continue;
    // The interval's own day: a hair inside it, whatever the rounding of its start.
    const double day = std::floor(start + 1e-7);
    if (days.empty() || days.back() != day) days.push_back(day);
  }
  return days;
}

std::vector<double> DaysWithoutReadings(const PeriodReadings& readings, double until) {
  std::vector<bool> present = readings.IntervalPresent;
  present.resize(std::min(present.size(), readings.IntervalEnergy.size()));
  return DaysWithoutReadings(readings.StartDate, present, until);
}

std::vector<double> DaysWithoutReadings(double StartDate, double EndDate, const std::vector<double>& intervalEnds,
                                        double until) {
  const std::int64_t count = std::max<std::int64_t>(0, std::llround((EndDate - StartDate) * 96));
  std::vector<bool> present(static_cast<std::size_t>(count), false);
  for (double end : intervalEnds) {
    const std::int64_t k = std::llround((end - StartDate) * 96) - 1;
    if (k >= 0 && k < count) present[static_cast<std::size_t>(k)] = true;
  }
  return DaysWithoutReadings(StartDate, present, until);
}

std::string AwaitingRestoreText(const std::string& unitName, const std::vector<double>& days) {
  std::string list;
  for (std::size_t k = 0; k < days.size();) {
    std::size_t last = k;
    while (last + 1 < days.size() && days[last + 1] == days[last] + 1) ++last;
    if (!list.empty()) list += ", ";
    list += FormatGeneralDate(days[k]);
    if (last > k) list += " a " + FormatGeneralDate(days[last]);
    k = last + 1;
  }
  return Quoted(unitName) + ": faltam as medições de " + list +
         ", que a restauração em andamento traz de volta do servidor.";
}

std::string AwaitedDaysText(const Unit_& unit, double StartDate, double EndDate,
                            const std::vector<double>& intervalEnds) {
  return Awaited(unit, UnitShownName(unit), EndDate,
                 [&](double until) { return DaysWithoutReadings(StartDate, EndDate, intervalEnds, until); });
}

std::string UnreadOrAwaitedText(const Unit_& unit, double StartDate, double EndDate, const DaoStatus& read,
                                const std::vector<double>& intervalEnds) {
  return read.ok() ? AwaitedDaysText(unit, StartDate, EndDate, intervalEnds)
                   : UnreadPeriodText(UnitShownName(unit), StartDate, EndDate, read);
}

std::string AwaitedDaysText(const Unit_& unit, const std::string& unitName, const PeriodReadings& readings,
                            double EndDate) {
  return Awaited(unit, unitName, EndDate, [&](double until) { return DaysWithoutReadings(readings, until); });
}

}  // namespace vexor
