// The graphs menu of a window: the catalogue of its unit family as a tree of
// items, and that tree laid into a Qt menu.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "units/framework/GraphsMenuRow.h"

class QMenu;

namespace vexor {

// Command identifiers of the run-time menus.
inline constexpr std::int32_t kMenuHeading = 999;
inline constexpr std::int32_t kMenuGraphBase = 4000;
inline constexpr std::int32_t kMenuOrthogonal = 4999;

struct GraphMenuItem {
  std::string Text;
  std::int32_t Id = kMenuHeading;
  bool Separator = false;
  bool Radio = false;
  bool Checked = false;
  bool Enabled = true;
  std::vector<GraphMenuItem> Submenu;
  bool operator==(const GraphMenuItem&) const = default;
};

// The whole catalogue as one popup: the current graph bulleted and not
// choosable, "Modo Ortogonal" last behind a separator. Levels above 9 are
// refused (empty result).
std::vector<GraphMenuItem> BuildGraphsMenu(const std::vector<GraphsMenuRow>& rows, std::int32_t CurrentGraph,
                                           bool OrthogonalMode);
// The main window's own graphs menu: the single greyed placeholder.
std::vector<GraphMenuItem> EmptyGraphsMenu();

// Fills a menu with graphs-menu entries; a chosen graph command goes to
// `chosen` with its identifier.
void FillGraphsMenu(QMenu* menu, const std::vector<GraphMenuItem>& items,
                    const std::function<void(std::int32_t ItemId)>& chosen);

}  // namespace vexor
