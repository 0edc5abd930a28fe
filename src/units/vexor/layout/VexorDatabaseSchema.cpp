// The database layout of the maker's registrars and of the virtual unit. Kept
// apart from the unit so that the meter settings editor, which creates a
// registrar's file when it lacks one, needs nothing else of the unit.
#include "units/vexor/layout/VexorDatabaseSchema.h"

#include <string>

#include "units/framework/UnitSettingsSchema.h"

namespace vexor {

namespace {

using T = SchemaType;

// Extends the common meter settings table with the registrar's own fields. There are five
// synchronisation fields but only four start fields, since the general settings have no start of
// their own.
DatabaseTableSchema RegistrarSettingsTable() {
  DatabaseTableSchema t = MakeMeterSettingsTable({.silence = true});
  AddField(t, "Leitura completa", T::Boolean);
  AddDemandConsumptionScaleFields(t);
  AddFields(t, {"Exportação - XLS", "Exportação - TXT", "Exportação - Plug-in"}, T::Memo);
  AddSyncFields(
      t,
      {"Sincronismo - configurações gerais", "Sincronismo - configurações de medição e faturamento",
       "Sincronismo - medições", "Sincronismo - interrupções", "Sincronismo - faturas",
       "Início de sincronização - configurações de medição e faturamento", "Início de sincronização - medições",
       "Início de sincronização - interrupções", "Início de sincronização - faturas"},
      SyncDates::ResetOnRebuild);
  return t;
}

// One row per interruption, with its start, its end and the SSU data.
DatabaseTableSchema InterruptionsTable() {
  DatabaseTableSchema t =
      MakeTable("Interrupções", {{"Início", T::Date}, {"Término", T::Date}, {"SSU - Data", T::Date}});
  // The octet names begin at 2 and end at 7, giving six byte fields, unlike the measurement
  // tables, which number theirs from 1 to 9.
  for (int i = 2; i <= 7; ++i) AddField(t, "SSU - Octeto " + std::to_string(i), T::Byte);
  return t;
}

// Takes the table name because every meter has its own bills table with identical fields.
// Registered demand, energy and UFER are split into P, FPI and FPC, whereas contracted and billed
// demand, UD and UFDR have only P and FP. The fields in the long list are all doubles, so a field
// of another type needs a separate AddField.
DatabaseTableSchema BillsTable(const std::string& name) {
  DatabaseTableSchema t = MakeTable(name, {{"Data", T::Date}, {"Data fatura anterior", T::Date}});
  AddFields(t,
            {"Demanda registrada P",
             "Demanda registrada FPI",
             "Demanda registrada FPC",
             "Energia ativa P",
             "Energia ativa FPI",
             "Energia ativa FPC",
             "Energia reativa P",
             "Energia reativa FPI",
             "Energia reativa FPC",
             "Demanda contratada P",
             "Demanda contratada FP",
             "Demanda faturada P",
             "Demanda faturada FP",
             "Demanda R$ P",
             "Demanda R$ FP",
             "UD P",
             "UD FP",
             "UD R$ P",
             "UD R$ FP",
             "Energia ativa R$ P",
             "Energia ativa R$ FPI",
             "Energia ativa R$ FPC",
             "UFER P",
             "UFER FPI",
             "UFER FPC",
             "UFER R$ P",
             "UFER R$ FPI",
             "UFER R$ FPC",
             "UFDR P",
             "UFDR FP",
             "UFDR R$ P",
             "UFDR R$ FP",
             "ICMS",
             "Multa R$"},
            T::Double);
  AddField(t, "Observações", T::Memo);
  AddField(t, "Sincronismo", T::Long);
  return t;
}

// Three tables only: settings, simulations and the list of units. The settings are built from
// scratch here, not from the common meter table, and share with the registrar just the scale and
// export fields.
DatabaseSchema VirtualUnitSchema() {
  DatabaseTableSchema settings =
      MakeTable("Configurações gerais", {{"Id", T::Text, 50}, {"Índice", T::Long}, {"Identificação", T::Text, 100}});
  AddDemandConsumptionScaleFields(settings);
  AddFields(settings, {"Exportação - XLS", "Exportação - TXT", "Exportação - Plug-in"}, T::Memo);
  return {
      settings,
      MakeTable("Simulações", {{"Data", T::Date}, {"Configurações", T::Memo}, {"Sincronismo", T::Long}}),
      MakeTable("Unidades", {{"Id", T::Text, 50}, {"Índice", T::Long}, {"K", T::Double}, {"Master", T::Boolean}}),
  };
}

}  // namespace

// A virtual unit returns early with its own small schema. A registrar gets the tables for the unit
// as a whole first, then one set for each of the four meters, and the connection log last.
DatabaseSchema GetVexorDatabaseSchema(bool virtualUnit) {
  if (virtualUnit) return VirtualUnitSchema();
  DatabaseSchema s;
  // Matches the tables added below: 3 before the loop, 5 for each of 4 meters and 1 after it.
  // Adding a table changes this sum.
  s.reserve(24);
  s.push_back(RegistrarSettingsTable());
  s.push_back(InterruptionsTable());
  // The second argument repeats the name of the table the marks belong to, so renaming one means
  // renaming the other. Interruptions are marked with kSyncMonths, the measurements below with
  // kSyncDays.
  s.push_back(MakeMarkTable("Interrupções - sincronismos", "Interrupções", kSyncMonths));
  for (int n = 1; n <= 4; ++n) {
    // Prefix of all five table names of a meter, from "Medidor 1" to "Medidor 4"; it keeps the
    // sets apart in one database.
    const std::string meter = "Medidor " + std::to_string(n);
    DatabaseTableSchema measurements = MakeTable(meter + " - medições", {{"Data", T::Date}});
    for (int o = 1; o <= 9; ++o) AddField(measurements, "Octeto " + std::to_string(o), T::Byte);
    s.push_back(std::move(measurements));
    s.push_back(MakeMarkTable(meter + " - sincronismos", meter + " - medições", kSyncDays));
    s.push_back(MakeTable(meter + " - configurações",
                          {{"Data", T::Date}, {"Configurações", T::Memo}, {"Sincronismo", T::Long}}));
    s.push_back(BillsTable(meter + " - faturas"));
    s.push_back(
        MakeTable(meter + " - histórico", {{"Data", T::Date}, {"Histórico", T::Memo}, {"Sincronismo", T::Long}}));
  }
  s.push_back(MakeUnitConnectionLogTable());
  return s;
}

}  // namespace vexor
