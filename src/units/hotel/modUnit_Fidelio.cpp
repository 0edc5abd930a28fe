// Database layout of the hotel occupancy unit.
#include "units/hotel/modUnit_Fidelio.h"

#include "units/framework/UnitSettingsSchema.h"

namespace vexor {

DatabaseSchema GetFidelioDatabaseSchema() {
  using T = SchemaType;
  DatabaseTableSchema settings = MakeUnitSettingsTable();
  AddFields(settings, {"Bandeira", "Capacidade"}, T::Long);
  AddContactFields(settings);
  AddFields(settings, {
                          {"Conexão", T::Long},
                          {"Fonte de dados", T::Text, 255},
                          {"Leitura completa", T::Boolean},
                          {"Cota mínima - ocupações", T::Double},
                          {"Cota máxima - ocupações", T::Double},
                          {"Unidade - ocupações", T::Long},
                      });
  AddSyncFields(settings,
                {"Sincronismo - configurações gerais", "Sincronismo - dados", "Início de sincronização - dados"},
                SyncDates::ResetOnRebuild);
  return {
      std::move(settings),
      MakeTable("Dados", {{"Data", T::Date}, {"Capacidade", T::Long}, {"Ocupação", T::Long}}),
      MakeMarkTable("Sincronismos", "Dados", kSyncMonths),
  };
}

}  // namespace vexor
