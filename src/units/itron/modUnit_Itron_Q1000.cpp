// Database layout of the Itron Q1000 meter.
#include "units/itron/modUnit_Itron_Q1000.h"

namespace vexor {

DatabaseSchema GetItronQ1000DatabaseSchema() {
  using T = SchemaType;
  DatabaseTableSchema settings = MakeTable("Configurações gerais", {
      {"Id", T::Text, 50},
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
      {"Conjunto de medição", T::Long},
      {"K do medidor", T::Boolean},
  });
  AddFields(settings, {"K", "Kv", "Ki", "1 PU - tensões", "1 PU - correntes",
                       "Cota mínima - tensões", "Cota mínima - correntes", "Cota mínima - demandas",
                       "Cota mínima - fatores de potência",
                       "Cota máxima - tensões", "Cota máxima - correntes", "Cota máxima - demandas",
                       "Cota máxima - fatores de potência"},
            T::Double);
  AddFields(settings, {"Unidade - tensões", "Unidade - correntes", "Unidade - demandas",
                       "Unidade - fatores de potência",
                       "Casas decimais - tensões", "Casas decimais - correntes", "Casas decimais - demandas",
                       "Casas decimais - fatores de potência"},
            T::Long);
  AddFields(settings, {"Exportação - CCEE-XML", "Exportação - CCEE-TXT", "Exportação - XLS", "Exportação - TXT"},
            T::Memo);
  AddFields(settings, {"Auto-sincronismo - configurações", "Auto-sincronismo - dados"}, T::Boolean);
  AddFields(settings, {"Sincronismo - configurações gerais", "Sincronismo - medições",
                       "Início de sincronização - medições"},
            T::Date);

  DatabaseTableSchema measurements = MakeTable("Medições", {{"Data", T::Date}});
  AddFields(measurements, {"Wh +", "Wh -", "varh +", "varh -", "Vh a", "Vh b", "Vh c", "Ah a", "Ah b", "Ah c",
                           "SLC Wh +", "SLC Wh -", "SLC varh +", "SLC varh -"},
            T::Long);
  return {std::move(settings), std::move(measurements), MakeUnitConnectionLogTable()};
}

}  // namespace vexor
