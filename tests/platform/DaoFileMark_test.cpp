// A database file's mark: the same while nothing changed the file, another
// after any write, none while the file is not at rest.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/DaoDatabase.h"
#include "platform/DaoFileMark.h"
#include "support/TempDir.h"

namespace vexor {
namespace {

namespace fs = std::filesystem;

class DaoFileMarkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = (dir_.path() / "unidade.mdb").string();
    DaoResult<DaoDatabase> db = DaoDatabase::Create(path_);
    ASSERT_TRUE(db.ok());
    DaoTableDef def;
    def.name = "Configurações gerais";
    def.fields = {{"Id", DaoType::Text, 20}, {"Identificação", DaoType::Text, 50}};
    ASSERT_TRUE(db->CreateTable(def).ok());
  }

  // Writes one row as this program does, with the file's times put back.
  void WriteKeepingTimes(const std::string& name) {
    const fs::file_time_type modified = fs::last_write_time(path_);
    {
      DaoResult<DaoDatabase> db = DaoDatabase::Open(path_);
      ASSERT_TRUE(db.ok());
      DaoResult<DaoRecordset> rs = db->OpenRecordset("Configurações gerais");
      ASSERT_TRUE(rs.ok());
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Id", DaoValue(name)).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    fs::last_write_time(path_, modified);
  }

  test::TempDir dir_;
  std::string path_;
};

TEST_F(DaoFileMarkTest, AReadLeavesTheMarkAndEveryWriteMovesIt) {
  const std::optional<DaoFileMark> first = DaoMarkOf(path_);
  ASSERT_TRUE(first);
  for (const DaoOpenOptions options : {DaoOpenOptions{}, DaoOpenOptions{.readOnly = true},
                                       DaoOpenOptions{.exclusive = true}, DaoOpenOptions{.verify = true}}) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path_, options);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->RecordCount("Configurações gerais").ok());
    // Not at rest while open, nor while its log is beside it.
    EXPECT_FALSE(DaoMarkOf(path_));
    db->Close();
    EXPECT_EQ(DaoMarkOf(path_), first);
  }
  // This program's own write within one tick of the clock, or with the
  // times put back, is still told by the count of its commits.
  WriteKeepingTimes("1");
  const std::optional<DaoFileMark> second = DaoMarkOf(path_);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_NE(second->commits, first->commits);
  // Another program's, times put back, by the inode's change time.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  const fs::file_time_type modified = fs::last_write_time(path_);
  ASSERT_EQ(sqlite3_exec(other, "INSERT INTO \"Configurações gerais\" (Id) VALUES ('2')", nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Its connection open, its log lies beside the file.
  EXPECT_FALSE(DaoMarkOf(path_));
  sqlite3_close(other);
  fs::last_write_time(path_, modified);
  const std::optional<DaoFileMark> third = DaoMarkOf(path_);
  ASSERT_TRUE(third);
  EXPECT_NE(third, second);
  EXPECT_EQ(third->commits, second->commits);
  EXPECT_FALSE(DaoMarkOf(path_ + ".nenhum"));
}

// A connection of another thread keeps the file from being at rest.
TEST_F(DaoFileMarkTest, AConnectionOfAnotherThreadKeepsTheFileFromRest) {
  std::optional<DaoDatabase> held;
  std::thread([&] { held.emplace(std::move(*DaoDatabase::Open(path_, {.readOnly = true}))); }).join();
  EXPECT_FALSE(DaoMarkOf(path_));
  std::thread([&] { held.reset(); }).join();
  EXPECT_TRUE(DaoMarkOf(path_));
}

// Rows worked out in memory touch no file.
TEST_F(DaoFileMarkTest, ADatabaseInMemoryHoldsTablesAndRows) {
  DaoResult<DaoDatabase> db = DaoDatabase::CreateInMemory();
  ASSERT_TRUE(db.ok());
  DaoTableDef def;
  def.name = "r0";
  def.fields = {{"Id", DaoType::Text, 20}, {"Valor", DaoType::Long}};
  ASSERT_TRUE(db->CreateTable(def).ok());
  DaoResult<DaoRecordset> rs = db->OpenKeyed("r0");
  ASSERT_TRUE(rs.ok());
  ASSERT_TRUE(rs->AddNew().ok());
  ASSERT_TRUE(rs->SetField("Id", DaoValue("a")).ok());
  ASSERT_TRUE(rs->SetField("Valor", DaoValue(7)).ok());
  ASSERT_TRUE(rs->Update().ok());
  EXPECT_EQ(db->RecordCount("r0").value_or(0), 1);
  DaoResult<DaoTableDef> stored = db->TableDef("r0");
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored->keyFieldCount, 1);
  EXPECT_EQ(stored->fields.at(1), def.fields[1]);
}

}  // namespace
}  // namespace vexor
