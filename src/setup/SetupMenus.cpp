// The menu kinds and custom menu items of the settings database.
#include "units/framework/SettingsRows.h"
#include "setup/SetupSaveSteps.h"
#include "setup/SetupSettings.h"
#include "units/framework/modDatabaseSchema.h"

namespace vexor {

namespace {

// Moves the six menu-kind flags and the three custom item lists between SetupUnitsState and the
// settings database. MenusLoad reads the flag row, then each item table into its list. MenusSave
// wraps WriteMenus in one transaction on the existing file; WriteMenus can also run on a database
// its caller has opened. The position in this array is the MenuFlag index, so both directions
// depend on its order.
constexpr const char* kFlagColumns[6] = {"Menu Unidades - padrão",    "Menu Unidades - personalizado",
                                         "Menu Instalações - padrão", "Menu Instalações - personalizado",
                                         "Menu Grupos - padrão",      "Menu Grupos - personalizado"};

// Ties a table and its target column to the state's list through a member pointer, so one loop
// serves all three menus.
struct ItemTable {
  const char* table;
  const char* targetColumn;
  std::vector<SetupMenuItemRow> SetupUnitsState::*list;
};
// The units menu must stay first: WriteMenus picks its edit-or-add path by k == 0.
const ItemTable kItemTables[3] = {
    {"Menu Unidades", "Item - unidade", &SetupUnitsState::UnitsMenuItems},
    {"Menu Instalações", "Item - instalação", &SetupUnitsState::FacilitiesMenuItems},
    {"Menu Grupos", "Item - grupo", &SetupUnitsState::GroupsMenuItems},
};

SetupResult Failed(const std::string& what, const std::string& path, const DaoStatus& s) {
  return SetupResult::Failure(DatabaseErrorText(what, path, s));
}

}  // namespace

SetupResult MenusLoad(SetupUnitsState& state, const SetupEnvironment& env) {
  const std::string path = env.DataFolder + kSettingsDatabaseFileName;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db.ok()) return Failed("Não foi possível abrir o banco de dados", path, db.status());
  DaoResult<DaoRecordset> flags = OpenTable(*db, "Configurações");
  if (!flags.ok()) return Failed("Não foi possível ler", path, flags.status());
  DaoStatus s = flags->MoveFirst();
  if (!s.ok()) return Failed("Não foi possível ler", path, s);
  // Without a stored row the three default menus are switched on, while the custom flags keep
  // whatever the state already held.
  if (flags->Eof()) {
    state.MenuFlags[MenuUnitsDefault] = true;
    state.MenuFlags[MenuFacilitiesDefault] = true;
    state.MenuFlags[MenuGroupsDefault] = true;
  } else {
    const RowReader r(*flags);
    for (int i = 0; i < 6; ++i) state.MenuFlags[i] = r.Bool(kFlagColumns[i]);
  }
  for (const ItemTable& t : kItemTables) {
    DaoResult<DaoRecordset> rs = OpenTable(*db, t.table);
    if (!rs.ok()) return Failed("Não foi possível ler", path, rs.status());
    std::vector<SetupMenuItemRow> items;
    for (s = rs->MoveFirst(); s.ok() && !rs->Eof(); s = rs->MoveNext()) {
      const RowReader r(*rs);
      items.push_back({r.Text("Item - Id"), r.Text("Item - rótulo"), r.Text(t.targetColumn)});
    }
    // The loop stops at the end of the table or on a failed move; only the status tells them
    // apart.
    if (!s.ok()) return Failed("Não foi possível ler", path, s);
    // A list is replaced only once its table was read to the end, so a failure midway leaves that
    // list as it was.
    state.*t.list = std::move(items);
  }
  return {};
}

// Opens no transaction itself: the caller begins it and commits or rolls back on the returned
// status. The flag row is added, not edited, so the flags table has to be empty beforehand, as the
// unit save leaves it.
DaoStatus WriteMenus(const SetupUnitsState& state, DaoDatabase& db) {
  DaoResult<DaoRecordset> flags = OpenTable(db, "Configurações");
  DaoStatus s = flags.ok() ? flags->AddNew() : flags.status();
  if (s.ok()) {
    RowWriter w(*flags);
    for (int i = 0; i < 6; ++i) w.Set(kFlagColumns[i], state.MenuFlags[i]);
    s = w.status().ok() ? flags->Update() : w.status();
  }
  // A failed flag row leaves s not ok, so no item table is touched.
  for (std::size_t k = 0; k < 3 && s.ok(); ++k) {
    const ItemTable& t = kItemTables[k];
    DaoResult<DaoRecordset> rs = OpenTable(db, t.table);
    if (!rs.ok()) return rs.status();
    for (const SetupMenuItemRow& item : state.*t.list) {
      // The unit save carried the old units menu over: update those rows
      // rather than add them twice. The other two tables start empty.
      s = k == 0 ? EditOrAdd(*rs, DaoValue(item.ItemId)) : rs->AddNew();
      if (!s.ok()) break;
      RowWriter w(*rs);
      w.Set("Item - Id", item.ItemId);
      w.Set("Item - rótulo", item.Label);
      w.Set(t.targetColumn, item.Target);
      s = w.status().ok() ? rs->Update() : w.status();
      // Leaves the inner loop only; the outer condition then sees s and ends the outer one too.
      if (!s.ok()) break;
    }
  }
  return s;
}

SetupResult MenusSave(SetupUnitsState& state, const SetupEnvironment& env) {
  const std::string path = env.DataFolder + kSettingsDatabaseFileName;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  if (!db.ok()) return Failed("Não foi possível abrir o banco de dados", path, db.status());
  // All or nothing: a half-written menu would show at the next start.
  DaoStatus s = db->BeginTrans();
  if (s.ok()) s = WriteMenus(state, *db);
  if (!s.ok()) {
    (void)db->Rollback();
    return Failed("Não foi possível gravar os menus em", path, s);
  }
  s = db->CommitTrans();
  if (!s.ok()) return Failed("Não foi possível gravar os menus em", path, s);
  return {};
}

}  // namespace vexor
