#include "ui/GraphsMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <array>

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

void FillGraphsMenu(QMenu* menu, const std::vector<GraphMenuItem>& items,
                    const std::function<void(std::int32_t ItemId)>& chosen) {
  // clear() leaves the submenus of an earlier filling alive as children of
  // the menu, and the main window refills its menu whenever a menu opens:
  // they go, later, as a command of theirs may be running now.
  for (QMenu* old : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) old->deleteLater();
  menu->clear();
  // The graphs of a level are radio items: in an exclusive group the style
  // draws them with a bullet, not a check box. A refilled menu drops the
  // group of its earlier filling.
  for (QActionGroup* old : menu->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly)) delete old;
  QActionGroup* radios = nullptr;
  for (const GraphMenuItem& item : items) {
    if (item.Separator) {
      menu->addSeparator();
    } else if (!item.Submenu.empty()) {
      FillGraphsMenu(menu->addMenu(QString::fromStdString(item.Text)), item.Submenu, chosen);
    } else {
      QAction* a = menu->addAction(QString::fromStdString(item.Text));
      a->setData(item.Id);
      a->setEnabled(item.Enabled && item.Id != kMenuHeading);
      if (item.Radio || item.Checked) {
        a->setCheckable(true);
        a->setChecked(item.Checked);
      }
      if (item.Radio) {
        if (radios == nullptr) {
          radios = new QActionGroup(menu);
          radios->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        }
        radios->addAction(a);
      }
      if (item.Id >= kMenuGraphBase) {
        const std::int32_t id = item.Id;
        QObject::connect(a, &QAction::triggered, menu, [chosen, id] { chosen(id); });
      }
    }
  }
}

}  // namespace vexor
