// Which layout each database has.
#include "units/framework/modDatabaseSchema.h"

#include "units/framework/UnitSettingsSchema.h"
#include "units/framework/UnitTypes.h"

namespace vexor {

const std::vector<std::string>& RemoteUnitTypeNames() {
  static const std::vector<std::string> names = {
      "Vexor",          "Fidelio",          "NBR14522",         "Itron-Q1000",
      "PM-ION",         "Schneider-PM2100", "Schneider-PM1200", "Landis+Gyr-E34A",
      "Circutor-CVM96", "Yokogawa-2480D",   "Yokogawa-UPD600",  "Kron-MKM",
      "Kron-TKE",       "Kron-MultK",       "Weg-MMW03",        "H&B-ETE30",
      "ABB-PCD",        "ABB-IDM96",        "ABB-M1M30"};
  return names;
}

DatabaseSchema GetSettingsDatabaseSchema() {
  using T = SchemaType;
  DatabaseSchema s;
  s.reserve(27);
  DatabaseTableSchema menus = MakeTable("Configurações", {});
  AddFields(menus,
            {"Menu Unidades - padrão", "Menu Unidades - personalizado", "Menu Instalações - padrão",
             "Menu Instalações - personalizado", "Menu Grupos - padrão", "Menu Grupos - personalizado"},
            T::Boolean);
  s.push_back(std::move(menus));
  s.push_back(MakeTable(
      "Menu Unidades", {{"Item - Id", T::Text, 50}, {"Item - rótulo", T::Text, 100}, {"Item - unidade", T::Text, 50}}));
  s.push_back(
      MakeTable("Menu Instalações",
                {{"Item - Id", T::Text, 50}, {"Item - rótulo", T::Text, 100}, {"Item - instalação", T::Text, 50}}));
  s.push_back(MakeTable("Menu Grupos",
                        {{"Item - Id", T::Text, 50}, {"Item - rótulo", T::Text, 100}, {"Item - grupo", T::Text, 50}}));
  // "Tipo" and "Contexto" keep each unit's type and context byte, which the
  // load needs and no other column holds (docs/unit-settings-storage.md).
  // An ABB IDM96 belongs to the registrar whose serial its row keeps. Then a
  // copy of the unit's name and link, so that a unit whose own file lost its
  // settings comes back as it was reached, and its place in the user's order.
  for (const std::string& name : RemoteUnitTypeNames()) {
    DatabaseTableSchema table =
        MakeTable("Unidades remotas " + name, {{"Id", T::Text, 50}, {"Tipo", T::Long}, {"Contexto", T::Byte}});
    if (name == "ABB-IDM96") AddFields(table, {"Número de série"}, T::Long);
    AddField(table, "Identificação", T::Text, 100);
    AddLinkFields(table, true);
    if (name == "Fidelio") AddField(table, "Fonte de dados", T::Text, 255);
    // A text: a list carried from before the column holds it empty, never a
    // position 0 that would put its units first.
    AddField(table, "Índice", T::Text, 10);
    s.push_back(std::move(table));
  }
  s.push_back(MakeTable("Unidades virtuais Vexor", {{"Id", T::Text, 50}, {"Tipo", T::Long}}));
  s.push_back(MakeTable("Instalações", {{"Id", T::Long}}));
  s.push_back(MakeTable("Grupos", {{"Id", T::Long}}));
  s.push_back(MakeTable("Log de conexão", {{"Data", T::Date},
                                           {"Duração - discagem", T::Date},
                                           {"Duração - total", T::Date},
                                           {"Id", T::Text, 50},
                                           {"Número de telefone", T::Text, 20},
                                           {"Modo de acesso", T::Long},
                                           {"Horário de acesso", T::Date},
                                           {"Resultado", T::Text, 50}}));
  return s;
}

DatabaseSchema GetUnitDatabaseSchema(std::int32_t unitType) {
  const UnitTypeDescriptor* t = FindUnitType(unitType);
  if (!t || !t->schema) return {};
  DatabaseSchema schema = t->schema();
  for (DatabaseTableSchema& table : schema)
    if (table.SyncGranularity == kSyncDays) table.SyncDayWindowSeconds = t->dayWindowSeconds;
  return schema;
}

}  // namespace vexor
