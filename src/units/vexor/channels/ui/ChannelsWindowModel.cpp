/*
 * Maps the registrar type and a box position or menu position to variables, captions and graph
 * codes. Building the menu and decoding a click share one numbering: an item's index is added to
 * the menu base for its identifier and to the type's first graph for its graph code. The functions
 * keep no state, so both sides must be called with the same type.
 */
#include "units/vexor/channels/ui/ChannelsWindowModel.h"

#include "units/framework/ChannelsVarIds.h"

namespace vexor {

namespace cv = channel_vars;

// Any type other than 5 takes the flow branch. The variable and caption tables are indexed by the
// same column, so their orders must match.
ChannelsValueBox ChannelsBox(std::int32_t UnitType, std::int32_t Row, std::int32_t Column,
                             const std::string& Identification, const std::string& UnitText) {
  static const char* const kFlow[] = {" (vol. d) [", " (vol. r) [", " (tot. d) [", " (tot. r) ["};
  static const char* const kQuantities[] = {" [", " (med) [", " (min) [", " (max) ["};
  const std::size_t k = static_cast<std::size_t>(Column & 3);
  ChannelsValueBox b;
  if (UnitType == 5) {
    const std::int32_t vars[] = {cv::TemperatureNow(Row), cv::TemperatureMean(Row), cv::TemperatureMin(Row),
                                 cv::TemperatureMax(Row)};
    b.Var = vars[k];
    b.Caption = Identification + kQuantities[k] + UnitText + "]";
  } else {
    const std::int32_t vars[] = {cv::Volume(Row, 1), cv::Volume(Row, 2), cv::Totaliser(Row, 1),
                                 cv::Totaliser(Row, 2)};
    b.Var = vars[k];
    b.Caption = Identification + kFlow[k] + UnitText + "]";
  }
  return b;
}

std::int32_t ChannelsFirstGraph(std::int32_t UnitType) { return UnitType == 5 ? 3000 : 2000; }

// Eight submenus of three commands make 24 for flow; eight of four make 32 for quantities, plus
// the orthogonal mode's.
std::int32_t ChannelsMenuCommands(std::int32_t UnitType) { return UnitType == 5 ? 33 : 24; }

std::vector<GraphMenuItem> ChannelsGraphsMenu(std::int32_t UnitType, const std::array<std::string, 4>& Channels,
                                              std::int32_t ShownGraph, bool OrthogonalMode) {
  const bool quantities = UnitType == 5;
  const std::vector<std::string> commands =
      quantities ? std::vector<std::string>{"Temperatura Média", "Temperatura Mínima", "Temperatura Máxima", "",
                                            "Todas"}
                 : std::vector<std::string>{"Volume Direto", "Volume Reverso", "", "Volume Líquido"};
  const std::int32_t perChannel = quantities ? 4 : 3;
  const std::int32_t shown = ShownGraph - ChannelsFirstGraph(UnitType);
  GraphMenuItem separator;
  separator.Separator = true;
  std::vector<GraphMenuItem> menu;
  for (std::int32_t d = 0; d < 2; ++d) {
    if (d == 1) menu.push_back(separator);
    for (std::int32_t n = 0; n < 4; ++n) {
      GraphMenuItem sub;
      sub.Text = Channels[static_cast<std::size_t>(n)] + (d == 1 ? " (diário)" : "");
      // Daily submenus follow the four interval ones: the third channel's daily submenu starts at
      // (4 + 2) * 4 = 24 for quantities, graph 3024, and at 18 for flow, graph 2018.
      std::int32_t index = (4 * d + n) * perChannel;
      for (const std::string& text : commands) {
        // A separator uses no index, so "Volume Líquido" is the third command of its submenu, not
        // the fourth.
        if (text.empty()) {
          sub.Submenu.push_back(separator);
          continue;
        }
        GraphMenuItem item;
        item.Text = text;
        item.Id = kMenuGraphBase + index;
        item.Radio = true;
        item.Checked = index == shown;
        item.Enabled = index != shown;
        sub.Submenu.push_back(item);
        ++index;
      }
      menu.push_back(sub);
    }
  }
  if (quantities) {
    menu.push_back(separator);
    GraphMenuItem mode;
    mode.Text = "Modo ortogonal";
    mode.Id = kChannelsOrthogonalCommand;
    mode.Checked = OrthogonalMode;
    menu.push_back(mode);
  }
  return menu;
}

std::optional<std::int32_t> ChannelsMenuCommand(std::int32_t UnitType, std::int32_t ItemId) {
  const std::int32_t index = ItemId - kMenuGraphBase;
  if (index < 0 || index >= ChannelsMenuCommands(UnitType)) return std::nullopt;
  // Tested before the sum below, which would turn the toggle into a graph code.
  if (UnitType == 5 && ItemId == kChannelsOrthogonalCommand) return kChannelsToggleOrthogonal;
  return ChannelsFirstGraph(UnitType) + index;
}

}  // namespace vexor
