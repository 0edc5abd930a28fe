// The runs of fields the unit families' "Configurações gerais" tables share.
// Each run is a stored layout: a family uses one only where its file lists
// exactly these fields in this order.
#pragma once

#include <initializer_list>

#include "units/framework/DatabaseTableSchema.h"

namespace vexor {

// "Configurações gerais" opened with "Id", ["Id master",] "Índice",
// "Habilitado", "Identificação".
inline DatabaseTableSchema MakeUnitSettingsTable(bool withMasterId = false) {
  using T = SchemaType;
  DatabaseTableSchema t = MakeTable("Configurações gerais", {{"Id", T::Text, 50}});
  if (withMasterId) AddField(t, "Id master", T::Text, 50);
  AddFields(t, {{"Índice", T::Long}, {"Habilitado", T::Boolean}, {"Identificação", T::Text, 100}});
  return t;
}

// "Empresa", "Usuário", "Email", "Telefone".
inline void AddContactFields(DatabaseTableSchema& t) {
  AddFields(t, {"Empresa", "Usuário", "Email", "Telefone"}, SchemaType::Text, 100);
}

// "Conexão" to "Timeout": how the unit is reached. The maker's registrars keep
// a "Silêncio" before "Timeout".
inline void AddLinkFields(DatabaseTableSchema& t, bool withSilence = false) {
  using T = SchemaType;
  AddFields(t, {{"Conexão", T::Long},
                {"Protocolo", T::Long},
                {"Endereço IP", T::Text, 50},
                {"Porta", T::Long},
                {"Número de telefone", T::Text, 20},
                {"Modo de acesso", T::Long},
                {"Horário de acesso", T::Date},
                {"Endereço Modbus", T::Long},
                {"Baud", T::Long},
                {"Delay", T::Long}});
  if (withSilence) AddField(t, "Silêncio", T::Long);
  AddField(t, "Timeout", T::Long);
}

struct MeterSettingsLead {
  bool masterId = false;
  bool silence = false;
};

// The usual opening of a polled unit's settings: identity, contacts, link.
inline DatabaseTableSchema MakeMeterSettingsTable(MeterSettingsLead lead = {}) {
  DatabaseTableSchema t = MakeUnitSettingsTable(lead.masterId);
  AddContactFields(t);
  AddLinkFields(t, lead.silence);
  return t;
}

// "Conjunto de medição", "K do medidor", the K factors and per-unit bases, then
// quotas, units and decimals of voltages, currents, demands and power factors.
inline void AddElectricalMeterFields(DatabaseTableSchema& t) {
  using T = SchemaType;
  AddFields(t, {{"Conjunto de medição", T::Long}, {"K do medidor", T::Boolean}});
  AddFields(t,
            {"K", "Kv", "Ki", "1 PU - tensões", "1 PU - correntes", "Cota mínima - tensões", "Cota mínima - correntes",
             "Cota mínima - demandas", "Cota mínima - fatores de potência", "Cota máxima - tensões",
             "Cota máxima - correntes", "Cota máxima - demandas", "Cota máxima - fatores de potência"},
            T::Double);
  AddFields(t,
            {"Unidade - tensões", "Unidade - correntes", "Unidade - demandas", "Unidade - fatores de potência",
             "Casas decimais - tensões", "Casas decimais - correntes", "Casas decimais - demandas",
             "Casas decimais - fatores de potência"},
            T::Long);
}

// Quotas, units and decimals of demands, power factors and consumptions.
inline void AddDemandConsumptionScaleFields(DatabaseTableSchema& t) {
  AddFields(t,
            {"Cota mínima - demandas", "Cota mínima - fatores de potência", "Cota mínima - consumos",
             "Cota máxima - demandas", "Cota máxima - fatores de potência", "Cota máxima - consumos"},
            SchemaType::Double);
  AddFields(t,
            {"Unidade - demandas", "Unidade - fatores de potência", "Unidade - consumos", "Casas decimais - demandas",
             "Casas decimais - fatores de potência", "Casas decimais - consumos"},
            SchemaType::Long);
}

// Whether a rebuild of the sync marks zeroes the synchronisation dates.
enum class SyncDates { Kept, ResetOnRebuild };

// The two "Auto-sincronismo" switches, then the family's synchronisation dates.
inline void AddSyncFields(DatabaseTableSchema& t, std::initializer_list<const char*> dates, SyncDates reset) {
  AddFields(t, {"Auto-sincronismo - configurações", "Auto-sincronismo - dados"}, SchemaType::Boolean);
  AddFields(t, dates, SchemaType::Date);
  if (reset == SyncDates::ResetOnRebuild) SetSyncReset(t, dates);
}

}  // namespace vexor
