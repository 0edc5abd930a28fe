// The rules of the analyser's window without its widgets: display prefixes,
// the captions of the present values, day navigation and the graphs menu
// with its marks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/LocaleInfo.h"
#include "ui/GraphsMenu.h"
#include "units/legacy/cvm96/CVM96Record.h"
#include "units/legacy/ui/LegacyWindowRules.h"

namespace vexor {

using CVM96GroupScale = LegacyGroupScale;
[[nodiscard]] inline CVM96GroupScale CVM96ScaleOf(std::int32_t code) { return LegacyScaleOf(code); }

// Captions of the 21 present-value labels: voltages (line, then phase),
// currents, P, Q, S, Corr, FP, f, the mean distortions and the stamp. Groups
// 0 to 2 of `scales` are voltages, currents and powers.
[[nodiscard]] std::array<std::string, 21> CVM96NowCaptions(const CVM96IntervalVars& record,
                                                           const std::array<CVM96GroupScale, 3>& scales,
                                                           const LocaleInfo& locale = CurrentLocale());

// The day a navigation button leads to (0 "<<<" a month back ... 5 ">>>" a
// month on, 6 "hoje"), clamped to the stored days; the reference day when a
// clamp gives 0 (a unit without stored data).
[[nodiscard]] inline double CVM96NavigateDay(std::int32_t Index, double LcDate, double ReferenceDate,
                                             double StartDate, double EndDate) {
  return LegacyNavigateDay(Index, LcDate, ReferenceDate, StartDate, EndDate);
}

inline constexpr std::int32_t kCVM96MenuEntries = 177;
inline constexpr std::int32_t kCVM96Orthogonal = 176;

// The analyser's graphs menu: "Demanda" over the three phases as the current graph.
class CVM96GraphMenu : public LegacyGraphMenu {
 public:
  CVM96GraphMenu();
};

}  // namespace vexor
