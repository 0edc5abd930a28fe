/*
 * Checks the menu model built from captions, keys, flags and custom rows, first through BuildMenus
 * on in-memory sources and finally through LoadMenus on a settings database. Kinds holds units,
 * facilities and groups at indexes 0, 1 and 2, and for each the Default and Custom flags together
 * choose the placement. Expected popups are built with small helpers and compared as whole
 * entries, so text, action, enabled state, separators and submenus all count.
 */
#include <gtest/gtest.h>

#include "app/load/MenuModel.h"
#include "loader_fixture.h"
#include "platform/DaoDatabase.h"
#include "units/framework/SettingsRows.h"

#include <filesystem>

namespace vexor {
namespace {

// Entries without an explicit action carry a default MenuAction, which is what the tests expect
// for plain parents and for keys that match no unit.
MenuEntry Entry(std::string text, MenuAction action = {}, std::vector<MenuEntry> sub = {}) {
  MenuEntry e;
  e.Text = std::move(text);
  e.Action = action;
  e.Submenu = std::move(sub);
  return e;
}
MenuEntry Sep() {
  MenuEntry e;
  e.Separator = true;
  return e;
}
MenuEntry Off(std::string text) {
  MenuEntry e = Entry(std::move(text));
  e.Enabled = false;
  return e;
}
// The index is the unit's position in UnitCaptions, not its position in the popup.
constexpr MenuAction Unit(std::int32_t i) { return {MenuActionKind::Unit, i}; }

TEST(MenuModel, DefaultMenus) {
  MenuSources none;
  MenusModel m = BuildMenus(none);
  // An empty source still gives one disabled line per kind, so no popup is empty while its default
  // menu is shown.
  EXPECT_EQ(m.Kinds[0].Popup, std::vector<MenuEntry>{Off("<nenhuma unidade configurada>")});
  EXPECT_EQ(m.Kinds[1].Popup, std::vector<MenuEntry>{Off("<nenhuma instalação configurada>")});
  EXPECT_EQ(m.Kinds[2].Popup, std::vector<MenuEntry>{Off("<nenhum grupo configurado>")});
  EXPECT_TRUE(m.ShowGraphsAndWindow);

  MenuSources two;
  two.UnitCaptions = {"Um", "Dois"};
  two.FacilityCaptions = {"Prédio"};
  m = BuildMenus(two);
  EXPECT_EQ(m.Kinds[0].Placement, MenuPlacement::Default);
  // The operation panel and a separator come before the units only; the facility popup starts
  // straight with its first facility.
  EXPECT_EQ(m.Kinds[0].Popup, (std::vector<MenuEntry>{Entry("Painel de operação", {MenuActionKind::OperationPanel, 0}),
                                                      Sep(), Entry("Um", Unit(0)), Entry("Dois", Unit(1))}));
  EXPECT_EQ(m.Kinds[1].Popup, std::vector<MenuEntry>{Entry("Prédio", {MenuActionKind::Facility, 0})});
}

// A thousand units and more: every unit keeps its own action, apart from the
// operation panel and the facilities.
TEST(MenuModel, ActionsCarryKindAndIndexWhateverTheCount) {
  MenuSources many;
  // 1001 captions give indexes 0 to 1000, so the last two units checked lie on both sides of the
  // thousand.
  for (int i = 0; i < 1001; ++i) many.UnitCaptions.push_back("U" + std::to_string(i));
  many.FacilityCaptions = {"F"};
  const MenusModel m = BuildMenus(many);
  // The 2 skips the operation panel and the separator, so popup position 1001 holds unit 999.
  EXPECT_EQ(m.Kinds[0].Popup[2 + 999].Action, Unit(999));
  EXPECT_EQ(m.Kinds[0].Popup[2 + 1000].Action, Unit(1000));
  EXPECT_EQ(m.Kinds[0].Popup[0].Action.Kind, MenuActionKind::OperationPanel);
  EXPECT_EQ(m.Kinds[1].Popup[0].Action, (MenuAction{MenuActionKind::Facility, 0}));
}

TEST(MenuModel, CustomTreesFollowTheirPaths) {
  struct Case {
    std::vector<CustomMenuRow> rows;
    std::vector<MenuEntry> popup;
  };
  // Dots in the first field give the depth: 1.1 and 1.2 hang under 1. K1 sits at index 1 of
  // UnitKeys, so its entry opens unit 1, and the level made for it repeats both text and action. A
  // lone dash becomes a separator, and a key found nowhere leaves the entry without an action.
  const Case cases[] = {
      {{{"1", "A", ""}, {"1.1", "B", ""}, {"1.2", "C", ""}, {"2", "D", ""}},
       {Entry("A", {}, {Entry("B"), Entry("C")}), Entry("D")}},
      // A first row one level down makes both levels at once.
      {{{"1.1", "X", "K1"}}, {Entry("X", Unit(1), {Entry("X", Unit(1))})}},
      {{{"1", "-", ""}, {"2", "Y", "nenhuma"}}, {Sep(), Entry("Y")}},
      {{}, {Off("<nenhum item personalizado>")}},
      // A part that is no number would hang the entry under a parent that
      // does not exist: the row is left out.
      {{{"1", "A", ""}, {"1.x", "B", ""}, {"", "C", ""}}, {Entry("A")}},
  };
  for (const Case& c : cases) {
    MenuSources s;
    s.UnitCaptions = {"u0", "u1"};
    s.UnitKeys = {"K0", "K1"};
    // Only the unit kind is custom; with its default flag off, the popup holds the custom rows
    // alone.
    s.Flags.Default = {false, false, false};
    s.Flags.Custom = {true, false, false};
    s.CustomRows[0] = c.rows;
    std::vector<std::string> skipped;
    const MenusModel m = BuildMenus(s, &skipped);
    EXPECT_EQ(m.Kinds[0].Placement, MenuPlacement::Custom);
    EXPECT_EQ(m.Kinds[0].Popup, c.popup);
  }
}

TEST(MenuModel, PlacementByTheTwoFlags) {
  MenuSources s;
  s.UnitCaptions = {"u0"};
  s.UnitKeys = {"K0"};
  // The default flag for units is left as it starts, on, so both menus apply to this kind.
  s.Flags.Custom = {true, false, false};
  s.CustomRows[0] = {{"1", "Minha", "K0"}};
  // Facility entries never resolve a key.
  s.Flags.Custom[1] = true;
  s.Flags.Default[1] = false;
  s.CustomRows[1] = {{"1", "Prédio", "K0"}};
  // Groups now have neither flag, which hides them and leaves their popup empty, without the
  // placeholder line.
  s.Flags.Default[2] = false;
  const MenusModel m = BuildMenus(s);
  EXPECT_EQ(m.Kinds[0].Placement, MenuPlacement::Both);
  const std::vector<MenuEntry> defaults = {Entry("Painel de operação", {MenuActionKind::OperationPanel, 0}), Sep(),
                                           Entry("u0", Unit(0))};
  // With both flags on, the custom entries come first and the complete default popup moves into a
  // submenu after a separator.
  EXPECT_EQ(m.Kinds[0].Popup,
            (std::vector<MenuEntry>{Entry("Minha", Unit(0)), Sep(), Entry("Todas as unidades", {}, defaults)}));
  EXPECT_EQ(m.Kinds[1].Popup, std::vector<MenuEntry>{Entry("Prédio")});
  EXPECT_EQ(m.Kinds[2].Placement, MenuPlacement::Hidden);
  EXPECT_TRUE(m.Kinds[2].Popup.empty());

  MenuSources off;
  off.Flags.Default = {false, false, false};
  const MenusModel hidden = BuildMenus(off);
  for (const KindMenu& k : hidden.Kinds) EXPECT_EQ(k.Placement, MenuPlacement::Hidden);
  // The graphs and window menus go only when every kind is hidden; in the first test they stay
  // even with no units configured.
  EXPECT_FALSE(hidden.ShowGraphsAndWindow);
}

}  // namespace

namespace test {
namespace {

// The menus read from the settings database the flags and custom rows the
// setup wrote, and start the window collections afresh.
TEST_F(LoaderTest, LoadMenusReadsTheSettingsDatabase) {
  ListUnit("Unidades remotas Vexor", "000017-1", 0, 1);
  scripted_["000017-1"] = {};
  ASSERT_TRUE(std::filesystem::exists(Settings()));
  {
    // The handles live in this block so that they are closed before the loader opens the same
    // file.
    DaoResult<DaoDatabase> db = DaoDatabase::Open(Settings());
    DaoResult<DaoRecordset> flags = OpenTable(*db, "Configurações");
    ASSERT_TRUE(flags->AddNew().ok());
    RowWriter w(*flags);
    // Only the two unit flags are written; the facility flags left unset read as off, hence the
    // Hidden placement expected at the end.
    w.Set("Menu Unidades - padrão", true);
    w.Set("Menu Unidades - personalizado", true);
    ASSERT_TRUE(flags->Update().ok());
    DaoResult<DaoRecordset> rows = OpenTable(*db, "Menu Unidades");
    ASSERT_TRUE(rows->AddNew().ok());
    RowWriter r(*rows);
    r.Set("Item - Id", "1");
    r.Set("Item - rótulo", "Principal");
    // The key ends in the Id of the one listed unit, so it must resolve to index 0.
    r.Set("Item - unidade", "T0-000017-1");
    ASSERT_TRUE(rows->Update().ok());
  }
  frmLoadSettings loader(objects_, ScriptedShell());
  bool logged = false;
  // Units are loaded before the menus, since a custom row's key can only match a unit already in
  // objects_.
  ASSERT_TRUE(loader.LoadDatabases(false, {}, logged));
  FakeWindow window(0);
  // A window registered beforehand shows that LoadMenus empties the collection; it lives on the
  // stack, so the collection must not delete it.
  objects_.UnitForms.Add("0", &window);
  MenuRecorder sink;
  loader.LoadMenus(sink);
  // All kinds reach the sink in one call, as a single model.
  EXPECT_EQ(sink.calls, 1);
  EXPECT_EQ(sink.last.Kinds[0].Placement, MenuPlacement::Both);
  EXPECT_EQ(sink.last.Kinds[0].Popup[0].Text, "Principal");
  EXPECT_EQ(sink.last.Kinds[0].Popup[0].Action, (MenuAction{MenuActionKind::Unit, 0}));
  EXPECT_EQ(sink.last.Kinds[1].Placement, MenuPlacement::Hidden);
  EXPECT_EQ(objects_.UnitForms.Count(), 0u);
}

}  // namespace
}  // namespace test
}  // namespace vexor
