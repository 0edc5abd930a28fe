// The flow and quantities registrar units polled step by step against a
// register map answered in the test's thread: requests, transitions, faults,
// resume and identity.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "units/framework/UnitTypes.h"
#include "units/vexor/channels/channels_fixture.h"
#include "units/vexor/channels/channels_unit_fixture.h"

namespace vexor {
namespace {

using test::BytePeer;
using test::ClockBytes;
using test::RunPass;

// Register addresses at which the requests start. The tests recognise a step by the address in the
// request, not by asking the unit.
constexpr int kInfo = 0x0000;
constexpr int kInstant = 0x0500;
constexpr int kBlock2 = 0x0580;
// Steps 0 and 1 are the information and instantaneous blocks, so the memory starts at step 2. A
// block is 124 registers, or 248 bytes, which hold 31 records of eight bytes. Step 200 gives
// 0x0580 + 124 x 198.
int BlockOf(int step) { return kBlock2 + 124 * (step - 2); }

std::string Hex(const ByteString& b) {
  std::ostringstream o;
  // The bytes are taken as unsigned and printed as int: a plain char of 0x80 or more could turn
  // negative and print with extra F digits, and without the cast it would print as a character.
  for (unsigned char c : b) o << std::hex << std::uppercase << (c < 16 ? "0" : "") << int(c) << ' ';
  std::string s = o.str();
  if (!s.empty()) s.pop_back();
  return s;
}

long long RowCount(const std::string& path, const char* table) {
  auto db = DaoDatabase::Open(path);
  // A file that does not open or a table that cannot be counted gives -1, which no expected row
  // count equals.
  return db ? db->RecordCount(table).value_or(-1) : -1;
}

// A flow registrar with three days in its memory, newest record 2024-05-17 23:45.
class FlowPolling : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    ASSERT_TRUE(test::CreateChannelsDatabase(4, "005306", settings).ok());
    peer.map.SetInfo(4, 5306);
    // Positions 0 and 3 carry the totals of the last slot of the third day, so the instantaneous
    // block agrees with the newest record in the memory image.
    newest = {test::FlowDayTotal(2, 95, 0), 0, 0, test::FlowDayTotal(2, 95, 1), 0, 0, 0, 0};
    peer.map.SetFlowInstant(5306, counter, clock, ClockBytes{24, 5, 17, 23, 45, 0}, newest);
    peer.map.SetMassMemory(4, test::ChannelsImageOf(test::FlowDays(2024, 5, 15, 3)));
    // The settings are read from the database, so it has to be created first.
    ASSERT_TRUE(unit.LoadSettings("005306", "", 0));
    unit.EventHandlerAdd(log.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
  }
  std::string Path() const { return DataFolder() + "005306.mdb"; }
  // The newest record moves on by one interval with these totals and this counter.
  void NewestMoves(ClockBytes at, std::array<std::uint32_t, 8> totals, int fall) {
    // The counter falls as records are written, here from 1000 to 998 for a fall of 2. The cast
    // keeps it in the 16 bits of its register.
    counter = static_cast<std::uint16_t>(counter - fall);
    // The clock advances even when the newest record stays, so a changed clock alone must not look
    // like new data. The modulo keeps the minute valid without carrying into the hour.
    clock.minute = static_cast<std::uint8_t>((clock.minute + 1) % 60);
    newest = totals;
    peer.map.SetFlowInstant(5306, counter, clock, at, totals);
  }

