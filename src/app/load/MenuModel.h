// The menus of units, facilities and groups as plain data: built by the
// loader from the loaded lists and the settings database, shown by the main
// window through IMenuSink_.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vexor {

enum class MenuKind : std::int32_t { Units = 0, Facilities = 1, Groups = 2 };

// What choosing an entry does. Kind and index travel together, so no count of
// units can make a unit entry collide with the operation panel or a facility.
enum class MenuActionKind : std::int32_t {
  None,            // separators, placeholders, entries that only lead to a submenu
  Unit,            // the unit at Index of the unit list
  OperationPanel,  // "Painel de operação"
  Facility,        // the facility at Index of the facility list
  Group,           // the group Index
};

struct MenuAction {
  MenuActionKind Kind = MenuActionKind::None;
  std::int32_t Index = 0;

  bool operator==(const MenuAction&) const = default;
};

struct MenuEntry {
  std::string Text;
  bool Separator = false;
  bool Enabled = true;
  MenuAction Action;
  std::vector<MenuEntry> Submenu;

  bool operator==(const MenuEntry&) const = default;
};

// How a kind sits on the menu bar.
enum class MenuPlacement : std::int32_t {
  Hidden,   // the menu-bar entry is hidden (and keeps its old popup)
  Default,  // the default menu is the entry's popup
  Custom,   // the custom menu is the entry's popup
  Both,     // the custom menu, a separator and an entry leading to the default menu
};

struct KindMenu {
  MenuPlacement Placement = MenuPlacement::Default;
  // The popup of the menu-bar entry (empty when hidden).
  std::vector<MenuEntry> Popup;
  // Whether the kind has a default menu, and where it is inside Popup: the
  // popup itself (Default) or the submenu of its last entry (Both).
  bool HasDefaultMenu = false;

  bool operator==(const KindMenu&) const = default;
};

struct MenusModel {
  std::array<KindMenu, 3> Kinds;
  // "&Gráficos" and "&Janela" are shown when any menu flag is set; never hidden here.
  bool ShowGraphsAndWindow = false;

  bool operator==(const MenusModel&) const = default;
};

// Menu-bar captions of the kinds, as the main window's entries read.
inline constexpr std::array<const char*, 3> kMenuBarCaptions = {"&Unidades", "&Instalações", "G&rupos"};

// The main window's side: replaces the three menu-bar popups and the
// visibility of their entries.
class IMenuSink_ {
 public:
  virtual void ApplyMenus(const MenusModel& menus) = 0;

 protected:
  ~IMenuSink_() = default;
};

// One custom menu row: "Item - Id" (the dotted path), "Item - rótulo" and the
// third field (the unit's key for units).
struct CustomMenuRow {
  std::string Path;
  std::string Label;
  std::string Target;
};

// The six flags of the first row of "Configurações" (default, custom per kind).
struct MenuFlags {
  std::array<bool, 3> Default{true, true, true};
  std::array<bool, 3> Custom{false, false, false};
};

// What the builder reads of the loaded lists.
struct MenuSources {
  // Captions of the units in list order (GetUnitMenuCaption) and their keys.
  std::vector<std::string> UnitCaptions;
  std::vector<std::string> UnitKeys;
  // Identifications of the facilities in list order.
  std::vector<std::string> FacilityCaptions;
  MenuFlags Flags;
  std::array<std::vector<CustomMenuRow>, 3> CustomRows;
};

// Lines telling why a custom row was left out.
MenusModel BuildMenus(const MenuSources& sources, std::vector<std::string>* skipped = nullptr);

}  // namespace vexor
