// Database layout of a facility.
#include "facility/modFacility.h"

#include "units/framework/UnitSettingsSchema.h"

namespace vexor {

// Describes the four tables as plain data and opens no database. The number after a Text type is
// the field's length.
DatabaseSchema GetFacilityDatabaseSchema() {
  using T = SchemaType;
  // The settings table is built in steps, because the calls below extend it with runs of fields
  // that share one type. "Índice" is a Long here but Text in "Grupos" and "Unidades", so the two
  // can't be handled alike.
  DatabaseTableSchema settings =
      MakeTable("Configurações gerais", {{"Id", T::Text, 50}, {"Índice", T::Long}, {"Identificação", T::Text, 100}});
  AddContactFields(settings);
  AddFields(settings,
            {"Cota mínima - demandas", "Cota mínima - fatores de potência", "Cota máxima - demandas",
             "Cota máxima - fatores de potência"},
            T::Double);
  AddFields(settings,
            {"Unidade - demandas", "Unidade - fatores de potência", "Casas decimais - demandas",
             "Casas decimais - fatores de potência"},
            T::Long);
  AddFields(settings, {"Exportação - XLS", "Exportação - TXT", "Exportação - Plug-in"}, T::Memo);
  // A row of "Faturamentos" ends the period that began at the previous row's date, as
  // BillingPeriods pairs them: three rows give two periods, and the first row only supplies a
  // start.
  return {
      std::move(settings),
      MakeTable("Grupos", {{"Índice", T::Text, 50}, {"Identificação", T::Text, 100}}),
      MakeTable("Unidades", {{"Índice", T::Text, 50},
                             {"Id", T::Text, 50},
                             {"Identificação", T::Text, 100},
                             {"K", T::Double},
                             {"Tipo de faturamento", T::Long}}),
      MakeTable("Faturamentos", {{"Data", T::Date},
                                 {"Descrição", T::Text, 100},
                                 {"Consumo total kWh", T::Double},
                                 {"Tarifa", T::Text, 100},
                                 {"Tarifa R$/kWh", T::Double},
                                 {"Geração", T::Text, 100},
                                 {"Geração R$", T::Double},
                                 {"Parcela adicional", T::Text, 100},
                                 {"Parcela adicional R$", T::Double},
                                 {"Faturamento da área comum", T::Boolean}}),
  };
}

}  // namespace vexor
