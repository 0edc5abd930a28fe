// The graph sets of the flow and quantities registrars: var-id lists, interval
// records read from a real database, day records and the unit's cache.
#include "units/vexor/channels/ChannelsVars.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "units/vexor/channels/ChannelsStorage.h"
#include "units/vexor/channels/channels_unit_fixture.h"

namespace vexor {
namespace {

namespace cv = channel_vars;

double MayAt(int d, int h, int mi = 0) { return DateTimeSerial(2024, 5, d, h, mi, 0); }

TEST(ChannelsVarsMaps, ListsInTheirOrder) {
  const std::vector<std::pair<std::int32_t, std::size_t>> flow{{-1, 80}, {0, 38}, {1, 86}, {2, 2}, {3, 86}};
  for (const auto& [set, size] : flow) EXPECT_EQ(FlowVarsMap(set)->size(), size) << set;
  const std::vector<std::pair<std::int32_t, std::size_t>> quantities{{-1, 34}, {0, 14}, {1, 22}, {2, 2}, {3, 22}};
  for (const auto& [set, size] : quantities) EXPECT_EQ(QuantitiesVarsMap(set)->size(), size) << set;
  EXPECT_EQ(FlowVarsMap(5), nullptr);
  EXPECT_EQ(*QuantitiesVarsMap(-1),
            (std::vector<std::int32_t>{1,      2,      8,      21000,  21001,  21002,  21003,  21004,  21006,
                                       21008,  21009,  21010,  21012,  21014,  21015,  21016,  21018,  21020,
                                       21021,  21022,  21024,  -2,     -21003, -21004, -21006, -21009, -21010,
                                       -21012, -21015, -21016, -21018, -21021, -21022, -21024}));
  const std::vector<std::int32_t>& day = *FlowVarsMap(1);
  EXPECT_EQ(std::vector<std::int32_t>(day.begin() + 2, day.begin() + 23),
            (std::vector<std::int32_t>{20004, 20005, 20006, 20016, 20017, 20018, 20028, 20029, 20030, 20040, 20041,
                                       20042, 20043, 20044, 20045, 20064, 20065, 20066, 20067, 20068, 20069}));
  const std::vector<std::int32_t>& current = *FlowVarsMap(-1);
  EXPECT_EQ(current[3], 20000);
  EXPECT_EQ(current[43], -2);
  EXPECT_EQ(current[44], -20004);
  EXPECT_EQ(cv::FlowMin(1, 2), 20050);
  EXPECT_EQ(cv::FlowMax(3, 1), 20084);
  EXPECT_EQ(cv::TemperatureNow(2), 21014);
}

class ChannelsVarsDb : public ::testing::Test {
 protected:
  std::string Path(const char* id = "005306") const { return DataFolder() + id + ".mdb"; }
  // Flow rows every quarter hour from `from` to `to` (inclusive), forward
  // total of channel 1 growing by `step` a row.
  void FlowRows(double from, double to, std::int32_t step, std::int32_t base = 1000) {
    std::int32_t total = base;
    for (double t = from; CompareSeconds(t, to) <= 0; t = AddSeconds(t, 900), total += step)
      ASSERT_TRUE(FlowStoreLastRecord(Path(), t, {total, 0, 0, 0, 0, 0, 0, 0}));
  }
  std::vector<double> Read(double from, double to) {
    auto db = DaoDatabase::Open(Path());
    auto r = FlowReadMeasurements(*db, from, to);
    EXPECT_TRUE(r);
    return r ? *r : std::vector<double>{};
  }
  test::TempDir dir;
  test::DataHome home{dir.path()};
};

TEST_F(ChannelsVarsDb, FlowDayOfIntervals) {
  ASSERT_TRUE(test::CreateChannelsDatabase(4, "005306", {{"Canal 1 - K", 0.5}}).ok());
  FlowRows(MayAt(17, 0), MayAt(18, 0), 4);
  const std::vector<double> v = Read(MayAt(17, 0), MayAt(18, 0));
  ASSERT_EQ(v.size(), 96u * 38);
  EXPECT_TRUE(SameSecond(v[0], MayAt(17, 0, 15)));
  EXPECT_TRUE(SameSecond(v[95 * 38], MayAt(18, 0)));
  EXPECT_EQ(v[1], 2);
  // Channel 1: net, forward, reverse volume, totals, flows.
  EXPECT_EQ(std::vector<double>(v.begin() + 2, v.begin() + 11),
            (std::vector<double>{2, 2, 0, 502, 502, 0, 8, 8, 0}));

  const std::vector<double> days = FlowBuildDailyVars(v);
  ASSERT_EQ(days.size(), 86u);
  EXPECT_TRUE(SameSecond(days[0], MayAt(17, 0)));
  EXPECT_EQ(days[2], 96 * 2);  // volume of the day
  EXPECT_EQ(days[2 + 6], 8);   // mean flow over 24 hours
  EXPECT_EQ(days[2 + 9], 8);   // lowest net flow, first interval on a tie
  EXPECT_TRUE(SameSecond(days[2 + 10], MayAt(17, 0, 15)));
  EXPECT_TRUE(SameSecond(days[2 + 16], MayAt(17, 0, 15)));
}

TEST_F(ChannelsVarsDb, FlowPeriodEdges) {
  ASSERT_TRUE(test::CreateChannelsDatabase(4, "005306", {}).ok());
  FlowRows(MayAt(17, 9, 45), MayAt(17, 10, 30), 10);
  // 10:07 to 10:52 reads 10:00 to 11:00, whose last row is 10:30.
  std::vector<double> v = Read(MayAt(17, 10, 7), MayAt(17, 10, 52));
  ASSERT_EQ(v.size(), 2u * 38);
  EXPECT_TRUE(SameSecond(v[0], MayAt(17, 10, 15)));
  EXPECT_EQ(v[3], 10);
  // A gap repeats the totals: no volume.
  ASSERT_TRUE(FlowStoreLastRecord(Path(), MayAt(17, 11, 0), {2000, 0, 0, 0, 0, 0, 0, 0}));
  v = Read(MayAt(17, 10), MayAt(17, 11));
  ASSERT_EQ(v.size(), 4u * 38);
  EXPECT_EQ(v[2 * 38 + 3], 0);
  EXPECT_EQ(v[3 * 38 + 3], 2000 - 1030);
  // No row at or before the start: the first interval shows its whole total.
  v = Read(MayAt(17, 9, 15), MayAt(17, 10));
  ASSERT_EQ(v.size(), 3u * 38);
  EXPECT_EQ(v[38 + 3], 1000);
  // A first interval starting at 18:00 averages over 6 hours.
  ASSERT_TRUE(FlowStoreLastRecord(Path(), MayAt(17, 18, 0), {3000, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(FlowStoreLastRecord(Path(), MayAt(17, 18, 15), {3006, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_TRUE(FlowStoreLastRecord(Path(), MayAt(18, 0, 0), {3006, 0, 0, 0, 0, 0, 0, 0}));
  const std::vector<double> day = FlowBuildDailyVars(Read(MayAt(17, 18), MayAt(18, 0)));
  ASSERT_EQ(day.size(), 86u);
  EXPECT_DOUBLE_EQ(day[2 + 6], 1.0);  // 6 over 6 hours
}

TEST_F(ChannelsVarsDb, FlowLaterRowOfAnIntervalCounts) {
  ASSERT_TRUE(test::CreateChannelsDatabase(4, "005306", {}).ok());
  // 10:20 falls in the interval of 10:15: its totals replace those of 10:15.
  for (const auto& [minute, total] :
       std::initializer_list<std::pair<int, int>>{{0, 1000}, {15, 1010}, {20, 1013}, {60, 1040}})
    ASSERT_TRUE(FlowStoreLastRecord(Path(), AddSeconds(MayAt(17, 10), minute * 60), {total, 0, 0, 0, 0, 0, 0, 0}));
  const std::vector<double> v = Read(MayAt(17, 10), MayAt(17, 11));
  ASSERT_EQ(v.size(), 4u * 38);
  EXPECT_EQ(v[3], 13);
  EXPECT_EQ(v[6], 1013);
  EXPECT_EQ(v[38 + 3], 0);
  EXPECT_EQ(v[2 * 38 + 6], 1013);
  EXPECT_EQ(v[3 * 38 + 3], 27);
}

TEST_F(ChannelsVarsDb, QuantitiesMissingReadingsStayMissing) {
  ASSERT_TRUE(
      test::CreateChannelsDatabase(5, "005306", {{"Canal 1 - K1", 0.1}, {"Canal 1 - K2", -40.0}, {"Canal 2 - K1", 1.0}})
          .ok());
  // 90 of a day's intervals; channel 2 has a reading only at 06:00.
  for (int i = 1; i <= 90; ++i) {
    const double t = AddSeconds(MayAt(17, 0), i * 900);
    const std::int16_t ch2 = i == 24 ? 50 : -1;
    ASSERT_TRUE(QuantitiesStoreCurrentRecord(Path(), t, {650, 640, 660, ch2, ch2, ch2, -1, -1, -1, 0, 0, 0}));
  }
  auto db = DaoDatabase::Open(Path());
  auto v = QuantitiesReadMeasurements(*db, MayAt(17, 0), MayAt(18, 0));
  ASSERT_TRUE(v);
  ASSERT_EQ(v->size(), 90u * 14);
  EXPECT_DOUBLE_EQ((*v)[2], 25);
  EXPECT_EQ((*v)[5], -1);  // the marker, not K1 × -1 + K2
  const std::vector<double> day = QuantitiesBuildDailyVars(*v);
  ASSERT_EQ(day.size(), 22u);
  EXPECT_DOUBLE_EQ(day[2], 25);
  EXPECT_DOUBLE_EQ(day[3], 24);
  EXPECT_DOUBLE_EQ(day[5], 26);
  // Channel 2: its one reading; channel 3: no valid reading at all.
  EXPECT_EQ(std::vector<double>(day.begin() + 7, day.begin() + 12),
            (std::vector<double>{50, 50, MayAt(17, 6), 50, MayAt(17, 6)}));
  EXPECT_EQ(day[12], -1);
  EXPECT_EQ(day[13], -1);
  EXPECT_EQ(day[15], -1);
}

TEST_F(ChannelsVarsDb, UnitCachesASetAfterASuccessfulLoadOnly) {
  ASSERT_TRUE(test::CreateChannelsDatabase(4, "005306", {}).ok());
  FlowRows(MayAt(17, 0), MayAt(17, 2), 1);
  Unit_Vexor_HX unit;
  ASSERT_TRUE(unit.LoadSettings("005306", "", 0));
  unit.GetVars(0, MayAt(17, 0), MayAt(18, 0));
  unit.GetVars(0, MayAt(17, 0), MayAt(18, 0));
  unit.GetVars(1, MayAt(17, 0), MayAt(18, 0));
  EXPECT_EQ(unit.VarsLoads(), 1);
  EXPECT_EQ(unit.Vars(0).RecordCount(), 8u);
  EXPECT_EQ(unit.Vars(1).RecordCount(), 1u);
  unit.GetVars(2, MayAt(17, 0), MayAt(18, 0));
  EXPECT_TRUE(unit.Vars(2).Empty());
  EXPECT_EQ(unit.VarsPeriod(2)[1], MayAt(18, 0));

  // A load that fails is not kept as loaded: the next request reads again.
  std::filesystem::rename(Path(), Path() + ".away");
  unit.GetVars(0, MayAt(16, 0), MayAt(17, 0));
  EXPECT_FALSE(unit.Vars(0).Loaded());
  EXPECT_FALSE(unit.VarsStatus(0).ok());
  std::filesystem::rename(Path() + ".away", Path());
  unit.GetVars(0, MayAt(16, 0), MayAt(17, 0));
  EXPECT_TRUE(unit.Vars(0).Loaded());
  EXPECT_EQ(unit.VarsLoads(), 2);

  // New records inside a period make its set read again.
  unit.VarsPeriodsInvalidate({MayAt(16, 12), MayAt(16, 13)});
  EXPECT_EQ(unit.VarsPeriod(0)[0], 0);
  unit.GetVars(0, MayAt(16, 0), MayAt(17, 0));
  EXPECT_EQ(unit.VarsLoads(), 3);
}

}  // namespace
}  // namespace vexor
