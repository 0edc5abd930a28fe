/*
 * Follows the graphs menu through its two stages: catalogue rows become a tree of items, and the
 * tree becomes actions in a QMenu. The first two tests flatten the tree to strings, so that level,
 * text, id and flags are compared in one go. The last one fills a real menu twice and triggers an
 * entry, to see that a refill replaces the old content and that the callback gets the item's id.
 */
#include "ui/GraphsMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

#include "units/vexor/modUnit_Vexor.h"

namespace vexor {
namespace {

// Flattens a menu to "level:text:id:flags" lines.
void Flatten(const std::vector<GraphMenuItem>& items, int level, std::vector<std::string>& out) {
  // An item comes before its submenu's items, so the flat list keeps the order of the rows and
  // flat[i] belongs to rows[i]. The flags stand in a fixed order: the current graph reads "rcd",
  // radio, checked and disabled, and an enabled plain item ends with nothing after the colon.
  for (const auto& i : items) {
    std::string flags =
        std::string(i.Separator ? "s" : "") + (i.Radio ? "r" : "") + (i.Checked ? "c" : "") + (i.Enabled ? "" : "d");
    out.push_back(std::to_string(level) + ":" + i.Text + ":" + std::to_string(i.Id) + ":" + flags);
    Flatten(i.Submenu, level + 1, out);
  }
}

TEST(GraphsMenu, OfTheRegistrarCatalogue) {
  const std::vector<GraphsMenuRow> rows = GetGraphsMenuTable();
  ASSERT_FALSE(rows.empty());
  // Takes the first graph as the current one, whatever the catalogue holds; rows with a negative
  // code are not graphs. Without any graph this gives 0 and the graphItems check fails.
  const std::int32_t current = [&] {
    for (const auto& r : rows) {
      if (r.Code >= 0) return r.Code;
    }
    return 0;
  }();
  const std::vector<GraphMenuItem> menu = BuildGraphsMenu(rows, current, true);
  std::vector<std::string> flat;
  Flatten(menu, 0, flat);
  // Every catalogue row appears once, at its level, and two items close the menu.
  ASSERT_EQ(flat.size(), rows.size() + 2);
  std::size_t graphItems = 0;
  std::size_t bulleted = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string prefix = std::to_string(rows[i].Level) + ":";
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(flat[i].rfind(prefix, 0), 0u) << flat[i];
    if (rows[i].Code >= 0) {
      ++graphItems;
      EXPECT_NE(flat[i].find(":" + std::to_string(kMenuGraphBase + rows[i].Code) + ":r"), std::string::npos) << flat[i];
      if (rows[i].Code == current) {
        ++bulleted;
        EXPECT_NE(flat[i].find("rcd"), std::string::npos) << flat[i];
      }
    }
  }
  EXPECT_GT(graphItems, 0u);
  EXPECT_EQ(bulleted, 1u);
  EXPECT_EQ(flat[flat.size() - 2], "0::999:s");
  EXPECT_EQ(flat.back(), "0:Modo Ortogonal:4999:c");
  // The last argument reaches the closing item alone: false leaves the orthogonal mode unchecked.
  EXPECT_EQ(BuildGraphsMenu(rows, current, false).back().Checked, false);
}

TEST(GraphsMenu, Nesting) {
  // The levels alone carry the nesting: "Ativa" at level 2 lands in "Mensal", and "Consumo" at
  // level 0 leaves both open submenus at once. A graph's id is 4000 plus its code, so code 2 gives
  // 4002, while submenus and separators share 999.
  const std::vector<GraphsMenuRow> rows = {
      {0, "Demanda", kGraphsMenuSubmenu}, {1, "Diário", 1}, {1, "", kGraphsMenuSeparator},
      {1, "Mensal", kGraphsMenuSubmenu},  {2, "Ativa", 2},  {0, "Consumo", 3},
  };
  std::vector<std::string> flat;
  Flatten(BuildGraphsMenu(rows, 2, false), 0, flat);
  const std::vector<std::string> expected = {"0:Demanda:999:", "1:Diário:4001:r",       "1::999:s",
                                             "1:Mensal:999:",  "2:Ativa:4002:rcd",      "0:Consumo:4003:r",
                                             "0::999:s",       "0:Modo Ortogonal:4999:"};
  EXPECT_EQ(flat, expected);
  // A row at level 10 with no submenu open above it makes the whole result empty, without even the
  // two closing items.
  EXPECT_TRUE(BuildGraphsMenu({{10, "x", 1}}, 0, false).empty());
  std::vector<std::string> empty;
  Flatten(EmptyGraphsMenu(), 0, empty);
  EXPECT_EQ(empty, std::vector<std::string>{"0:<nenhum gráfico disponível>:999:d"});
}

// Graphs are radio items in the Qt menu (bulleted, not boxed); the
// orthogonal mode stays a check item; a refill leaves one group a level and
// no submenu of the earlier filling.
TEST(GraphsMenu, FilledMenuBulletsTheGraphs) {
  const std::vector<GraphsMenuRow> rows = {{0, "Demanda", kGraphsMenuSubmenu}, {1, "Diário", 1}, {1, "Mensal", 2}};
  QMenu menu;
  std::vector<std::int32_t> chosen;
  for (int fill = 0; fill < 2; ++fill)
    FillGraphsMenu(&menu, BuildGraphsMenu(rows, 1, true), [&](std::int32_t id) { chosen.push_back(id); });
  const QList<QAction*> top = menu.actions();
  ASSERT_EQ(top.size(), 3);
  QMenu* sub = top[0]->menu();
  ASSERT_NE(sub, nullptr);
  const QList<QAction*> graphs = sub->actions();
  ASSERT_EQ(graphs.size(), 2);
  for (QAction* a : graphs) {
    ASSERT_NE(a->actionGroup(), nullptr) << a->text().toStdString();
    EXPECT_TRUE(a->actionGroup()->isExclusive());
  }
  EXPECT_EQ(graphs[0]->actionGroup(), graphs[1]->actionGroup());
  EXPECT_TRUE(graphs[0]->isChecked());
  EXPECT_FALSE(graphs[0]->isEnabled());
  EXPECT_EQ(sub->findChildren<QActionGroup*>(Qt::FindDirectChildrenOnly).size(), 1);
  // The earlier filling's submenu is gone once deferred deletions run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(menu.findChildren<QMenu*>(Qt::FindDirectChildrenOnly), QList<QMenu*>{sub});
  QAction* ortho = top[2];
  EXPECT_TRUE(ortho->isCheckable() && ortho->isChecked());
  EXPECT_EQ(ortho->actionGroup(), nullptr);
  // The second graph is used because the current one is disabled, and a disabled action does not
  // trigger. A single id in the list shows that the first filling left no second callback behind.
  graphs[1]->trigger();
  EXPECT_EQ(chosen, std::vector<std::int32_t>{4002});
}

}  // namespace
}  // namespace vexor
