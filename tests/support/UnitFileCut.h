// A unit file cut to half its size after rows were stored in it, as a copy or
// a full disk leaves it: the repair at the next load loses rows. Call these
// under ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/DaoDatabase.h"

namespace vexor::test {

// Stores 4000 quarter hours from day `firstDay` in meter 1 of the registrar
// file at `path`, then cuts the file.
inline void CutRegistrarFileWithRows(const std::string& path, double firstDay) {
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    DaoResult<DaoRecordset> rs = db->OpenRecordset("Medidor 1 - medições");
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(db->BeginTrans().ok());
    for (int k = 0; k < 4000; ++k) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DaoValue(firstDay + k / 96.0)).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    ASSERT_TRUE(db->CommitTrans().ok());
  }
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
}

// Adds a table of 2000 rows of text to the unit file of any type at `path`,
// then cuts the file.
inline void CutUnitFileWithPadding(const std::string& path) {
  {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
    ASSERT_TRUE(db.ok());
    DaoTableDef def;
    def.name = "Enchimento";
    def.fields = {DaoFieldDef("Data", DaoType::Date), DaoFieldDef("Texto", DaoType::Memo)};
    ASSERT_TRUE(db->CreateTable(def).ok());
    DaoResult<DaoRecordset> rs = db->OpenRecordset(def.name);
    ASSERT_TRUE(rs.ok());
    ASSERT_TRUE(db->BeginTrans().ok());
    for (int k = 0; k < 2000; ++k) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField("Data", DaoValue(45000.0 + k)).ok());
      ASSERT_TRUE(rs->SetField("Texto", DaoValue(std::string(100, 'x'))).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    ASSERT_TRUE(db->CommitTrans().ok());
  }
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
}

}  // namespace vexor::test