  // Members are built in this order: the data folder needs the directory's path, and both must
  // outlive the unit that works on files there.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  test::SettingsValues settings;
  BytePeer peer;
  Unit_Vexor_HX unit;
  test::EventLog log;
  std::uint16_t counter = 1000;
  ClockBytes clock{24, 5, 18, 0, 3, 0};
  std::array<std::uint32_t, 8> newest{};
};

TEST_F(FlowPolling, FirstPassReadsUpToTheUnwrittenMemoryThenOnlyTheInstant) {
  // RunPass returns one pair per request, the start address and the number of registers. The 23
  // are the information and instantaneous blocks, 19 memory blocks, and the same two leading
  // blocks again to close the download.
  const auto first = RunPass(unit, peer);
  // 3 × 193 records fill 19 blocks of 31; the 19th holds the first empty one.
  ASSERT_EQ(first.size(), 23u);
  EXPECT_EQ(first[0], (std::array<int, 2>{kInfo, 11}));
  EXPECT_EQ(first[1], (std::array<int, 2>{kInstant, 77}));
  for (int step = 2; step <= 20; ++step) EXPECT_EQ(first[static_cast<std::size_t>(step)][0], BlockOf(step));
  EXPECT_EQ(first[21], (std::array<int, 2>{kInfo, 11}));
  EXPECT_EQ(first[22], (std::array<int, 2>{kInstant, 77}));
  EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{7, 9, 6}));
  EXPECT_TRUE(unit.MemMassComplete());
  // Of the 579 records three are day marks. The other 576 are two per interval and merge into one
  // row each, which leaves 288 rows.
  EXPECT_EQ(RowCount(Path(), "Medições"), 3 * 96);
  EXPECT_TRUE(SameSecond(unit.MemMassEndDate(), DateTimeSerial(2024, 5, 17, 23, 45, 0)));
  EXPECT_TRUE(SameSecond(unit.MemMassStartDate(), DateTimeSerial(2024, 5, 15, 0, 0, 0)));

  // Nothing has moved since, so the instantaneous block settles the pass, and the information
  // block is not asked again.
  EXPECT_EQ(RunPass(unit, peer), (std::vector<std::array<int, 2>>{{kInstant, 77}}));
}

// The decision after the instantaneous block of the pass after a full one.
struct Transition {
  const char* name;
  // The newest record: minutes after 2024-05-17 23:45, totals changed, counter fall.
  int minutes;
  // Each changed total stands for one record written in the interval, so this is the fall expected
  // of the counter within a day.
  int totalsChanged;
  int fall;
  bool fullReadingOrder;
  // Whether the memory is read from its first block right after the instantaneous one.
  bool download;
  bool storesNewest;
};

TEST_F(FlowPolling, DecisionAfterTheInstantaneousBlock) {
  // The newest interval is stored alone when the counter fell by the number of changed totals,
  // plus one if a new day brought its time mark. It is also stored when the counter did not move
  // at all. Other falls mean records the block does not show, so the memory is read.
  const std::vector<Transition> table{
      {"nothing new", 0, 0, 0, false, false, false},
      {"one interval, two totals, counter down 2", 15, 2, 2, false, false, true},
      {"one interval, two totals, counter down 3", 15, 2, 3, false, true, false},
      {"into the next day: one more for the time mark", 30, 2, 3, false, false, true},
      {"counter unchanged, newest moved", 15, 1, 0, false, false, true},
      {"counter down without a new record", 0, 0, 1, false, true, false},
      {"full reading ordered", 0, 0, 0, true, true, false},
  };
  // NewestMoves overwrites both members, so the starting values are kept aside to put the shared
  // peer back before each row.
  const auto firstNewest = newest;
  const auto firstCounter = counter;
  for (const Transition& t : table) {
    SCOPED_TRACE(t.name);
    // Each row from a unit that has just read its memory.
    std::filesystem::remove(Path());
    ASSERT_TRUE(test::CreateChannelsDatabase(4, "005306", settings).ok());
    counter = firstCounter;
    peer.map.SetFlowInstant(5306, counter, clock, ClockBytes{24, 5, 17, 23, 45, 0}, firstNewest);
    // A unit of its own per row, since a unit remembers the counter and the newest record of its
    // last pass and would carry them into the next row.
    Unit_Vexor_HX u;
    ASSERT_TRUE(u.LoadSettings("005306", "", 0));
    test::EventLog events;
    u.EventHandlerAdd(events.handler, EventGroupData);
    // More than 20 requests prove that the memory was downloaded. Without that baseline the second
    // pass would download in any case and the decision would not be tested.
    ASSERT_GT(RunPass(u, peer).size(), 20u);
    // The interval after 23:45 is midnight, already the next day. The same-day rows therefore use
    // a 23:59 stamp, and the row that crosses midnight uses 00:15.
    const ClockBytes at = t.minutes == 30   ? ClockBytes{24, 5, 18, 0, 15, 0}
                          : t.minutes == 15 ? ClockBytes{24, 5, 17, 23, 59, 0}  // a later stamp, same day
                                            : ClockBytes{24, 5, 17, 23, 45, 0};
    auto totals = firstNewest;
    // The step of 3 hits positions 0 and 3, the two totals that are in use.
    for (int k = 0; k < t.totalsChanged; ++k) totals[static_cast<std::size_t>(k) * 3] += 7;
    NewestMoves(at, totals, t.fall);
    if (t.fullReadingOrder) u.MemMassReadAll();
    events.events.clear();
    const long long rowsBefore = RowCount(Path(), "Medições");
    const auto requests = RunPass(u, peer);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0][0], kInstant);
    EXPECT_EQ(requests.size() > 1 && requests[1][0] == kBlock2, t.download);
    // The peer's memory image stays as it was, so a download brings back known records and adds no
    // row. Growth can come only from the newest interval.
    EXPECT_EQ(RowCount(Path(), "Medições") > rowsBefore, t.storesNewest);
    const auto codes = events.Codes();
    // One event of code 6 is expected for either kind of store and none when nothing is new.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), 6), t.storesNewest || t.download ? 1 : 0);
    // An ordered reading does not stop at the first unwritten record as the first pass does. The
    // 517 requests are 516 full blocks, steps 2 to 517, and the short tail.
    if (t.fullReadingOrder) {
      // Every block, the tail and the closing information block, then the instant.
      EXPECT_EQ(requests.size(), 1u + 517 + 1 + 1);
      EXPECT_FALSE(u.MemMassFullReading());
    }
  }
}

