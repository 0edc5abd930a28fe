// The Itron Q1000 session fed bytes: steps, link state, sequences, retries,
// the step dispatch and the bounds of a download.
#include <gtest/gtest.h>

#include <cmath>

#include "common/DaySerial.h"
#include "units/itron/ItronQ1000Frame.h"
#include "units/itron/ItronQ1000Session.h"
#include "units/itron/itron_fixture.h"

namespace vexor::itron {
namespace {

using test::AckAndInfo;
using test::Info;

// Drives an ItronQ1000Session by hand, without a line or a database. Next builds the message for
// the current step, Process takes the bytes of its answer, and the tests then look at the step,
// the sequences, the link state and the returned result. Tests jump into the middle of a session
// with SetStep and SetSequences instead of playing the steps before. FakeStorage stands for the
// file and can be told to fail. The second fixture adds helpers for the positioning and block
// steps of a download.
constexpr std::uint8_t kAddress = 1;

// Both Exchange and Sent overwrite `last`, so a test that checks the expected length or the delay
// must do so before its next call to either.
class Q1000Session : public ::testing::Test {
 protected:
  // Also called by tests that replace `s` in a loop. It does not touch `storage` or `memMassEnd`,
  // which carry over from case to case.
  void SetUp() override {
    s.Address = kAddress;
    s.IdNumber = 12345;
    s.MeterConstants = {1, 1, 1};
  }
  // Sends the next frame and answers it with `response`; then the
  // acknowledgement a last information frame asks for, when it is due.
  SessionResult Exchange(const ByteString& response, bool timeout = false) {
    // Next comes first because it sets the response length that Process is then given.
    last = s.Next(memMassEnd);
    const SessionResult r = s.Process(response, last.ResponseLength, timeout, memMassEnd, storage);
    // Link state 1 means an acknowledgement is due and goes out before the next request. It is
    // finished here so that the following Exchange answers a request. The result returned is still
    // the one of the answer, not of the acknowledgement.
    if (s.LinkState() == 1) {
      EXPECT_EQ(ControlByte(FrameKind::ReceiveAck, 0, s.ReceiveSequence()), Sent().Control);
      EXPECT_EQ(last.ResponseLength, 0);
      EXPECT_TRUE(s.Process({}, 0, false, memMassEnd, storage).Outcome.PerformanceVarsLocked);
      EXPECT_EQ(s.LinkState(), 0);
    }
    return r;
  }
  // The frame the unit sends next, unescaped.
  Frame Sent() {
    // Builds the message without processing an answer, so the step stays where it is and the same
    // request can be built again with another memMassEnd.
    last = s.Next(memMassEnd);
    const Extracted ex = ExtractFrames(last.Message);
    EXPECT_TRUE(ex.ok());
    EXPECT_EQ(ex.Frames.size(), 1u);
    // The expectations above do not stop the test, so a failed extraction must not be indexed.
    return ex.Frames.empty() ? Frame{} : ex.Frames[0];
  }
  // The data 0D 00 that the writing steps accept; 0D 01 fails them. The length is given because
  // the text would otherwise end at the NUL.
  ByteString Written() const { return ByteString("\x0D\x00", 2); }

