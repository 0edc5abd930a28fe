/*
 * Runs Populate_Kron_MulK_MemMass on a newly created unit database and reads the general settings
 * table back. An id the function knows gets its row written, whether or not the row was there
 * before; an id it does not know leaves the file byte for byte as it was. AddRow plants a row
 * beforehand where a test needs one.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "loader_fixture.h"
#include "platform/DaoDatabase.h"
#include "support/FileBytes.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"

namespace vexor::test {
namespace {

class SiteChannels : public LoaderTest {
 protected:
  void SetUp() override {
    LoaderTest::SetUp();
    path_ = Data() + "Kron-MultK-01666400.mdb";
    ASSERT_TRUE(DatabaseCreate(path_, GetUnitDatabaseSchema(32)).ok());
  }
  void AddRow(const std::string& id) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path_);
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações gerais");
    ASSERT_TRUE(rs->AddNew().ok());
    RowWriter w(*rs);
    w.Set("Id", id);
    w.Set("Identificação", "antes");
    w.Set("Baud", 19200);
    ASSERT_TRUE(w.status().ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  std::string path_;
};

TEST_F(SiteChannels, AChannelsSerialWritesItsRowAndKeepsTheRest) {
  // The first pass meets an empty table, so the row has to be created. The second plants 01666479
  // first, so the same call has to update it: "antes" gives way to the new name while the planted
  // Baud stays.
  for (bool existing : {false, true}) {
    if (existing) AddRow("01666479");
    const std::string id = existing ? "01666479" : "01666400";
    Populate_Kron_MulK_MemMass(path_, id);
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path_);
    DaoResult<DaoRecordset> rs = OpenTable(*db, "Configurações gerais");
    ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {DaoValue(id)}).ok());
    ASSERT_FALSE(rs->NoMatch());
    const RowReader r(*rs);
    EXPECT_EQ(r.Text("Id master"), id);
    EXPECT_EQ(r.Long("Índice"), existing ? 4 : 0);
    EXPECT_EQ(r.Long("Endereço Modbus"), existing ? 79 : 10);
    EXPECT_EQ(r.Text("Identificação"), existing ? "Letreiros" : "Escada rolante 1");
    EXPECT_EQ(r.Long("Conexão"), 2);
    EXPECT_EQ(r.Double("Cota máxima - demandas"), 25000);
    EXPECT_EQ(r.Text("Endereço IP"), "192.0.2.10");
    if (existing) {
      EXPECT_EQ(r.Long("Baud"), 19200);
    }
  }
}

TEST_F(SiteChannels, AnIdOutsideTheTableTouchesNothing) {
  AddRow("00000042");
  const std::string before = test::FileBytes(path_);
  // 1666400 lacks the leading zero, 00000042 has a row but is not a known id, and 00000000 has
  // neither. A row in the file is therefore not enough for it to be written.
  for (const char* id : {"1666400", "00000042", "00000000"}) Populate_Kron_MulK_MemMass(path_, id);
  EXPECT_EQ(test::FileBytes(path_), before);
}

}  // namespace
}  // namespace vexor::test
