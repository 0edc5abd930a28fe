// The instantaneous blocks decoded from bytes and scaled.
#include "units/vexor/channels/ChannelsCurrentValues.h"

#include <gtest/gtest.h>

#include "common/ByteString.h"
#include "common/DaySerial.h"

namespace vexor {
namespace {

// The data bytes of a block of `registers` registers, all 0.
ByteString Block(std::size_t registers) { return ByteString(2 * registers, '\0'); }
void Put(ByteString& data, std::size_t reg, int hi, int lo) {
  data[2 * reg] = static_cast<char>(hi);
  data[2 * reg + 1] = static_cast<char>(lo);
}

TEST(ChannelsCurrentValues, FlowCountsAndDates) {
  ByteString data = Block(kFlowInstantRegisters);
  Put(data, 0, 0x12, 0x34);  // serial low half
  Put(data, 1, 0x00, 0x01);
  Put(data, 2, 0x01, 0x00);  // counter 256
  Put(data, 3, 21, 3);       // 2021-03-05 10:20:30
  Put(data, 4, 5, 10);
  Put(data, 5, 20, 30);
  Put(data, 8, 0xAB, 0x07);  // channel 3 status: the low byte only
  // Answer bytes 63 to 66 (registers 30 and 31): channel 3's forward total.
  data[60] = 0x00;
  data[61] = 0x05;
  data[62] = static_cast<char>(0x80);
  data[63] = 0x01;
  Put(data, 42, 21, 3);  // newest record 2021-03-05 10:15
  Put(data, 43, 5, 10);
  Put(data, 44, 15, 0);
  Put(data, 51 + 8, 0, 9);  // channel 2's newest reverse total
  const auto r = DecodeFlowInstant(data, 77.0);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->TickMs, 77.0);
  EXPECT_EQ(r->TotalPlus[2], 65541);
  EXPECT_EQ(r->ChannelStatus[2], 7);
  EXPECT_EQ(r->LastRecordTotalMinus[1], 9);
  EXPECT_TRUE(SameSecond(r->UnitClock, DateTimeSerial(2021, 3, 5, 10, 20, 30)));
  EXPECT_TRUE(SameSecond(r->LastRecordDate, DateTimeSerial(2021, 3, 5, 10, 15, 0)));
  EXPECT_FALSE(DecodeFlowInstant(data.substr(0, data.size() - 1), 0));
}

TEST(ChannelsCurrentValues, FlowScaling) {
  FlowCurrentRecord raw;
  raw.UnitClock = 44000.5;
  raw.LastRecordDate = 44000.25;
  raw.ChannelStatus[0] = 3;
  raw.DeltaPlus[0] = 10;
  raw.DeltaMinus[0] = 4;
  raw.TotalPlus[0] = 100;
  raw.TotalMinus[0] = 30;
  raw.LastRecordDeltaPlus[3] = 10;
  raw.LastRecordDeltaMinus[3] = 4;
  const FlowCurrentValues v = ScaleCurrentValues(raw, {0.5, 1, 1, 0.5});
  EXPECT_EQ(v[1], 44000.5);
  EXPECT_EQ(v[43], 44000.25);
  // Channel 1: status unscaled, then net, forward, reverse volume, total, flow.
  EXPECT_EQ((std::vector<double>(v.begin() + 3, v.begin() + 13)),
            (std::vector<double>{3, 3, 5, 2, 35, 50, 15, 12, 20, 8}));
  // Channel 4's newest record.
  EXPECT_EQ((std::vector<double>(v.begin() + 71, v.begin() + 80)), (std::vector<double>{3, 5, 2, 0, 0, 0, 12, 20, 8}));
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[2], 0);
}

TEST(ChannelsCurrentValues, QuantitiesMissingStaysMissing) {
  ByteString data = Block(kQuantitiesInstantRegisters);
  Put(data, 10, 0x02, 0x8A);  // channel 1 current value 650
  Put(data, 11, 0xFF, 0xFF);  // channel 1 mean missing
  Put(data, 26, 21, 3);       // last interval 2021-03-05 10:15
  Put(data, 27, 5, 10);
  Put(data, 28, 15, 0);
  Put(data, 29, 0x02, 0x8A);  // channel 1 last mean
  for (std::size_t r = 32; r <= 40; r += 3) Put(data, r, 0xFF, 0xFF);  // channels 2 to 4 inactive
  const auto raw = DecodeQuantitiesInstant(data, 5);
  ASSERT_TRUE(raw);
  EXPECT_EQ((*raw)[5], 650);
  EXPECT_EQ((*raw)[6], -1);
  EXPECT_EQ(QuantitiesActiveChannels(*raw), 1);
  const auto v = UpdateCurrentValues(*raw, {0.1, 1, 1, 1}, {-40, 0, 0, 0});
  EXPECT_DOUBLE_EQ(v[5], 25);
  EXPECT_EQ(v[6], -1);
  EXPECT_DOUBLE_EQ(v[22], 25);
  EXPECT_EQ(v[25], -1);
  EXPECT_TRUE(SameSecond(v[21], DateTimeSerial(2021, 3, 5, 10, 15, 0)));
  EXPECT_EQ(v[0], 0);
}

}  // namespace
}  // namespace vexor