  ItronQ1000Session s;
  test::FakeStorage storage;
  NextMessage last;
  // Date of the newest stored record as the unit would pass it; 0 stands for an empty database.
  double memMassEnd = 0;
};

TEST_F(Q1000Session, StartSendsTheWakeUpByteThenTheConnectRequestAfterASecond) {
  const Frame wake = Sent();
  EXPECT_EQ(wake.Control, 0xC8);
  EXPECT_EQ(wake.Data, ByteString("\x11"));
  EXPECT_EQ(last.ResponseLength, 0);
  const SessionResult r = s.Process({}, 0, false, 0, storage);
  EXPECT_TRUE(r.Outcome.PerformanceVarsLocked);
  EXPECT_EQ(s.SessionStep(), 1);
  // Odd values on purpose: building the connect request must reset them to 0 and 7, and 7 is the
  // number just before 0 in a three-bit count.
  s.SetSequences(5, 2);
  EXPECT_EQ(Sent().Control, 0xF4);
  EXPECT_EQ(last.MessageDelay, 1000);
  // Seven bytes are a frame without data: two flags, FE, address, control and two CRC bytes.
  EXPECT_EQ(last.ResponseLength, 7);
  EXPECT_EQ(s.SendSequence(), 0);
  EXPECT_EQ(s.ReceiveSequence(), 7);
  s.Process(*FrameBuild(kAddress, 0xCE, {}), 7, false, 0, storage);
  EXPECT_EQ(s.SessionStep(), 2);
}

TEST_F(Q1000Session, AnAcknowledgementAndAnInformationFrameAreHandledInOneCall) {
  s.SetStep(3);
  s.SetSequences(2, 7);
  last = s.Next(memMassEnd);
  // One response does two things: the acknowledgement moves the send sequence from 2 to 3, and the
  // information frame sets the receive sequence to 4 and completes step 3.
  const SessionResult r = s.Process(AckAndInfo(kAddress, Written(), 4), 16, false, 0, storage);
  EXPECT_FALSE(r.Outcome.Error);
  EXPECT_EQ(s.SendSequence(), 3);
  EXPECT_EQ(s.ReceiveSequence(), 4);
  EXPECT_EQ(s.LinkState(), 1);
  EXPECT_EQ(s.SessionStep(), 4);
  // The acknowledgement goes out before the next request, uncounted.
  EXPECT_EQ(Sent().Control, 0x88 + 4);
  EXPECT_EQ(last.ResponseLength, 0);
  // A message that expects no answer is completed by an empty Process call. That clears the link
  // state but must not advance the step a second time.
  EXPECT_TRUE(s.Process({}, 0, false, 0, storage).Outcome.PerformanceVarsLocked);
  EXPECT_EQ(s.LinkState(), 0);
  EXPECT_EQ(s.SessionStep(), 4);
  EXPECT_EQ(Sent().Data, ByteString("\x05\x01\x00\x00\x16", 5));
}

TEST_F(Q1000Session, AnAcknowledgementAloneAdvancesTheSendSequenceAndNothingElse) {
  s.SetStep(9);
  s.SetSequences(7, 3);
  const SessionResult r = Exchange(*FrameBuild(kAddress, 0x8B, {}));
  EXPECT_FALSE(r.Outcome.Error);
  EXPECT_EQ(r.Outcome.ExtraBytes, 0);
  EXPECT_EQ(s.SendSequence(), 0);  // 7 wraps to 0
  EXPECT_EQ(s.SessionStep(), 9);
  // No status at all, unlike the 0 of a completed step: the request of step 9 still waits for its
  // data.
  EXPECT_FALSE(r.ErrorStatus.has_value());
}

TEST_F(Q1000Session, AnAcknowledgementMetAgainInAResponseStillGrowingCountsOnce) {
  s.SetStep(9);
  s.SetSequences(2, 7);
  last = s.Next(memMassEnd);
  // An information frame without its last-frame bit: more is to come.
  const ByteString first = *FrameBuild(kAddress, 0x88, {}) + *FrameBuild(kAddress, 0x00, ByteString("\x0D", 1));
  SessionResult r = s.Process(first, 16, false, memMassEnd, storage);
  // One extra byte asks the caller to keep receiving, since the data is not whole yet.
  EXPECT_EQ(r.Outcome.ExtraBytes, 1);
  EXPECT_EQ(s.SendSequence(), 3);
  const ByteString whole = first + *FrameBuild(kAddress, 0x08, ByteString("\x00", 1));
  // Process gets the whole response again, not just the new part, so it meets the acknowledgement
  // twice. Counting it twice would give 4 and put the unit out of step with the meter.
  r = s.Process(whole, 17, false, memMassEnd, storage);
  EXPECT_FALSE(r.Outcome.Error);
  EXPECT_EQ(s.SendSequence(), 3);
  EXPECT_EQ(s.SessionStep(), 10);  // the data of both frames: 0D 00
}

TEST_F(Q1000Session, TheMetersConnectRequestLastLeavesTheAnswerOpenAndIsAcknowledgedAfterTheTimeOut) {
  s.SetStep(5);
  s.SetSequences(4, 2);
  const ByteString response = *FrameBuild(kAddress, 0xF4, {});
  last = s.Next(memMassEnd);
  SessionResult r = s.Process(response, 7, false, memMassEnd, storage);
  // The request for an extra byte keeps the answer open; link state 3 remembers that a connect
  // acknowledgement is due.
  EXPECT_EQ(r.Outcome.ExtraBytes, 1);
  EXPECT_EQ(s.LinkState(), 3);
  // The time-out: still due, not taken for the answer to an acknowledgement.
  r = s.Process(response, 7, true, memMassEnd, storage);
  EXPECT_TRUE(r.Outcome.Error);
  // The connection starts over, so the sequences 4 and 2 give way to 0 and 7, while the session
  // step is kept and its request repeated after the acknowledgement.
  EXPECT_EQ(s.SendSequence(), 0);
  EXPECT_EQ(s.ReceiveSequence(), 7);
  EXPECT_EQ(s.LinkState(), 3);
  EXPECT_EQ(Sent().Control, 0xCE);
  EXPECT_TRUE(s.Process({}, 0, false, 0, storage).Outcome.PerformanceVarsLocked);
  const Frame again = Sent();
  EXPECT_EQ(again.Control, 0xC8);
  EXPECT_EQ(again.Data, ByteString("\x05\x01\x00\x00\x13", 5));  // step 5 again
}

TEST_F(Q1000Session, StepFifteenOnAnEmptyDatabaseAsksFromDayZero) {
  s.SetStep(15);
  s.SetSequences(1, 6);
  const Frame f = Sent();
  EXPECT_EQ(f.Control, 1 * 16 + 8 + 6);
  ASSERT_EQ(f.Data.size(), 18u);
  // Month, day, year, hour, minute and second, one byte each. Date 0 is 30 December 1899, hence 0C
  // 1E 63, the year being cut to 99.
  EXPECT_EQ(f.Data.substr(10, 8), ByteString("\x0C\x1E\x63\x00\x00\x00\x00\x00", 8));
  memMassEnd = DateTimeSerial(2024, 5, 17, 9, 55, 0);
  // 17 May 2024 09:55:00 becomes 5, 17, 24, 9, 55, 0 in the same order.
  EXPECT_EQ(Sent().Data.substr(10, 6), ByteString("\x05\x11\x18\x09\x37\x00", 6));
}

TEST_F(Q1000Session, EachStepSendsItsRequestAndAcceptsItsAnswer) {
  // `numbered` tells both how the request travels and how it is answered: a numbered one gets an
  // acknowledgement ahead of the information frame, an unnumbered one (control C8) gets the
  // information frame alone. The 16 bytes expected by most steps here are 7 for the
  // acknowledgement and 9 for a frame with two data bytes.
  struct Case {
    int step;
    bool numbered;
    ByteString request;
    int responseLength;
    ByteString answer;
    int next;
  };
  const ByteString w = Written();
  const Case cases[] = {
      {2, true, ByteString("\x01\x00\x01\x31\x00\x0F\x01\xA4", 8), 23, ByteString("\x08", 1), 3},
      {3, true, ByteString("\x06\x01\x00\x00\x0A\x0B", 6) + ByteString(20, '\0'), 16, w, 4},
      {9, true, ByteString("\x06\x01\x00\x00\x31\x0B\x00\x14\x00\x0B\x00\xFE", 12), 16, w, 10},
      {10, true, ByteString("\x06\x01\x00\x00\x31\x0B\x00\x14\x00\x01\x00\x5B", 12), 16, w, 11},
      {11, true, ByteString("\x06\x01\x00\x00\x31\x0B\x00\x14\x00\x02", 10), 16, w, 12},
      {12, true, ByteString("\x06\x01\x00\x00\x31\x0B\x00\x14\x00\x05\x00\x64", 12), 16, w, 13},
      {13, true, ByteString("\x06\x01\x00\x00\x31\x0B\x00\x14\x00\x0A\xFF\xFF\xFF\xFF\xF0", 15) + ByteString(7, '\0'),
       16, w, 14},
      {14, true, ByteString("\x06\x01\x00\x00\x31\x0B\x00\x14\x00\x09", 10), 16, w, 15},
      {18, true, ByteString("\x06\x01\x00\x00\x31\x0B\x00\x14\x00\x04", 10), 16, w, 19},
      {16, false, ByteString("\x05\x01\x00\x00\x42", 5), 95, test::PositionData(5, 2024, 5, 17, 9, 55), 17},
  };
  for (const Case& c : cases) {
    s.SetStep(c.step);
    const Frame f = Sent();
    EXPECT_EQ(f.Data, c.request) << c.step;
    EXPECT_EQ(last.ResponseLength, c.responseLength) << c.step;
    EXPECT_EQ(f.Control == 0xC8, !c.numbered) << c.step;
    const ByteString answer = c.numbered ? AckAndInfo(kAddress, c.answer) : Info(kAddress, c.answer);
    const SessionResult r = s.Process(answer, c.responseLength, false, 0, storage);
    // Sends the acknowledgement that the information frame left due, as Exchange does, so that it
    // is not pending when the next case begins.
    s.Next(0);
    s.Process({}, 0, false, 0, storage);
    EXPECT_FALSE(r.Outcome.Error) << c.step;
    EXPECT_EQ(r.ErrorStatus, 0) << c.step;
    EXPECT_EQ(s.SessionStep(), c.next) << c.step;
  }
}

TEST_F(Q1000Session, WrongAnswersFailAndTheThirdInARowAbortsTheSession) {
  s.SetStep(3);
  SessionResult r = Exchange(AckAndInfo(kAddress, ByteString("\x0D\x01", 2)));
  EXPECT_TRUE(r.Outcome.Error);
  EXPECT_FALSE(r.Outcome.Finished);
  EXPECT_EQ(s.SessionErrorCount(), 1);
  // Time-outs and wrong answers share one counter, and a good answer in between clears it.
  r = Exchange({}, true);
  EXPECT_TRUE(r.Outcome.Error);
  EXPECT_EQ(s.SessionErrorCount(), 2);
  r = Exchange(AckAndInfo(kAddress, Written()));
  EXPECT_FALSE(r.Outcome.Error);
  EXPECT_EQ(s.SessionErrorCount(), 0);
  // Counting starts over: the next failure is the first.
  r = Exchange(AckAndInfo(kAddress, ByteString("\x0D\x01", 2)));
  EXPECT_EQ(s.SessionErrorCount(), 1);
  r = Exchange(AckAndInfo(kAddress, ByteString("\x0D\x01", 2)));
  // Third failure in a row: the session finishes with the status of a time-out, and step and
  // counter return to 0 so that the next session starts afresh.
  r = Exchange({}, true);
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_EQ(r.ErrorStatus, 1);
  EXPECT_EQ(s.SessionStep(), 0);
  EXPECT_EQ(s.SessionErrorCount(), 0);
}

TEST_F(Q1000Session, AbortsForOtherFaultsReportStatusTwo) {
  ByteString badCrc = AckAndInfo(kAddress, Written());
  // The byte before the end flag belongs to the CRC of the second frame; the acknowledgement in
  // front stays valid.
  badCrc[badCrc.size() - 2] ^= 0x01;
  const ByteString unknownControl = *FrameBuild(kAddress, 0xA8, Written());
  // Each frame is small enough by itself; the 1200 data bytes they make together are what is
  // refused.
  const ByteString tooLong = Info(kAddress, ByteString(600, 'a')) + Info(kAddress, ByteString(600, 'b'));
  for (const ByteString& bad : {badCrc, unknownControl, tooLong}) {
    // A new session for each fault, so that its three failures are counted from zero.
    ItronQ1000Session fresh;
    fresh.Address = kAddress;
    fresh.SetStep(3);
    SessionResult r;
    for (int k = 0; k < 3; ++k) {
      fresh.Next(0);
      r = fresh.Process(bad, 16, false, 0, storage);
      EXPECT_TRUE(r.Outcome.Error);
      // An answer can fail and still leave an acknowledgement due; it has to go out before the
      // request is repeated.
      if (fresh.LinkState() == 1) {
        fresh.Next(0);
        fresh.Process({}, 0, false, 0, storage);
      }
    }
    EXPECT_TRUE(r.Outcome.Finished);
    EXPECT_EQ(r.ErrorStatus, 2);
  }
}

// A meter answers with an address byte of its own: the answer counts
// whatever that byte holds.
TEST_F(Q1000Session, TheAddressByteOfAnAnswerIsNotCompared) {
  for (const std::uint8_t address : {std::uint8_t{kAddress + 1}, std::uint8_t{0}, std::uint8_t{0xFF}}) {
    ItronQ1000Session fresh;
    fresh.Address = kAddress;
    fresh.SetStep(3);
    fresh.Next(0);
    const SessionResult r = fresh.Process(AckAndInfo(address, Written()), 16, false, 0, storage);
    EXPECT_FALSE(r.Outcome.Error) << int{address};
    EXPECT_EQ(r.ErrorStatus, 0) << int{address};
    EXPECT_EQ(fresh.SessionStep(), 4) << int{address};
  }
}

TEST_F(Q1000Session, IdentificationMatchesTheSerialAmongBlanksAndNuls) {
  s.SetStep(4);
  const SessionResult r = Exchange(Info(kAddress, test::IdentificationData("  12345", 1.5f, 2, 3)));
  EXPECT_FALSE(r.Outcome.Error);
  EXPECT_EQ(s.SessionStep(), 5);
  ASSERT_EQ(storage.checks.size(), 1u);
  // The constants read from the meter go to the storage for checking, and the session then takes
  // over the ones the storage gives back.
  EXPECT_EQ(storage.checks[0], (std::array<double, 3>{1.5, 2, 3}));
  EXPECT_EQ(s.MeterConstants, storage.rowConstants);
  // Checked once per unit object.
  s.SetStep(4);
  Exchange(Info(kAddress, test::IdentificationData("12345")));
  // The check is remembered in the session, so a second identification does not reach the storage
  // again.
  EXPECT_EQ(storage.checks.size(), 1u);
}

TEST_F(Q1000Session, AForeignSerialIsAskedAgainAndTheThirdEndsTheSession) {
  s.SetStep(4);
  SessionResult r;
  for (int k = 1; k <= 3; ++k) {
    r = Exchange(Info(kAddress, test::IdentificationData("987")));
    EXPECT_FALSE(r.Outcome.Error);
    EXPECT_EQ(s.SessionStep(), 4);
    // A foreign serial is no error, so it is counted apart from the failed answers. Even the third
    // leaves the step at 4, whereas an abort after failures sets it to 0.
    EXPECT_EQ(r.Outcome.Finished, k == 3);
  }
  ASSERT_TRUE(r.IdMismatch.has_value());
  // The expected number comes first, then the meter's, both padded to eight digits.
  EXPECT_EQ((*r.IdMismatch)[0], "00012345");
  EXPECT_EQ((*r.IdMismatch)[1], "00000987");
  // The serial is compared before the settings are checked, so another meter's constants never
  // reach the storage.
  EXPECT_TRUE(storage.checks.empty());
}

TEST_F(Q1000Session, ADatabaseThatCannotCheckTheSettingsFailsTheIdentification) {
  s.SetStep(4);
  storage.failing = true;
  EXPECT_TRUE(Exchange(Info(kAddress, test::IdentificationData("12345"))).Outcome.Error);
  // The check stays open, so the repeated identification tries it again.
  EXPECT_FALSE(s.MeterSettingsChecked());
  EXPECT_EQ(s.SessionStep(), 4);
}

TEST_F(Q1000Session, TheLastPhaseAnswerComputesTheValuesAndDecidesWhetherToSearch) {
  s.SetStep(5);
  // Step 5 is answered once for all three cases; the session keeps the meter clock from it.
  Exchange(Info(kAddress, test::InstantData({})));
  const double clock = DateTimeSerial(2024, 5, 17, 10, 0, 0);
  struct Case {
    double newest;
    int next;
  } cases[] = {{AddSeconds(clock, -300), 9}, {AddSeconds(clock, -299), 18}, {0, 9}};
  // The search starts when a full five minutes have passed since the newest record: 300 seconds
  // lead to step 9, 299 go straight to the closing step 18. Date 0, no record known, also
  // searches.
  for (const Case& c : cases) {
    s.SetNewestRecordDate(c.newest);
    for (int step = 6; step <= 8; ++step) {
      s.SetStep(step);
      const SessionResult r = Exchange(Info(kAddress, test::PhaseData(0, 0)));
      // The values are reported once, when the last of the three phase answers is in.
      EXPECT_EQ(r.CurrentValues, step == 8);
    }
    EXPECT_EQ(s.SessionStep(), c.next) << c.newest;
  }
}

TEST_F(Q1000Session, ShortAnswersFailInsteadOfBeingReadPastTheirEnd) {
  // The first five cases cut an answer short, the sixth ends right after its header, and the last
  // keeps its full length but has a wrong header, which must fail just the same.
  struct Case {
    int step;
    ByteString data;
  } cases[] = {
      {4, test::IdentificationData("12345").substr(0, 61)},
      {5, test::InstantData({}).substr(0, 173)},
      {6, test::PhaseData(0, 0).substr(0, 371)},
      {16, test::PositionData(0, 2024, 5, 17, 9, 55).substr(0, 47)},
      {17, test::BlockData(0, {{2024, 5, 17, 9, 55}}).substr(0, 47)},
      {17, ByteString("\x0C\x01\x00\x0B\x00\x00", 6)},
      {5, ByteString("\x0C\x01\x00\x0C", 4) + test::InstantData({}).substr(4)},
  };
  for (const Case& c : cases) {
    // A failure here would otherwise add to those of the cases before, and the third in a row
    // would set the step to 0.
    s = ItronQ1000Session{};
    SetUp();
    s.SetStep(c.step);
    const SessionResult r = Exchange(Info(kAddress, c.data));
    EXPECT_TRUE(r.Outcome.Error) << c.step << " " << c.data.size();
    EXPECT_EQ(s.SessionStep(), c.step);
  }
}

// Helpers that answer steps 16 and 17. The session and its counters live on between the calls, so
// a test can position several times within one session.
class Q1000Download : public Q1000Session {
 protected:
  // Positions the meter: step 16 answers position `pointer` and the newest record.
  void Position(std::uint32_t pointer, const test::RecordStamp& newest) {
    s.SetStep(16);
    Exchange(Info(kAddress, test::PositionData(pointer, newest.year, newest.month, newest.day, newest.hour,
                                               newest.minute)));
    ASSERT_EQ(s.SessionStep(), 17);
  }
  // `position` is what the block claims; the session compares it with its own record pointer, so
  // passing another value plays a meter that answers from the wrong place.
  SessionResult Block(std::uint32_t position, const std::vector<test::RecordStamp>& stamps) {
    const SessionResult r = Exchange(Info(kAddress, test::BlockData(position, stamps)));
    return r;
  }
};

TEST_F(Q1000Download, BlocksAreStoredUntilTheNewestRecord) {
  memMassEnd = DateTimeSerial(2024, 5, 17, 9, 0, 0);
  Position(100, {2024, 5, 17, 10, 0});
  std::vector<test::RecordStamp> first, second;
  // Eleven records, 09:05 to 09:55, which is one full block.
  for (int m = 5; m <= 55; m += 5) first.push_back({2024, 5, 17, 9, m});
  second.push_back({2024, 5, 17, 10, 0});
  SessionResult r = Block(100, first);
  EXPECT_FALSE(r.Outcome.Error);
  EXPECT_EQ(s.SessionStep(), 17);
  // 100 plus the eleven records of the block.
  EXPECT_EQ(s.RecordPointer(), 111u);
  r = Block(111, second);
  // The record of 10:00 is the newest one announced by the positioning, so reading stops although
  // this block is not full.
  EXPECT_EQ(s.SessionStep(), 18);
  EXPECT_EQ(storage.rows.size(), 12u);
  EXPECT_EQ(storage.rows.begin()->second.Counters[13], 13);
  EXPECT_TRUE(s.NewRecordsStored());
}

TEST_F(Q1000Download, ARecordOfDayZeroKeepsTheRecordsBeforeItAndPositionsAgain) {
  Position(0, {2024, 5, 17, 10, 0});
  const SessionResult r = Block(0, {{2024, 5, 17, 9, 5}, {2024, 5, 17, 9, 10}, {2024, 5, 0, 9, 15}});
  EXPECT_FALSE(r.Outcome.Error);
  EXPECT_FALSE(r.ErrorStatus.has_value());  // a return leaves the counters alone
  EXPECT_EQ(storage.rows.size(), 2u);
  // Back to the positioning request, which asks for the records after the last one stored.
  EXPECT_EQ(s.SessionStep(), 15);
}

TEST_F(Q1000Download, ABlockWithoutRecordsMovesThePointerAndAsksAgain) {
  memMassEnd = DateTimeSerial(2024, 5, 16, 0, 0, 0);
  Position(40, {2024, 5, 17, 10, 0});
  Block(40, {});
  // An empty block still counts as eleven records, 40 to 51. Without the move the same block would
  // be asked for again.
  EXPECT_EQ(s.RecordPointer(), 51u);
  EXPECT_EQ(s.SessionStep(), 17);
}

TEST_F(Q1000Download, EmptyBlocksEndTheSessionOnceTheMemoryCannotHoldMore) {
  // One hour to fetch: 12 records, two blocks and a spare two.
  memMassEnd = DateTimeSerial(2024, 5, 17, 9, 0, 0);
  Position(0, {2024, 5, 17, 10, 0});
  int blocks = 0;
  // The limit of 100 only keeps a failing test from running forever.
  while (s.SessionStep() == 17 && blocks < 100) {
    // Answering at the session's own pointer leaves emptiness as the sole reason to stop; the end
    // then leaves a log line.
    const SessionResult r = Block(s.RecordPointer(), {});
    ++blocks;
    if (s.SessionStep() == 18) {
      EXPECT_FALSE(r.Log.empty());
    }
  }
  EXPECT_EQ(s.SessionStep(), 18);
  EXPECT_EQ(blocks, 4);
}

// The first session after a reload searches even when the meter has nothing
// new: it ends there, without reading blocks past the newest record and
// without a "too many blocks" line. One record newer is still fetched.
TEST_F(Q1000Download, AMeterWithNothingNewerThanTheStoredRecordsIsNotRead) {
  struct Case {
    // Equal to the newest stored record or older ends the session at 18; five minutes newer goes
    // on to step 17.
    test::RecordStamp newest;
    int next;
  } cases[] = {{{2024, 5, 17, 10, 0}, 18}, {{2024, 5, 17, 9, 55}, 18}, {{2024, 5, 17, 10, 5}, 17}};
  for (const Case& c : cases) {
    s = ItronQ1000Session{};
    SetUp();
    memMassEnd = DateTimeSerial(2024, 5, 17, 10, 0, 0);
    s.SetStep(16);
    const SessionResult r = Exchange(Info(
        kAddress, test::PositionData(900, c.newest.year, c.newest.month, c.newest.day, c.newest.hour, c.newest.minute)));
    EXPECT_FALSE(r.Outcome.Error);
    EXPECT_TRUE(r.Log.empty());
    EXPECT_EQ(s.SessionStep(), c.next) << c.newest.minute;
  }
  EXPECT_TRUE(storage.rows.empty());
}

TEST_F(Q1000Download, ABlockPositionThatKeepsDifferingClosesTheSessionAfterAFewReturns) {
  memMassEnd = DateTimeSerial(2024, 5, 17, 9, 0, 0);
  int returns = 0;
  SessionResult r;
  while (returns < 100) {
    Position(10, {2024, 5, 17, 10, 0});
    // The block claims 99 where 10 was asked for, so its record is not stored and the session
    // returns to step 15. After kMaxReturns returns the next mismatch closes the session instead.
    r = Block(99, {{2024, 5, 17, 9, 5}});
    if (s.SessionStep() != 15) break;
    ++returns;
  }
  EXPECT_EQ(returns, ItronQ1000Session::kMaxReturns);
  EXPECT_EQ(s.SessionStep(), 18);
  EXPECT_FALSE(r.Log.empty());
  EXPECT_TRUE(storage.rows.empty());
}

// The block is not asked again while the file refuses it (the unit keeps
// its records): the session fails that answer and ends.
TEST_F(Q1000Download, AStoreThatFailsFailsTheAnswerAndEndsTheSession) {
  Position(7, {2024, 5, 17, 10, 0});
  storage.failing = true;
  const SessionResult r = Block(7, {{2024, 5, 17, 9, 5}});
  EXPECT_TRUE(r.Outcome.Error);
  // The pointer does not pass records that were not stored.
  EXPECT_EQ(s.RecordPointer(), 7u);
  EXPECT_EQ(s.SessionStep(), 18);
  EXPECT_FALSE(s.NewRecordsStored());
}

TEST_F(Q1000Download, RecordsAlreadyStoredAreRewrittenWithoutCountingAsNew) {
  // memMassEnd stays 0, so the session reads the block although its record is already there.
  storage.rows[DateTimeSerial(2024, 5, 17, 9, 5, 0)] = {};
  Position(0, {2024, 5, 17, 9, 5});
  Block(0, {{2024, 5, 17, 9, 5}});
  // The empty row was replaced by the meter's values, yet a date that was already present does not
  // make the session one with new records.
  EXPECT_EQ(storage.rows.begin()->second.Counters[1], 1);
  EXPECT_FALSE(s.NewRecordsStored());
}

TEST_F(Q1000Session, TheEndOfASessionWithNewRecordsRunsTheExportationOncePerMeterDay) {
  // Plays a session by its deciding steps only: one stored record if wanted, then the last step
  // with the given meter clock.
  const auto session = [&](bool newRecords, double clock) {
    s.SetMeterClock(clock);
    if (newRecords) {
      s.SetStep(16);
      Exchange(Info(kAddress, test::PositionData(0, 2024, 5, 17, 10, 0)));
      Exchange(Info(kAddress, test::BlockData(0, {{2024, 5, 17, 10, 0}})));
      // The same record is sent each time; left in the storage it would be a rewrite in the next
      // session and not count as new.
      storage.rows.clear();
    }
    s.SetStep(19);
    return Exchange({});
  };
  const double day = DateTimeSerial(2024, 5, 17, 10, 0, 0);
  SessionResult r = session(true, day);
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_TRUE(r.RecordsStored);
  EXPECT_TRUE(r.RunExportation);
  EXPECT_EQ(s.SessionStep(), 0);
  // An hour later is still the same meter day, so the records are reported but the exportation
  // does not run again.
  r = session(true, AddSeconds(day, 3600));
  EXPECT_TRUE(r.RecordsStored);
  EXPECT_FALSE(r.RunExportation);
  // A new meter day alone is not enough: without new records nothing is exported.
  r = session(false, AddDays(day, 1));
  EXPECT_FALSE(r.RecordsStored);
  EXPECT_FALSE(r.RunExportation);
  EXPECT_TRUE(r.Outcome.Finished);
}

TEST_F(Q1000Session, ProgressTextsFollowTheStep) {
  const double end = DateTimeSerial(2024, 5, 7, 9, 5, 0);
  // Step 17 is the one text that shows the date passed in, with month, day, hour and minute padded
  // to two digits. Steps sharing a text are checked at the first and last of their range.
  const std::pair<int, const char*> cases[] = {
      {0, "Iniciando sessão no medidor ..."},   {1, "Iniciando sessão no medidor ..."},
      {2, "Verificando o medidor ..."},         {4, "Verificando o medidor ..."},
      {5, "Lendo grandezas instantâneas ..."},  {8, "Lendo grandezas instantâneas ..."},
      {9, "Localizando registros ..."},         {15, "Localizando registros ..."},
      {16, "Obtendo registros ..."},            {17, "Obtendo registros ...  2024.05.07  09:05"},
      {18, "Encerrando sessão no medidor ..."}, {19, "Sessão encerrada."},
  };
  for (const auto& [step, text] : cases) {
    s.SetStep(step);
    EXPECT_EQ(s.ProgressInfo(end), text) << step;
  }
}

}  // namespace
}  // namespace vexor::itron
