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

namespace vexor {

// Prefix and divisor of a quantity group from its display-unit code: 1 "k",
// 2 "M", anything else none.
struct CVM96GroupScale {
  std::string Prefix;
  double Factor = 1;
};
[[nodiscard]] CVM96GroupScale CVM96ScaleOf(std::int32_t code);

// Captions of the 21 present-value labels: voltages (line, then phase),
// currents, P, Q, S, Corr, FP, f, the mean distortions and the stamp. Groups
// 0 to 2 of `scales` are voltages, currents and powers.
[[nodiscard]] std::array<std::string, 21> CVM96NowCaptions(const CVM96IntervalVars& record,
                                                           const std::array<CVM96GroupScale, 3>& scales,
                                                           const LocaleInfo& locale = CurrentLocale());

// The day a navigation button leads to (0 "<<<" a month back ... 5 ">>>" a
// month on, 6 "hoje"), clamped to the stored days; the reference day when a
// clamp gives 0 (a unit without stored data).
[[nodiscard]] double CVM96NavigateDay(std::int32_t Index, double LcDate, double ReferenceDate, double StartDate,
                                      double EndDate);

inline constexpr std::int32_t kCVM96MenuEntries = 177;
inline constexpr std::int32_t kCVM96Orthogonal = 176;

// States of the graph entries (0, 8 checked, 10 current) and the current one.
class CVM96GraphMenu {
 public:
  CVM96GraphMenu();
  [[nodiscard]] std::vector<GraphMenuItem> Build() const;
  void Click(std::int32_t ItemId);
  [[nodiscard]] std::int32_t State(std::int32_t position) const { return states_.at(static_cast<std::size_t>(position)); }
  [[nodiscard]] std::int32_t CurrentGraphItem() const { return current_; }

 private:
  std::array<std::int32_t, kCVM96MenuEntries> states_{};
  std::int32_t current_ = 19;
};

}  // namespace vexor
