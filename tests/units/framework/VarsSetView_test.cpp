#include "units/framework/VarsSetView.h"

#include <gtest/gtest.h>

#include <vector>

namespace vexor {
namespace {

TEST(VarsSetViewTest, ReadsByIdWithinTheRecordOnly) {
  // The map names one more position (id 14) than a record holds.
  const std::vector<std::int32_t> map{7, 9, 7, 14};
  const std::vector<double> recs{1, 2, 3, 4, 5, 6};
  const VarsSetView v(map, recs, 3, true);
  ASSERT_EQ(v.RecordCount(), 2u);
  struct Case {
    std::int32_t record, id;
    std::optional<double> want;
  };
  const Case cases[] = {
      {0, 7, 1.0},          {1, 9, 5.0},           {-1, 7, 4.0},
      {-1, 9, 5.0},         {0, 14, std::nullopt},  // never read from the next record
      {2, 7, std::nullopt}, {-2, 7, std::nullopt}, {0, 99, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(v.Value(c.record, c.id), c.want) << c.record << " " << c.id;
  EXPECT_EQ(v.LastPosition(7), 2u);
  EXPECT_EQ(v.LastPosition(14), std::nullopt);
}

TEST(VarsSetViewTest, EmptyAndPartialSetsHaveNoRecords) {
  const std::vector<std::int32_t> map{1, 2};
  const std::vector<double> partial{1, 2, 3};  // one and a half records
  EXPECT_EQ(VarsSetView(map, partial, 2, true).RecordCount(), 1u);
  EXPECT_EQ(VarsSetView().Value(-1, 1), std::nullopt);
  EXPECT_FALSE(VarsSetView().Loaded());
  EXPECT_EQ(VarsSetView(map, partial, 0, true).Value(0, 1), std::nullopt);
}

}  // namespace
}  // namespace vexor
