/*
 * Answers questions for the main window without keeping state or touching a window. Callers pass
 * in counts, callbacks and pointers, and carry out the result themselves. IdMismatchTargets relies
 * on IsRegistrarType to choose between one unit and a whole device.
 */
#include "app/shell/ShellRules.h"

#include <array>

#include "units/framework/Unit_.h"

namespace vexor {

OpenPlan PlanOpenWindows(std::int32_t Command, std::int32_t UnitsCount,
                         const std::function<bool(std::int32_t)>& UnitOpen, std::int32_t FacilitiesCount,
                         const std::function<bool(std::int32_t)>& FacilityOpen) {
  OpenPlan plan;
  // Shared by both loops, so units use up the limit first: with command 12, 15 closed units leave
  // room for 5 facilities. Windows already open do not count.
  std::int32_t created = 0;
  if (Command == 9 || Command == 12) {
    for (std::int32_t i = 0; i < UnitsCount && created < kMaxNewWindows; ++i) {
      if (UnitOpen(i)) continue;
      ++created;
      plan.Units.push_back(i);
    }
  }
  if (Command == 10 || Command == 12) {
    for (std::int32_t i = 0; i < FacilitiesCount && created < kMaxNewWindows; ++i) {
      if (FacilityOpen(i)) continue;
      ++created;
      plan.Facilities.push_back(i);
    }
  }
  return plan;
}

// With no current window (-1), next gives 0 and previous gives count - 1; an empty set gives -1.
std::int32_t WrapWindowIndex(std::int32_t current, std::int32_t count, bool next) {
  if (count <= 0) return -1;
  if (next) return current + 1 >= count ? 0 : current + 1;
  return current <= 0 ? count - 1 : current - 1;
}

std::int32_t ProgramIconSize(std::int32_t metric) {
  // The sizes must stay ascending, as the first fit wins: 22 gives 24.
  for (std::int32_t size : {16, 20, 24, 32, 48, 64}) {
    if (size >= metric) return size;
  }
  return 128;
}

std::string IdMismatchPrompt(const std::string& expected, const std::string& found) {
  return "O Sistema encontrou a unidade \"" + found + "\" onde era esperada a \"" + expected +
         "\". Para evitar a corrupção de dados, o Sistema não acessará a unidade durante esta sessão.";
}

bool IsRegistrarType(std::int32_t UnitType) { return UnitType >= -1 && UnitType <= 3; }

std::vector<Unit_*> IdMismatchTargets(const std::vector<Unit_*>& units, Unit_& source) {
  if (!IsRegistrarType(source.UnitType())) return {&source};
  const std::string device = source.Id(false).substr(0, 6);
  std::vector<Unit_*> out;
  for (Unit_* u : units) {
    // An Id shorter than six characters is compared whole.
    if (u != nullptr && u->Id(false).substr(0, 6) == device) out.push_back(u);
  }
  return out;
}

}  // namespace vexor
