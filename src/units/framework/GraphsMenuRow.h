// A row of the graphs menu table a unit family hands the shell's menu builder.
// Header-only: the families include it without linking the framework.
#pragma once

#include <cstdint>
#include <string>

namespace vexor {

inline constexpr std::int32_t kGraphsMenuSubmenu = -1;
inline constexpr std::int32_t kGraphsMenuSeparator = -2;

struct GraphsMenuRow {
  // 0 top menu, 1 inside a submenu, 2 inside a submenu of a submenu.
  std::int32_t Level = 0;
  std::string Caption;
  // kGraphsMenuSubmenu (its entries follow at the next level),
  // kGraphsMenuSeparator (empty caption) or a graph code.
  std::int32_t Code = 0;

  bool operator==(const GraphsMenuRow&) const = default;
};

}  // namespace vexor