TEST_F(FlowPolling, PublishedFramesAndProgress) {
  unit.ConnStatus(ConnStatusConnected);
  const NextMessage info = unit.ConnGetNextMessage();
  EXPECT_EQ(Hex(info.Message), "01 03 00 00 00 0B 04 0D");
  // A Modbus answer has three leading bytes, two per register and two of checksum: 3 + 2 x 11 + 2
  // = 27. The same sum gives 159 for 77 registers, 253 for 124 and 37 for 16.
  EXPECT_EQ(info.ResponseLength, 27);
  ByteString a = peer.Answer(info.Message);
  ASSERT_FALSE(unit.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), false).Finished);
  const NextMessage instant = unit.ConnGetNextMessage();
  EXPECT_EQ(Hex(instant.Message), "01 03 05 00 00 4D 85 33");
  EXPECT_EQ(instant.ResponseLength, 159);
  // The order has to be in place before the instantaneous answer is processed, because the step
  // that follows is chosen there. Without it the download would end at the first unwritten record,
  // far short of step 517.
  unit.MemMassReadAll();
  a = peer.Answer(instant.Message);
  ASSERT_FALSE(unit.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), false).Finished);
  const NextMessage block2 = unit.ConnGetNextMessage();
  EXPECT_EQ(Hex(block2.Message), "01 03 05 80 00 7C 45 0F");
  EXPECT_EQ(block2.ResponseLength, 253);
  EXPECT_EQ(unit.ConnGetProgressInfo(), "Lendo memória de massa ... (0%)");
  for (int step = 2; step <= 517; ++step) {
    // The first turn gets block 2 a second time: asking for a message does not advance the step,
    // only an accepted answer does.
    const NextMessage m = unit.ConnGetNextMessage();
    if (step == 517) {
      EXPECT_EQ(GetU16BE(m.Message, 2), 0xFEF4);
    }
    a = peer.Answer(m.Message);
    ASSERT_FALSE(unit.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), false).Finished);
  }
  const NextMessage tail = unit.ConnGetNextMessage();
  // The tail starts at 0xFEF4 + 124 = 0xFF70 and has just 16 registers.
  EXPECT_EQ(Hex(tail.Message), "01 03 FF 70 00 10 75 C9");
  EXPECT_EQ(tail.ResponseLength, 37);
  EXPECT_EQ(unit.ConnGetProgressInfo(), "Lendo memória de massa ... (100%)");
  // A frame follows the address of the moment.
  unit.ConnPars().Address = 7;
  EXPECT_EQ(ByteAt(unit.ConnGetNextMessage().Message, 0), 7);
  unit.ConnStatus(ConnStatusIdle);
  EXPECT_EQ(unit.ConnGetProgressInfo(), "-");
}

