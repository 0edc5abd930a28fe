// The rules the analysers' windows share, without widgets: display prefixes,
// day navigation and the graphs menu with its marks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/GraphsMenu.h"

namespace vexor {

// Prefix and divisor of a quantity group from its display-unit code: 1 "k",
// 2 "M", anything else none.
struct LegacyGroupScale {
  std::string Prefix;
  double Factor = 1;
};
[[nodiscard]] LegacyGroupScale LegacyScaleOf(std::int32_t code);

// The day a navigation button leads to (0 "<<<" a month back ... 5 ">>>" a
// month on, 6 "hoje"), clamped to the stored days; the reference day when a
// clamp gives 0 (a unit without stored data).
[[nodiscard]] double LegacyNavigateDay(std::int32_t Index, double LcDate, double ReferenceDate, double StartDate,
                                       double EndDate);

// One submenu of a graphs menu: its title and entry captions, "|" between
// groups; a null title is a separator of the root menu.
struct LegacyGraphSubmenu {
  const char* Title;
  std::vector<std::string> Entries;
};

// States of the graph entries (0, 8 checked, 10 current), the current one
// and the "Modo ortogonal" entry after the last graph.
class LegacyGraphMenu {
 public:
  LegacyGraphMenu(const std::vector<LegacyGraphSubmenu>* menus, std::int32_t entries, std::int32_t current);
  [[nodiscard]] std::vector<GraphMenuItem> Build() const;
  // The orthogonal entry toggles; a graph entry becomes the current one;
  // anything else does nothing.
  void Click(std::int32_t ItemId);
  [[nodiscard]] std::int32_t State(std::int32_t position) const { return states_.at(static_cast<std::size_t>(position)); }
  [[nodiscard]] std::int32_t CurrentGraphItem() const { return current_; }
  [[nodiscard]] std::int32_t Orthogonal() const { return static_cast<std::int32_t>(states_.size()) - 1; }

 private:
  const std::vector<LegacyGraphSubmenu>* menus_;
  std::vector<std::int32_t> states_;
  std::int32_t current_;
};

}  // namespace vexor
