// Layouts of the settings, facility and unit databases: invariants every
// consumer relies on, and the counts and positions the stored files fix.
#include <gtest/gtest.h>

#include <set>

#include "facility/modFacility.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor {
namespace {

// Types -1, 1, 2 and 3 are in this list but not in the shape table further down, so only the loop
// over this list checks them. A type that gains a schema has to be added by hand.
const std::int32_t kDatabaseSchemaTypesWithSchema[] = {-3, -1, 0,  1,  2,  3,  4,  5,   10,  20,  30,
                                                       32, 50, 61, 62, 70, 81, 90, 100, 200, 201, 202};

// A failed ASSERT leaves this helper but not the calling test, which goes on to the next schema.
// The traces put the schema and table into the failure text.
void CheckInvariants(const DatabaseSchema& schema, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_FALSE(schema.empty());
  std::set<std::string> names;
  int resetTables = 0;
  for (const auto& t : schema) {
    SCOPED_TRACE(t.TableName);
    EXPECT_TRUE(names.insert(t.TableName).second) << "duplicate table";
    // The three lists run in parallel, one entry per field. A mismatch has to stop here, because
    // the loop below reads types and sizes by the field's index.
    ASSERT_EQ(t.FieldNames.size(), t.FieldTypes.size());
    ASSERT_EQ(t.FieldNames.size(), t.FieldSizes.size());
    EXPECT_EQ(t.KeyFieldCount, 1);
    std::set<std::string> fields(t.FieldNames.begin(), t.FieldNames.end());
    EXPECT_EQ(fields.size(), t.FieldNames.size()) << "duplicate field";
    for (std::size_t i = 0; i < t.FieldCount(); ++i) {
      const auto type = t.FieldTypes[i];
      // Between 1 and 12, the codes 5, 9 and 11 are refused.
      EXPECT_TRUE(type == 1 || type == 2 || type == 3 || type == 4 || type == 6 || type == 7 || type == 8 ||
                  type == 10 || type == 12);
      // Only a text field carries a length. A text field of size 0 fails, and so does another type
      // with a size.
      if (type == SchemaType::Text)
        EXPECT_GT(t.FieldSizes[i], 0) << t.FieldNames[i];
      else
        EXPECT_EQ(t.FieldSizes[i], 0) << t.FieldNames[i];
    }
    // The loop variable is a reference into the schema, so comparing addresses shows whether this
    // is the first table itself.
    if (t.ResetSyncFields) {
      ++resetTables;
      EXPECT_EQ(&t, &schema.front()) << "only the general settings table resets";
      for (const auto& f : t.SyncResetFieldNames) {
        // A negative index means the name is not a field of this table, and must not reach
        // FieldTypes.
        const int i = t.FieldIndex(f);
        ASSERT_GE(i, 0) << f;
        EXPECT_EQ(t.FieldTypes[i], SchemaType::Date) << f;
      }
    }
    // A granularity above 0 marks a table that tracks the synchronization of another one: a day or
    // month number and a state, both Long.
    if (t.SyncGranularity > 0) {
      ASSERT_EQ(t.FieldCount(), 2u);
      EXPECT_EQ(t.FieldNames[0], t.SyncGranularity == kSyncDays ? "Dia" : "Mês");
      EXPECT_EQ(t.FieldNames[1], "Sincronismo");
      EXPECT_EQ(t.FieldTypes[0], SchemaType::Long);
      EXPECT_EQ(t.FieldTypes[1], SchemaType::Long);
      // Table names are unique, so at most one table matches. Its first field must be a date and
      // its own granularity 0, which rules out a tracking table that points to another tracking
      // table.
      const DatabaseTableSchema* source = nullptr;
      for (const auto& s : schema)
        if (s.TableName == t.SyncSourceTable) source = &s;
      ASSERT_NE(source, nullptr) << t.SyncSourceTable;
      EXPECT_EQ(source->FieldTypes[0], SchemaType::Date);
      EXPECT_EQ(source->SyncGranularity, 0);
    } else {
      EXPECT_TRUE(t.SyncSourceTable.empty());
    }
  }
  EXPECT_LE(resetTables, 1);
}

TEST(DatabaseSchema, EveryLayoutKeepsItsInvariants) {
  // The name of the first table is checked for unit schemas only; the settings and facility
  // schemas need just the shared invariants.
  for (auto type : kDatabaseSchemaTypesWithSchema) {
    const DatabaseSchema s = GetUnitDatabaseSchema(type);
    CheckInvariants(s, "unit type " + std::to_string(type));
    EXPECT_EQ(s.front().TableName, "Configurações gerais");
  }
  CheckInvariants(GetSettingsDatabaseSchema(), "settings");
  CheckInvariants(GetFacilityDatabaseSchema(), "facility");
}

TEST(DatabaseSchema, TypesWithoutDatabaseGiveAnEmptySchema) {
  // Several of these lie right beside valid types, such as 21 after 20 and 31 between 30 and 32,
  // so a range test in place of exact values would show up.
  for (std::int32_t type : {21, 31, 40, 60, 7, -2, 1000}) EXPECT_TRUE(GetUnitDatabaseSchema(type).empty()) << type;
}

// The expected size of one unit schema. The name of the last settings field catches a change at
// the end of the table that leaves the count alone.
struct Shape {
  std::int32_t type;
  std::size_t tables;
  std::size_t settingsFields;
  const char* lastSettingsField;
};

TEST(DatabaseSchema, TableAndSettingsFieldCounts) {
  const Shape shapes[] = {
      {0, 24, 47, "Início de sincronização - faturas"},     {-3, 3, 18, "Exportação - Plug-in"},
      {4, 6, 59, "Início de sincronização - interrupções"}, {5, 6, 63, "Início de sincronização - interrupções"},
      {10, 3, 47, "Início de sincronização - medições"},    {20, 3, 47, "Início de sincronização - medições"},
      {30, 3, 47, "Início de sincronização - medições"},    {32, 5, 54, "Início de sincronização - medições"},
      {50, 13, 53, "Início de sincronização - medições"},   {61, 5, 53, "Início de sincronização - medições"},
      {62, 5, 54, "Início de sincronização - medições"},    {70, 3, 51, "Início de sincronização - medições"},
      {81, 5, 54, "Início de sincronização - medições"},    {90, 5, 40, "Início de sincronização - medições"},
      {100, 3, 21, "Início de sincronização - dados"},      {200, 4, 52, "Início de sincronização - medições"},
      {201, 5, 54, "Início de sincronização - medições"},   {202, 5, 54, "Início de sincronização - medições"},
  };
  for (const auto& sh : shapes) {
    SCOPED_TRACE(sh.type);
    const DatabaseSchema s = GetUnitDatabaseSchema(sh.type);
    EXPECT_EQ(s.size(), sh.tables);
    EXPECT_EQ(s[0].FieldCount(), sh.settingsFields);
    EXPECT_EQ(s[0].FieldNames.back(), sh.lastSettingsField);
  }
}

TEST(DatabaseSchema, RegistrarPositionsAndResetFields) {
  const DatabaseSchema s = GetVexorDatabaseSchema(false);
  EXPECT_EQ(s[3].TableName, "Medidor 1 - medições");
  // Table 4 tracks table 3, the one just before it.
  EXPECT_EQ(s[4].SyncSourceTable, "Medidor 1 - medições");
  EXPECT_EQ(s[22].TableName, "Medidor 4 - histórico");
  EXPECT_EQ(s[23].TableName, "Log de conexão");
  EXPECT_EQ(s[2].SyncGranularity, kSyncMonths);
  EXPECT_EQ(s[6].FieldCount(), 38u);
  ASSERT_EQ(s[0].SyncResetFieldNames.size(), 9u);
  // The reset names must be settings fields 38 to 46 (38 + 8), in the same order, so a field
  // inserted before them fails here.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(s[0].SyncResetFieldNames[i], s[0].FieldNames[38 + i]);
}

TEST(DatabaseSchema, WideMeasurementTables) {
  EXPECT_EQ(GetUnitDatabaseSchema(10)[1].FieldCount(), 243u);
  EXPECT_EQ(GetUnitDatabaseSchema(10)[1].FieldNames[158], "P max");
  // With 243 fields, index 242 is the last one.
  EXPECT_EQ(GetUnitDatabaseSchema(10)[1].FieldNames[242], "DHi3-15 max");
  EXPECT_EQ(GetUnitDatabaseSchema(30)[1].FieldCount(), 88u);
  EXPECT_EQ(GetUnitDatabaseSchema(20)[1].FieldCount(), 49u);
  const DatabaseSchema nbr = GetUnitDatabaseSchema(50);
  EXPECT_EQ(nbr[3].FieldCount(), 54u);
  EXPECT_EQ(nbr[3].FieldNames[11], "Comando 21 (04-05-06)");
  EXPECT_EQ(nbr[4].FieldNames[10], "Comando 27 (01-02-03)");
  EXPECT_EQ(nbr[8].TableName, "Contadores (10-11-12)");
  EXPECT_EQ(nbr[8].FieldNames[1], "Canal 10");
  // The second field of the measurement table differs in type between units, so its type cannot be
  // shared blindly.
  EXPECT_EQ(GetUnitDatabaseSchema(61)[2].FieldTypes[1], SchemaType::Long);
  EXPECT_EQ(GetUnitDatabaseSchema(62)[2].FieldTypes[1], SchemaType::Single);
  EXPECT_EQ(GetUnitDatabaseSchema(5)[3].FieldTypes[1], SchemaType::Integer);
}

TEST(DatabaseSchema, SettingsDatabaseLayout) {
  const DatabaseSchema s = GetSettingsDatabaseSchema();
  ASSERT_EQ(s.size(), 27u);
  for (const auto& t : s) {
    EXPECT_FALSE(t.ResetSyncFields);
    EXPECT_EQ(t.SyncGranularity, 0);
  }
  EXPECT_EQ(s[0].FieldNames[0], "Menu Unidades - padrão");
  EXPECT_EQ(s[4].TableName, "Unidades remotas Vexor");
  EXPECT_EQ(s[22].TableName, "Unidades remotas ABB-M1M30");
  // Tables 22 and 23 pin the point where remote units give way to virtual ones; a table added
  // earlier shifts both.
  EXPECT_EQ(s[23].TableName, "Unidades virtuais Vexor");
  EXPECT_EQ(s[26].TableName, "Log de conexão");
  EXPECT_EQ(s[26].FieldNames[3], "Id");
  EXPECT_EQ(s[26].FieldSizes[7], 50);
}

}  // namespace
}  // namespace vexor