TEST_F(FlowPolling, AShortInformationBlockIsABadAnswerAndTheThirdEndsThePass) {
  unit.ConnGetNextMessage();
  ByteString a = peer.map.Answer(1, 0, 11);
  a.pop_back();  // 26 bytes
  // The error counts but the pass goes on. Two more bad answers in RunPass below bring the total
  // to three, which is why it makes only two requests.
  auto out = unit.ConnProcessResponse(a, 26, false);
  EXPECT_TRUE(out.Error);
  EXPECT_FALSE(out.Finished);
  peer.faults = {"crc", "address"};
  const auto requests = RunPass(unit, peer);
  EXPECT_EQ(requests, (std::vector<std::array<int, 2>>{{kInfo, 11}, {kInfo, 11}}));
  // Then the next pass starts with the information block again.
  EXPECT_EQ(RunPass(unit, peer)[0][0], kInfo);
}

TEST_F(FlowPolling, ThreeErrorsInsideTheDownloadResumeAfterTheCounter) {
  // The memory holds 19 blocks of records, so only an ordered whole reading gets as far as block
  // 200.
  unit.MemMassReadAll();
  int answered = 0;
  // Up to block 200, then three bad answers there.
  for (;;) {
    const NextMessage m = unit.ConnGetNextMessage();
    ByteString a = peer.Answer(m.Message);
    if (GetU16BE(m.Message, 2) == BlockOf(200)) {
      a.clear();
      // An empty answer with the last argument true stands for silence. The unit asks for the same
      // block again until the third failure finishes the pass.
      const auto out = unit.ConnProcessResponse(a, 0, true);
      if (++answered == 3) {
        EXPECT_TRUE(out.Finished);
        break;
      }
      continue;
    }
    ASSERT_FALSE(unit.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), false).Finished);
  }
  const auto resumed = RunPass(unit, peer);
  ASSERT_GE(resumed.size(), 4u);
  EXPECT_EQ(resumed[0][0], kInfo);
  EXPECT_EQ(resumed[1][0], kInstant);
  // The counter has not moved, so the blocks already read still match the memory and the download
  // continues where it failed. The row count below shows that the records read before the cut were
  // kept.
  EXPECT_EQ(resumed[2][0], BlockOf(200));
  EXPECT_EQ(resumed[3][0], BlockOf(201));
  EXPECT_EQ(RowCount(Path(), "Medições"), 3 * 96);
}

TEST_F(FlowPolling, MemoryMovedWhileCutStartsOverWithOneSnapshot) {
  unit.MemMassReadAll();
  int bad = 0;
  for (;;) {
    const NextMessage m = unit.ConnGetNextMessage();
    ByteString a = peer.Answer(m.Message);
    if (GetU16BE(m.Message, 2) == BlockOf(200)) {
      // The third failure leaves the loop before it is counted, hence the 2 expected below.
      if (unit.ConnProcessResponse({}, 0, true).Finished) break;
      ++bad;
      continue;
    }
    ASSERT_FALSE(unit.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), false).Finished);
  }
  EXPECT_EQ(bad, 2);
  // The registrar records one more day meanwhile: every record moves on.
  peer.map.SetMassMemory(4, test::ChannelsImageOf(test::FlowDays(2024, 5, 15, 4)));
  // A day is 96 intervals of two records and one time mark, so the counter falls by 2 x 96 + 1 =
  // 193.
  NewestMoves(ClockBytes{24, 5, 18, 23, 45, 0}, {test::FlowDayTotal(3, 95, 0), 0, 0, test::FlowDayTotal(3, 95, 1)}, 193);
  const auto restarted = RunPass(unit, peer);
  ASSERT_GE(restarted.size(), 3u);
  // Continuing at block 200 would join blocks from two states of the memory, so the changed
  // counter sends the download back to its first block.
  EXPECT_EQ(restarted[2][0], kBlock2);
  EXPECT_EQ(RowCount(Path(), "Medições"), 4 * 96);
}

TEST_F(FlowPolling, ResetInsideTheDownloadForcesAWholeOne) {
  int blocks = 0;
  for (;;) {
    const NextMessage m = unit.ConnGetNextMessage();
    const ByteString a = peer.Answer(m.Message);
    // The fifth block is requested but its answer is not handed over, which leaves the unit in the
    // middle of a download.
    if (GetU16BE(m.Message, 2) >= kBlock2 && ++blocks == 5) break;  // taken off its line here
    ASSERT_FALSE(unit.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), false).Finished);
  }
  unit.ConnResetProcess();
  const auto next = RunPass(unit, peer);
  ASSERT_GE(next.size(), 3u);
  EXPECT_EQ(next[0][0], kInfo);
  // A reset drops the blocks already read, unlike three errors, after which the download resumes.
  // The device is checked again and the memory read from block 2.
  EXPECT_EQ(next[2][0], kBlock2);
  EXPECT_EQ(RowCount(Path(), "Medições"), 3 * 96);
}

