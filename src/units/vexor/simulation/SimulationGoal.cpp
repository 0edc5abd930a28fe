// Goals day by day, the running totals and what is left to consume per day.
#include "units/vexor/simulation/SimulationGoal.h"

#include <algorithm>
#include <cmath>

#include "common/DaySerial.h"
#include "units/vexor/simulation/SimulationUnit.h"

namespace vexor {

namespace {
// Lays a period out as one entry per day and sets the consumption goal of each day beside what was
// measured. A first pass picks the settings in force and the goal by weekday or holiday, a second
// files the day records by date, and a third adds up the consumption. The gap between the two
// running totals at the last day is then shared among the days after the stored data. The output
// array is replaced only at the end, so an error return leaves it as it was.
constexpr double kNoSwitch = 73051;                  // 2100-01-01
constexpr std::int64_t kEndAtMidnightSeconds = 449;  // 00:07:29
}  // namespace

DaoStatus SimulationGetGoal(double StartDate, double EndDate, double MemMassEndDate,
                            const std::vector<SimulationPars>& ParsArrayPtr,
                            const std::vector<SimulationVars1>& Vars1ArrayPtr,
                            std::vector<SimulationMeta>& MetaArrayPtr, const std::vector<std::int32_t>& Holydays) {
  if (ParsArrayPtr.empty()) return DaoStatus(kDaoErrInvalidArgument, "Nenhuma configuração de metas.");
  const double S = SimulationPeriodStart(StartDate);
  const double E = SimulationPeriodEnd(EndDate);
  const double F = DateOnly(S);
  const double Z = DateOnly(E);
  std::int64_t D = static_cast<std::int64_t>(Z - F);
  // An end within the first 449 seconds of a day closes the day before: from the 1st to 00:00 on
  // the 31st gives 30 days, not 31.
  if (SerialToSeconds(E) - SerialToSeconds(Z) <= kEndAtMidnightSeconds) --D;
  if (D < 0) return DaoStatus(kDaoErrInvalidArgument, "Período sem dias.");
  const std::size_t n = static_cast<std::size_t>(D) + 1;
  // Monday 0 to Sunday 6.
  const int w = (Weekday(F) + 5) % 7;

  SimulationMeta m;
  m.Days.assign(n, 0);
  m.Consumption.assign(n, 0);
  m.ConsumptionCumulative.assign(n, 0);
  m.Goal.assign(n, 0);
  m.GoalCumulative.assign(n, 0);
  m.Projected.assign(n, false);
  m.RequiredDaily.assign(n, 0);

  double nextSwitch = 0;
  const SimulationPars* pars = &ParsArrayPtr[0];
  for (std::size_t i = 0; i < n; ++i) {
    const double d = F + static_cast<double>(i);
    // nextSwitch starts at 0 so that the first day looks its settings up; later days search again
    // once the next ValidFrom is reached. The backward scan needs ascending ValidFrom.
    if (d >= nextSwitch) {
      std::size_t k = ParsArrayPtr.size();
      while (k > 0 && ParsArrayPtr[k - 1].ValidFrom > d) --k;
      if (k == 0) {
        pars = &ParsArrayPtr[0];
        nextSwitch = pars->ValidFrom;
      } else {
        pars = &ParsArrayPtr[k - 1];
        nextSwitch = k < ParsArrayPtr.size() ? ParsArrayPtr[k].ValidFrom : kNoSwitch;
      }
    }
    const bool holiday = std::find(Holydays.begin(), Holydays.end(), static_cast<std::int32_t>(d)) != Holydays.end();
    // Goals 0 to 6 follow w, 7 is the holiday: Saturday (5) plus 3 days gives 8 % 7 = 1, Tuesday.
    const double goal = pars->Goals[holiday ? 7 : static_cast<std::size_t>((w + static_cast<int>(i % 7)) % 7)];
    m.Days[i] = d;
    m.Goal[i] = goal;
    m.GoalCumulative[i] = (i == 0 ? 0 : m.GoalCumulative[i - 1]) + goal;
  }
  // Day records that name no day of the period are left out.
  for (std::size_t i = 0; i < n && i < Vars1ArrayPtr.size(); ++i) {
    const double j = std::nearbyint(Vars1ArrayPtr[i].Date - F);
    if (j >= 0 && j < static_cast<double>(n))
      m.Consumption[static_cast<std::size_t>(j)] = Vars1ArrayPtr[i].ActiveEnergy[0];
  }
  for (std::size_t i = 0; i < n; ++i)
    m.ConsumptionCumulative[i] = m.Consumption[i] + (i == 0 ? 0 : m.ConsumptionCumulative[i - 1]);

  // What is left spreads over the projected days themselves: a period that
  // ends at midnight does not count the day after it.
  const double L = DateOnly(MemMassEndDate);
  std::size_t projected = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (L < F + static_cast<double>(i)) ++projected;
  // Goals of 3000 with 1380 consumed and 18 days left give 90 a day; a goal already passed gives a
  // negative rate.
  const double rate =
      projected > 0 ? (m.GoalCumulative[n - 1] - m.ConsumptionCumulative[n - 1]) / static_cast<double>(projected) : 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (L < F + static_cast<double>(i)) {
      m.Projected[i] = true;
      m.RequiredDaily[i] = rate;
    }
  }
  MetaArrayPtr.assign(1, std::move(m));
  return DaoStatus::Ok();
}

}  // namespace vexor
