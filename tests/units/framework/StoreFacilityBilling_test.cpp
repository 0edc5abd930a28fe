/*
 * Runs StoreFacilityBilling against a real database file made in a temporary folder from the type
 * 62 schema. The fixture creates and opens the file and gives the settings row two billing sync
 * dates of 1 December 2026; the tests then store a bill and read the tables back. A new or changed
 * bill must be written and set both dates to 0, while an unchanged one must leave them alone. The
 * bill and the date reset stand or fall together, which the second test shows by removing the
 * settings table.
 */
#include <gtest/gtest.h>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "support/TempDir.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"
#include "units/framework/modUnit.h"

namespace vexor {
namespace {

// A Modbus meter's database whose billing synchronisation has run.
class StoreFacilityBillingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = (dir_ / "ABB-M1M30-00004567.mdb").string();
    ASSERT_TRUE(DatabaseCreate(path, GetUnitDatabaseSchema(62)).ok());
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    db_ = std::move(*db);
    SetSyncDates(DateSerial(2026, 12, 1));
  }

  // EditOrAdd finds the row by its key, so the same helper creates the row in SetUp and overwrites
  // it later.
  void SetSyncDates(double date) {
    DaoResult<DaoRecordset> rs = OpenTable(db_, "Configurações gerais");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(EditOrAdd(*rs, DaoValue(std::string(kId))).ok());
    RowWriter w(*rs);
    w.Set("Id", std::string(kId));
    w.Set("Sincronismo - faturamentos", date);
    w.Set("Início de sincronização - faturamentos", date);
    ASSERT_TRUE(w.status().ok());
    ASSERT_TRUE(rs->Update().ok());
  }

  double SyncDate(const char* column) {
    DaoResult<DaoRecordset> rs = OpenTable(db_, "Configurações gerais");
    EXPECT_TRUE(rs->Seek(DaoSeek::Equal, {DaoValue(std::string(kId))}).ok());
    return RowReader(*rs).Date(column);
  }

  static constexpr const char* kId = "00004567";
  test::TempDir dir_;
  DaoDatabase db_;
};

TEST_F(StoreFacilityBillingTest, WritesOnlyWhatChangedAndRestartsBillingSync) {
  const double end = DateSerial(2026, 11, 30);
  struct Step {
    const char* text;
    std::int32_t sync;
    bool written;
  } steps[] = {
      {"<Início>a</Início>", 7, true},   // no row for the date
      {"<Início>a</Início>", 7, false},  // the same bill
      {"<Início>b</Início>", 7, true},   // same check number, other text
      {"<Início>b</Início>", 9, true},   // other check number
  };
  for (const Step& step : steps) {
    // A written bill leaves both dates at 0. Without this reset, the second step, which must not
    // write, would find the 0 left by the first instead of 1 December.
    SetSyncDates(DateSerial(2026, 12, 1));
    DaoResult<bool> r = StoreFacilityBilling(db_, kId, end, step.text, step.sync);
    ASSERT_TRUE(r.ok()) << r.status().description();
    EXPECT_EQ(*r, step.written) << step.text << " " << step.sync;
    const double expectedSync = step.written ? 0 : DateSerial(2026, 12, 1);
    EXPECT_EQ(SyncDate("Sincronismo - faturamentos"), expectedSync);
    EXPECT_EQ(SyncDate("Início de sincronização - faturamentos"), expectedSync);

    DaoResult<DaoRecordset> bills = OpenTable(db_, "Faturamentos");
    // All steps use the same end date, so a count of 1 shows that a changed bill replaces the row
    // instead of adding another.
    ASSERT_EQ(db_.RecordCount("Faturamentos").value_or(-1), 1);
    ASSERT_TRUE(bills->Seek(DaoSeek::Equal, {DaoValue(end)}).ok());
    ASSERT_FALSE(bills->NoMatch());
    EXPECT_EQ(RowReader(*bills).Text("Faturamento"), step.text);
    EXPECT_EQ(RowReader(*bills).Long("Sincronismo"), step.sync);
  }
}

TEST_F(StoreFacilityBillingTest, BillIsNotKeptWhenItsSyncResetFails) {
  // With the settings table gone the date reset cannot succeed, though the bill's own table is
  // intact. The count of 0 below shows that the bill did not stay behind.
  ASSERT_TRUE(db_.DeleteTable("Configurações gerais").ok());
  DaoResult<bool> r = StoreFacilityBilling(db_, kId, DateSerial(2026, 11, 30), "x", 1);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(db_.RecordCount("Faturamentos").value_or(-1), 0);
  // A depth of 0 means the failed call left no transaction open on the connection.
  EXPECT_EQ(db_.TransactionDepth(), 0);
}

}  // namespace
}  // namespace vexor
