// Database layout of the ION power meter.
#include "units/ion/modUnit_PM_ION.h"

#include "units/framework/UnitSettingsSchema.h"

namespace vexor {

// Starts from the settings table shared by meters and adds the ION's own fields to it, so a change
// to the shared table reaches this layout too.
DatabaseSchema GetPMIONDatabaseSchema() {
  using T = SchemaType;
  DatabaseTableSchema settings = MakeMeterSettingsTable();
  AddField(settings, "Leitura completa", T::Boolean);
  AddElectricalMeterFields(settings);
  AddFields(settings, {"Exportação - CCEE-XML", "Exportação - CCEE-TXT", "Exportação - XLS", "Exportação - TXT"},
            T::Memo);
  AddSyncFields(settings,
                {"Sincronismo - configurações gerais", "Sincronismo - medições", "Início de sincronização - medições"},
                SyncDates::ResetOnRebuild);

  DatabaseTableSchema measurements = MakeTable("Medições", {{"Data", T::Date}});
  AddFields(measurements, {"Ep+", "Ep-", "Eq+", "Eq-", "Vf1", "Vf2", "Vf3", "I1", "I2", "I3"}, T::Single);
  // The mark table gets the same day window as the web exchange. If the two differed, a day's mark
  // would cover other records than the day sent.
  return {
      std::move(settings),
      std::move(measurements),
      MakeMarkTable("Medições - sincronismos", "Medições", kSyncDays, kPMIONDayWindowSeconds),
      MakeUnitConnectionLogTable(),
  };
}

}  // namespace vexor
