// The daily occupancy series and its summary.
#include <gtest/gtest.h>

#include "common/DaySerial.h"
#include "units/hotel/OccupancySeries.h"

namespace vexor {
namespace {

// A serial without a time part, so the tests add whole numbers for days and fractions for times of
// day.
const double kStart = DateSerial(2021, 4, 1);

TEST(OccupancySeries, ThirtyDaysWithTenValid) {
  std::vector<FidelioDay> rows;
  // The added quarter is six in the morning: a row counts for its calendar day whatever its time.
  for (int d = 0; d < 10; ++d) rows.push_back({kStart + d + 0.25, 100, 50});
  // A day before the period. Taken in, it would make the accumulated capacity 1100 instead of
  // 1000.
  rows.push_back({kStart - 1, 100, 1});
  const auto series = BuildOccupancySeries(kStart, kStart + 29, rows);
  ASSERT_EQ(series.size(), 30u);
  EXPECT_EQ(series[9].OccupationAcc, 500);
  EXPECT_EQ(series[9].OccupationAccPct, 50);
  EXPECT_EQ(series[29].Capacity, 0);
  EXPECT_EQ(series[29].CapacityAcc, 1000);
  const OccupancyVars2 s = SummarizeOccupancy(series);
  EXPECT_EQ(s.StartDay, kStart);
  EXPECT_EQ(s.EndDay, kStart + 29);
  EXPECT_EQ(s.Days, 10);
  EXPECT_EQ(s.OccupationAve, 50);
  // The twenty days without data count as full at the capacity of 100: 20 * 100 + 500 = 2500, over
  // 30 days 83.33 a day. They add no idleness, so the 10 * 50 = 500 of the other days is spread
  // over the same 30.
  EXPECT_NEAR(s.OccupationAveAttainable, (20 * 100 + 500) / 30.0, 1e-9);
  EXPECT_NEAR(s.OccupationAveAttainablePct, 83.333333, 1e-5);
  EXPECT_NEAR(s.OccupationAccAttainable, 2500, 1e-9);
  EXPECT_NEAR(s.IdlenessAveAttainable, 500 / 30.0, 1e-9);
  EXPECT_NEAR(s.IdlenessAccAttainable, 500, 1e-9);
  EXPECT_EQ(s.OccupationPct, 50);
}

TEST(OccupancySeries, ExtremesSkipFullAndEmptyDaysButTheFirst) {
  const auto series = BuildOccupancySeries(kStart, kStart + 4,
                                           {{kStart, 100, 100},       // full, first: sets everything
                                            {kStart + 1, 100, 0},     // empty: no idleness extreme
                                            {kStart + 2, 100, 100},   // full: no occupation extreme
                                            {kStart + 3, 0, 5},       // no capacity: not a valid day
                                            {kStart + 4, 100, 100}});
  const OccupancyVars2 s = SummarizeOccupancy(series);
  EXPECT_EQ(series[3].Idleness, -5);
  EXPECT_EQ(series[3].OccupationPct, 0);
  EXPECT_EQ(s.OccupationMin, 0);
  EXPECT_EQ(s.OccupationMinDate, kStart + 1);
  EXPECT_EQ(s.OccupationMax, 100);
  EXPECT_EQ(s.OccupationMaxDate, kStart);
  EXPECT_EQ(s.IdlenessMin, 0);
  EXPECT_EQ(s.IdlenessMax, 0);
  EXPECT_EQ(s.IdlenessMaxDate, kStart);
  // Five, although only four days have capacity: the day without any lies between valid ones and
  // is counted, while it adds nothing to the 400.
  EXPECT_EQ(s.Days, 5);
  EXPECT_EQ(s.CapacityAcc, 400);
}

TEST(OccupancySeries, NoValidDayAndEmptySeries) {
  const OccupancyVars2 none = SummarizeOccupancy(BuildOccupancySeries(kStart, kStart + 2, {{kStart, 0, 3}}));
  EXPECT_EQ(none.Days, 0);
  EXPECT_EQ(none.OccupationAve, 0);
  EXPECT_EQ(none.OccupationAveAttainable, 0);
  EXPECT_EQ(none.OccupationMax, 0);
  EXPECT_EQ(none.StartDay, kStart);
  const OccupancyVars2 empty = SummarizeOccupancy({});
  EXPECT_EQ(empty.StartDay, 0);
  EXPECT_EQ(empty.Days, 0);
  EXPECT_TRUE(BuildOccupancySeries(kStart + 1, kStart, {}).empty());
  // Both ends lose their time of day before they are compared. As given, the start is later than
  // the end, which would otherwise make an empty series.
  const auto one = BuildOccupancySeries(kStart + 0.7, kStart + 0.2, {});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(SummarizeOccupancy(one).EndDay, kStart);
}

}  // namespace
}  // namespace vexor
