// The recorder dialogue against answers built here: its frames, its moves and
// the faults that end a pass.
#include <gtest/gtest.h>

#include "common/DaySerial.h"
#include "units/ion/IonRecorder.h"
#include "units/ion/ion_fixture.h"

namespace vexor {
namespace {

constexpr std::uint8_t kAddress = 1;
constexpr std::int32_t kIonRecorderId = 4321;

ByteString Hex(std::initializer_list<int> bytes) {
  ByteString out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// A polling object, the context the unit would give it and the windows it stored.
struct Dialogue {
  IonRecorderPolling p;
  IonRecorderPolling::Context ctx{kIonRecorderId, 0, 0};
  std::vector<std::vector<IonRecord>> stored;
  bool storeFails = false;

  NextMessage Next(std::int32_t address = kAddress) { return *p.Next(address); }
  IonPollResult Answer(const ByteString& answer) {
    (void)Next();
    return p.Process(answer, ctx, [this](const std::vector<IonRecord>& records) -> std::optional<DatePair> {
      if (storeFails) return std::nullopt;
      stored.push_back(records);
      DatePair span{0, 0};
      for (const IonRecord& r : records) {
        if (r.Date <= 0) continue;
        if (span[0] == 0 || span[0] > r.Date) span[0] = r.Date;
        if (span[1] < r.Date) span[1] = r.Date;
      }
      if (span[1] > ctx.MemMassEndDate) ctx.MemMassEndDate = span[1];
      return span;
    });
  }
  // Block, offset, write, status and handles: the pass then stands at state 6 (or 10 with full reading).
  void ToRecords(std::int32_t oldest, std::int32_t newest, std::int32_t offsetSeconds = 0) {
    test::IonBlockValues block;
    block.Identity = kIonRecorderId;
    ASSERT_EQ(p.State(), 0);
    ASSERT_TRUE(Answer(test::IonBlockAnswer(kAddress, block)).Current);
    ASSERT_FALSE(Answer(test::IonOffsetAnswer(kAddress, offsetSeconds)).Outcome.Error);
    ASSERT_FALSE(Answer(test::IonWriteAnswer(kAddress, 3000, 1)).Outcome.Error);
    ASSERT_FALSE(Answer(test::IonStatusAnswer(kAddress, 10, oldest, newest)).Outcome.Error);
    ASSERT_FALSE(Answer(test::IonHandlesAnswer(kAddress, test::IonAllHandles())).Outcome.Error);
  }
  ByteString Window(std::int32_t first, double firstDate) {
    std::vector<test::IonSimRecord> records;
    for (int k = 0; k < 3; ++k) {
      const double d = firstDate + k / 288.0;
      records.push_back({first + k,
                         SerialToSeconds(d) - SerialToSeconds(DateSerial(1970, 1, 1)),
                         {static_cast<float>(first + k), 0, 0, 0, 220, 221, 222, 1, 2, 3}});
    }
    return test::IonWindowAnswer(kAddress, 10, records);
  }
};

TEST(IonRecorder, RequestsOfTheFixedStatesAreTheMetersFrames) {
  Dialogue d;
  struct Step {
    ByteString request;
    std::int32_t length;
    ByteString answer;
  };
  test::IonBlockValues block;
  block.Identity = kIonRecorderId;
  const Step steps[] = {
      {Hex({0x01, 0x03, 0x01, 0xF4, 0x00, 0x4E, 0x85, 0xF0}), 161, test::IonBlockAnswer(kAddress, block)},
      {Hex({0x01, 0x03, 0x1B, 0xCC, 0x00, 0x02, 0x02, 0xD0}), 9, test::IonOffsetAnswer(kAddress, 0)},
      {Hex({0x01, 0x10, 0x0B, 0xB8, 0x00, 0x01, 0x02, 0x00, 0x01, 0xC6, 0x28}), 8,
       test::IonWriteAnswer(kAddress, 3000, 1)},
      {Hex({0x01, 0x03, 0x0B, 0xB8, 0x00, 0x0B, 0x86, 0x0C}), 27, test::IonStatusAnswer(kAddress, 10, 100, 105)},
      // The handles of inputs 0 to 15 at 3137 (0x0C41).
      {Hex({0x01, 0x03, 0x0C, 0x41, 0x00, 0x10, 0x17, 0x42}), 37, test::IonHandlesAnswer(kAddress, {})},
  };
  for (const Step& s : steps) {
    const NextMessage m = d.Next();
    EXPECT_EQ(m.Message, s.request) << d.p.State();
    EXPECT_EQ(m.ResponseLength, s.length) << d.p.State();
    EXPECT_EQ(m.MessageDelay, 0);
    EXPECT_FALSE(d.Answer(s.answer).Outcome.Error) << d.p.State();
  }
  // The position write: two registers, byte count 4, NewestRecord - 2.
  EXPECT_EQ(d.p.State(), 6);
  const NextMessage position = d.Next();
  EXPECT_EQ(position.Message.substr(0, 11), Hex({0x01, 0x10, 0x0B, 0xB9, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 103}));
  EXPECT_EQ(position.Message.size(), 13u);
  EXPECT_EQ(position.ResponseLength, 8);
  // The window of ten inputs: 78 registers at 3011.
  ASSERT_FALSE(d.Answer(test::IonWriteAnswer(kAddress, 3001, 2)).Outcome.Error);
  const NextMessage window = d.Next();
  EXPECT_EQ(window.Message.substr(0, 6), Hex({0x01, 0x03, 0x0B, 0xC3, 0x00, 78}));
  EXPECT_EQ(window.ResponseLength, 161);
}

TEST(IonRecorder, FramesFollowTheAddressOfEachRequest) {
  Dialogue d;
  EXPECT_EQ(d.Next(7).Message.substr(0, 2), Hex({0x07, 0x03}));
  test::IonBlockValues block;
  block.Identity = kIonRecorderId;
  // The answer of the old address is refused once the unit asks another.
  (void)d.p.Next(9);
  EXPECT_TRUE(d.p.Process(test::IonBlockAnswer(7, block), d.ctx, {}).Outcome.Error);
  EXPECT_FALSE(d.p.Next(0));
  EXPECT_FALSE(d.p.Next(256));
}

TEST(IonRecorder, AnEmptyDatabaseIsReadFromTheOldestRecord) {
  Dialogue d;
  d.ToRecords(100, 105);
  ASSERT_FALSE(d.Answer(test::IonWriteAnswer(kAddress, 3001, 2)).Outcome.Error);
  // The newest three say nothing of an empty database: back to the oldest.
  EXPECT_FALSE(d.Answer(d.Window(103, DateTimeSerial(2020, 10, 14, 10, 15, 0))).Outcome.Finished);
  EXPECT_EQ(d.p.State(), 10);
  EXPECT_EQ(d.p.RecorderPosition(), 100);
  EXPECT_TRUE(d.stored.empty());
  ASSERT_FALSE(d.Answer(test::IonWriteAnswer(kAddress, 3001, 2)).Outcome.Error);
  EXPECT_FALSE(d.Answer(d.Window(100, DateTimeSerial(2020, 10, 14, 10, 0, 0))).Outcome.Finished);
  EXPECT_EQ(d.p.RecorderPosition(), 103);
  ASSERT_FALSE(d.Answer(test::IonWriteAnswer(kAddress, 3001, 2)).Outcome.Error);
  const IonPollResult last = d.Answer(d.Window(103, DateTimeSerial(2020, 10, 14, 10, 15, 0)));
  EXPECT_TRUE(last.Outcome.Finished);
  EXPECT_TRUE(last.Completed);
  EXPECT_TRUE(last.FirstCompletion);
  EXPECT_EQ(d.p.State(), 0);
  EXPECT_EQ(d.p.RecorderPosition(), 105);
  ASSERT_EQ(d.stored.size(), 2u);
  EXPECT_EQ(d.stored[0][0].Number, 100);
  EXPECT_EQ(d.stored[0][0].Values[0], 100000.0f) << "kWh stored as Wh";
  EXPECT_EQ(d.stored[0][0].Values[4], 220.0f);
}

TEST(IonRecorder, NothingNewEndsThePassAtTheStatus) {
  Dialogue d;
  d.ctx.MemMassEndDate = DateTimeSerial(2020, 10, 14, 10, 0, 0);
  d.ToRecords(1, 50);
  (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
  ASSERT_TRUE(d.Answer(d.Window(48, DateTimeSerial(2020, 10, 14, 9, 55, 0))).Completed);
  test::IonBlockValues block;
  block.Identity = kIonRecorderId;
  (void)d.Answer(test::IonBlockAnswer(kAddress, block));
  (void)d.Answer(test::IonOffsetAnswer(kAddress, 0));
  (void)d.Answer(test::IonWriteAnswer(kAddress, 3000, 1));
  const IonPollResult status = d.Answer(test::IonStatusAnswer(kAddress, 10, 1, 50));
  EXPECT_TRUE(status.Outcome.Finished);
  EXPECT_FALSE(status.Completed);
  EXPECT_EQ(d.p.State(), 0);
}

TEST(IonRecorder, CatchUpFromTheNewestStoredRecord) {
  struct Case {
    int firstMinute;  // of the window's first record, from 9:00
    std::int32_t state, position;
    bool finished;
  };
  // Stored to 10:00; the recorder holds 1 to 50.
  const Case cases[] = {
      {55, 0, 50, true},   // 09:55, 10:00, 10:05 (k = -1): stored, finished
      {90, 8, 43, false},  // 10:30 (k = 6): back to the record after 10:00
  };
  for (const Case& c : cases) {
    Dialogue d;
    d.ctx.MemMassEndDate = DateTimeSerial(2020, 10, 14, 10, 0, 0);
    d.ToRecords(1, 50);
    ASSERT_FALSE(d.Answer(test::IonWriteAnswer(kAddress, 3001, 2)).Outcome.Error);
    const IonPollResult r = d.Answer(d.Window(48, DateTimeSerial(2020, 10, 14, 9, c.firstMinute, 0)));
    EXPECT_EQ(r.Outcome.Finished, c.finished) << c.firstMinute;
    EXPECT_EQ(d.p.State(), c.state) << c.firstMinute;
    EXPECT_EQ(d.p.RecorderPosition(), c.position) << c.firstMinute;
    EXPECT_EQ(d.stored.size(), c.finished ? 1u : 0u) << c.firstMinute;
    if (c.finished) continue;
    // The estimate holds: 10:05 is 5 minutes after the newest stored; stored, then on three at a time.
    ASSERT_FALSE(d.Answer(test::IonWriteAnswer(kAddress, 3001, 2)).Outcome.Error);
    EXPECT_EQ(d.Next().Message.substr(0, 4), Hex({0x01, 0x03, 0x0B, 0xC3}));
    (void)d.Answer(d.Window(43, DateTimeSerial(2020, 10, 14, 10, 5, 0)));
    EXPECT_EQ(d.stored.size(), 1u);
    EXPECT_EQ(d.p.State(), 10);
    EXPECT_EQ(d.p.RecorderPosition(), 46);
  }
}

TEST(IonRecorder, AWrongEstimateIsEstimatedAgain) {
  Dialogue d;
  d.ctx.MemMassEndDate = DateTimeSerial(2020, 10, 14, 10, 0, 0);
  d.ToRecords(1, 50);
  (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
  (void)d.Answer(d.Window(48, DateTimeSerial(2020, 10, 14, 10, 30, 0)));
  ASSERT_EQ(d.p.RecorderPosition(), 43);
  (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
  // Record 43 turns out to be 10:20 (a gap): four more back.
  (void)d.Answer(d.Window(43, DateTimeSerial(2020, 10, 14, 10, 20, 0)));
  EXPECT_TRUE(d.stored.empty());
  EXPECT_EQ(d.p.State(), 8);
  EXPECT_EQ(d.p.RecorderPosition(), 40);
}

// A record 6 or 7 minutes after the newest stored rounds to one record back:
// the same position, asked again at once for ever, unless each estimate moves.
TEST(IonRecorder, AnEstimateAlwaysMovesAtLeastOneRecord) {
  for (int minutes : {6, 7}) {
    Dialogue d;
    d.ctx.MemMassEndDate = DateTimeSerial(2020, 10, 14, 10, 0, 0);
    d.ToRecords(1, 50);
    (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
    (void)d.Answer(d.Window(48, DateTimeSerial(2020, 10, 14, 10, 30, 0)));
    ASSERT_EQ(d.p.RecorderPosition(), 43);
    (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
    const IonPollResult r = d.Answer(d.Window(43, DateTimeSerial(2020, 10, 14, 10, minutes, 0)));
    EXPECT_FALSE(r.Outcome.Error) << minutes;
    EXPECT_TRUE(d.stored.empty()) << minutes;
    EXPECT_EQ(d.p.State(), 8) << minutes;
    EXPECT_EQ(d.p.RecorderPosition(), 42) << minutes;
    // Record 42 is 10:01: five minutes at most, stored, and on three at a time.
    (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
    (void)d.Answer(d.Window(42, DateTimeSerial(2020, 10, 14, 10, 1, 0)));
    EXPECT_EQ(d.stored.size(), 1u) << minutes;
    EXPECT_EQ(d.p.State(), 10) << minutes;
    EXPECT_EQ(d.p.RecorderPosition(), 45) << minutes;
  }
}

// Stamps that never let an estimate settle end the pass as an error the log
// tells, instead of a dialogue that goes on storing nothing.
TEST(IonRecorder, APassThatCannotPlaceItselfEndsAsAnError) {
  Dialogue d;
  d.ctx.MemMassEndDate = DateTimeSerial(2020, 10, 14, 10, 0, 0);
  d.ToRecords(1, 5000);
  (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
  IonPollResult r = d.Answer(d.Window(4998, DateTimeSerial(2020, 10, 14, 10, 30, 0)));
  int windows = 1;
  while (!r.Outcome.Finished && windows < 200) {
    ASSERT_FALSE(r.Outcome.Error) << windows;
    ASSERT_EQ(d.p.State(), 8) << windows;
    (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
    // Wherever it asks, the recorder says 10:06.
    r = d.Answer(d.Window(d.p.RecorderPosition(), DateTimeSerial(2020, 10, 14, 10, 6, 0)));
    ++windows;
  }
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_TRUE(r.Outcome.Error);
  EXPECT_FALSE(r.Completed);
  EXPECT_NE(r.Note.find("estimativas"), std::string::npos) << r.Note;
  EXPECT_LE(windows, 33);
  EXPECT_EQ(d.p.State(), 0);
  EXPECT_TRUE(d.stored.empty());
  // The next pass estimates afresh.
  d.ToRecords(1, 5000);
  (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
  (void)d.Answer(d.Window(4998, DateTimeSerial(2020, 10, 14, 10, 30, 0)));
  EXPECT_EQ(d.p.State(), 8);
}

TEST(IonRecorder, AWindowOfAnotherPositionRestartsThePass) {
  Dialogue d;
  d.ToRecords(100, 105);
  (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
  const IonPollResult r = d.Answer(d.Window(90, DateTimeSerial(2020, 10, 14, 10, 0, 0)));
  EXPECT_FALSE(r.Outcome.Error);
  EXPECT_FALSE(r.Outcome.Finished);
  EXPECT_EQ(d.p.State(), 0);
  EXPECT_TRUE(d.stored.empty());
}

TEST(IonRecorder, ARecordNotYetWrittenIsSkippedAndTheReadingEnds) {
  Dialogue d;
  d.p.FullReading(true);
  d.ToRecords(100, 101);
  EXPECT_EQ(d.p.State(), 10);
  (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
  std::vector<test::IonSimRecord> records{{100, test::UnixOf(2020, 10, 14, 10, 0, 0), {1}},
                                          {101, test::UnixOf(2020, 10, 14, 10, 5, 0), {2}},
                                          {102, -1, {}}};
  const IonPollResult r = d.Answer(test::IonWindowAnswer(kAddress, 10, records));
  EXPECT_TRUE(r.Completed);
  ASSERT_EQ(d.stored.size(), 1u);
  EXPECT_EQ(d.stored[0][2].Date, 0.0);
  EXPECT_FALSE(d.p.FullReading()) << "the first complete reading ends the full reading";
}

TEST(IonRecorder, LocalTimeTakesTheWholeHoursOfTheOffset) {
  for (std::int32_t seconds : {-10800, -12600}) {
    Dialogue d;
    d.ToRecords(100, 105, seconds);
    EXPECT_EQ(d.p.Layout().TimeOffsetHours, -3) << seconds;
  }
  EXPECT_TRUE(
      SameSecond(IonLocalTime(DateTimeSerial(2020, 10, 15, 1, 0, 0), -3), DateTimeSerial(2020, 10, 14, 22, 0, 0)));
}

// A dead meter must not hold its line: the third bad answer in a row ends the pass.
TEST(IonRecorder, ThreeBadAnswersInARowEndThePass) {
  test::IonBlockValues block;
  block.Identity = kIonRecorderId;
  const ByteString good = test::IonBlockAnswer(kAddress, block);
  ByteString badCrc = good;
  badCrc.back() = static_cast<char>(badCrc.back() ^ 0x5A);
  for (const ByteString& bad : {good.substr(0, 160), badCrc, ByteString()}) {
    Dialogue d;
    for (int i = 1; i <= 3; ++i) {
      const IonPollResult r = d.Answer(bad);
      EXPECT_TRUE(r.Outcome.Error) << i;
      EXPECT_EQ(r.Outcome.Finished, i == 3) << i;
      EXPECT_EQ(d.p.State(), 0);
    }
    // A good answer in between starts the count again.
    (void)d.Answer(bad);
    (void)d.Answer(bad);
    EXPECT_FALSE(d.Answer(good).Outcome.Error);
    EXPECT_FALSE(d.Answer(good.substr(0, 3)).Outcome.Finished);
  }
}

TEST(IonRecorder, ThirdIdentityMismatchIsReportedAndEndsThePass) {
  struct Case {
    bool signature;
    std::string found;
  };
  for (const Case& c : {Case{true, "00004322"}, Case{false, "00000000"}}) {
    Dialogue d;
    test::IonBlockValues block;
    block.Identity = 4322;
    block.Signature = c.signature;
    for (int i = 1; i <= 3; ++i) {
      const IonPollResult r = d.Answer(test::IonBlockAnswer(kAddress, block));
      EXPECT_EQ(r.IdMismatch.has_value(), i == 3) << i;
      EXPECT_EQ(r.Outcome.Finished, i == 3) << i;
      EXPECT_FALSE(r.Current);
      if (r.IdMismatch) {
        EXPECT_EQ(*r.IdMismatch, (TextPair{"00004321", c.found}));
      }
    }
    EXPECT_TRUE(d.p.IdentityRefused());
    EXPECT_EQ(d.p.State(), 0);
  }
}

TEST(IonRecorder, TheSameClockChangesNothing) {
  Dialogue d;
  test::IonBlockValues block;
  block.Identity = kIonRecorderId;
  const IonPollResult first = d.Answer(test::IonBlockAnswer(kAddress, block));
  ASSERT_TRUE(first.Current);
  d.ctx.CurrentClock = first.Current->Clock;
  d.p.Reset();
  EXPECT_FALSE(d.Answer(test::IonBlockAnswer(kAddress, block)).Current);
  EXPECT_EQ(d.p.State(), 0);
}

// More than 16 inputs would ask a window beyond one read; none is no recorder.
TEST(IonRecorder, AStatusOutsideOneToSixteenInputsIsRefused) {
  for (std::int16_t inputs : {17, 0, -1, 16, 1}) {
    Dialogue d;
    test::IonBlockValues block;
    block.Identity = kIonRecorderId;
    (void)d.Answer(test::IonBlockAnswer(kAddress, block));
    (void)d.Answer(test::IonOffsetAnswer(kAddress, 0));
    (void)d.Answer(test::IonWriteAnswer(kAddress, 3000, 1));
    const IonPollResult r = d.Answer(test::IonStatusAnswer(kAddress, inputs, 1, 9));
    const bool accepted = inputs == 16 || inputs == 1;
    EXPECT_EQ(r.Outcome.Error, !accepted) << inputs;
    EXPECT_EQ(d.p.State(), accepted ? 4 : 3) << inputs;
    if (accepted) {
      (void)d.Answer(test::IonHandlesAnswer(kAddress, test::IonAllHandles()));
      (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
      EXPECT_EQ(d.Next().ResponseLength, 2 * (6 * inputs + 18) + 5) << inputs;
    }
  }
}

// A handle of an input beyond the count names a value no record holds.
TEST(IonRecorder, HandlesOfInputsBeyondTheCountAreIgnored) {
  Dialogue d;
  test::IonBlockValues block;
  block.Identity = kIonRecorderId;
  (void)d.Answer(test::IonBlockAnswer(kAddress, block));
  (void)d.Answer(test::IonOffsetAnswer(kAddress, 0));
  (void)d.Answer(test::IonWriteAnswer(kAddress, 3000, 1));
  (void)d.Answer(test::IonStatusAnswer(kAddress, 2, 1, 9));
  // Inputs 0 and 1 carry Vf1 and Ep+; a later input with Ep+'s handle would win were it counted.
  (void)d.Answer(test::IonHandlesAnswer(kAddress, {22660, 24483, 22661, 24483}));
  EXPECT_EQ(d.p.Layout().InputColumns[4], 0);
  EXPECT_EQ(d.p.Layout().InputColumns[0], 1);
  EXPECT_EQ(d.p.Layout().InputColumns[5], -1);
  (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
  EXPECT_EQ(d.Next().ResponseLength, 2 * (6 * 2 + 18) + 5);
}

// A store the file refuses ends the pass with the window kept: while the
// file refuses it, a pass asks the meter for its block only; the pass after
// the file takes it stores it before it reads anything more.
TEST(IonRecorder, AFailedStoreEndsThePassWithTheRecordsKept) {
  Dialogue d;
  d.ctx.MemMassEndDate = DateTimeSerial(2020, 10, 14, 10, 0, 0);
  d.ToRecords(1, 50);
  (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
  d.storeFails = true;
  const IonPollResult r = d.Answer(d.Window(48, DateTimeSerial(2020, 10, 14, 9, 55, 0)));
  EXPECT_TRUE(r.Outcome.Error);
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_FALSE(r.Completed);
  EXPECT_EQ(d.p.RecorderPosition(), -1);
  EXPECT_FALSE(d.p.FirstReadingDone());
  EXPECT_TRUE(d.p.Keeping());

  test::IonBlockValues block;
  block.Identity = kIonRecorderId;
  const IonPollResult refused = d.Answer(test::IonBlockAnswer(kAddress, block));
  EXPECT_TRUE(refused.Outcome.Error);
  EXPECT_TRUE(refused.Outcome.Finished) << "the pass ends at the block";
  EXPECT_EQ(d.p.State(), 0);
  EXPECT_TRUE(d.stored.empty());

  d.storeFails = false;
  const IonPollResult taken = d.Answer(test::IonBlockAnswer(kAddress, block));
  EXPECT_FALSE(taken.Outcome.Error);
  ASSERT_EQ(d.stored.size(), 1u);
  ASSERT_EQ(d.stored[0].size(), 3u);
  EXPECT_EQ(d.stored[0][0].Number, 48);
  ASSERT_TRUE(taken.Stored);
  EXPECT_FALSE(d.p.Keeping());
}

// Windows are kept and stored together once the first kept is KeepMs old; a
// pass that ends stores what it kept; what a store that fails kept is stored
// at the next pass, before the meter is asked for more.
TEST(IonRecorder, KeptWindowsAreStoredTogetherOrAtTheNextPass) {
  const double ten = DateTimeSerial(2020, 10, 14, 10, 0, 0);
  // Record 42 is the newest stored, at 10:00.
  const auto dateOf = [&](std::int32_t n) { return ten + (n - 42) / 288.0; };
  enum class End { Completes, StoreFails, LineDies };
  for (const End end : {End::Completes, End::StoreFails, End::LineDies}) {
    SCOPED_TRACE(static_cast<int>(end));
    Dialogue d;
    d.ctx.MemMassEndDate = ten;
    d.ctx.KeepMs = 1000;
    d.ToRecords(1, 60);
    const auto window = [&](double now) {
      d.ctx.NowMs = now;
      const std::int32_t first = d.p.RecorderPosition();
      (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
      return d.Answer(d.Window(first, dateOf(first)));
    };
    (void)d.Answer(test::IonWriteAnswer(kAddress, 3001, 2));
    (void)d.Answer(d.Window(58, dateOf(58)));
    ASSERT_EQ(d.p.RecorderPosition(), 43);
    EXPECT_FALSE(window(0).Stored);
    EXPECT_FALSE(window(500).Stored);
    const IonPollResult third = window(1000);
    ASSERT_EQ(d.stored.size(), 1u);
    ASSERT_EQ(d.stored[0].size(), 9u);
    EXPECT_EQ(d.stored[0].front().Number, 43);
    EXPECT_EQ(d.stored[0].back().Number, 51);
    ASSERT_TRUE(third.Stored);
    EXPECT_TRUE(SameSecond((*third.Stored)[0], dateOf(43)));
    EXPECT_TRUE(SameSecond((*third.Stored)[1], dateOf(51)));
    EXPECT_FALSE(third.Outcome.Finished);
    EXPECT_FALSE(window(1200).Stored);
    EXPECT_TRUE(d.p.Keeping());
    ASSERT_EQ(d.p.RecorderPosition(), 55);
    switch (end) {
      case End::Completes: {
        EXPECT_FALSE(window(1300).Stored);
        const IonPollResult last = window(1400);
        EXPECT_TRUE(last.Completed);
        ASSERT_TRUE(last.Stored);
        EXPECT_TRUE(SameSecond((*last.Stored)[1], dateOf(60)));
        ASSERT_EQ(d.stored.size(), 2u);
        EXPECT_EQ(d.stored[1].front().Number, 52);
        EXPECT_EQ(d.stored[1].size(), 9u);
        EXPECT_EQ(d.p.RecorderPosition(), 60);
        break;
      }
      case End::StoreFails: {
        (void)window(1300);
        d.storeFails = true;
        const IonPollResult last = window(1400);
        EXPECT_TRUE(last.Outcome.Error);
        EXPECT_TRUE(last.Outcome.Finished);
        EXPECT_FALSE(last.Completed);
        EXPECT_FALSE(last.Stored);
        EXPECT_TRUE(d.p.Keeping()) << "the records read stay kept";
        EXPECT_EQ(d.p.RecorderPosition(), 60);
        // The next pass stores them first, whole, and reads on from there:
        // the meter is not asked for them again.
        d.storeFails = false;
        test::IonBlockValues block;
        block.Identity = kIonRecorderId;
        const IonPollResult taken = d.Answer(test::IonBlockAnswer(kAddress, block));
        ASSERT_TRUE(taken.Stored);
        EXPECT_TRUE(SameSecond((*taken.Stored)[0], dateOf(52)));
        EXPECT_TRUE(SameSecond((*taken.Stored)[1], dateOf(60)));
        EXPECT_TRUE(taken.FirstCompletion) << "the first reading counts once its rows are stored";
        EXPECT_EQ(d.p.RecorderPosition(), 60);
        break;
      }
      case End::LineDies: {
        for (int i = 1; i <= 3; ++i) {
          const IonPollResult r = d.Answer(ByteString());
          EXPECT_EQ(r.Outcome.Finished, i == 3);
          EXPECT_EQ(r.Stored.has_value(), i == 3);
        }
        ASSERT_EQ(d.stored.size(), 2u);
        EXPECT_EQ(d.stored[1].front().Number, 52);
        EXPECT_EQ(d.stored[1].size(), 3u);
        EXPECT_EQ(d.p.RecorderPosition(), 55);
        break;
      }
    }
    EXPECT_FALSE(d.p.Keeping());
  }
}

}  // namespace
}  // namespace vexor
