// The three framings fed bytes.
#include <gtest/gtest.h>

#include "units/nbr14522/protocol/Nbr14522Link.h"
#include "units/nbr14522/protocol/block_fixture.h"

namespace vexor::nbr14522 {
namespace {

using Kind = LinkResult::Kind;
using test::Block;
constexpr std::uint32_t kMeter = 12345678;

class PlainLink : public ::testing::Test {
 protected:
  void SetUp() override { link.SetReaderSerial({0x12, 0x34, 0x56}); }
  // Next decides what is sent from the link's state. The code offered here is used just when a
  // command is due; otherwise an acknowledgement, a repeat request or a converter selection comes
  // back.
  LinkMessage Send(std::uint8_t code) {
    return link.Next([code] { return LinkCommand{code, 0, 0}; });
  }
  // Process gets the bytes received so far for the current answer, not just the newest, so tests
  // of partial input feed the beginning again.
  LinkResult Feed(const ByteString& bytes, bool timeout = false, double now = 0) {
    return link.Process(bytes, timeout, now);
  }
  Nbr14522Link link;
};

TEST_F(PlainLink, ControlBytesBeforeTheBlockAreSkipped) {
  const LinkMessage m = Send(0x14);
  EXPECT_EQ(m.Message.size(), 66u);
  // One byte is awaited first, because the meter may answer with a control byte instead of a
  // block.
  EXPECT_EQ(m.ResponseLength, 1);
  EXPECT_TRUE(m.CommandBuilt);
  EXPECT_EQ(m.Pause, LinkPause::UnlessParameterNibble);
  const ByteString block = Block(0x14, kMeter);
  const ByteString lead = Bytes({kEnq, kEot, kEnq});
  const LinkResult part = Feed(lead + block.substr(0, 100));
  EXPECT_EQ(part.What, Kind::More);
  // The three leading control bytes do not count: 258 less the 100 block bytes leaves 158.
  EXPECT_EQ(part.ExtraBytes, 158);
  const LinkResult whole = Feed(lead + block);
  EXPECT_EQ(whole.What, Kind::Complete);
  EXPECT_TRUE(whole.PerformanceVarsLocked);
  EXPECT_EQ(link.AnswerBuffer(), block);
  // State 2 means that an acknowledgement is due. The exchange is not over with Complete: the next
  // message must be sent and an empty answer processed before the link returns to state 0.
  EXPECT_EQ(link.LinkState(), 2);
  // The closing acknowledgement: nothing awaited, then back to commands.
  const LinkMessage ack = Send(0x14);
  EXPECT_EQ(ack.Message, Bytes({kAck}));
  EXPECT_EQ(ack.ResponseLength, 0);
  EXPECT_FALSE(ack.CommandBuilt);
  EXPECT_EQ(Feed({}).What, Kind::None);
  EXPECT_EQ(link.LinkState(), 0);
}

TEST_F(PlainLink, OnlyControlBytesWaitForAWholeBlockOrFailOnTimeout) {
  Send(0x14);
  EXPECT_EQ(Feed(Bytes({kEnq})).ExtraBytes, 258);
  // On a timeout the link stops asking for more, even when just one byte of the block is missing,
  // as in the next case.
  EXPECT_EQ(Feed(Bytes({kEnq}), true).What, Kind::Failed);
  EXPECT_EQ(Feed(Block(0x14, kMeter).substr(0, 257), true).What, Kind::Failed);
}

TEST_F(PlainLink, MassMemoryBlocksAreAcknowledgedAndAssembled) {
  link.ExpectedBlocks(3);
  Send(0x26);
  std::vector<int> progress;
  for (int n : {1, 2}) {
    // A block that is not the last gives None, not Complete. The acknowledgement sent next also
    // asks for the following block, so it awaits 258 bytes where the closing one awaits none.
    const LinkResult r = Feed(Block(0x26, kMeter, n, static_cast<std::uint8_t>(n)));
    EXPECT_EQ(r.What, Kind::None);
    EXPECT_TRUE(r.PerformanceVarsLocked);
    progress.push_back(link.BlockProgress());
    const LinkMessage ack = Send(0x26);
    EXPECT_EQ(ack.Message, Bytes({kAck}));
    EXPECT_EQ(ack.ResponseLength, 258);
  }
  // The last block carries its position plus 1000, so 1003 is position 3 and the end of the
  // answer.
  const LinkResult last = Feed(Block(0x26, kMeter, 1003, 3));
  EXPECT_EQ(last.What, Kind::Complete);
  progress.push_back(link.BlockProgress());
  EXPECT_EQ(progress, (std::vector<int>{33, 66, 100}));
  ASSERT_EQ(link.AnswerBuffer().size(), 3 * kBlockLength);
  EXPECT_EQ(link.AnswerBuffer().substr(2 * kBlockLength), Block(0x26, kMeter, 1003, 3));
}

TEST_F(PlainLink, AHigherBlockNumberGrowsTheAnswer) {
  link.ExpectedBlocks(3);
  Send(0x52);
  // Position 5 is beyond the three expected, so the buffer is enlarged to five blocks. Progress
  // follows the position just received, so it is already 100 although the exchange is still open.
  EXPECT_EQ(Feed(Block(0x52, kMeter, 5)).What, Kind::None);
  EXPECT_EQ(link.ExpectedBlocks(), 5);
  EXPECT_EQ(link.AnswerBuffer().size(), 5 * kBlockLength);
  EXPECT_EQ(link.BlockProgress(), 100);
}

TEST_F(PlainLink, BlocksWithoutAPlaceOrTwiceInOnePlaceFail) {
  const struct {
    // 1000 marks a last block at position 0, which does not exist, and plain 0 has no place
    // either. In the final case the second block 1 finds its place taken.
    std::vector<int> numbers;
  } cases[] = {{{1000}}, {{0}}, {{2000}}, {{1, 1}}};
  for (const auto& c : cases) {
    // A failed or unfinished answer must not reach the next case, so the link is reset and the
    // expected count set again.
    link.Reset();
    link.ExpectedBlocks(2);
    Send(0x27);
    LinkResult r;
    for (int n : c.numbers) r = Feed(Block(0x27, kMeter, n));
    EXPECT_EQ(r.What, Kind::Failed) << c.numbers.front();
    EXPECT_EQ(link.LinkState(), 0);
  }
  // A block number that is not decimal cannot be placed either.
  Send(0x27);
  ByteString odd = test::MakeBlock(0x27, kMeter, 1);
  odd[6] = static_cast<char>(0x0A);
  // A bad CRC would give None and a repeat request at first, so Failed shows that the number
  // itself was refused.
  EXPECT_EQ(Feed(test::Sealed(odd)).What, Kind::Failed);
}

TEST_F(PlainLink, BlocksOfAnEarlierAnswerDoNotFillTheNextOne) {
  link.ExpectedBlocks(3);
  Send(0x26);
  Feed(Block(0x26, kMeter, 1, 0xAA));
  Send(0x26);
  Feed(Block(0x26, kMeter, 2, 0xAA));
  Send(0x26);
  ASSERT_EQ(Feed(Block(0x26, kMeter, 1003, 0xAA)).What, Kind::Complete);
  Send(0x26);  // the closing ACK
  Feed({});
  Send(0x26);
  Feed(Block(0x26, kMeter, 1, 0xBB));
  Send(0x26);
  // The second answer ends at position 2 while three blocks are still expected, so the buffer
  // keeps its third place. Were it not cleared between answers, the 0xAA block would still stand
  // there.
  ASSERT_EQ(Feed(Block(0x26, kMeter, 1002, 0xBB)).What, Kind::Complete);
  // Position 3 was not sent again: it is empty, so the reading refuses it.
  EXPECT_EQ(link.AnswerBuffer().substr(2 * kBlockLength), ByteString(kBlockLength, '\0'));
}

TEST_F(PlainLink, SixDamagedBlocksAreAskedAgainTheSeventhFails) {
  Send(0x14);
  ByteString bad = Block(0x14, kMeter);
  bad[10] = static_cast<char>(bad[10] ^ 1);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(Feed(bad).What, Kind::None);
    // State 3 makes the next message a NAK in place of an acknowledgement or a new command.
    EXPECT_EQ(link.LinkState(), 3);
    const LinkMessage nak = Send(0x14);
    EXPECT_EQ(nak.Message, Bytes({kNak}));
    EXPECT_EQ(nak.Pause, LinkPause::Always);
  }
  EXPECT_EQ(Feed(bad).What, Kind::Failed);
  EXPECT_EQ(link.LinkState(), 0);
  // The counter is cleared on failure, so the next exchange has its six repeats again.
  EXPECT_EQ(link.CrcRetryCount(), 0);
}

TEST_F(PlainLink, NakAndWaitFromTheMeter) {
  Send(0x14);
  const LinkResult nak = Feed(Bytes({kEnq, kNak}));
  EXPECT_EQ(nak.What, Kind::Failed);
  EXPECT_TRUE(nak.NakPause);

  Send(0x14);
  // The time is in milliseconds, and the first wait at 1000 starts the minute. The one at 30000 is
  // within it, while 61000 is 60000 later and fails.
  EXPECT_EQ(Feed(Bytes({kWait, 0x04}), false, 1000).What, Kind::None);
  EXPECT_EQ(link.LinkState(), 0);
  EXPECT_EQ(Feed(Bytes({kWait, 0x05}), false, 30000).What, Kind::None);
  // Waits without end are bounded: a minute of them fails the exchange.
  EXPECT_EQ(Feed(Bytes({kWait, 0x05}), false, 61000).What, Kind::Failed);
  Send(0x14);
  // After the failure the count starts afresh, so a wait at 100000 is accepted although it is far
  // from the first one.
  EXPECT_EQ(Feed(Bytes({kWait, 0x05}), false, 100000).What, Kind::None);

  // A wait byte needs a second byte of 04 or 05 here; 07 is refused. On its own it asks for one
  // more byte, and a timeout then fails.
  EXPECT_EQ(Feed(Bytes({kWait, 0x07})).What, Kind::Failed);
  const LinkResult lone = Feed(Bytes({kWait}));
  EXPECT_EQ(lone.What, Kind::More);
  EXPECT_EQ(lone.ExtraBytes, 1);
  EXPECT_EQ(Feed(Bytes({kWait}), true).What, Kind::Failed);
}

class EloLink : public PlainLink {
 protected:
  void SetUp() override {
    PlainLink::SetUp();
    link.SetFraming(Framing::Elo);
    link.SetAddress(9);
  }
  // The first message of an exchange is the selection, whatever command is offered, and the
  // converter confirms it by sending it back. An ASSERT failing here ends just this helper, not
  // the test that called it.
  void Select() {
    Send(0x14);
    ASSERT_EQ(Feed(BuildEloSelection(9)).What, Kind::None);
    ASSERT_EQ(link.ConverterAddress(), 9);
  }
  static ByteString Single(const ByteString& block) {
    return Bytes({2, 1, 2, 5}) + block + Bytes({2, 0, 0, 4});
  }
};

TEST_F(EloLink, SelectionThenEnvelope) {
  const LinkMessage sel = Send(0x14);
  EXPECT_EQ(sel.Message, BuildEloSelection(9));
  EXPECT_EQ(Feed(Bytes({1, 0, 2})).ExtraBytes, 3);
  EXPECT_EQ(Feed(Bytes({1, 0, 2}), true).What, Kind::Failed);
  Select();
  const LinkMessage env = Send(0x14);
  EXPECT_EQ(env.Message.size(), 70u);
  const ByteString block = Block(0x14, kMeter);
  // Header, block and trailer make 4 + 258 + 4 = 266 bytes, so 66 are missing after 200.
  EXPECT_EQ(Feed(Single(block).substr(0, 200)).ExtraBytes, 66);
  EXPECT_EQ(Feed(Single(block)).What, Kind::Complete);
  EXPECT_EQ(link.AnswerBuffer(), block);
  // Accepting the answer drops the selected converter, so the next exchange has to select it
  // again.
  link.Accepted(true);
  EXPECT_EQ(link.ConverterAddress(), 0);
}

TEST_F(EloLink, AnotherConverterEchoFailsAndTheSelectionRepeats) {
  Send(0x14);
  // An echo carrying address 8 when 9 was selected must not count as a selection: the address
  // stays 0, and the next message is the selection once more.
  EXPECT_EQ(Feed(BuildEloSelection(8)).What, Kind::Failed);
  EXPECT_EQ(link.ConverterAddress(), 0);
  EXPECT_EQ(Send(0x14).Message, BuildEloSelection(9));
}

TEST_F(EloLink, MultiBlockAnswer) {
  Select();
  link.ExpectedBlocks(2);
  Send(0x26);
  ByteString answer = Bytes({2, 1, 2, 6});
  answer += Block(0x26, kMeter, 1) + Bytes({0, 0, 0, 0});
  answer += Block(0x26, kMeter, 1002) + Bytes({2, 0, 0, 4});
  const LinkResult part = Feed(answer.substr(0, 300));
  EXPECT_EQ(part.What, Kind::More);
  // Two pieces of 262 bytes after the 4-byte header make 528. Progress is measured in bytes here,
  // 300 * 100 / 528 = 56, not by block number as in the plain framing.
  EXPECT_EQ(part.ExtraBytes, 528 - 300);
  EXPECT_TRUE(part.Progress);
  EXPECT_EQ(link.BlockProgress(), 300 * 100 / 528);
  EXPECT_EQ(Feed(answer.substr(0, 300), true).What, Kind::Failed);
}

TEST_F(EloLink, MultiBlockAnswerTakesBlocksAtTheirOffsets) {
  Select();
  link.ExpectedBlocks(2);
  EXPECT_EQ(Send(0x26).ResponseLength, 4 + 2 * 262);
  // Each piece: a block and four bytes; the last piece's four are the trailer.
  ByteString answer = Bytes({2, 1, 2, 6}) + Block(0x26, kMeter, 1) + Bytes({0, 0, 0, 0}) + Block(0x26, kMeter, 1002) +
                      Bytes({2, 0, 0, 4});
  ASSERT_EQ(answer.size(), 4u + 2 * 262);
  EXPECT_EQ(Feed(answer).What, Kind::Complete);
  // The header and the four bytes after each block are left out, so just the two blocks of 258
  // remain.
  EXPECT_EQ(link.AnswerBuffer().size(), 516u);
  EXPECT_EQ(link.AnswerBuffer().substr(258), Block(0x26, kMeter, 1002));
  // Longer than the blocks expected: refused.
  Send(0x26);
  EXPECT_EQ(Feed(answer + ByteString(10, '\0')).What, Kind::Failed);
}

TEST_F(EloLink, BadHeaderTrailerOrCrcFail) {
  const ByteString block = Block(0x14, kMeter);
  ByteString bad = block;
  bad[20] = static_cast<char>(bad[20] ^ 4);
  const ByteString cases[] = {
      Bytes({2, 1, 2, 7}) + block + Bytes({2, 0, 0, 4}),
      Bytes({2, 1, 2, 5}) + block + Bytes({2, 0, 0, 5}),
      Single(bad),
  };
  // Each case needs a new selection, as a failure clears the converter address. Unlike in the
  // plain framing, a damaged block fails at once without a repeat request.
  for (const auto& c : cases) {
    Select();
    Send(0x14);
    EXPECT_EQ(Feed(c).What, Kind::Failed);
    EXPECT_EQ(link.ConverterAddress(), 0);
  }
}

class AddressedLink : public PlainLink {
 protected:
  void SetUp() override {
    PlainLink::SetUp();
    link.SetFraming(Framing::Addressed);
    link.SetAddress(7);
  }
};

TEST_F(AddressedLink, NextAndRepeatRequests) {
  const LinkMessage first = Send(0x26);
  EXPECT_EQ(first.Message, BuildFrameLandisGyr(7, 0x26, 0, 0, {0x12, 0x34, 0x56}));
  EXPECT_EQ(first.Pause, LinkPause::None);
  link.ExpectedBlocks(2);
  // The addressed framing puts two bytes in front of a block, so a whole answer is 260 bytes and
  // 250 are missing after 10.
  EXPECT_EQ(Feed(test::Addressed(Block(0x26, kMeter, 1)).substr(0, 10)).ExtraBytes, 250);
  EXPECT_EQ(Feed(test::Addressed(Block(0x26, kMeter, 1))).What, Kind::None);
  const LinkMessage next = Send(0x26);
  // This framing has no ACK or NAK bytes. The command is sent again and its first parameter tells
  // the meter what to do: 0 starts, 1 asks for the next block and 2 for the same one again.
  EXPECT_EQ(next.Message, BuildFrameLandisGyr(7, 0x26, 1, 0, {0x12, 0x34, 0x56}));
  EXPECT_EQ(next.ResponseLength, 260);
  ByteString damaged = test::Addressed(Block(0x26, kMeter, 1002));
  damaged[100] = static_cast<char>(damaged[100] ^ 1);
  EXPECT_EQ(Feed(damaged).What, Kind::None);
  const LinkMessage repeat = Send(0x26);
  EXPECT_EQ(repeat.Message, BuildFrameLandisGyr(7, 0x26, 2, 0, {0x12, 0x34, 0x56}));
  EXPECT_EQ(repeat.ResponseLength, 1);
  EXPECT_EQ(Feed(test::Addressed(Block(0x26, kMeter, 1002))).What, Kind::Complete);
  EXPECT_EQ(link.AnswerBuffer().size(), 516u);
  const LinkMessage closing = Send(0x26);
  // Nothing is sent to close the exchange, yet the empty step must still be processed before the
  // link is back in state 0.
  EXPECT_TRUE(closing.Message.empty());
  EXPECT_EQ(closing.ResponseLength, 0);
  EXPECT_EQ(Feed({}).What, Kind::None);
  EXPECT_EQ(link.LinkState(), 0);
}

}  // namespace
}  // namespace vexor::nbr14522
