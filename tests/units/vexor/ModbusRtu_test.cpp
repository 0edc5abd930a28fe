// Modbus RTU read frames: published vectors and the checks of an answer.
#include <gtest/gtest.h>

#include "units/vexor/ModbusRtu.h"

namespace vexor {
namespace {

TEST(ModbusRtu, RequestFramesMatchTheVectors) {
  EXPECT_EQ(ModbusBuildReadHolding(1, 0x0000, 11), Bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x0B, 0x04, 0x0D}));
  EXPECT_EQ(ModbusBuildReadHolding(1, 0x0580, 124), Bytes({0x01, 0x03, 0x05, 0x80, 0x00, 0x7C, 0x45, 0x0F}));
  // The example of the Modbus over serial line guide: read 3 registers from 0x006B at 0x11.
  EXPECT_EQ(ModbusBuildReadHolding(0x11, 0x006B, 3), Bytes({0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87}));
  EXPECT_EQ(ModbusReadHoldingAnswerLength(124), 253);
  EXPECT_EQ(ModbusReadHoldingAnswerLength(11), 27);
}

TEST(ModbusRtu, AnswerChecks) {
  // 0x11 reading 3 registers: 0xAE41 0x5652 0x4340, from the same guide.
  const ByteString good = Bytes({0x11, 0x03, 0x06, 0xAE, 0x41, 0x56, 0x52, 0x43, 0x40, 0x49, 0xAD});
  auto reply = ModbusCheckReadHoldingReply(good, 0x11, 11);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->Register(0), 0xAE41);
  EXPECT_EQ(reply->Register(2), 0x4340);
  EXPECT_EQ(reply->Data().size(), 6u);

  ByteString badCrc = good;
  badCrc.back() = static_cast<char>(0xAC);
  EXPECT_FALSE(ModbusCheckReadHoldingReply(badCrc, 0x11, 11));
  EXPECT_FALSE(ModbusCheckReadHoldingReply(good.substr(0, 10), 0x11, 11));  // short
  EXPECT_FALSE(ModbusCheckReadHoldingReply(good, 0x11, 13));                // not the length asked
  EXPECT_FALSE(ModbusCheckReadHoldingReply(good, 0x12, 11));                // another device
  EXPECT_FALSE(ModbusCheckReadHoldingReply({}, 0x11, 0));
}

}  // namespace
}  // namespace vexor
