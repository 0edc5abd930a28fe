// Database layout of the Modbus energy meters.
#include "units/modbus/modUnit_ABB_M1M30.h"

namespace vexor {

DatabaseSchema ModbusMeterDatabaseSchema(bool withMasterId, std::int32_t totalsType) {
  using T = SchemaType;
  DatabaseTableSchema settings = MakeTable("Configurações gerais", {{"Id", T::Text, 50}});
  if (withMasterId) AddField(settings, "Id master", T::Text, 50);
  AddFields(settings, {
      {"Índice", T::Long},
      {"Habilitado", T::Boolean},
      {"Identificação", T::Text, 100},
      {"Empresa", T::Text, 100},
      {"Usuário", T::Text, 100},
      {"Email", T::Text, 100},
      {"Telefone", T::Text, 100},
      {"Conexão", T::Long},
      {"Protocolo", T::Long},
      {"Endereço IP", T::Text, 50},
      {"Porta", T::Long},
      {"Número de telefone", T::Text, 20},
      {"Modo de acesso", T::Long},
      {"Horário de acesso", T::Date},
      {"Endereço Modbus", T::Long},
      {"Baud", T::Long},
      {"Delay", T::Long},
      {"Timeout", T::Long},
  });
  AddFields(settings, {"K", "Kv", "Ki", "1 PU - tensões", "1 PU - correntes",
                       "Cota mínima - demandas", "Cota mínima - fatores de potência", "Cota mínima - consumos",
                       "Cota mínima - tensões", "Cota mínima - correntes",
                       "Cota máxima - demandas", "Cota máxima - fatores de potência", "Cota máxima - consumos",
                       "Cota máxima - tensões", "Cota máxima - correntes"},
            T::Double);
  AddFields(settings, {"Unidade - demandas", "Unidade - fatores de potência", "Unidade - consumos",
                       "Unidade - tensões", "Unidade - correntes",
                       "Casas decimais - demandas", "Casas decimais - fatores de potência",
                       "Casas decimais - consumos", "Casas decimais - tensões", "Casas decimais - correntes"},
            T::Long);
  AddFields(settings, {"Exportação - XLS", "Exportação - TXT"}, T::Memo);
  AddFields(settings, {"Auto-sincronismo - configurações", "Auto-sincronismo - dados"}, T::Boolean);
  const std::initializer_list<const char*> sync = {
      "Sincronismo - configurações gerais", "Sincronismo - faturamentos", "Sincronismo - medições",
      "Início de sincronização - faturamentos", "Início de sincronização - medições"};
  AddFields(settings, sync, T::Date);
  SetSyncReset(settings, sync);

  DatabaseTableSchema measurements = MakeTable("Medições", {{"Data", T::Date}});
  AddFields(measurements, {"Tot Ep+", "Tot Ep-", "Tot Eq+", "Tot Eq-"}, totalsType);
  return {
      std::move(settings),
      MakeTable("Faturamentos", {{"Data", T::Date}, {"Faturamento", T::Memo}, {"Sincronismo", T::Long}}),
      std::move(measurements),
      MakeMarkTable("Medições - sincronismos", "Medições", kSyncDays),
      MakeUnitConnectionLogTable(),
  };
}

DatabaseSchema GetABBM1M30DatabaseSchema() { return ModbusMeterDatabaseSchema(true, SchemaType::Single); }

}  // namespace vexor
