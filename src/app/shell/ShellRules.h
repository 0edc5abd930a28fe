// Rules of the main window that need no window: the window commands' plans,
// identity mismatch handling.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/GraphsMenu.h"

namespace vexor {

class Unit_;

inline constexpr std::int32_t kSysCommandHide = 16;

// Which windows a window command 9 to 12 opens: indices of units and of
// facilities not yet open, at most 20 new windows per command.
inline constexpr std::int32_t kMaxNewWindows = 20;
struct OpenPlan {
  std::vector<std::int32_t> Units;
  std::vector<std::int32_t> Facilities;
  bool operator==(const OpenPlan&) const = default;
};
OpenPlan PlanOpenWindows(std::int32_t Command, std::int32_t UnitsCount,
                         const std::function<bool(std::int32_t)>& UnitOpen, std::int32_t FacilitiesCount,
                         const std::function<bool(std::int32_t)>& FacilityOpen);

// The place after (next) or before the current one among count, wrapping.
std::int32_t WrapWindowIndex(std::int32_t current, std::int32_t count, bool next);

// The size of the application icon drawn for a window-system icon metric:
// the first of 16, 20, 24, 32, 48, 64 and 128 pixels not smaller than it (128
// above that).
std::int32_t ProgramIconSize(std::int32_t metric);

// The queued text of an identity mismatch.
std::string IdMismatchPrompt(const std::string& expected, const std::string& found);
// The maker's registrars answer for every channel of one device.
bool IsRegistrarType(std::int32_t UnitType);
// The units an identity mismatch of source locks: the source alone, or for a
// registrar every unit whose Id shares its first six characters.
std::vector<Unit_*> IdMismatchTargets(const std::vector<Unit_*>& units, Unit_& source);

}  // namespace vexor
