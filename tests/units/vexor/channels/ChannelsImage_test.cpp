// The two registrars' memory images decoded from bytes.
#include "units/vexor/channels/ChannelsImage.h"

#include <gtest/gtest.h>

#include "common/DaySerial.h"
#include "units/framework/modSyncMarks.h"
#include "units/vexor/channels/channels_fixture.h"

namespace vexor {
namespace {

using test::ChannelsImageOf;
using test::ChannelsMark;
using test::FlowRecord;
using test::QuantitiesRecord;

// The time parts default to zero, so At(2021, 3, 5) is that day's midnight and an expected date is
// written only as finely as a case needs.
double At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) { return DateTimeSerial(y, mo, d, h, mi, s); }

TEST(ChannelsImage, ZerosDecodeToNothing) {
  // A full-size image without a single mark must give empty lists, not rows carrying a zero date.
  const ByteString zeros(kChannelsImageBytes, '\0');
  EXPECT_TRUE(DecodeFlowImage(zeros).Measurements.empty());
  EXPECT_TRUE(DecodeFlowImage(zeros).Interruptions.empty());
  EXPECT_TRUE(DecodeQuantitiesImage(zeros).Measurements.empty());
}

// The mark supplies the day and the record's first byte a quarter-hour slot within it, so slot 1
// lands on 00:15. The second byte is the channel, and the rest are three big-endian values: 0x012C
// is 300, 0x00C8 is 200 and 0x0190 is 400.
TEST(ChannelsImage, QuantitiesRowOfTheWorkedExample) {
  const auto d = DecodeQuantitiesImage(
      ChannelsImageOf({ChannelsMark(128, 2021, 3, 5), Bytes({1, 2, 0x01, 0x2C, 0x00, 0xC8, 0x01, 0x90})}));
  ASSERT_EQ(d.Measurements.size(), 1u);
  EXPECT_TRUE(SameSecond(d.Measurements[0].Date, At(2021, 3, 5, 0, 15)));
  EXPECT_EQ(d.Measurements[0].Channel, 2);
  EXPECT_EQ(d.Measurements[0].Values, (std::array<std::int16_t, 3>{300, 200, 400}));
  // Days are counted from 2000-01-01 as day 0: 7671 up to the start of 2021 and 63 more to 5
  // March.
  EXPECT_EQ(SyncDayNumber(d.Measurements[0].Date), 7734);
}

// Mark 129 opens the interruption and mark 130 closes it. Slot 40 is 40 x 15 minutes, hence 10:00
// on the running day.
TEST(ChannelsImage, InterruptionPairAndTheDayAfterIt) {
  const auto d = DecodeQuantitiesImage(ChannelsImageOf({ChannelsMark(128, 2021, 6, 9), ChannelsMark(129, 2021, 6, 10, 8),
                                                        ChannelsMark(130, 2021, 6, 10, 9, 30),
                                                        QuantitiesRecord(40, 0, 1, 2, 3)}));
  ASSERT_EQ(d.Interruptions.size(), 1u);
  EXPECT_TRUE(SameSecond(d.Interruptions[0].Start, At(2021, 6, 10, 8)));
  EXPECT_TRUE(SameSecond(d.Interruptions[0].End, At(2021, 6, 10, 9, 30)));
  // Months are counted from January 2000 as 0, so June 2021 is 21 x 12 + 5 = 257.
  EXPECT_EQ(SyncMonthNumber(d.Interruptions[0].Start), 257);
  ASSERT_EQ(d.Measurements.size(), 1u);
  // The running date stays at the start: the day of the interruption.
  EXPECT_TRUE(SameSecond(d.Measurements[0].Date, At(2021, 6, 10, 10)));
}

// Each row: the records oldest first, the interval dates expected (empty:
// none) and the interruptions expected.
struct FlowCase {
  const char* name;
  std::vector<ByteString> records;
  std::vector<double> dates;
  std::size_t interruptions;
};

TEST(ChannelsImage, FlowEdgeCases) {
  // FlowRecord takes the slot, the zero-based channel, the direction and the total, so channel 5
  // is written as 4. The two rows with both marks 129 and 130 expect the same date, slot 8 of 6
  // March, for different reasons: a start on the 7th is rejected and the end's day is used, while
  // a valid start on the 6th is stored and its own day stays.
  const std::vector<FlowCase> cases{
      {"measurement older than the oldest mark", {FlowRecord(4, 0, 0, 7), ChannelsMark(128, 2021, 3, 5)}, {}, 0},
      {"start at offset 0 only sets the date", {ChannelsMark(128, 2021, 3, 5), ChannelsMark(129, 2021, 3, 5, 1)}, {}, 0},
      {"start not before its end: the end's day",
       {ChannelsMark(128, 2021, 3, 5), ChannelsMark(129, 2021, 3, 7, 9), ChannelsMark(130, 2021, 3, 6, 9),
        FlowRecord(8, 1, 1, 9)},
       {At(2021, 3, 6, 2)},
       0},
      {"after a stored interruption: the start's day",
       {ChannelsMark(128, 2021, 3, 5), ChannelsMark(129, 2021, 3, 6, 9), ChannelsMark(130, 2021, 3, 7, 9),
        FlowRecord(8, 1, 1, 9)},
       {At(2021, 3, 6, 2)},
       1},
      {"a mark without month stops the day",
       {ChannelsMark(128, 2021, 3, 5), FlowRecord(1, 0, 0, 1), Bytes({128, 0, 21, 0, 5, 0, 0, 0}),
        FlowRecord(2, 0, 0, 1), ChannelsMark(128, 2021, 3, 6), FlowRecord(3, 0, 0, 1)},
       {At(2021, 3, 5, 0, 15), At(2021, 3, 6, 0, 45)},
       0},
      {"channel 5 and direction 2 are skipped",
       {ChannelsMark(128, 2021, 3, 5), FlowRecord(1, 4, 0, 1), FlowRecord(2, 0, 2, 1), FlowRecord(3, 3, 1, 1)},
       {At(2021, 3, 5, 0, 45)},
       0},
      {"a start without its end only sets the date",
       {ChannelsMark(129, 2021, 3, 5, 6), FlowRecord(1, 0, 0, 1), ChannelsMark(128, 2021, 3, 6)},
       {At(2021, 3, 5, 0, 15)},
       0},
  };
  for (const FlowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto d = DecodeFlowImage(ChannelsImageOf(c.records));
    // A wrong count must end the test here, because the next loop indexes the decoded rows by the
    // expected ones.
    ASSERT_EQ(d.Measurements.size(), c.dates.size());
    for (std::size_t i = 0; i < c.dates.size(); ++i) EXPECT_TRUE(SameSecond(d.Measurements[i].Date, c.dates[i]));
    EXPECT_EQ(d.Interruptions.size(), c.interruptions);
  }
}

TEST(ChannelsImage, FlowValueAndField) {
  const auto d = DecodeFlowImage(
      ChannelsImageOf({ChannelsMark(128, 2021, 3, 5), FlowRecord(95, 2, 1, 0x80010005u), FlowRecord(0, 0, 0, 3)}));
  ASSERT_EQ(d.Measurements.size(), 2u);
  // The top bit of the high half is cleared.
  EXPECT_EQ(d.Measurements[0].Value, 65541);
  // Channel 2 and direction 1, both zero-based, give 2 x 2 + 1 = 5.
  EXPECT_EQ(d.Measurements[0].Field, 5);  // "Tot- 3"
  EXPECT_TRUE(SameSecond(d.Measurements[0].Date, At(2021, 3, 5, 23, 45)));
  // Slot 0 of the running day: its midnight.
  EXPECT_TRUE(SameSecond(d.Measurements[1].Date, At(2021, 3, 5)));
}

// The record of channel 4 yields no row, and the next one is dated by its own slot: 9 x 15 minutes
// is 02:15. Its 0xFFFF values come out as -1 because they are held as signed 16-bit numbers.
TEST(ChannelsImage, QuantitiesSkippedChannelStillMovesTheDate) {
  const auto d = DecodeQuantitiesImage(ChannelsImageOf({ChannelsMark(128, 2021, 3, 5), QuantitiesRecord(8, 4, 1, 1, 1),
                                                        QuantitiesRecord(9, 3, 0xFFFF, 0xFFFF, 0xFFFF)}));
  ASSERT_EQ(d.Measurements.size(), 1u);
  EXPECT_EQ(d.Measurements[0].Values, (std::array<std::int16_t, 3>{-1, -1, -1}));
  EXPECT_TRUE(SameSecond(d.Measurements[0].Date, At(2021, 3, 5, 2, 15)));
}

TEST(ChannelsImage, PartialTrailingRecordIgnored) {
  ByteString image = ChannelsImageOf({ChannelsMark(128, 2021, 3, 5), FlowRecord(1, 0, 0, 1)}, 16);
  // The tail is shorter than an eight-byte record but starts with 0x80, the code of mark 128, so
  // it must be dropped for its length and not read as a mark.
  image += "\x80\x00\x15";
  EXPECT_EQ(DecodeFlowImage(image).Measurements.size(), 1u);
}

}  // namespace
}  // namespace vexor
