// Database layout of the Circutor CVM96 analyser and the classic meters' settings table.
#include "units/legacy/modUnit_Circutor_CVM96.h"

#include <string>

namespace vexor {

namespace {

using T = SchemaType;

void AddHarmonics(DatabaseTableSchema& t, const std::string& suffix) {
  for (int phase = 1; phase <= 3; ++phase)
    for (int h = 1; h <= 15; ++h)
      AddField(t, "DHi" + std::to_string(phase) + "-" + std::to_string(h) + suffix, T::Single);
}

void AddWithSuffix(DatabaseTableSchema& t, std::initializer_list<const char*> names, const std::string& suffix) {
  for (const char* n : names) AddField(t, n + suffix, T::Single);
}

}  // namespace

DatabaseTableSchema ClassicMeterSettingsTable() {
  DatabaseTableSchema t = MakeTable("Configurações gerais", {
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
  AddFields(t, {"K", "Kv", "Ki", "1 PU - tensões", "1 PU - correntes",
                "Cota mínima - tensões", "Cota mínima - correntes", "Cota mínima - demandas",
                "Cota mínima - fatores de potência",
                "Cota máxima - tensões", "Cota máxima - correntes", "Cota máxima - demandas",
                "Cota máxima - fatores de potência"},
            T::Double);
  AddFields(t, {"Unidade - tensões", "Unidade - correntes", "Unidade - demandas",
                "Unidade - fatores de potência",
                "Casas decimais - tensões", "Casas decimais - correntes", "Casas decimais - demandas",
                "Casas decimais - fatores de potência"},
            T::Long);
  AddFields(t, {"Auto-sincronismo - configurações", "Auto-sincronismo - dados"}, T::Boolean);
  AddFields(t, {"Sincronismo - configurações gerais", "Sincronismo - medições",
                "Início de sincronização - medições"},
            T::Date);
  return t;
}

void AddExtremeFields(DatabaseTableSchema& t, const char* suffix, bool withDistortion) {
  const std::string s = suffix;
  AddWithSuffix(t, {"P", "Q", "S", "FP", "Corr", "Vf", "V", "I", "f"}, s);
  AddWithSuffix(t, {"P1", "P2", "P3", "Q1", "Q2", "Q3", "S1", "S2", "S3", "FP1", "FP2", "FP3",
                    "Corr1", "Corr2", "Corr3", "Vf1", "Vf2", "Vf3", "V12", "V23", "V31", "I1", "I2", "I3"},
                s);
  if (!withDistortion) return;
  AddWithSuffix(t, {"In", "DHTv1", "DHTv2", "DHTv3", "DHTi1", "DHTi2", "DHTi3"}, s);
  AddHarmonics(t, s);
}

DatabaseSchema GetCircutorCVM96DatabaseSchema() {
  DatabaseTableSchema m = MakeTable("Medições", {{"Data", T::Date}, {"Amostras", T::Long}});
  AddFields(m, {"Tot Ep", "Tot Eq+", "Tot Eq-", "f", "P1", "P2", "P3", "Q1", "Q2", "Q3", "Vf1", "Vf2", "Vf3",
                "V12", "V23", "V31", "I1", "I2", "I3", "In", "DHTv1", "DHTv2", "DHTv3", "DHTi1", "DHTi2", "DHTi3"},
            T::Single);
  AddHarmonics(m, "");
  AddExtremeFields(m, " min", true);
  AddExtremeFields(m, " max", true);
  return {ClassicMeterSettingsTable(), std::move(m), MakeUnitConnectionLogTable()};
}

}  // namespace vexor
