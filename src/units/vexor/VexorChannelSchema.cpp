// The layout shared by the flow and quantities registrars.
#include "units/vexor/VexorChannelSchema.h"

namespace vexor {

DatabaseSchema ChannelRegistrarSchema(std::initializer_list<const char*> coefficients,
                                      DatabaseTableSchema measurements) {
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
      {"Silêncio", T::Long},
      {"Timeout", T::Long},
      {"Leitura completa", T::Boolean},
  });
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
  AddFields(settings, {"Auto-sincronismo - configurações", "Auto-sincronismo - dados"}, T::Boolean);
  const std::initializer_list<const char*> sync = {
      "Sincronismo - configurações gerais", "Sincronismo - medições", "Sincronismo - interrupções",
      "Início de sincronização - medições", "Início de sincronização - interrupções"};
  AddFields(settings, sync, T::Date);
  SetSyncReset(settings, sync);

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
