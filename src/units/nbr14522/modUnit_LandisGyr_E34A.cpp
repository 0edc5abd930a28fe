// Database layout of the Landis+Gyr E34A condominium meter.
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"

#include "units/framework/UnitSettingsSchema.h"

namespace vexor {

// Describes the layout in memory and opens no database. The settings table is one object that the
// helper calls extend in turn.
DatabaseSchema GetLandisGyrE34ADatabaseSchema() {
  using T = SchemaType;
  DatabaseTableSchema settings = MakeUnitSettingsTable(/*withMasterId=*/true);
  AddContactFields(settings);
  AddField(settings, "Lacre", T::Text, 50);
  AddLinkFields(settings);
  AddDemandConsumptionScaleFields(settings);
  AddSyncFields(settings,
                {"Sincronismo - configurações gerais", "Sincronismo - faturamentos", "Sincronismo - medições",
                 "Início de sincronização - faturamentos", "Início de sincronização - medições"},
                SyncDates::ResetOnRebuild);
  // The settings are moved into the result, so their fields must all be added before this. The
  // mark table is given the name "Medições" as text, so a rename of that table has to be made in
  // both places.
  return {
      std::move(settings),
      MakeTable("Faturamentos", {{"Data", T::Date}, {"Faturamento", T::Memo}, {"Sincronismo", T::Long}}),
      MakeTable("Medições", {{"Data", T::Date}, {"Tot Ep+", T::Long}, {"Tot Eq+", T::Long}, {"Tot Eq-", T::Long}}),
      MakeMarkTable("Medições - sincronismos", "Medições", kSyncDays),
      MakeUnitConnectionLogTable(),
  };
}

}  // namespace vexor
