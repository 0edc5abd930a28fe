// Database layout of the Landis+Gyr E34A condominium meter.
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"

namespace vexor {

DatabaseSchema GetLandisGyrE34ADatabaseSchema() {
  using T = SchemaType;
  DatabaseTableSchema settings = MakeTable("Configurações gerais", {
      {"Id", T::Text, 50},
      {"Id master", T::Text, 50},
      {"Índice", T::Long},
      {"Habilitado", T::Boolean},
      {"Identificação", T::Text, 100},
      {"Empresa", T::Text, 100},
      {"Usuário", T::Text, 100},
      {"Email", T::Text, 100},
      {"Telefone", T::Text, 100},
      {"Lacre", T::Text, 50},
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
  AddFields(settings, {"Cota mínima - demandas", "Cota mínima - fatores de potência", "Cota mínima - consumos",
                       "Cota máxima - demandas", "Cota máxima - fatores de potência", "Cota máxima - consumos"},
            T::Double);
  AddFields(settings, {"Unidade - demandas", "Unidade - fatores de potência", "Unidade - consumos",
                       "Casas decimais - demandas", "Casas decimais - fatores de potência",
                       "Casas decimais - consumos"},
            T::Long);
  AddFields(settings, {"Auto-sincronismo - configurações", "Auto-sincronismo - dados"}, T::Boolean);
  const std::initializer_list<const char*> sync = {
      "Sincronismo - configurações gerais", "Sincronismo - faturamentos", "Sincronismo - medições",
      "Início de sincronização - faturamentos", "Início de sincronização - medições"};
  AddFields(settings, sync, T::Date);
  SetSyncReset(settings, sync);
  return {
      std::move(settings),
      MakeTable("Faturamentos", {{"Data", T::Date}, {"Faturamento", T::Memo}, {"Sincronismo", T::Long}}),
      MakeTable("Medições", {{"Data", T::Date}, {"Tot Ep+", T::Long}, {"Tot Eq+", T::Long}, {"Tot Eq-", T::Long}}),
      MakeMarkTable("Medições - sincronismos", "Medições", kSyncDays),
      MakeUnitConnectionLogTable(),
  };
}

}  // namespace vexor
