// The periods a unit file holds as the server's after a fed unit took a row
// of the server's batch record into them (HoldFedPeriod), read straight from
// the file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DaoDatabase.h"
#include "units/framework/ServerHeldPeriods.h"

namespace vexor::test {

// The periods of the marks table `marksTable` held under their own mark, in order.
inline std::vector<std::int32_t> PeriodsHeldAsFed(const std::string& path, const std::string& marksTable) {
  std::vector<std::int32_t> periods;
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path, {.readOnly = true});
  EXPECT_TRUE(db.ok()) << path;
  if (!db) return periods;
  DaoResult<std::vector<ServerHeldPeriod>> held = ReadServerHeld(*db, marksTable, 0);
  EXPECT_TRUE(held.ok()) << path;
  if (!held) return periods;
  for (const ServerHeldPeriod& p : *held)
    if (p.Alone) periods.push_back(p.Period);
  return periods;
}

}  // namespace vexor::test
