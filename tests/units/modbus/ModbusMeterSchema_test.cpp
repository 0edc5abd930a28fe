// The meter database layout, field for field, as the meter's file format fixes it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "units/framework/DatabaseTableSchema.h"
#include "units/modbus/modUnit_ABB_M1M30.h"

namespace vexor {
namespace {

// One expected column. The tables below are lists of these in database order, because ExpectTable
// compares by position.
struct Field {
  const char* name;
  std::int32_t type;
  std::int32_t size;
};

// DAO field type codes: Boolean 1, Long 4, Single 6, Double 7, Date 8, Text 10 and Memo 12. The
// short names keep each column on one line.
constexpr std::int32_t B = 1, L = 4, S = 6, D = 7, T = 8, X = 10, M = 12;

// Only the text columns carry a size; the fixed types and the memos have 0. The accented names are
// compared as they are spelled, so this file and the schema's source must keep the same encoding.
// The first column, "Id", is the key by which a unit's row is found. The last five columns are the
// synchronization dates that the schema test expects again in SyncResetFieldNames, so a renamed
// one has to change in both places.
const std::vector<Field> kSettings{{"Id", X, 50},
                                   {"Id master", X, 50},
                                   {"Índice", L, 0},
                                   {"Habilitado", B, 0},
                                   {"Identificação", X, 100},
                                   {"Empresa", X, 100},
                                   {"Usuário", X, 100},
                                   {"Email", X, 100},
                                   {"Telefone", X, 100},
                                   {"Conexão", L, 0},
                                   {"Protocolo", L, 0},
                                   {"Endereço IP", X, 50},
                                   {"Porta", L, 0},
                                   {"Número de telefone", X, 20},
                                   {"Modo de acesso", L, 0},
                                   {"Horário de acesso", T, 0},
                                   {"Endereço Modbus", L, 0},
                                   {"Baud", L, 0},
                                   {"Delay", L, 0},
                                   {"Timeout", L, 0},
                                   {"K", D, 0},
                                   {"Kv", D, 0},
                                   {"Ki", D, 0},
                                   {"1 PU - tensões", D, 0},
                                   {"1 PU - correntes", D, 0},
                                   {"Cota mínima - demandas", D, 0},
                                   {"Cota mínima - fatores de potência", D, 0},
                                   {"Cota mínima - consumos", D, 0},
                                   {"Cota mínima - tensões", D, 0},
                                   {"Cota mínima - correntes", D, 0},
                                   {"Cota máxima - demandas", D, 0},
                                   {"Cota máxima - fatores de potência", D, 0},
                                   {"Cota máxima - consumos", D, 0},
                                   {"Cota máxima - tensões", D, 0},
                                   {"Cota máxima - correntes", D, 0},
                                   {"Unidade - demandas", L, 0},
                                   {"Unidade - fatores de potência", L, 0},
                                   {"Unidade - consumos", L, 0},
                                   {"Unidade - tensões", L, 0},
                                   {"Unidade - correntes", L, 0},
                                   {"Casas decimais - demandas", L, 0},
                                   {"Casas decimais - fatores de potência", L, 0},
                                   {"Casas decimais - consumos", L, 0},
                                   {"Casas decimais - tensões", L, 0},
                                   {"Casas decimais - correntes", L, 0},
                                   {"Exportação - XLS", M, 0},
                                   {"Exportação - TXT", M, 0},
                                   {"Auto-sincronismo - configurações", B, 0},
                                   {"Auto-sincronismo - dados", B, 0},
                                   {"Sincronismo - configurações gerais", T, 0},
                                   {"Sincronismo - faturamentos", T, 0},
                                   {"Sincronismo - medições", T, 0},
                                   {"Início de sincronização - faturamentos", T, 0},
                                   {"Início de sincronização - medições", T, 0}};
const std::vector<Field> kBillings{{"Data", T, 0}, {"Faturamento", M, 0}, {"Sincronismo", L, 0}};
// The four energy totals of a stored row are Single, under the row's date as key.
const std::vector<Field> kMeasurements{
    {"Data", T, 0}, {"Tot Ep+", S, 0}, {"Tot Ep-", S, 0}, {"Tot Eq+", S, 0}, {"Tot Eq-", S, 0}};
// The key here is a whole day number, not a date with its time as in the tables of rows: one mark
// stands for all the rows of a day.
const std::vector<Field> kMarks{{"Dia", L, 0}, {"Sincronismo", L, 0}};
const std::vector<Field> kLog{
    {"Data", T, 0},           {"Duração - discagem", T, 0}, {"Duração - total", T, 0}, {"Número de telefone", X, 20},
    {"Modo de acesso", L, 0}, {"Horário de acesso", T, 0},  {"Resultado", X, 20}};

void ExpectTable(const DatabaseTableSchema& t, const char* name, const std::vector<Field>& fields) {
  // Adds the table's name to each failure below, which would otherwise show only a column's index
  // or name.
  SCOPED_TRACE(name);
  EXPECT_EQ(t.TableName, name);
  // Each of the five tables is keyed by its first column alone.
  EXPECT_EQ(t.KeyFieldCount, 1);
  // Must stop here on a difference, since the loop indexes the schema by the expected count.
  // ASSERT leaves only this function, so the caller still checks the remaining tables.
  ASSERT_EQ(t.FieldCount(), fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // A wrong name is reported by its position; the type and size checks can then use the expected
    // name.
    EXPECT_EQ(t.FieldNames[i], fields[i].name) << i;
    EXPECT_EQ(t.FieldTypes[i], fields[i].type) << fields[i].name;
    EXPECT_EQ(t.FieldSizes[i], fields[i].size) << fields[i].name;
  }
}

TEST(ModbusMeterSchema, EveryTableFieldForField) {
  const DatabaseSchema s = GetABBM1M30DatabaseSchema();
  // Guards the indexes 0 to 4 below. The order of the tables is part of what is checked, as each
  // is taken by its place.
  ASSERT_EQ(s.size(), 5u);
  ExpectTable(s[0], "Configurações gerais", kSettings);
  ExpectTable(s[1], "Faturamentos", kBillings);
  ExpectTable(s[2], "Medições", kMeasurements);
  ExpectTable(s[3], "Medições - sincronismos", kMarks);
  ExpectTable(s[4], "Log de conexão", kLog);
  // The settings table is the one that has dates to clear; the loop below holds the other four to
  // an empty list, so that stored rows and marks are not touched by a reset.
  EXPECT_TRUE(s[0].ResetSyncFields);
  EXPECT_EQ(s[0].SyncResetFieldNames,
            (std::vector<std::string>{"Sincronismo - configurações gerais", "Sincronismo - faturamentos",
                                      "Sincronismo - medições", "Início de sincronização - faturamentos",
                                      "Início de sincronização - medições"}));
  for (std::size_t i = 1; i < 5; ++i) {
    EXPECT_FALSE(s[i].ResetSyncFields) << i;
    EXPECT_TRUE(s[i].SyncResetFieldNames.empty()) << i;
  }
  // The marks are derived from the measurement rows, so their table names its source. This text
  // has to equal the name of table 2, or the marks would be tied to a table that does not exist.
  EXPECT_EQ(s[3].SyncSourceTable, "Medições");
  EXPECT_EQ(s[3].SyncGranularity, 1);
  // Index 3, the marks, is left out. The other tables hold data of their own and so have neither a
  // source nor a granularity.
  for (std::size_t i : {0u, 1u, 2u, 4u}) {
    EXPECT_EQ(s[i].SyncSourceTable, "") << i;
    EXPECT_EQ(s[i].SyncGranularity, 0) << i;
  }
}

}  // namespace
}  // namespace vexor
