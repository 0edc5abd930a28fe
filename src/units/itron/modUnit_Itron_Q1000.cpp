// Database layout of the Itron Q1000 meter.
#include "units/itron/modUnit_Itron_Q1000.h"

#include "units/framework/UnitSettingsSchema.h"
#include "units/itron/ItronQ1000Answers.h"

namespace vexor {

// The settings table takes the electrical meter fields first, then four memo fields for
// exportation and the synchronisation fields; it is then moved into the result ahead of the
// measurements and the connection log.
DatabaseSchema GetItronQ1000DatabaseSchema() {
  using T = SchemaType;
  DatabaseTableSchema settings = MakeMeterSettingsTable();
  AddElectricalMeterFields(settings);
  AddFields(settings, {"Exportação - CCEE-XML", "Exportação - CCEE-TXT", "Exportação - XLS", "Exportação - TXT"},
            T::Memo);
  AddSyncFields(settings,
                {"Sincronismo - configurações gerais", "Sincronismo - medições", "Início de sincronização - medições"},
                SyncDates::Kept);

  // Code that looks up the table or its date field by name depends on these exact spellings,
  // accents included.
  DatabaseTableSchema measurements = MakeTable("Medições", {{"Data", T::Date}});
  AddFields(measurements,
            {"Wh +", "Wh -", "varh +", "varh -", "Vh a", "Vh b", "Vh c", "Ah a", "Ah b", "Ah c", "SLC Wh +", "SLC Wh -",
             "SLC varh +", "SLC varh -"},
            T::Long);
  return {std::move(settings), std::move(measurements), MakeUnitConnectionLogTable()};
}

// Hands on the reference, so callers share one array.
const std::array<std::int32_t, 42>& GetItronQ1000VarsMap() { return itron::VarsMap(); }

}  // namespace vexor
