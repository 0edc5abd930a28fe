// Rows put straight into a unit file, as an earlier run of the program or
// another installation left them. Call under ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/DaoDatabase.h"

namespace vexor::test {

// A bill dated `date`, with no text, in the "Faturamentos" table of the unit
// file at `path`.
inline void AddBillRow(const std::string& path, double date) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  DaoResult<DaoRecordset> rs = db->OpenRecordset("Faturamentos");
  ASSERT_TRUE(rs.ok() && rs->AddNew().ok());
  ASSERT_TRUE(rs->SetField("Data", DaoValue(date)).ok());
  ASSERT_TRUE(rs->Update().ok());
}

}  // namespace vexor::test
