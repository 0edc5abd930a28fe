// The registrar reading pass, fed answers built from a register map.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "comm/modbus/ModbusRtu.h"
#include "common/DaySerial.h"
#include "common/ProgramSwitches.h"
#include "units/vexor/VexorPolling.h"
#include "units/vexor/memmass_fixture.h"
#include "units/vexor/registrar_fixture.h"
#include "units/vexor/storage_fixture.h"

namespace vexor {
namespace {

using test::ClockBytes;
using test::RegistrarMap;

struct Request {
  int first, count;
};

class Pass : public ::testing::Test {
 protected:
  Pass() {
    p.SerialNumber = 42;
    p.MeterNumber = 1;
    map.SetInfo(0, 42);
    map.SetInstant(0, 42, 100, clock, now, interval);
  }

  Request NextRequest() {
    auto m = p.Next(1);
    EXPECT_TRUE(m);
    if (!m) return {-1, -1};
    return {GetU16BE(m->Message, 2), GetU16BE(m->Message, 4)};
  }
  // Asks, answers from the map (or with `answer` when given) and processes.
  VexorPollResult Exchange(std::optional<ByteString> answer = std::nullopt) {
    const Request r = NextRequest();
    last = r;
    const ByteString a =
        answer ? *answer : map.Answer(1, static_cast<std::uint16_t>(r.first), static_cast<std::uint16_t>(r.count));
    return p.Process(a, 1, endDate, elapsed, storage);
  }

