// The menus are rebuilt from the settings database on each load, apart from the order of the load itself.
#include "app/load/frmLoadSettings.h"

#include "common/AppSettings.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/Unit_.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modUnit.h"

namespace vexor {

// Captions and keys are pushed in the same pass, so entry i of both lists belongs to
// objects_.Units[i]. When the settings database cannot be opened, the flags and custom rows stay
// as MenuSources starts them and the model is still built from the loaded units and facilities.
MenusModel frmLoadSettings::BuildMenusModel() {
  MenuSources sources;
  const bool showId = shell_.ShowId ? shell_.ShowId() : AppSettings.ShowIdEnabled;
  for (const auto& unit : objects_.Units) {
    sources.UnitCaptions.push_back(GetUnitMenuCaption(*unit, showId));
    sources.UnitKeys.push_back(unit->Key());
  }
  for (const auto& facility : objects_.Facilities) sources.FacilityCaptions.push_back(facility->Identification());

  const std::string settingsPath = Folder() + kSettingsDatabaseFileName;
  if (DaoResult<DaoDatabase> db = DaoDatabase::Open(settingsPath, {.readOnly = true})) {
    // The flags come from the first row alone; an empty or unreadable table leaves them as they
    // started.
    if (DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações"); rs && !rs->Eof()) {
      const RowReader row(*rs);
      const char* kinds[3] = {"Menu Unidades", "Menu Instalações", "Menu Grupos"};
      for (int k = 0; k < 3; ++k) {
        sources.Flags.Default[k] = row.Bool(std::string(kinds[k]) + " - padrão");
        sources.Flags.Custom[k] = row.Bool(std::string(kinds[k]) + " - personalizado");
      }
    }
    const char* tables[3] = {"Menu Unidades", "Menu Instalações", "Menu Grupos"};
    for (int k = 0; k < 3; ++k) {
      if (!sources.Flags.Custom[k]) continue;
      DaoResult<DaoRecordset> rs = OpenTable(*db, tables[k]);
      if (!rs) continue;
      // Fields are read by position, so the column order of these tables matters. A field that
      // cannot be read becomes empty text and its row is still handed on.
      for (; !rs->Eof(); (void)rs->MoveNext()) {
        CustomMenuRow row;
        const auto field = [&](int i) {
          DaoResult<DaoValue> v = rs->Field(i);
          return v ? v->AsText() : std::string();
        };
        row.Path = field(0);
        row.Label = field(1);
        row.Target = field(2);
        sources.CustomRows[k].push_back(std::move(row));
      }
    }
  }
  std::vector<std::string> skipped;
  MenusModel model = BuildMenus(sources, &skipped);
  for (const std::string& line : skipped) Log(line);
  return model;
}

void frmLoadSettings::LoadMenus(IMenuSink_& sink) {
  const MenusModel model = BuildMenusModel();
  sink.ApplyMenus(model);
  // Clearing drops the filed pointers and closes no window, so whoever must find the open windows
  // again has to copy the items before this call.
  objects_.UnitForms.Clear();
  objects_.FacilityForms.Clear();
  objects_.GroupForms.Clear();
}

}  // namespace vexor
