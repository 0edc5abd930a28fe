// Database layout of the Modbus energy meters.
#include "units/modbus/modUnit_ABB_M1M30.h"

#include "units/framework/UnitSettingsSchema.h"

namespace vexor {

// Serves all six Modbus unit types: the ABB IDM96 calls it with false and Long, the other five
// reach it through GetABBM1M30DatabaseSchema with true and Single. A field added here therefore
// appears in every one of them.
DatabaseSchema ModbusMeterDatabaseSchema(bool withMasterId, std::int32_t totalsType) {
  using T = SchemaType;
  DatabaseTableSchema settings = MakeMeterSettingsTable({.masterId = withMasterId});
  AddFields(settings,
            {"K", "Kv", "Ki", "1 PU - tensões", "1 PU - correntes", "Cota mínima - demandas",
             "Cota mínima - fatores de potência", "Cota mínima - consumos", "Cota mínima - tensões",
             "Cota mínima - correntes", "Cota máxima - demandas", "Cota máxima - fatores de potência",
             "Cota máxima - consumos", "Cota máxima - tensões", "Cota máxima - correntes"},
            T::Double);
  // Units and decimal places cover the same five quantities as the minimum and maximum limits
  // above, so a new quantity needs a field in each of the four sets.
  AddFields(settings,
            {"Unidade - demandas", "Unidade - fatores de potência", "Unidade - consumos", "Unidade - tensões",
             "Unidade - correntes", "Casas decimais - demandas", "Casas decimais - fatores de potência",
             "Casas decimais - consumos", "Casas decimais - tensões", "Casas decimais - correntes"},
            T::Long);
  AddFields(settings, {"Exportação - XLS", "Exportação - TXT"}, T::Memo);
  AddSyncFields(settings,
                {"Sincronismo - configurações gerais", "Sincronismo - faturamentos", "Sincronismo - medições",
                 "Início de sincronização - faturamentos", "Início de sincronização - medições"},
                SyncDates::ResetOnRebuild);

  DatabaseTableSchema measurements = MakeTable("Medições", {{"Data", T::Date}});
  // The four totals are the only fields whose type depends on the caller.
  AddFields(measurements, {"Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-"}, totalsType);
  // settings and measurements are moved from here, so neither may be used afterwards. The mark
  // table's second argument repeats the measurements table's name, so a rename has to reach both.
  return {
      std::move(settings),
      MakeTable("Faturamentos", {{"Data", T::Date}, {"Faturamento", T::Memo}, {"Sincronismo", T::Long}}),
      std::move(measurements),
      MakeMarkTable("Medições - sincronismos", "Medições", kSyncDays),
      MakeUnitConnectionLogTable(),
  };
}

DatabaseSchema GetABBM1M30DatabaseSchema() { return ModbusMeterDatabaseSchema(true, SchemaType::Single); }

Unit_ABB_M1M30::Unit_ABB_M1M30() : ModbusMeterUnit(kABBM1M30Model) {}

}  // namespace vexor
