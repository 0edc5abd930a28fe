// The layout shared by the flow and quantities registrars.
#include "units/vexor/VexorChannelSchema.h"

#include "units/framework/UnitSettingsSchema.h"

namespace vexor {

// Builds the complete table list of a registrar's database: settings, interruptions, measurements,
// their mark tables and the connection log. The caller supplies only what differs, the coefficient
// names and the finished measurements table. Settings fields are appended group by group to the
// common meter settings table before it joins the list.
DatabaseSchema ChannelRegistrarSchema(std::initializer_list<const char*> coefficients,
                                      DatabaseTableSchema measurements) {
  using T = SchemaType;
  DatabaseTableSchema settings = MakeMeterSettingsTable({.silence = true});
  AddField(settings, "Leitura completa", T::Boolean);
  // Six fields are fixed per channel and the coefficients come on top: two coefficients give 8
  // fields a channel, 32 in all, named like "Canal 1 - habilitado".
  for (int c = 1; c <= 4; ++c) {
    const std::string ch = "Canal " + std::to_string(c) + " - ";
    AddField(settings, ch + "habilitado", T::Boolean);
    AddField(settings, ch + "identificação", T::Text, 50);
    for (const char* k : coefficients) AddField(settings, ch + k, T::Double);
    AddField(settings, ch + "cota mínima", T::Double);
    AddField(settings, ch + "cota máxima", T::Double);
    AddField(settings, ch + "unidade", T::Long);
    AddField(settings, ch + "casas decimais", T::Long);
  }
  AddFields(settings, {"Exportação - XLS", "Exportação - TXT", "Exportação - Plug-in"}, T::Memo);
  AddSyncFields(settings,
                {"Sincronismo - configurações gerais", "Sincronismo - medições", "Sincronismo - interrupções",
                 "Início de sincronização - medições", "Início de sincronização - interrupções"},
                SyncDates::ResetOnRebuild);

  return {
      std::move(settings),
      MakeTable("Interrupções", {{"Início", T::Date}, {"Término", T::Date}}),
      MakeMarkTable("Interrupções - sincronismos", "Interrupções", kSyncMonths),
      std::move(measurements),
      MakeMarkTable("Medições - sincronismos", "Medições", kSyncDays),
      MakeUnitConnectionLogTable(),
  };
}

}  // namespace vexor
