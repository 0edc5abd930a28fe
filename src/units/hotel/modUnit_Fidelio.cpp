// Database layout of the hotel occupancy unit.
#include "units/hotel/modUnit_Fidelio.h"

#include "units/framework/UnitSettingsSchema.h"
#include "units/hotel/FidelioStore.h"

namespace vexor {

// Starts from the common settings table and extends that same local table group by group, then
// returns it with the daily data table and the month marks.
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
  // These fields are still added to the settings table, so the call has to come before that table
  // is moved into the result.
  AddSyncFields(settings,
                {"Sincronismo - configurações gerais", "Sincronismo - dados", "Início de sincronização - dados"},
                SyncDates::ResetOnRebuild);
  // Marked by calendar month over the unit's own text, also when rebuilt.
  DatabaseTableSchema marks = MakeMarkTable("Sincronismos", "Dados", kSyncMonths);
  // Set while marks is still a local; after the move in the return statement a change here would
  // no longer reach the schema.
  marks.OwnMarks = FidelioSyncMarks();
  return {
      std::move(settings),
      MakeTable("Dados", {{"Data", T::Date}, {"Capacidade", T::Long}, {"Ocupação", T::Long}}),
      std::move(marks),
  };
}

}  // namespace vexor
