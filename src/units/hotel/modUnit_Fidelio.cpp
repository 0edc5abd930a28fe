// Database layout of the hotel occupancy unit.
#include "units/hotel/modUnit_Fidelio.h"

namespace vexor {

DatabaseSchema GetFidelioDatabaseSchema() {
  using T = SchemaType;
  DatabaseTableSchema settings = MakeTable("Configurações gerais", {
      {"Id", T::Text, 50},
      {"Índice", T::Long},
      {"Habilitado", T::Boolean},
      {"Identificação", T::Text, 100},
      {"Bandeira", T::Long},
      {"Capacidade", T::Long},
      {"Empresa", T::Text, 100},
      {"Usuário", T::Text, 100},
      {"Email", T::Text, 100},
      {"Telefone", T::Text, 100},
      {"Conexão", T::Long},
      {"Fonte de dados", T::Text, 255},
      {"Leitura completa", T::Boolean},
      {"Cota mínima - ocupações", T::Double},
      {"Cota máxima - ocupações", T::Double},
      {"Unidade - ocupações", T::Long},
      {"Auto-sincronismo - configurações", T::Boolean},
      {"Auto-sincronismo - dados", T::Boolean},
  });
  const std::initializer_list<const char*> sync = {
      "Sincronismo - configurações gerais", "Sincronismo - dados", "Início de sincronização - dados"};
  AddFields(settings, sync, T::Date);
  SetSyncReset(settings, sync);
  return {
      std::move(settings),
      MakeTable("Dados", {{"Data", T::Date}, {"Capacidade", T::Long}, {"Ocupação", T::Long}}),
      MakeMarkTable("Sincronismos", "Dados", kSyncMonths),
  };
}

}  // namespace vexor
