// What the simulation needs of a registrar meter or a virtual unit: where its
// data are, its members, and the settings cache it owns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DaoStatus.h"
#include "units/vexor/simulation/SimulationTypes.h"

namespace vexor {

class SimulationUnit;

struct SimulationMember {
  SimulationUnit* Unit = nullptr;
  double K = 0;
  bool Master = false;
};

// Fixed steps of the simulation, in days.
inline constexpr double kHalfInterval = 0.005208333333333333;         // 7 min 30 s
inline constexpr double kHalfIntervalLess1s = 0.0051967592592592595;  // 7 min 29 s
inline constexpr double kOneHour = 0.041666666666666664;

// The period bounds of a load: the middle of its first interval and one
// second before the middle of the first interval after it.
double SimulationPeriodStart(double startDate);
double SimulationPeriodEnd(double endDate);

class SimulationUnit {
 public:
  virtual ~SimulationUnit() = default;

  // The unit database: the meter's tables, or a virtual unit's own.
  virtual std::string SimulationDatabase() const = 0;
  // 1 to 4; 0 for a virtual unit.
  virtual std::int32_t SimulationMeter() const = 0;
  virtual bool SimulationIsVirtual() const = 0;
  // A virtual unit's members in list order; members that went away are left out.
  virtual std::vector<SimulationMember> SimulationMembers() const = 0;
  virtual std::string SimulationIdentification() const = 0;

  // The settings cache (the records of the last load and its bounds).
  std::vector<SimulationPars> ParsCache;
  double ParsCacheStart = 0;
  double ParsCacheEnd = 0;
  bool ParsCacheStale = false;
  // Loads from the database that succeeded; tests and benchmarks count them.
  std::int64_t ParsLoads = 0;
};

// The member whose settings and billing periods a virtual unit takes: the
// last flagged master from position 1 on, else the first; null without members.
SimulationUnit* SimulationMasterMember(const SimulationUnit& unit);

}  // namespace vexor
