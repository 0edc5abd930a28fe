// The rules of the flow (unit type 4) and quantities (type 5) registrar
// windows, free of widgets: what each value box shows, the graphs menu and
// what its commands do.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/GraphsMenu.h"

namespace vexor {

// Box 4r + k (row r the channel r + 1, column k 0 to 3): the variable of the
// current-values set it shows and its caption from the channel's
// identification and unit text.
struct ChannelsValueBox {
  std::int32_t Var = 0;
  std::string Caption;
};
ChannelsValueBox ChannelsBox(std::int32_t UnitType, std::int32_t Row, std::int32_t Column,
                             const std::string& Identification, const std::string& UnitText);

// The first graph code of the type (2000 flow, 3000 quantities) and the
// graphs menu's command count (24, or 33 with the orthogonal mode's).
std::int32_t ChannelsFirstGraph(std::int32_t UnitType);
std::int32_t ChannelsMenuCommands(std::int32_t UnitType);
// The quantities window's orthogonal-mode command.
inline constexpr std::int32_t kChannelsOrthogonalCommand = 4032;

// The menu: one submenu per channel, a separator, one per channel for the
// days (" (diário)"); the quantities menu then a separator and "Modo
// ortogonal", checked while the graph draws in that mode. The graph shown is
// bulleted and disabled.
std::vector<GraphMenuItem> ChannelsGraphsMenu(std::int32_t UnitType, const std::array<std::string, 4>& Channels,
                                              std::int32_t ShownGraph, bool OrthogonalMode);

// What a command does: the graph code to show, kChannelsToggleOrthogonal, or
// nothing for an identifier outside the menu.
inline constexpr std::int32_t kChannelsToggleOrthogonal = -1;
std::optional<std::int32_t> ChannelsMenuCommand(std::int32_t UnitType, std::int32_t ItemId);

}  // namespace vexor
