// Packing of rows, period numbering and the grouping of rows into marks.
#include <gtest/gtest.h>

#include "common/DaySerial.h"
#include "units/framework/modSyncMarks.h"

namespace vexor {
namespace {

using T = SchemaType;

ByteString PackExampleRow() {
  ByteString out;
  AppendSyncPacking(out, T::Date, DateTimeSerial(2020, 3, 15, 0, 15, 0));
  AppendSyncPacking(out, T::Single, 1.5);
  AppendSyncPacking(out, T::Integer, -2);
  AppendSyncPacking(out, T::Long, 300);
  AppendSyncPacking(out, T::Byte, 7);
  AppendSyncPacking(out, T::Text, 0);
  return out;
}

TEST(SyncMarks, ExampleRowPacksAsDocumented) {
  const ByteString packed = PackExampleRow();
  EXPECT_EQ(packed, Bytes({0x03, 0x0F, 0x14, 0x00, 0x0F, 0x00, 0x00, 0x00, 0xC0, 0x3F, 0xFE, 0xFF, 0x2C, 0x01, 0x00,
                           0x00, 0x07}));
  EXPECT_EQ(SyncDayNumber(DateTimeSerial(2020, 3, 15, 0, 15, 0)), 7379);
  // CRC-16/MODBUS of those bytes is 0x1D0C; the mark holds it byte-swapped.
  EXPECT_EQ(SyncMarkOf(packed), 0x0C1D);
}

TEST(SyncMarks, KindsWithoutPackingAddNothing) {
  for (std::int32_t type : {T::Boolean, T::Double, T::Text, T::Memo}) {
    ByteString out;
    AppendSyncPacking(out, type, 12345.5);
    EXPECT_TRUE(out.empty()) << type;
  }
  ByteString out;
  AppendSyncPacking(out, T::Long, -1);
  EXPECT_EQ(out, Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(SyncMarks, DayWindowEdges) {
  struct Case {
    int day, h, m, s;
    std::int32_t expected;
  };
  // Day 2 May 2021 is number DayOf(2021,5,2); its window runs to 00:07:29 of 3 May.
  const std::int32_t may2 = static_cast<std::int32_t>(DateSerial(2021, 5, 2) - kSyncEpochSerial);
  const Case cases[] = {
      {2, 0, 7, 30, may2},     {2, 0, 15, 0, may2},     {3, 0, 0, 0, may2},     {3, 0, 7, 29, may2},
      {3, 0, 7, 30, may2 + 1}, {2, 0, 7, 29, may2 - 1}, {2, 0, 0, 5, may2 - 1}, {2, 23, 59, 59, may2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SyncDayNumber(DateTimeSerial(2021, 5, c.day, c.h, c.m, c.s)), c.expected)
        << c.day << " " << c.h << ":" << c.m << ":" << c.s;
  // Within half a second of the edge the instant counts at the whole second.
  EXPECT_EQ(SyncDayNumber(DateTimeSerial(2021, 5, 3, 0, 7, 29) + 0.4 / 86400), may2);
  EXPECT_TRUE(SameSecond(SyncDayFirst(may2), DateTimeSerial(2021, 5, 2, 0, 7, 30)));
  EXPECT_TRUE(SameSecond(SyncDayLast(may2), DateTimeSerial(2021, 5, 3, 0, 7, 29)));
  EXPECT_EQ(SyncDayNumber(DateTimeSerial(2000, 1, 1, 0, 7, 30)), 0);
}

// 5-minute data: the day starts at 00:02:30, so its record stamped at midnight
// belongs to the day before, and 00:02:30 opens the new day.
TEST(SyncMarks, FiveMinuteDayWindowEdges) {
  constexpr std::int32_t w = kSyncDayWindow5Min;
  const std::int32_t may2 = static_cast<std::int32_t>(DateSerial(2021, 5, 2) - kSyncEpochSerial);
  EXPECT_EQ(SyncDayNumber(DateTimeSerial(2021, 5, 3, 0, 0, 0), w), may2);
  EXPECT_EQ(SyncDayNumber(DateTimeSerial(2021, 5, 3, 0, 2, 29), w), may2);
  EXPECT_EQ(SyncDayNumber(DateTimeSerial(2021, 5, 3, 0, 2, 30), w), may2 + 1);
  EXPECT_EQ(SyncDayNumber(DateTimeSerial(2021, 5, 3, 0, 5, 0), w), may2 + 1);
  // The 15-minute window would put 00:05 in the day before.
  EXPECT_EQ(SyncDayNumber(DateTimeSerial(2021, 5, 3, 0, 5, 0)), may2);
  EXPECT_TRUE(SameSecond(SyncDayFirst(may2, w), DateTimeSerial(2021, 5, 2, 0, 2, 30)));
  EXPECT_TRUE(SameSecond(SyncDayLast(may2, w), DateTimeSerial(2021, 5, 3, 0, 2, 29)));
  SyncMarkBuilder days(kSyncDays, w);
  ASSERT_TRUE(days.Add(DateTimeSerial(2021, 5, 3, 0, 0, 0), "a"));
  ASSERT_TRUE(days.Add(DateTimeSerial(2021, 5, 3, 0, 5, 0), "b"));
  days.Finish();
  ASSERT_EQ(days.Marks().size(), 2u);
  EXPECT_EQ(days.Marks()[0].Period, may2);
  EXPECT_EQ(days.Marks()[1].Period, may2 + 1);
  EXPECT_EQ(days.Marks()[1].Mark, SyncMarkOf("b"));
}

TEST(SyncMarks, MonthNumbers) {
  EXPECT_EQ(SyncMonthNumber(DateTimeSerial(2000, 1, 31, 23, 59, 59)), 0);
  // A month starts at 00:07:30 of its first day, like the days.
  EXPECT_EQ(SyncMonthNumber(DateTimeSerial(2000, 2, 1, 0, 0, 0)), 0);
  EXPECT_EQ(SyncMonthNumber(DateTimeSerial(2000, 2, 1, 0, 7, 29)), 0);
  EXPECT_EQ(SyncMonthNumber(DateTimeSerial(2000, 2, 1, 0, 7, 30)), 1);
  EXPECT_EQ(SyncMonthNumber(DateTimeSerial(2024, 3, 1, 0, 5, 0)), 24 * 12 + 1);
  EXPECT_TRUE(SameSecond(SyncMonthFirst(24 * 12 + 1), DateTimeSerial(2024, 2, 1, 0, 7, 30)));
  EXPECT_TRUE(SameSecond(SyncMonthLast(24 * 12 + 1), DateTimeSerial(2024, 3, 1, 0, 7, 29)));
  EXPECT_TRUE(SameSecond(SyncMonthLast(23 * 12 + 11), DateTimeSerial(2024, 1, 1, 0, 7, 29)));
  EXPECT_EQ(SyncMonthNumber(DateTimeSerial(2021, 12, 5, 0, 0, 0)), 21 * 12 + 11);
}

TEST(SyncMarks, RowsOfOneDayWindowMakeOneMark) {
  SyncMarkBuilder days(kSyncDays);
  ByteString all;
  // 00:15 .. 23:45 and the 00:00 of the next day: one day.
  for (int q = 1; q <= 96; ++q) {
    const double stamp = DateTimeSerial(2021, 5, 2, 0, 0, 0) + q / 96.0;
    ByteString row;
    AppendSyncPacking(row, T::Date, stamp);
    AppendSyncPacking(row, T::Long, q);
    ASSERT_TRUE(days.Add(stamp, row));
    all += row;
  }
  // 00:07:30 of the next day opens the next one; a gap of days gets no mark.
  ASSERT_TRUE(days.Add(DateTimeSerial(2021, 5, 3, 0, 7, 30), "a"));
  ASSERT_TRUE(days.Add(DateTimeSerial(2021, 5, 9, 12, 0, 0), "b"));
  days.Finish();
  const std::int32_t may2 = static_cast<std::int32_t>(DateSerial(2021, 5, 2) - kSyncEpochSerial);
  ASSERT_EQ(days.Marks().size(), 3u);
  EXPECT_EQ(days.Marks()[0].Period, may2);
  EXPECT_EQ(days.Marks()[0].Mark, SyncMarkOf(all));
  EXPECT_EQ(days.Marks()[1].Period, may2 + 1);
  EXPECT_EQ(days.Marks()[2].Period, may2 + 7);
}

TEST(SyncMarks, MonthsOneYearApart) {
  SyncMarkBuilder months(kSyncMonths);
  ASSERT_TRUE(months.Add(DateTimeSerial(2020, 6, 30, 23, 0, 0), "x"));
  ASSERT_TRUE(months.Add(DateTimeSerial(2021, 6, 1, 0, 7, 30), "y"));
  months.Finish();
  ASSERT_EQ(months.Marks().size(), 2u);
  EXPECT_EQ(months.Marks()[1].Period - months.Marks()[0].Period, 12);
}

TEST(SyncMarks, PeriodBeyondTheBufferIsRefused) {
  SyncMarkBuilder days(kSyncDays);
  const ByteString big(kSyncPeriodMaxBytes / 2, 'x');
  const double t = DateTimeSerial(2021, 5, 2, 1, 0, 0);
  ASSERT_TRUE(days.Add(t, big));
  ASSERT_TRUE(days.Add(t + 0.01, big));
  EXPECT_FALSE(days.Add(t + 0.02, "z"));
}

}  // namespace
}  // namespace vexor