TEST_F(FlowPolling, AnotherModelIsAnotherDeviceAtTheStartOnly) {
  peer.map.SetInfo(5, 5306);
  const auto requests = RunPass(unit, peer);
  // The information block is asked three times before the mismatch is reported and polling stops.
  EXPECT_EQ(requests.size(), 3u);
  EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{0}));
  // Both texts are equal because the serial number is right and only the model differs.
  EXPECT_EQ(std::get<TextPair>(log.events.back().second), (TextPair{"005306", "005306"}));
  EXPECT_FALSE(unit.ConnPollable());

  // At the closing information block the model is not asked.
  Unit_Vexor_HX fresh;
  ASSERT_TRUE(fresh.LoadSettings("005306", "", 0));
  peer.map.SetInfo(4, 5306);
  for (int i = 0; i < 30; ++i) {
    const NextMessage m = fresh.ConnGetNextMessage();
    // The first information block still answers with the right model; the change is seen only by
    // the one that closes the download.
    if (GetU16BE(m.Message, 2) == kInfo && i > 0) peer.map.SetInfo(5, 5306);
    const ByteString a = peer.Answer(m.Message);
    if (fresh.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), false).Finished) break;
  }
  EXPECT_TRUE(fresh.MemMassComplete());
}

TEST_F(FlowPolling, SerialNumbersOfTheMismatchAreSixDigits) {
  peer.map.SetInfo(4, 48);
  RunPass(unit, peer);
  ASSERT_EQ(log.Codes(), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(std::get<TextPair>(log.events.back().second), (TextPair{"005306", "000048"}));
  EXPECT_FALSE(unit.ConnPollable());
}

TEST_F(FlowPolling, AFailedStoreIsAnErrorAndTheMemoryIsNotReadAgain) {
  {
    auto db = DaoDatabase::Open(Path());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->DeleteField("Medições - sincronismos", "Sincronismo").ok());
  }
  std::vector<ResponseOutcome> outcomes;
  // A complete first pass takes 23 requests, so 40 turns are enough and still bound a pass that
  // fails to end.
  for (int i = 0; i < 40; ++i) {
    const NextMessage m = unit.ConnGetNextMessage();
    const ByteString a = peer.Answer(m.Message);
    outcomes.push_back(unit.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), false));
    if (outcomes.back().Finished) break;
  }
  ASSERT_TRUE(outcomes.back().Finished);
  EXPECT_TRUE(outcomes.back().Error);
  EXPECT_FALSE(unit.MemMassComplete());
  // The failure lies in the marks table, yet no measurement row may remain either: the store is
  // kept whole or not at all.
  EXPECT_EQ(RowCount(Path(), "Medições"), 0);
  const auto codes = log.Codes();
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 9), 0);
  std::ifstream logFile(DataFolder() + "Log.txt");
  const std::string text((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(UnitNamedText(unit.UnitType(), unit.Id(), unit.Identification()) + ": memória de massa não gravada"), std::string::npos);
  // The image read waits for the file: the next pass asks the instantaneous block only.
  const auto next = RunPass(unit, peer);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0][0], kInstant);
}

