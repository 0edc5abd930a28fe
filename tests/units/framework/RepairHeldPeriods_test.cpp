// The periods a repair that lost rows changed, as the unit file keeps them.
#include "units/framework/RepairHeldPeriods.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace vexor {
namespace {

// A second repair before the first one's periods came back keeps the first
// mark before: the server still holds the period as it was then.
TEST(RepairHeldPeriods, OnlyChangedPeriodsAreHeldAndASecondRepairKeepsTheFirstMarkBefore) {
  test::TempDir dir;
  DaoResult<DaoDatabase> db = DaoDatabase::Create((dir.path() / "u.mdb").string());
  ASSERT_TRUE(db.ok());
  ASSERT_EQ(*ReadRepairHeld(*db, "Dias"), std::vector<RepairHeldPeriod>{});
  ASSERT_FALSE(*ReadAgainPending(*db));
  ASSERT_FALSE(*KeepsServerOnlyPeriods(*db, "Dias"));

  // Day 1 equal, day 2 cut short, day 3 lost whole, day 4 without a mark before.
  ASSERT_TRUE(HoldRepairedPeriods(*db, "Dias", {{1, 10}, {2, 20}, {3, 30}}, {{1, 10}, {2, 21}, {4, 40}}).ok());
  ASSERT_TRUE(HoldRepairedPeriods(*db, "Meses", {{7, 70}}, {}).ok());
  EXPECT_EQ(*ReadRepairHeld(*db, "Dias"),
            (std::vector<RepairHeldPeriod>{{2, 20, 21}, {3, 30, std::nullopt}, {4, std::nullopt, 40}}));
  ASSERT_TRUE(HoldRepairedPeriods(*db, "Dias", {{2, 21}}, {{2, 22}}).ok());
  EXPECT_EQ(ReadRepairHeld(*db, "Dias")->front(), (RepairHeldPeriod{2, 20, 22}));
  EXPECT_EQ(*ReadRepairHeld(*db, "Meses"), (std::vector<RepairHeldPeriod>{{7, 70, std::nullopt}}));
  // A table whose rebuild changed no mark still lost what went with its mark rows.
  ASSERT_TRUE(HoldRepairedPeriods(*db, "Anos", {{5, 50}}, {{5, 50}}).ok());
  EXPECT_EQ(*ReadRepairHeld(*db, "Anos"), std::vector<RepairHeldPeriod>{});
  for (const char* table : {"Dias", "Meses", "Anos"}) EXPECT_TRUE(*KeepsServerOnlyPeriods(*db, table)) << table;
  EXPECT_FALSE(*KeepsServerOnlyPeriods(*db, "Horas"));

  ASSERT_TRUE(SetReadAgainPending(*db, true).ok());
  EXPECT_TRUE(*ReadAgainPending(*db));
  EXPECT_EQ(ReadRepairHeld(*db, "Dias")->size(), 3u) << "the request is no period of any table";
  ASSERT_TRUE(SetReadAgainPending(*db, false).ok());
  EXPECT_FALSE(*ReadAgainPending(*db));
}

TEST(RepairHeldPeriods, APeriodIsLetGoOnceTheFileHoldsItAsBefore) {
  struct Case {
    RepairHeldPeriod held;
    std::optional<std::int32_t> current;
    bool stillHeld;
  };
  for (const Case& c : {Case{{2, 20, 21}, 21, true}, Case{{2, 20, 21}, 25, true}, Case{{2, 20, 21}, 20, false},
                        Case{{3, 30, std::nullopt}, std::nullopt, true}, Case{{3, 30, std::nullopt}, 30, false},
                        Case{{4, std::nullopt, 40}, 40, true}, Case{{4, std::nullopt, 40}, 41, false}}) {
    EXPECT_EQ(StillHeld(c.held, c.current), c.stillHeld) << c.held.Key << " " << c.current.value_or(-1);
  }
}

}  // namespace
}  // namespace vexor
