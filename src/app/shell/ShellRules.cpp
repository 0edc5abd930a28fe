#include "app/shell/ShellRules.h"

#include <array>

#include "units/framework/Unit_.h"

namespace vexor {

std::vector<GraphMenuItem> BuildGraphsMenu(const std::vector<GraphsMenuRow>& rows, std::int32_t CurrentGraph,
                                           bool OrthogonalMode) {
  std::vector<GraphMenuItem> top;
  // The menu being filled per level; a deeper level is the submenu of the
  // last item of the level it follows.
  std::array<std::vector<GraphMenuItem>*, 10> menus{};
  menus[0] = &top;
  std::int32_t previous = 0;
  bool first = true;
  for (const auto& row : rows) {
    const std::int32_t level = row.Level;
    if (level < 0 || level > 9) return {};
    if (first) {
      menus[static_cast<std::size_t>(level)] = &top;
      first = false;
    } else if (level > 0 && level != previous) {
      std::vector<GraphMenuItem>* parent = menus[static_cast<std::size_t>(previous)];
      if (parent == nullptr || parent->empty()) return {};
      parent->back().Submenu.clear();
      menus[static_cast<std::size_t>(level)] = &parent->back().Submenu;
    }
    std::vector<GraphMenuItem>* menu = menus[static_cast<std::size_t>(level)];
    if (menu == nullptr) return {};
    GraphMenuItem item;
    if (row.Code == kGraphsMenuSubmenu) {
      item.Text = row.Caption;
    } else if (row.Code == kGraphsMenuSeparator) {
      item.Separator = true;
    } else {
      item.Text = row.Caption;
      item.Radio = true;
      item.Id = kMenuGraphBase + row.Code;
      if (row.Code == CurrentGraph) {
        item.Checked = true;
        item.Enabled = false;
      }
    }
    menu->push_back(std::move(item));
    previous = level;
  }
  GraphMenuItem sep;
  sep.Separator = true;
  top.push_back(sep);
  GraphMenuItem ortho;
  ortho.Text = "Modo Ortogonal";
  ortho.Id = kMenuOrthogonal;
  ortho.Checked = OrthogonalMode;
  top.push_back(ortho);
  return top;
}

std::vector<GraphMenuItem> EmptyGraphsMenu() {
  GraphMenuItem item;
  item.Text = "<nenhum gráfico disponível>";
  item.Enabled = false;
  return {item};
}

OpenPlan PlanOpenWindows(std::int32_t Command, std::int32_t UnitsCount,
                         const std::function<bool(std::int32_t)>& UnitOpen, std::int32_t FacilitiesCount,
                         const std::function<bool(std::int32_t)>& FacilityOpen) {
  OpenPlan plan;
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

std::int32_t WrapWindowIndex(std::int32_t current, std::int32_t count, bool next) {
  if (count <= 0) return -1;
  if (next) return current + 1 >= count ? 0 : current + 1;
  return current <= 0 ? count - 1 : current - 1;
}

std::int32_t ProgramIconSize(std::int32_t metric) {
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
    if (u != nullptr && u->Id(false).substr(0, 6) == device) out.push_back(u);
  }
  return out;
}

}  // namespace vexor