TEST(ChannelsAddress, AWrongStoredAddressSendsNothing) {
  test::TempDir dir;
  test::DataHome home{dir.path()};
  ASSERT_TRUE(test::CreateChannelsDatabase(4, "005306", {{"Endereço Modbus", 300}}).ok());
  Unit_Vexor_HX unit;
  ASSERT_TRUE(unit.LoadSettings("005306", "", 0));
  // An address in a frame is one byte, so 300 does not fit. It becomes 0 instead of being cut to
  // its low byte, 44, which could be another device.
  EXPECT_EQ(unit.ConnPars().Address, 0);
  EXPECT_FALSE(unit.ConnPollable());
  EXPECT_TRUE(unit.ConnGetNextMessage().Message.empty());
  // The second call checks that the log gets its line once and not at each attempt; the last
  // search below looks for a repeat.
  EXPECT_TRUE(unit.ConnGetNextMessage().Message.empty());
  const auto out = unit.ConnProcessResponse({}, 0, true);
  EXPECT_TRUE(out.Finished);
  EXPECT_TRUE(out.PerformanceVarsLocked);
  std::ifstream logFile(DataFolder() + "Log.txt");
  const std::string text((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  const std::string line = "Endereço Modbus inválido";
  const auto first = text.find(line);
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(text.find(line, first + 1), std::string::npos);
}

// A quantities registrar: two days, channel 3 missing every tenth reading.
class QuantitiesPolling : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    ASSERT_TRUE(test::CreateChannelsDatabase(5, "005306", {{"Canal 1 - K1", 0.1}, {"Canal 1 - K2", -40.0}}).ok());
    peer.map.SetInfo(5, 5306);
    // Three values for each of four channels. Only channels 1 and 3 have readings, and slot 95
    // adds 95 to their base values, as in 600 + 95.
    last = {600 + 95, 590 + 95, 610 + 95 + 1, 0xFFFF, 0xFFFF, 0xFFFF, 300 + 95, 395, 395, 0xFFFF, 0xFFFF, 0xFFFF};
    peer.map.SetQuantitiesInstant(5306, 500, ClockBytes{21, 3, 7, 0, 3, 0}, ClockBytes{21, 3, 6, 23, 45, 0}, last);
    peer.map.SetMassMemory(5, test::ChannelsImageOf(test::QuantitiesDays(2021, 3, 5, 2)));
    ASSERT_TRUE(unit.LoadSettings("005306", "", 0));
    unit.EventHandlerAdd(log.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
  }
  std::string Path() const { return DataFolder() + "005306.mdb"; }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  BytePeer peer;
  Unit_Vexor_HY unit;
  test::EventLog log;
  std::array<std::uint16_t, 12> last{};
};

TEST_F(QuantitiesPolling, DownloadThenOneIntervalPerActiveChannel) {
  const NextMessage info = unit.ConnGetNextMessage();
  ByteString a = peer.Answer(info.Message);
  ASSERT_FALSE(unit.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), false).Finished);
  const NextMessage instant = unit.ConnGetNextMessage();
  EXPECT_EQ(Hex(instant.Message), "01 03 05 00 00 29 84 D8");
  EXPECT_EQ(instant.ResponseLength, 87);
  a = peer.Answer(instant.Message);
  ASSERT_FALSE(unit.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), false).Finished);
  // The pass picks up at the step the direct calls above left, so it begins with the memory
  // blocks.
  RunPass(unit, peer);
  EXPECT_EQ(RowCount(Path(), "Medições"), 2 * 96);
  EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{7, 9, 6}));
  // Set -1: channel 1's last mean scaled, a missing reading stays -1.
  const VarsSetView current = unit.Vars(-1);
  // K1 and K2 from the settings are applied to the raw mean: 0.1 x 695 - 40 = 29.5.
  EXPECT_DOUBLE_EQ(*current.Value(0, -21003), 0.1 * 695 - 40);
  // The missing mark is passed through unscaled; with factors applied it could pass for a real
  // reading.
  EXPECT_EQ(*current.Value(0, -21009), -1);

  // One interval later, into the next day: two channels were active and a
  // time mark opens the day, so the counter falls by 3.
  last[0] = 700;
  peer.map.SetQuantitiesInstant(5306, 497, ClockBytes{21, 3, 7, 0, 18, 0}, ClockBytes{21, 3, 7, 0, 0, 0}, last);
  log.events.clear();
  EXPECT_EQ(RunPass(unit, peer).size(), 1u);
  // The two active channels share the row of their interval, so two new records add one row.
  EXPECT_EQ(RowCount(Path(), "Medições"), 2 * 96 + 1);
  EXPECT_EQ(log.Codes(), (std::vector<std::int32_t>{6, 7}));
  const auto stored = std::get<DatePair>(log.events[log.events.size() - 2].second);
  EXPECT_TRUE(SameSecond(stored[0], DateTimeSerial(2021, 3, 6, 0, 7, 30)));

  // A fall by 3 within the day is more than one interval: a download.
  peer.map.SetQuantitiesInstant(5306, 494, ClockBytes{21, 3, 7, 0, 33, 0}, ClockBytes{21, 3, 7, 0, 15, 0}, last);
  // The day is already open and no time mark is due, so two active channels explain a fall of 2
  // but not the 3 from 497 to 494.
  const auto requests = RunPass(unit, peer);
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[1][0], kBlock2);
}

}  // namespace
}  // namespace vexor