  VexorPolling p;
  RegistrarMap map;
  test::RecordingStorage storage;
  ClockBytes clock{24, 5, 17, 10, 3, 0};
  ClockBytes now{24, 5, 17, 10, 0, 0};
  ClockBytes interval{24, 5, 17, 9, 59, 50};
  double endDate = 0;
  double elapsed = 1000;
  Request last{};
};

TEST_F(Pass, FirstPassChecksTheDeviceThenDownloadsEverything) {
  map.SetMassMemory(0, RegistrarMap::SampleImage(0, 400));  // fills the memory: no empty record
  p.MemMassFullReading = true;
  auto r = Exchange();
  EXPECT_EQ(last.first, 0);
  EXPECT_EQ(last.count, 11);
  EXPECT_FALSE(r.Outcome.Finished);
  EXPECT_EQ(p.UnitType, 0);
  EXPECT_EQ(p.FirmwareDate, DateSerial(2006, 3, 7));
  r = Exchange();
  EXPECT_EQ(last.first, 0x0500);
  EXPECT_EQ(last.count, 30);
  EXPECT_FALSE(r.Outcome.Finished);
  ASSERT_TRUE(r.CurrentValues);
  EXPECT_EQ(*r.CurrentValues, DateTimeSerial(2024, 5, 17, 10, 0, 0));
  int blocks = 0;
  std::vector<int> firsts;
  while (!r.Outcome.Finished) {
    r = Exchange();
    ASSERT_FALSE(r.Outcome.Error);
    if (last.first >= 0x0580) {
      ++blocks;
      firsts.push_back(last.first);
    }
    ASSERT_LT(blocks, 600);
  }
  EXPECT_EQ(blocks, 517);  // 516 full blocks and the last one
  EXPECT_EQ(firsts.front(), 0x0580);
  EXPECT_EQ(firsts.back(), 0xFF70);
  EXPECT_EQ(last.first, 0x0500);  // the pass ends with the instantaneous read
  ASSERT_EQ(storage.images.size(), 1u);
  EXPECT_EQ(storage.images[0].image, map.MassMemory(0));
  EXPECT_EQ(storage.images[0].unitType, 0);
  EXPECT_FALSE(p.MemMassFullReading);
  EXPECT_TRUE(p.MassMemoryStored);
}

TEST_F(Pass, DownloadStopsAtADayOlderThanWhatIsStored) {
  map.SetMassMemory(0, RegistrarMap::SampleImage(0, 3));
  endDate = DateTimeSerial(2024, 5, 17, 12, 0, 0);
  Exchange();
  Exchange();
  // Record 96, in the fourth block, is the marker of the 17th (older than the end date).
  VexorPollResult r;
  for (int block = 0; block < 4; ++block) {
    r = Exchange();
    EXPECT_EQ(last.first, 0x0580 + 124 * block);
    ASSERT_FALSE(r.Outcome.Finished);
  }
  r = Exchange();
  EXPECT_EQ(last.first, 0x0000);  // the final information block
  EXPECT_FALSE(r.Outcome.Finished);
  // The counter read again, unchanged: the image is one memory and is stored.
  r = Exchange();
  EXPECT_EQ(last.first, 0x0500);
  EXPECT_TRUE(r.DataStored);
  ASSERT_TRUE(r.RecordsStored);
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_EQ(storage.images.size(), 1u);
}

TEST_F(Pass, WithNothingStoredTheDownloadRunsToTheFirstEmptyRecord) {
  map.SetMassMemory(0, RegistrarMap::SampleImage(0, 3));  // 291 records: block 11 holds the first empty one
  Exchange();
  Exchange();
  int blocks = 0;
  VexorPollResult r;
  do {
    r = Exchange();
    blocks += last.first >= 0x0580;
  } while (!r.Outcome.Finished);
  EXPECT_EQ(blocks, 10);
  ASSERT_EQ(storage.images.size(), 1u);
  const ByteString want = map.MassMemory(0).substr(0, 10 * 248);
  EXPECT_EQ(storage.images[0].image.substr(0, want.size()), want);
  EXPECT_EQ(storage.images[0].image.find_first_not_of('\0', want.size()), std::string::npos);
}

TEST_F(Pass, LaterPassesReadOnlyTheInstantaneousBlock) {
  map.SetMassMemory(0, {});
  for (int i = 0; i < 20 && storage.images.empty(); ++i) Exchange();
  ASSERT_EQ(storage.images.size(), 1u);
  Exchange();  // ends the first pass
  // Same interval, same counter: nothing stored.
  auto r = Exchange();
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_FALSE(r.RecordsStored);
  EXPECT_FALSE(r.CurrentValues);
  // The next interval closes and the counter steps back by one: stored from the registers.
  map.SetInstant(0, 42, 99, clock, ClockBytes{24, 5, 17, 10, 15, 0}, ClockBytes{24, 5, 17, 10, 14, 40});
  r = Exchange();
  EXPECT_TRUE(r.Outcome.Finished);
  ASSERT_EQ(storage.currentRecords.size(), 1u);
  EXPECT_EQ(storage.currentRecords[0].IntervalDate, DateTimeSerial(2024, 5, 17, 10, 15, 0));
  EXPECT_TRUE(r.RecordsStored);
  EXPECT_TRUE(r.CurrentValues);
  // A jump of the counter starts a download.
  map.SetInstant(0, 42, 120, clock, ClockBytes{24, 5, 17, 10, 15, 0}, ClockBytes{24, 5, 17, 10, 14, 40});
  r = Exchange();
  EXPECT_FALSE(r.Outcome.Finished);
  EXPECT_EQ(p.PendingSteps().front(), 2);
}

// A closed interval whose date does not decode is never stored as a row of
// 1899; its counter is forgotten, so the next pass downloads the memory.
TEST_F(Pass, AnIntervalDateThatDoesNotDecodeIsNotStored) {
  map.SetMassMemory(0, {});
  for (int i = 0; i < 20 && storage.images.empty(); ++i) Exchange();
  ASSERT_EQ(storage.images.size(), 1u);
  Exchange();  // ends the first pass
  for (const ClockBytes& bad : {ClockBytes{24, 0, 17, 10, 14, 40}, ClockBytes{24, 5, 0, 10, 14, 40}}) {
    map.SetInstant(0, 42, 99, clock, ClockBytes{24, 5, 17, 10, 15, 0}, bad);
    const auto r = Exchange();
    EXPECT_FALSE(r.RecordsStored);
    EXPECT_TRUE(storage.currentRecords.empty());
    map.SetInstant(0, 42, 100, clock, now, interval);
    EXPECT_FALSE(Exchange().Outcome.Finished);  // the forgotten counter starts a download
    EXPECT_EQ(p.PendingSteps().front(), 2);
    for (int i = 0; i < 20 && storage.images.size() < 3; ++i) Exchange();
    Exchange();
  }
}

TEST_F(Pass, ErrorsAreRetriedAndTheThirdEndsThePass) {
  auto r = Exchange(ByteString("junk"));
  EXPECT_TRUE(r.Outcome.Error);
  EXPECT_FALSE(r.Outcome.Finished);
  r = Exchange(ByteString());
  EXPECT_FALSE(r.Outcome.Finished);
  r = Exchange();  // a good one resets the count
  EXPECT_FALSE(r.Outcome.Error);
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(Exchange(ByteString("x")).Outcome.Finished);
  r = Exchange(ByteString("x"));
  EXPECT_TRUE(r.Outcome.Error);
  EXPECT_TRUE(r.Outcome.Finished);
}

// Ends the pass inside a download: block 2 read, then three bad answers.
VexorPollResult InterruptAfterFirstBlock(std::function<VexorPollResult(std::optional<ByteString>)> exchange) {
  exchange(std::nullopt);
  exchange(std::nullopt);
  exchange(std::nullopt);  // block 2
  VexorPollResult r;
  for (int i = 0; i < 3; ++i) r = exchange(ByteString("bad"));
  return r;
}

TEST_F(Pass, ADownloadCutByErrorsResumesWhenTheMemoryHasNotMoved) {
  map.SetMassMemory(0, RegistrarMap::SampleImage(0, 3));
  auto r = InterruptAfterFirstBlock([&](auto a) { return Exchange(a); });
  EXPECT_TRUE(r.Outcome.Finished);
  // The next pass checks the device and the counter, then goes on with block 3.
  std::vector<int> firsts;
  do {
    r = Exchange();
    firsts.push_back(last.first);
    ASSERT_FALSE(r.Outcome.Error);
  } while (!r.Outcome.Finished);
  ASSERT_GE(firsts.size(), 3u);
  EXPECT_EQ(std::vector<int>(firsts.begin(), firsts.begin() + 3), (std::vector<int>{0, 0x0500, 0x0580 + 124}));
  ASSERT_EQ(storage.images.size(), 1u);
  const ByteString want = map.MassMemory(0).substr(0, 10 * 248);
  EXPECT_EQ(storage.images[0].image.substr(0, want.size()), want);
}

// The registrar keeps its newest records first: intervals gained between
// passes shift every record, so the blocks read before belong to another image.
TEST_F(Pass, ADownloadCutByErrorsStartsOverWhenTheMemoryHasMoved) {
  map.SetMassMemory(0, RegistrarMap::SampleImage(0, 3));
  InterruptAfterFirstBlock([&](auto a) { return Exchange(a); });
  const ByteString newer = RegistrarMap::GainIntervals(0, RegistrarMap::SampleImage(0, 3), 5, 18);
  map.SetMassMemory(0, newer);
  map.SetInstant(0, 42, 99, clock, ClockBytes{24, 5, 18, 10, 0, 0}, ClockBytes{24, 5, 18, 9, 59, 50});
  std::vector<int> firsts;
  VexorPollResult r;
  do {
    r = Exchange();
    firsts.push_back(last.first);
    ASSERT_FALSE(r.Outcome.Error);
  } while (!r.Outcome.Finished);
  ASSERT_GE(firsts.size(), 3u);
  EXPECT_EQ(std::vector<int>(firsts.begin(), firsts.begin() + 3), (std::vector<int>{0, 0x0500, 0x0580}));
  EXPECT_TRUE(storage.currentRecords.empty());  // the download holds the new interval
  ASSERT_EQ(storage.images.size(), 1u);
  EXPECT_EQ(storage.images[0].image.substr(0, newer.size()), newer);
  EXPECT_EQ(p.MemoryCounter(), 99);
}

// The memory gains a day and an interval while one uninterrupted download
// reads it: the blocks before and after the change belong to two images, so
// nothing is stored until one download reads one image whole.
TEST_F(Pass, AMemoryThatMovesDuringTheDownloadIsReadAgainBeforeAnythingIsStored) {
  map.SetMassMemory(0, RegistrarMap::SampleImage(0, 3));
  const ByteString newer = RegistrarMap::GainIntervals(0, RegistrarMap::SampleImage(0, 3), 1, 18);
  std::vector<int> firsts;
  VexorPollResult r;
  do {
    r = Exchange();
    firsts.push_back(last.first);
    if (last.first == 0x05FC && firsts.size() < 6) {  // block 3 of the first download
      map.SetMassMemory(0, newer);
      map.SetInstant(0, 42, 99, clock, ClockBytes{24, 5, 18, 0, 15, 0}, ClockBytes{24, 5, 18, 0, 15, 0});
    }
    ASSERT_FALSE(r.Outcome.Error);
    ASSERT_LT(firsts.size(), 40u);
  } while (!r.Outcome.Finished);
  ASSERT_EQ(storage.images.size(), 1u);
  EXPECT_EQ(storage.images[0].image.substr(0, newer.size()), newer);
  EXPECT_EQ(storage.images[0].image.find_first_not_of('\0', newer.size()), std::string::npos);
  EXPECT_TRUE(storage.currentRecords.empty());  // the second image holds the new interval
  // The first download ends with the counter read again, which starts the second.
  const auto second = std::find(firsts.begin() + 3, firsts.end(), 0x0580);
  ASSERT_NE(second, firsts.end());
  EXPECT_EQ(*(second - 2), 0x0000);
  EXPECT_EQ(*(second - 1), 0x0500);
  EXPECT_EQ(firsts.back(), 0x0500);
  EXPECT_EQ(p.MemoryCounter(), 99);
  EXPECT_TRUE(p.MassMemoryStored);
}

// An image the storage refused is kept: the next pass stores it again
// without reading the memory, and a reading of the whole memory asked
// meanwhile (a repair that lost rows asks one) follows the store of the
// newest part kept, in the same pass, instead of being taken as done.
TEST_F(Pass, AnImageTheStorageRefusedIsStoredLaterWithoutReadingTheMemoryAgain) {
  map.SetMassMemory(0, RegistrarMap::SampleImage(0, 3));
  bool reported = false;  // a store said done by any exchange of a pass
  const auto pass = [&] {
    std::vector<int> firsts;
    VexorPollResult r;
    reported = false;
    do {
      r = Exchange();
      reported = reported || r.DataStored || r.RecordsStored;
      firsts.push_back(last.first);
    } while (!r.Outcome.Finished && firsts.size() < 600);
    return std::pair{firsts, r};
  };
  storage.failing = true;
  const auto [downloaded, refused] = pass();
  EXPECT_TRUE(refused.Outcome.Error);
  EXPECT_FALSE(reported);
  EXPECT_FALSE(p.MassMemoryStored);
  EXPECT_TRUE(p.ImageUnstored());
  ASSERT_EQ(storage.images.size(), 1u);
  const ByteString kept = storage.images[0].image;
  EXPECT_GT(downloaded.size(), 4u);

  const auto [again, stillRefused] = pass();
  EXPECT_EQ(again, (std::vector<int>{0x0500})) << "the instantaneous block only";
  EXPECT_TRUE(stillRefused.Outcome.Error);
  ASSERT_EQ(storage.images.size(), 2u);
  EXPECT_EQ(storage.images[1].image, kept);

  storage.failing = false;
  p.MemMassFullReading = true;
  const auto [whole, stored] = pass();
  EXPECT_FALSE(stored.Outcome.Error);
  ASSERT_EQ(storage.images.size(), 4u);
  EXPECT_EQ(storage.images[2].image, kept);
  EXPECT_EQ(storage.images[3].image, map.MassMemory(0)) << "then the whole memory, read in the same pass";
  EXPECT_EQ(std::count(whole.begin(), whole.end(), 0x0580), 1);
  EXPECT_FALSE(p.MemMassFullReading);
  EXPECT_TRUE(reported);
  EXPECT_FALSE(p.ImageUnstored());
}

// A download that ended but waits for the counter to be read again is no
// image to store once the transport reset the unit.
TEST_F(Pass, AReadImageIsForgottenByAResetBeforeTheCounterIsReadAgain) {
  map.SetMassMemory(0, {});
  Exchange();
  Exchange();
  Exchange();                            // block 2: empty, the download ends
  const VexorPollResult r = Exchange();  // final information
  EXPECT_FALSE(r.Outcome.Finished);
  EXPECT_TRUE(storage.images.empty());
  EXPECT_EQ(NextRequest().first, 0x0500);
  p.ResetProcess();
  EXPECT_EQ(p.MemoryCounter(), -1);
  Exchange();
  Exchange();
  EXPECT_TRUE(storage.images.empty());
  EXPECT_EQ(p.PendingSteps().front(), 2);  // a whole download again
}

// Errors at the second reading of the counter keep the image read whole: the
// next pass checks the device and the counter, then stores it.
TEST_F(Pass, AnImageWaitingForItsCounterOutlivesAPassCutByErrors) {
  map.SetMassMemory(0, {});
  Exchange();
  Exchange();
  Exchange();  // block 2: empty, the download ends
  Exchange();  // final information
  VexorPollResult r;
  for (int i = 0; i < 3; ++i) r = Exchange(ByteString("bad"));
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_TRUE(storage.images.empty());
  EXPECT_EQ(Exchange().Outcome.Error, false);
  EXPECT_EQ(last.first, 0x0000);
  r = Exchange();
  EXPECT_EQ(last.first, 0x0500);
  EXPECT_TRUE(r.DataStored);
  EXPECT_TRUE(r.Outcome.Finished);
  ASSERT_EQ(storage.images.size(), 1u);
}

// The instantaneous block of types 0 to 3 carries one meter's octets: the
// unit of the registrar's lowest configured meter takes them; the other
// meters take their intervals from the memory, as a download does.
TEST_F(Pass, OnlyTheBlocksMeterTakesItsClosedInterval) {
  const double may17 = DateSerial(2024, 5, 17);
  const test::Octets w1{11, 12, 13, 14, 15, 16}, w2{0, 48, 0, 112, 0, 53};
  const auto memory = [&](bool closed) {
    test::MemMassImageBuilder b(0);
    b.Day(may17).Interval(1, 600, w1).Interval(2, 600, w2);
    if (closed) b.Interval(1, 615, w1).Interval(2, 615, {1, 2, 3, 4, 5, 6});
    return b.Image();
  };
  struct Case {
    int meter, blockMeter;
    bool takesBlock;
  };
  for (const Case c : {Case{2, 1, false}, Case{3, 1, false}, Case{2, 2, true}, Case{1, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "meter " << c.meter << " block " << c.blockMeter);
    p = VexorPolling{};
    p.SerialNumber = 42;
    p.MeterNumber = c.meter;
    p.BlockMeter = c.blockMeter;
    storage.images.clear();
    storage.currentRecords.clear();
    map.SetMassMemory(0, memory(false));
    map.SetInstant(0, 42, 100, clock, ClockBytes{24, 5, 17, 10, 10, 0}, ClockBytes{24, 5, 17, 10, 0, 0});
    VexorPollResult r;
    do r = Exchange();
    while (!r.Outcome.Finished);
    ASSERT_EQ(storage.images.size(), 1u);
    const TimeReference first = p.Reference();
    EXPECT_EQ(first.NowDate, DateTimeSerial(2024, 5, 17, 10, 10, 0));
    EXPECT_EQ(first.UnitClock, DateTimeSerial(2024, 5, 17, 10, 3, 0));
    if (c.takesBlock) {
      EXPECT_EQ(first.IntervalOctets[0], 101);  // the block's own octets
      EXPECT_EQ(first.NowOctets[0], 1);
    } else if (c.meter == 2) {
      // Meter 2's newest interval in the memory, as the database holds it.
      EXPECT_EQ(first.IntervalDate, DateTimeSerial(2024, 5, 17, 10, 0, 0));
      EXPECT_EQ(first.IntervalOctets, (std::array<std::int32_t, 9>{0, 48, 0, 112, 0, 53, 0, 138, 0}));
      EXPECT_EQ(first.NowOctets, (std::array<std::int32_t, 9>{}));  // not known for this meter
    } else {
      EXPECT_EQ(first.IntervalDate, 0);  // meter 3 has no interval yet
      EXPECT_EQ(first.IntervalOctets, (std::array<std::int32_t, 9>{}));
    }

    // The interval closes: the memory gains it, the counter steps back by one.
    map.SetMassMemory(0, memory(true));
    map.SetInstant(0, 42, 99, clock, ClockBytes{24, 5, 17, 10, 25, 0}, ClockBytes{24, 5, 17, 10, 15, 0});
    endDate = DateTimeSerial(2024, 5, 17, 10, 0, 0);
    r = Exchange();
    EXPECT_TRUE(r.CurrentValues);
    if (c.takesBlock) {
      EXPECT_TRUE(r.Outcome.Finished);
      ASSERT_EQ(storage.currentRecords.size(), 1u);
      EXPECT_EQ(storage.currentRecords[0].IntervalOctets[0], 101);
      EXPECT_EQ(storage.images.size(), 1u);
      continue;
    }
    EXPECT_FALSE(r.RecordsStored);
    EXPECT_FALSE(r.Outcome.Finished);
    do r = Exchange();
    while (!r.Outcome.Finished);
    EXPECT_TRUE(storage.currentRecords.empty());
    ASSERT_EQ(storage.images.size(), 2u);
    EXPECT_EQ(storage.images[1].image.substr(0, 48), memory(true).substr(0, 48));
    if (c.meter == 2) {
      EXPECT_EQ(p.Reference().IntervalDate, DateTimeSerial(2024, 5, 17, 10, 15, 0));
      EXPECT_EQ(p.Reference().IntervalOctets, (std::array<std::int32_t, 9>{0, 2, 1, 4, 3, 6, 5, 255 ^ 7, 0}));
      EXPECT_TRUE(r.CurrentValues);
    }
  }
}

TEST_F(Pass, ADownloadWaitingToResumeIsForgottenByAReset) {
  map.SetMassMemory(0, RegistrarMap::SampleImage(0, 3));
  InterruptAfterFirstBlock([&](auto a) { return Exchange(a); });
  p.ResetProcess();
  EXPECT_EQ(p.MemoryCounter(), -1);
  Exchange();
  Exchange();
  EXPECT_EQ(p.PendingSteps().front(), 2);  // a whole download again
}

// The newest interval refused by the file fails its exchange as a refused
// download does: every failure of a run counts one error, the first too, so
// the errors shown and the run's count ("N vezes seguidas") agree.
TEST_F(Pass, ANewestIntervalNotStoredFailsItsExchangeAndIsDownloadedNext) {
  map.SetMassMemory(0, {});
  for (int i = 0; i < 20 && storage.images.empty(); ++i) Exchange();
  ASSERT_EQ(storage.images.size(), 1u);
  Exchange();  // ends the first pass
  storage.failing = true;
  map.SetInstant(0, 42, 99, clock, ClockBytes{24, 5, 17, 10, 15, 0}, ClockBytes{24, 5, 17, 10, 14, 40});
  const VexorPollResult r = Exchange();
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_TRUE(r.Outcome.Error);
  EXPECT_FALSE(r.RecordsStored);
  EXPECT_EQ(p.MemoryCounter(), -1);
  storage.failing = false;
  EXPECT_FALSE(Exchange().Outcome.Finished);  // the interval comes with a download
  EXPECT_EQ(p.PendingSteps().front(), 2);
}

TEST_F(Pass, AnotherSerialNumberIsAskedAgainTwiceThenReported) {
  map.SetInfo(0, 4567);
  EXPECT_FALSE(Exchange().Outcome.Finished);
  EXPECT_FALSE(Exchange().Outcome.Finished);
  auto r = Exchange();
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_FALSE(r.Outcome.Error);
  ASSERT_TRUE(r.IdMismatch);
  EXPECT_EQ((*r.IdMismatch)[0], "000042");
  EXPECT_EQ((*r.IdMismatch)[1], "004567");
  EXPECT_EQ(VexorPolling::SixDigits(12345678), "345678");
}

TEST_F(Pass, LegacyDeviceAndUnknownTypes) {
  RegistrarMap legacy;
  legacy.SetInfo(-1, 42);
  map = legacy;
  Exchange();
  EXPECT_EQ(p.UnitType, -1);
  const Request r = NextRequest();
  EXPECT_EQ(r.first, 60);
  EXPECT_EQ(r.count, 68);

  VexorPolling q;
  q.SerialNumber = 42;
  RegistrarMap seven;
  seven.SetInfo(7, 42);
  auto m = q.Next(1);
  ASSERT_TRUE(m);
  q.Process(seven.Answer(1, 0, 11), 1, 0, 0, storage);
  EXPECT_EQ(q.UnitType, 0);
}

TEST_F(Pass, TypesFourAndFiveStopThePolling) {
  map.SetInfo(4, 42);
  auto r = Exchange();
  EXPECT_TRUE(r.Unsupported);
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_FALSE(p.Next(1));  // no request any more
  r = p.Process({}, 1, 0, 0, storage);
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_TRUE(r.Outcome.PerformanceVarsLocked);
}

TEST_F(Pass, ProgressTextsAndReset) {
  EXPECT_EQ(p.ProgressInfo(), "Obtendo informações da unidade ...");
  map.SetMassMemory(0, RegistrarMap::SampleImage(0, 400));
  p.MemMassFullReading = true;
  Exchange();
  NextRequest();
  EXPECT_EQ(p.ProgressInfo(), "Lendo registradores instantâneos ...");
  Exchange();
  while (p.PendingSteps().front() < 260) Exchange();
  NextRequest();
  EXPECT_EQ(p.ProgressInfo(), "Lendo memória de massa ... (50%)");
  // Reset inside a download forgets the counter: the next pass downloads again.
  p.ResetProcess();
  EXPECT_EQ(p.MemoryCounter(), -1);
  EXPECT_EQ(p.PendingSteps().size(), 1u);
  EXPECT_EQ(NextRequest().first, 0);
}

TEST_F(Pass, DebugModeLogsTheClockOfTypesZeroToThreeOnly) {
  struct Switch {
    Switch() { DebugMode = true; }
    ~Switch() { DebugMode = false; }
  } debug;
  std::vector<std::string> lines;
  p.DebugLog = [&](std::string_view line) { lines.emplace_back(line); };
  Exchange();  // information
  Exchange();  // instantaneous: the first record, so the interval moved on
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0],
            "RTC: 17/05/2024 10:03:00*** Seconds left: 1 *** Now Date: 17/05/2024 10:00:00 *** 15m Date: "
            "17/05/2024 10:00:00");
  EXPECT_EQ(lines[1],
            "\r\nCurr now Date: 17/05/2024 10:00:00Curr 15 min Date: 17/05/2024 10:00:00\r\n"
            "Prev now Date: 00:00:00Prev 15 min Date: 00:00:00\r\n");

