// Database layout of the NBR 14522 meter's cache.
#include "units/nbr14522/modUnit_NBR14522.h"

#include <cstdio>
#include <string>

#include "units/framework/UnitSettingsSchema.h"
#include "units/nbr14522/Nbr14522Cache.h"

namespace vexor {

namespace {

using T = SchemaType;

// Pads to two digits, so the channel columns run from "Canal 01" to "Canal 21".
std::string TwoDigits(int n) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

DatabaseTableSchema BillingSchemaTable(const char* name, std::initializer_list<const char*> commands) {
  DatabaseTableSchema t =
      MakeTable(name, {{"Início", T::Date}, {"Término", T::Date}, {"Comando 28", T::Memo}, {"Comando 25", T::Memo}});
  // Each command gets one column per group, named with the group's suffix. The exports look these
  // columns up by the same names and take a missing one as empty, so a changed name would drop
  // data without an error.
  for (int g = 0; g < 7; ++g)
    for (const char* c : commands) AddField(t, std::string("Comando ") + c + nbr14522::GroupSuffix(g), T::Memo);
  AddField(t, "Assinatura", T::Memo);
  return t;
}

DatabaseTableSchema SettingsTable() {
  DatabaseTableSchema t = MakeMeterSettingsTable();
  AddElectricalMeterFields(t);
  AddFields(t,
            {"Exportação - NBR14522-Público", "Exportação - NBR14522-FK7", "Exportação - CCEE-XML",
             "Exportação - CCEE-TXT", "Exportação - XLS", "Exportação - TXT"},
            T::Memo);
  AddSyncFields(t,
                {"Sincronismo - configurações gerais", "Sincronismo - medições", "Início de sincronização - medições"},
                SyncDates::Kept);
  return t;
}

}  // namespace

DatabaseSchema GetNBR14522DatabaseSchema() {
  DatabaseSchema s;
  // One settings table, two event tables, two billing tables, seven counter tables and the
  // connection log make 13.
  s.reserve(13);
  s.push_back(SettingsTable());
  s.push_back(MakeTable("Alterações", {{"Data", T::Date}, {"Código", T::Byte}, {"Leitora", T::Long}}));
  s.push_back(MakeTable("Interrupções", {{"Início", T::Date}, {"Término", T::Date}}));
  s.push_back(BillingSchemaTable("Faturamento atual", {"21", "80", "23", "44", "45", "46", "26"}));
  // The file exports read this table, whose commands differ from the current billing's except for
  // 80.
  s.push_back(BillingSchemaTable("Faturamento histórico", {"22", "80", "24", "41", "42", "43", "27"}));
  for (int g = 0; g < 7; ++g) {
    DatabaseTableSchema t = MakeTable("Contadores" + nbr14522::GroupSuffix(g), {{"Data", T::Date}});
    // Channel numbers run on across the groups: group 2 holds 3 * 2 + 1 = 7 to 9.
    for (int c = 1; c <= 3; ++c) AddField(t, "Canal " + TwoDigits(3 * g + c), T::Integer);
    s.push_back(std::move(t));
  }
  s.push_back(MakeUnitConnectionLogTable());
  return s;
}

}  // namespace vexor
