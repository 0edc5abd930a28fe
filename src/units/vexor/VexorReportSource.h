// The registrar unit as a report source: its analysis reports over the
// simulation of a period, kept in the unit's work area between the screen
// assembly and the prints that follow it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/EventHandler.h"
#include "common/Holidays.h"
#include "platform/DaoStatus.h"
#include "reports/IReport_.h"
#include "reports/UnitSources.h"
#include "units/vexor/simulation/SimulationFaults.h"
#include "units/vexor/simulation/SimulationGoal.h"
#include "units/vexor/simulation/SimulationTypes.h"

namespace vexor {

class SimulationProgress;
class Unit_Vexor;

// The simulation results of the last screen assembly, and the period they are of.
struct SimulationWorkArea {
  ::vexor::DayTypeCounts DayTypeCounts{};
  std::vector<SimulationFat> Billings;
  std::vector<SimulationInt> Faults;
  std::vector<SimulationMeta> Goals;
  std::vector<SimulationPars> Pars;
  std::vector<SimulationVars0> Vars0;
  std::vector<SimulationVars1> Days;
  std::vector<SimulationVars1> PeriodTotals;
  std::vector<SimulationVars3> Weeks;
  double StartDate = 0;
  double EndDate = 0;
  // Set only once every step of the period succeeded.
  bool Valid = false;
  void Clear() { *this = SimulationWorkArea{}; }
};

// What the assembly needs of the program around it (the window layer sets it).
struct VexorReportServices {
  SimulationProgress* Progress = nullptr;
  // One message box for a failure.
  std::function<void(const std::string& text)> Message;
  // The printable bottom of a printer page in report units.
  std::function<double()> PageBottom;
};

// The registrar's holidays of a period: the whole days from floor(start) to
// floor(end), so that a period starting after noon keeps its first day's holiday.
std::vector<std::int32_t> RegistrarHolidays(double startDate, double endDate);

// The ends of the intervals of records read, as the days a restore still owes are found from them.
std::vector<double> IntervalEnds(const std::vector<SimulationVars0>& records);

class VexorReportSource : public UnitReportSource {
 public:
  explicit VexorReportSource(Unit_Vexor& unit);
  ~VexorReportSource() override;

  std::vector<classReport> AssemblyReports(double StartDate, double EndDate, const ReportTextMeter& OutputDevice,
                                           const ReportAssemblyOptions& AssemblyOptions = {}) override;
  ReportPeriodDates GetPeriodDates() override;

  void SetServices(VexorReportServices services) { services_ = std::move(services); }
  const SimulationWorkArea& WorkArea() const { return work_; }
  // True while an assembly runs: the progress window lets events in meanwhile.
  bool Busy() const { return busy_; }
  // Runs while busy (the exportation's own runs); events that came in are
  // raised again afterwards, so windows and panels rebuild then.
  void RunBusy(const std::function<void()>& work);
  // The simulation steps of a period into the work area (progress after
  // each step); a failure empties it and says why.
  DaoStatus Simulate(double StartDate, double EndDate);

 private:
  void OnUnitEvent(std::int32_t code);

  Unit_Vexor& unit_;
  SimulationWorkArea work_;
  VexorReportServices services_;
  bool busy_ = false;
  std::vector<std::int32_t> deferred_;
  std::vector<ReportPeriod> lastPeriods_;
  std::unique_ptr<EventHandler> mEventHandler_;
};

}  // namespace vexor
