/*
 * Turns the captions, keys, flags and custom rows of MenuSources into the popups of the three
 * kinds, as plain data with no window involved. BuildMenus takes the kinds in turn, has the
 * default and the custom list built where their flags ask for them, and places them alone,
 * together or not at all. Unit and facility entries carry list positions, so a model holds only
 * for the lists it was built from.
 */
#include "app/load/MenuModel.h"

#include <utility>

#include "common/MenuPath.h"

namespace vexor {

namespace {

constexpr std::array<const char*, 3> kEmptyDefault = {"<nenhuma unidade configurada>",
                                                      "<nenhuma instalação configurada>", "<nenhum grupo configurado>"};
constexpr std::array<const char*, 3> kAllEntry = {"Todas as unidades", "Todas as instalações", "Todos os grupos"};
constexpr const char* kEmptyCustom = "<nenhum item personalizado>";
constexpr std::size_t kMaxPathParts = kMenuPathParts;

MenuEntry Item(std::string text, MenuAction action) {
  MenuEntry e;
  e.Text = std::move(text);
  e.Action = action;
  return e;
}

MenuEntry Separator() {
  MenuEntry e;
  e.Separator = true;
  return e;
}

MenuEntry Placeholder(const char* text) {
  MenuEntry e;
  e.Text = text;
  e.Enabled = false;
  return e;
}

// Kind 2 has no list to read here, so its default menu is the placeholder alone. The operation
// panel entry needs at least one unit; without one the units' menu falls to the placeholder too.
std::vector<MenuEntry> DefaultMenu(const MenuSources& sources, int kind) {
  std::vector<MenuEntry> popup;
  if (kind == 0 && !sources.UnitCaptions.empty()) {
    popup.push_back(Item("Painel de operação", {MenuActionKind::OperationPanel, 0}));
    popup.push_back(Separator());
    for (std::size_t i = 0; i < sources.UnitCaptions.size(); ++i)
      popup.push_back(Item(sources.UnitCaptions[i], {MenuActionKind::Unit, static_cast<std::int32_t>(i)}));
  } else if (kind == 1) {
    for (std::size_t i = 0; i < sources.FacilityCaptions.size(); ++i)
      popup.push_back(Item(sources.FacilityCaptions[i], {MenuActionKind::Facility, static_cast<std::int32_t>(i)}));
  }
  if (popup.empty()) popup.push_back(Placeholder(kEmptyDefault[kind]));
  return popup;
}

// The tree of a custom menu from its rows in key order: each row starts a new
// entry at the first level where its path differs from the entry before.
std::vector<MenuEntry> CustomMenu(const MenuSources& sources, int kind, std::vector<std::string>* skipped) {
  std::vector<MenuEntry> popup;
  std::array<std::int32_t, kMaxPathParts> pathNumber;
  pathNumber.fill(-1);
  // The entry at each level that deeper rows go under.
  std::array<MenuEntry*, kMaxPathParts> current{};
  for (const CustomMenuRow& row : sources.CustomRows[kind]) {
    const std::vector<std::int32_t> parts = SplitMenuPath(row.Path);
    bool valid = true;
    // One negative part rejects the whole row, which also keeps -1 free to mean "no number yet" in
    // pathNumber.
    for (std::int32_t p : parts) valid = valid && p >= 0;
    if (!valid) {
      if (skipped) {
        skipped->push_back("Item de menu personalizado \"" + row.Label + "\" ignorado: caminho \"" + row.Path +
                           "\" inválido.");
      }
      continue;
    }
    MenuAction action;
    if (kind == 0) {
      for (std::size_t i = 0; i < sources.UnitKeys.size(); ++i) {
        if (sources.UnitKeys[i] == row.Target) {
          action = {MenuActionKind::Unit, static_cast<std::int32_t>(i)};
          break;
        }
      }
    }
    bool started = false;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      // After "1.1", a row "1.2" matches at the first level and adds one entry under the entry of
      // 1. A row "2.1" differs at once and adds two entries, one per level, both with its own
      // label. A path equal to the one before adds nothing.
      if (!started && pathNumber[k] == parts[k]) continue;
      started = true;
      pathNumber[k] = parts[k];
      // Deeper numbers belong to the entry just left. If they stayed, the rows "1.1", "2", "2.1"
      // would lose the last one, its 1 still matching.
      for (std::size_t d = k + 1; d < kMaxPathParts; ++d) {
        pathNumber[d] = -1;
        current[d] = nullptr;
      }
      std::vector<MenuEntry>& menu = k == 0 ? popup : current[k - 1]->Submenu;
      menu.push_back(row.Label == "-" ? Separator() : Item(row.Label, action));
      // Taken after push_back, which may move the vector's entries; growing a Submenu does not
      // move the entry that owns it.
      current[k] = &menu.back();
    }
  }
  if (popup.empty()) popup.push_back(Placeholder(kEmptyCustom));
  return popup;
}

}  // namespace

MenusModel BuildMenus(const MenuSources& sources, std::vector<std::string>* skipped) {
  MenusModel model;
  for (int kind = 0; kind < 3; ++kind) {
    const bool withDefault = sources.Flags.Default[kind];
    const bool withCustom = sources.Flags.Custom[kind];
    KindMenu& menu = model.Kinds[kind];
    menu.HasDefaultMenu = withDefault;
    std::vector<MenuEntry> defaults = withDefault ? DefaultMenu(sources, kind) : std::vector<MenuEntry>{};
    std::vector<MenuEntry> custom = withCustom ? CustomMenu(sources, kind, skipped) : std::vector<MenuEntry>{};
    if (withDefault && withCustom) {
      menu.Placement = MenuPlacement::Both;
      custom.push_back(Separator());
      MenuEntry all = Item(kAllEntry[kind], {});
      all.Submenu = std::move(defaults);
      custom.push_back(std::move(all));
      menu.Popup = std::move(custom);
    } else if (withDefault) {
      menu.Placement = MenuPlacement::Default;
      menu.Popup = std::move(defaults);
    } else if (withCustom) {
      menu.Placement = MenuPlacement::Custom;
      menu.Popup = std::move(custom);
    } else {
      menu.Placement = MenuPlacement::Hidden;
    }
    model.ShowGraphsAndWindow = model.ShowGraphsAndWindow || withDefault || withCustom;
  }
  return model;
}

}  // namespace vexor