  // A legacy registrar writes nothing.
  lines.clear();
  p = VexorPolling{};
  p.SerialNumber = 42;
  p.MeterNumber = 1;
  p.DebugLog = [&](std::string_view line) { lines.emplace_back(line); };
  map.SetInfo(-1, 42);
  map.SetInstant(-1, 42, 100, clock, now, interval);
  Exchange();
  Exchange();
  EXPECT_EQ(p.UnitType, -1);
  EXPECT_TRUE(lines.empty());
}

TEST(TimeReferenceDecode, LayoutsRoundingAndMeterBlocks) {
  EXPECT_EQ(RoundToMinute(DateTimeSerial(2024, 1, 1, 10, 14, 40)), DateTimeSerial(2024, 1, 1, 10, 15, 0));
  EXPECT_EQ(RoundToMinute(DateTimeSerial(2024, 1, 1, 10, 14, 20)), DateTimeSerial(2024, 1, 1, 10, 14, 0));
  EXPECT_EQ(RoundToMinute(DateTimeSerial(2024, 1, 1, 10, 14, 30)), DateTimeSerial(2024, 1, 1, 10, 14, 0));
  EXPECT_EQ(RoundToMinute(DateTimeSerial(2024, 1, 1, 10, 15, 30)), DateTimeSerial(2024, 1, 1, 10, 16, 0));

  RegistrarMap m;
  m.SetInstant(-1, 0, 77, ClockBytes{24, 0, 17, 10, 3, 0}, ClockBytes{24, 5, 17, 10, 0, 0},
               ClockBytes{24, 5, 17, 9, 44, 59}, 10, 3);
  const ByteString answer = m.Answer(1, 60, 68);
  const auto v = DecodeInstantaneous(std::string_view(answer).substr(3, 136), -1, 3, 500);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->MemoryCounter, 77);
  EXPECT_EQ(v->Reference.UnitClock, 0);  // month 0
  EXPECT_EQ(v->Reference.NowDate, DateTimeSerial(2024, 5, 17, 10, 0, 0));
  EXPECT_EQ(v->Reference.IntervalDate, DateTimeSerial(2024, 5, 17, 9, 45, 0));
  EXPECT_EQ(v->Reference.TickMs, 500);
  for (int i = 0; i < 9; ++i) {
    EXPECT_EQ(v->Reference.NowOctets[static_cast<std::size_t>(i)], 10 + i);
    EXPECT_EQ(v->Reference.IntervalOctets[static_cast<std::size_t>(i)], 110 + i);
  }
  // Meter 1's block is empty in this map.
  const auto other = DecodeInstantaneous(std::string_view(answer).substr(3, 136), -1, 1, 500);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->Reference.NowDate, 0);
  // The answer has blocks for meters 1 to 4 only.
  EXPECT_FALSE(DecodeInstantaneous(std::string_view(answer).substr(3, 136), -1, 0, 500));
  EXPECT_FALSE(DecodeInstantaneous(std::string_view(answer).substr(3, 136), -1, 5, 500));

  TimeReference never;
  EXPECT_FALSE(never.PresentTime(1000));
  TimeReference read = v->Reference;
  read.UnitClock = DateTimeSerial(2024, 5, 17, 10, 0, 0);
  EXPECT_NEAR(*read.PresentTime(500 + 60000), DateTimeSerial(2024, 5, 17, 10, 1, 0), 1e-9);
}

}  // namespace
}  // namespace vexor
