// The analyser's database layout, field for field against its checked-in copy,
// and what the framework's check makes of stored files that differ from it.
#include <gtest/gtest.h>

#include <sstream>

#include "support/GoldenText.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "units/legacy/cvm96/cvm96_fixture.h"

namespace vexor {
namespace {

// Turns a schema into plain text, one header per table and one numbered line per field, so that a
// moved or retyped field shows as a changed line against the stored copy. The first two tests hold
// the layout itself: table and field counts, and the tie between the record's quantities and the
// measurement table's field names. The last one alters a real database in steps and asks the table
// check about it after each.
std::string Describe(const DatabaseSchema& schema) {
  std::ostringstream out;
  for (const DatabaseTableSchema& t : schema) {
    out << "table \"" << t.TableName << "\" key " << t.KeyFieldCount << " fields " << t.FieldCount() << " reset "
        << t.ResetSyncFields << " resetNames " << t.SyncResetFieldNames.size() << " source \"" << t.SyncSourceTable
        << "\" granularity " << t.SyncGranularity << "\n";
    for (std::size_t i = 0; i < t.FieldCount(); ++i)
      out << i << " \"" << t.FieldNames[i] << "\" " << t.FieldTypes[i] << " " << t.FieldSizes[i] << "\n";
  }
  return out.str();
}

TEST(CVM96Schema, MatchesItsGoldenLayout) {
  const DatabaseSchema schema = GetCircutorCVM96DatabaseSchema();
  ASSERT_EQ(schema.size(), 3u);
  EXPECT_EQ(schema[0].FieldCount(), 47u);
  EXPECT_EQ(schema[1].FieldCount(), 243u);
  EXPECT_EQ(schema[2].FieldCount(), 7u);
  for (const auto& t : schema) {
    // Describe reads names, types and sizes with one counter, so the three lists must be equally
    // long.
    EXPECT_EQ(t.FieldTypes.size(), t.FieldCount());
    EXPECT_EQ(t.FieldSizes.size(), t.FieldCount());
  }
  test::ExpectGoldenFile(test::TestSourceDir(__FILE__) / "golden" / "cvm96_schema.txt", Describe(schema));
}

TEST(CVM96Schema, RecordQuantitiesNameEveryMeasurementField) {
  const DatabaseTableSchema m = GetCircutorCVM96DatabaseSchema()[1];
  int averages = 0;
  for (std::size_t q = 0; q < kCVM96Quantities; ++q) {
    const std::string name(CVM96QuantityName(q));
    // A quantity without an average field must give a negative index here, while its minimum and
    // maximum still have to exist.
    EXPECT_EQ(m.FieldIndex(name) >= 0, CVM96HasAverageField(q)) << name;
    averages += CVM96HasAverageField(q);
    const int lo = m.FieldIndex(name + " min");
    EXPECT_GE(lo, 73) << name;
    // Minimums and maximums are parallel blocks 85 fields apart: a minimum at field 73 has its
    // maximum at 158.
    EXPECT_EQ(m.FieldIndex(name + " max"), lo + 85) << name;
  }
  EXPECT_EQ(averages, 68);
}

TEST(CVM96Schema, AStoredTableOfAnotherLayoutFailsTheCheckExtraFieldsPass) {
  test::TempDir dir;
  const std::string path = (dir.path() / "a.mdb").string();
  test::MakeCVM96Database(path);
  EXPECT_TRUE(DatabaseCheckTables(path, GetCircutorCVM96DatabaseSchema()).Matches);
  {
    // The inner block destroys the handle before the check opens the same path.
    auto db = DaoDatabase::Open(path);
    ASSERT_TRUE(db->AppendField("Medições", DaoFieldDef{"Extra", DaoType::Single}).ok());
  }
  EXPECT_TRUE(DatabaseCheckTables(path, GetCircutorCVM96DatabaseSchema()).Matches);
  {
    auto db = DaoDatabase::Open(path);
    // The extra field has already passed, so the failure below comes from the missing name "Tot
    // Ep" alone.
    ASSERT_TRUE(db->RenameField("Medições", "Tot Ep", "Tot Ep+").ok());
  }
  EXPECT_FALSE(DatabaseCheckTables(path, GetCircutorCVM96DatabaseSchema()).Matches);
}

}  // namespace
}  // namespace vexor
