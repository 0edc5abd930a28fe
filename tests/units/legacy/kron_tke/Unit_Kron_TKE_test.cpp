// The Kron TKE transducer: its two requests and answer check, the mismatch
// report, the tariff posts, the day cache, the consumption and the writer.
#include "units/legacy/kron_tke/Unit_Kron_TKE.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <tuple>

#include "common/DaySerial.h"
#include "common/moduleCRC16.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "units/legacy/kron_tke/kron_tke_fixture.h"

namespace vexor {
namespace {

using test::TestKronTKE;

// Drives the transducer unit through its polling and its storage, with hand-made answers in place
// of a line. The polling tests alternate a request and an answer: the identity must be confirmed
// before energy is read, and a change of address or serial asks for it again. The storage tests
// write cumulative readings to a temporary database, let the unit turn neighbouring readings into
// intervals, and read the cache tables back. The tariff test covers the rule that gives an
// interval its post. Frames made here get their CRC appended last, over all the bytes before it.
ByteString WithCrc(ByteString frame) { return frame + Crc16ModbusString(frame); }

// The 13-byte identity answer as the transducer at `address` gives it.
ByteString IdentityAnswer(int address) { return WithCrc(Bytes({0, address, 0x12, 0x34, 0x56, 0x78, 1, 2, 3, 4, 5})); }
// Four data bytes, 0x41200000, are the float 10; with 3 header bytes and the CRC the answer has
// the 9 bytes the unit expects.
ByteString EnergyAnswer(int address) { return WithCrc(Bytes({address, 4, 4, 0x41, 0x20, 0, 0})); }

struct Receiver : IKronTKEIdMismatchReceiver_ {
  void RaiseKronTKEIdMismatch(std::int32_t Id, std::int32_t AddressExpected, std::int32_t AddressFound) override {
    calls.emplace_back(Id, AddressExpected, AddressFound);
  }
  std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> calls;
};

// Gives the unit a serial and an address, since it builds no request without both. The serial
// 305419896 is 0x12345678, which makes its four bytes easy to find in the frames.
class KronTKEPolling : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(unit.Id("305419896").ok());
    ASSERT_TRUE(unit.Address(1));
  }
  // Members are built in this order and destroyed in reverse: the data home needs the directory's
  // path, and the unit is gone before either.
  test::TempDir dir;
  test::DataHome home{dir.path()};
  TestKronTKE unit;
};

TEST_F(KronTKEPolling, IdentityThenEnergyInOneExchange) {
  KronTKERequest r = unit.GetNextRequest();
  EXPECT_EQ(r.Request, Bytes({0x00, 0x76, 0x12, 0x34, 0x56, 0x78, 0xB2, 0xE4}));
  EXPECT_EQ(r.BytesExpected, 13);
  KronTKEVerdict v = unit.ProcessResponse(IdentityAnswer(1));
  EXPECT_FALSE(v.MessageCorrupted);
  EXPECT_FALSE(v.ProcessFinished) << "the energy read follows at once";
  r = unit.GetNextRequest();
  // Register 0x14 = 20, two registers, sent to the unit's own address and no longer to 0.
  EXPECT_EQ(r.Request, Bytes({0x01, 0x04, 0x00, 0x14, 0x00, 0x02, 0x31, 0xCF}));
  EXPECT_EQ(r.BytesExpected, 9);
  v = unit.ProcessResponse(EnergyAnswer(1));
  EXPECT_FALSE(v.MessageCorrupted);
  EXPECT_TRUE(v.ProcessFinished);
  // The next exchange starts directly with the energy read, without a new identity request.
  EXPECT_EQ(unit.GetNextRequest().BytesExpected, 9) << "the identity stays confirmed";
}

TEST_F(KronTKEPolling, ThirdCorruptedAnswerEndsTheExchange) {
  ByteString bad = IdentityAnswer(1);
  // Flips a bit of the serial after the CRC was computed, so the check fails while the length
  // stays right.
  bad[4] ^= 1;
  // A CRC-correct answer of another length is corrupted too.
  const ByteString shortAnswer = EnergyAnswer(1);
  // The second kind of bad answer starts from what the first left behind, so the loop also shows
  // that count and step are back at 0 after the third failure.
  for (const ByteString& answer : {bad, shortAnswer}) {
    SCOPED_TRACE(answer.size());
    ASSERT_EQ(unit.GetNextRequest().BytesExpected, 13);
    for (int i = 1; i <= 3; ++i) {
      const KronTKEVerdict v = unit.ProcessResponse(answer);
      EXPECT_TRUE(v.MessageCorrupted);
      EXPECT_EQ(v.ProcessFinished, i == 3) << i;
    }
    EXPECT_EQ(unit.ErrorCount(), 0);
    EXPECT_EQ(unit.Step(), 0);
  }
  // A good answer between two bad ones starts the count again.
  EXPECT_FALSE(unit.ProcessResponse(bad).ProcessFinished);
  EXPECT_FALSE(unit.ProcessResponse(IdentityAnswer(1)).ProcessFinished);
  EXPECT_EQ(unit.ErrorCount(), 0);
}

TEST_F(KronTKEPolling, MismatchIsReportedOncePerRun) {
  Receiver receiver;
  unit.VRUManager(&receiver);
  // The answer is intact, so it is not corrupted; it ends the exchange because address 7 is not
  // the expected 1. The step stays at 0, so each exchange asks for the identity again and no
  // energy is read.
  for (int exchange = 0; exchange < 3; ++exchange) {
    ASSERT_EQ(unit.GetNextRequest().BytesExpected, 13);
    const KronTKEVerdict v = unit.ProcessResponse(IdentityAnswer(7));
    EXPECT_TRUE(v.ProcessFinished);
    EXPECT_FALSE(v.MessageCorrupted);
  }
  ASSERT_EQ(receiver.calls.size(), 1u);
  EXPECT_EQ(receiver.calls[0], std::make_tuple(305419896, 1, 7));
  EXPECT_EQ(unit.Step(), 0);
  // The transducer found where expected ends the run; a new address is
  // confirmed again, and a mismatch there is a new run.
  EXPECT_FALSE(unit.ProcessResponse(IdentityAnswer(1)).ProcessFinished);
  ASSERT_TRUE(unit.Address(2));
  // 13 bytes expected means an identity request: setting another address has dropped the
  // confirmation.
  EXPECT_EQ(unit.GetNextRequest().BytesExpected, 13);
  (void)unit.ProcessResponse(IdentityAnswer(7));
  EXPECT_EQ(receiver.calls.size(), 2u);
}

TEST_F(KronTKEPolling, WithoutReceiverNothingIsReported) {
  (void)unit.GetNextRequest();
  // The exchange ends on a mismatch in the same way when there is no receiver to call.
  EXPECT_TRUE(unit.ProcessResponse(IdentityAnswer(9)).ProcessFinished);
  EXPECT_EQ(unit.Step(), 0);
}

TEST_F(KronTKEPolling, FramesFollowTheSettingsAndNeedThemValid) {
  for (int bad : {0, 256, -1}) EXPECT_FALSE(unit.Address(bad)) << bad;
  // A refused address leaves the earlier one in force.
  EXPECT_EQ(unit.Address(), 1);
  ASSERT_TRUE(unit.Address(17));
  EXPECT_EQ(ByteAt(unit.GetNextRequest().Request, 0), 0) << "the identity request is always to address 0";
  (void)unit.ProcessResponse(IdentityAnswer(17));
  EXPECT_EQ(ByteAt(unit.GetNextRequest().Request, 0), 17);
  // A new serial also drops the confirmation, and the next identity request carries it as 0, 0, 0,
  // 1.
  ASSERT_TRUE(unit.Id("1").ok());
  EXPECT_EQ(unit.GetNextRequest().Request, WithCrc(Bytes({0, 118, 0, 0, 0, 1})));

  TestKronTKE fresh;
  EXPECT_TRUE(fresh.GetNextRequest().Request.empty()) << "no Id, no address";
  // The setter takes a negative number without error; it is the request that stays empty.
  ASSERT_TRUE(fresh.Id("-5").ok());
  ASSERT_TRUE(fresh.Address(3));
  EXPECT_TRUE(fresh.GetNextRequest().Request.empty()) << "a negative number is no serial";
  EXPECT_EQ(fresh.Id("12a").number(), kDaoErrTypeMismatch);
  // The text is kept although the call reports a type mismatch.
  EXPECT_EQ(fresh.Id(), "12a");
}

TEST(KronTKEPosts, WindowsByTheirStartsAndPastMidnight) {
  const double h = 1.0 / 24;
  const double m = h / 60;
  const double s = m / 60;
  const double day = DateSerial(2026, 3, 10);
  // Starts and instant are fractions of a day; the loop adds the instant to a fixed date.
  struct Case {
    double outPeak, peak, at;
    std::int32_t post;
  };
  // Both windows open 7:30 minutes after their start and stay open 6 hours for FPC and 3 for P,
  // with the end excluded: a peak start of 18:00 holds from 18:07:30 until just before 21:07:30.
  // Where they overlap FPC wins, as at 23:30 with starts 22:00 and 23:00. With starts 21:00 and
  // 1:00, FPC ends at 3:07:30, so 3:30 is P.
  const Case cases[] = {
      {0, 18 * h, 0, kKronTKEPostFPI},
      {0, 18 * h, 7 * m + 30 * s, kKronTKEPostFPC},
      {0, 18 * h, 6 * h + 7 * m + 29 * s, kKronTKEPostFPC},
      {0, 18 * h, 6 * h + 7 * m + 30 * s, kKronTKEPostFPI},
      {0, 18 * h, 18 * h, kKronTKEPostFPI},
      {0, 18 * h, 18 * h + 7 * m + 30 * s, kKronTKEPostP},
      {0, 18 * h, 21 * h, kKronTKEPostP},
      {0, 18 * h, 21 * h + 7 * m + 30 * s, kKronTKEPostFPI},
      // A window over midnight keeps its hours of the next morning.
      {22 * h, 18 * h, 22 * h + 7 * m + 30 * s, kKronTKEPostFPC},
      {22 * h, 18 * h, 0, kKronTKEPostFPC},
      {22 * h, 18 * h, 4 * h + 7 * m + 29 * s, kKronTKEPostFPC},
      {22 * h, 18 * h, 4 * h + 7 * m + 30 * s, kKronTKEPostFPI},
      // The peak window holds although it comes before the FPC window in the day.
      {22 * h, 18 * h, 19 * h, kKronTKEPostP},
      {22 * h, 23 * h, 23 * h + 30 * m, kKronTKEPostFPC},
      {21 * h, 1 * h, 3 * h + 30 * m, kKronTKEPostP},
      {23 * h + 30 * m, 12 * h, 5 * h + 37 * m + 29 * s, kKronTKEPostFPC},
  };
  for (const Case& c : cases)
    EXPECT_EQ(KronTKEPost(day + c.at, c.outPeak, c.peak), c.post) << FormatYmdHms(day + c.at) << " " << c.outPeak;

  Unit_Kron_TKE unit;
  unit.PeakStart(2.75);
  EXPECT_DOUBLE_EQ(unit.PeakStart(), 0.75);
  unit.OutPeakStart(day + 22 * h);
  // Taking the fraction of a full date loses some low digits, hence a tolerance instead of
  // equality.
  EXPECT_NEAR(unit.OutPeakStart(), 22 * h, 1e-9);
}

class KronTKEStore : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeKronTKEDatabase(readings);
    test::MakeKronTKECache(cache);
    unit.CacheFileName(cache);
    // A peak start of 18:00. The out-of-peak start is left as the unit has it, and the expected
    // posts below match midnight.
    unit.PeakStart(0.75);
  }
  double At(int dayOffset, int hour, int minute, int second = 0) const {
    return day + dayOffset + TimeSerial(hour, minute, second);
  }
  // Every reading every 15 minutes from 00:00 of the day to 00:15 of the
  // next, 10 kWh apart, with `extra` added from the given instants on.
  void Day(const std::vector<std::pair<double, float>>& extra = {}) {
    std::vector<std::pair<double, float>> rows;
    float ep = 1000;
    // 98 readings: q = 0 is 00:00, q = 96 is 00:00 of the next day and q = 97 its 00:15.
    for (int q = 0; q <= 97; ++q) {
      const double at = day + q / 96.0;
      ep += 10;
      // The reading is cumulative, so an extra stays in all later rows and enlarges just the
      // interval that ends at its instant. Times are compared to the second because the two ways
      // of computing them may differ in the last digits.
      for (const auto& [when, more] : extra)
        if (SameSecond(when, at)) ep += more;
      rows.emplace_back(at, ep);
    }
    test::AddKronTKEReadings(readings, rows);
    // Set after the rows are written, because naming the database also loads its last reading.
    ASSERT_TRUE(unit.MemMassName(readings).ok());
  }
  // Every column is read as a number, so two whole tables can be compared with one equality. The
  // handle is local and is released on return, before the unit writes again.
  std::vector<std::vector<double>> Table(const char* name) {
    std::vector<std::vector<double>> out;
    auto db = DaoDatabase::Open(cache);
    auto rs = OpenTable(*db, name);
    EXPECT_TRUE(rs.ok());
    for (; !rs->Eof(); (void)rs->MoveNext()) {
      std::vector<double> row;
      for (int i = 0; i < rs->FieldCount(); ++i) row.push_back(rs->Field(i)->AsDouble());
      out.push_back(row);
    }
    return out;
  }

  test::TempDir dir;
  std::string readings = (dir / "Kron-TKE-1.mdb").string();
  std::string cache = (dir / "cache.mdb").string();
  double day = DateSerial(2026, 3, 10);
  TestKronTKE unit;
};

TEST_F(KronTKEStore, CachesTheDayByPost) {
  // One peak interval larger; two FPI intervals tie for the largest power.
  Day({{At(0, 19, 0), 10}, {At(0, 12, 0), 20}, {At(0, 14, 0), 20}});
  // An instant within the day selects the whole day; the stored date below has no time part.
  ASSERT_TRUE(unit.CacheAddDataTo(day + 0.6, false).ok());
  const auto days = Table("Cache 2a");
  ASSERT_EQ(days.size(), 1u);
  const auto& d = days[0];
  EXPECT_EQ(d[0], day);
  // Ep P, Ep FPI, Ep FPC: 12, 60 and 24 intervals of 10 kWh, and the extras.
  EXPECT_FLOAT_EQ(d[1], 130);
  // An interval belongs to the post of its end: 00:15 to 06:00 gives 24 in FPC, 18:15 to 21:00
  // gives 12 in P, and the other 60 are FPI. So FPI has 600 kWh plus the two extras of 20.
  EXPECT_FLOAT_EQ(d[2], 640);
  EXPECT_FLOAT_EQ(d[3], 240);
  // Pmax: 20 and 30 kWh in a quarter hour, 40 kW in FPC.
  EXPECT_FLOAT_EQ(d[4], 80);
  // Power is energy over the interval's length: 30 kWh / 0.25 h = 120 kW.
  EXPECT_FLOAT_EQ(d[5], 120);
  EXPECT_FLOAT_EQ(d[6], 40);
  EXPECT_TRUE(SameSecond(d[7], At(0, 19, 0)));
  EXPECT_TRUE(SameSecond(d[8], At(0, 12, 0))) << "a tie keeps the earlier interval";
  // All FPC intervals tie at 40 kW, so the first of the day is kept.
  EXPECT_TRUE(SameSecond(d[9], At(0, 0, 15)));
  const auto rows = Table("Cache 1a");
  ASSERT_EQ(rows.size(), 96u) << "00:15 of the day to 00:00 of the next";
  EXPECT_TRUE(SameSecond(rows.front()[0], At(0, 0, 15)));
  EXPECT_TRUE(SameSecond(rows.back()[0], At(1, 0, 0)));
  // Midnight of the next day still counts to this day, and as FPI, because FPC opens at 00:07:30.
  EXPECT_EQ(rows.back()[4], kKronTKEPostFPI);
}

TEST_F(KronTKEStore, ForcedUpdateReplacesTheDayInOneGo) {
  Day();
  ASSERT_TRUE(unit.CacheAddDataTo(day, true).ok());
  const auto days = Table("Cache 2a");
  const auto rows = Table("Cache 1a");
  // A second forced run must replace the rows; if it added to them, the tables would differ from
  // the first result.
  ASSERT_TRUE(unit.CacheAddDataTo(day, true).ok());
  EXPECT_EQ(Table("Cache 2a"), days);
  EXPECT_EQ(Table("Cache 1a"), rows);

  // New readings of the day: kept out without ForceUpdate, taken with it.
  auto db = DaoDatabase::Open(readings);
  ASSERT_TRUE(db.ok());
  {
    // The recordset lives in its own block so that it is gone before the database is closed.
    auto rs = OpenTable(*db, "Medições");
    ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {At(0, 12, 0)}).ok());
    ASSERT_FALSE(rs->NoMatch());
    ASSERT_TRUE(rs->Delete().ok());
  }
  db->Close();
  ASSERT_TRUE(unit.CacheAddDataTo(day, false).ok());
  // The day is already cached, so without force the changed readings are not looked at.
  EXPECT_EQ(Table("Cache 1a"), rows);
  ASSERT_TRUE(unit.CacheAddDataTo(day, true).ok());
  EXPECT_EQ(Table("Cache 1a").size(), 94u) << "12:00 is gone and 12:15 comes 30 minutes after 11:45";
}

TEST_F(KronTKEStore, NothingToCacheWritesNothing) {
  Day();
  // A day without readings is a success that leaves the cache empty, even when forced.
  ASSERT_TRUE(unit.CacheAddDataTo(day + 5, true).ok());
  EXPECT_TRUE(Table("Cache 2a").empty());
  TestKronTKE noCache;
  ASSERT_TRUE(noCache.MemMassName(readings).ok());
  EXPECT_FALSE(noCache.CacheAddDataTo(day, false).ok()) << "no cache database set";
}

TEST_F(KronTKEStore, IntervalsNeedAGapOfAtMost15Min59s) {
  test::AddKronTKEReadings(readings, {{At(-1, 23, 50), 100},
                                      {At(0, 0, 10), 110},   // 20 minutes after: starts the next interval only
                                      {At(0, 0, 25, 59), 120},  // 15:59 after
                                      {At(0, 0, 42), 130},   // 16:01 after
                                      {At(0, 0, 57), 145}});
  ASSERT_TRUE(unit.MemMassName(readings).ok());
  std::vector<KronTKEInterval> intervals;
  // The bounds run from 00:07:30 to 00:07:29 of the next day, so an interval ending at midnight
  // belongs to the day before it.
  ASSERT_TRUE(unit.GetIntervals(At(0, 0, 7, 30), At(1, 0, 7, 29), intervals).ok());
  // Of the four gaps, 20:00 and 16:01 are too long. The readings after them give no interval but
  // serve as the start of the next one: 00:42 to 00:57 counts.
  ASSERT_EQ(intervals.size(), 2u);
  EXPECT_TRUE(SameSecond(intervals[0].Data, At(0, 0, 25, 59)));
  EXPECT_FLOAT_EQ(intervals[0].E, 10);
  // Power uses the true gap of 959 s and not a nominal quarter hour: about 37.5 kW instead of 40.
  EXPECT_NEAR(intervals[0].P, 10 / (959.0 / 3600), 1e-3);
  EXPECT_TRUE(SameSecond(intervals[1].Data, At(0, 0, 57)));
  EXPECT_FLOAT_EQ(intervals[1].P, 60);
}

TEST_F(KronTKEStore, ConsumptionAtTheQuarterHours) {
  test::AddKronTKEReadings(readings, {{At(0, 10, 0), 100}, {At(0, 10, 15), 110}, {At(0, 10, 30), 120}});
  ASSERT_TRUE(unit.MemMassName(readings).ok());
  struct Case {
    double start;
    double found;
    float ep;
  };
  // The instant is rounded to a whole quarter hour, a half going to the even one, and 7:30 minutes
  // are added; the last reading up to that key is taken. 10:10 is 40.67 quarters, so 41, or 10:15,
  // and the key is 10:22:30.
  const Case cases[] = {
      {At(0, 10, 7, 30), At(0, 10, 0), 100},  // 40.5 quarter hours: the even 40, key 10:07:30
      {At(0, 10, 5), At(0, 10, 0), 100},      // key 10:07:30
      {At(0, 10, 10), At(0, 10, 15), 110},    // key 10:22:30
      {At(0, 12, 0), At(0, 10, 30), 120},
      {At(0, 8, 0), At(0, 10, 0), 100},       // before the first reading: the first
  };
  for (const Case& c : cases) {
    // Fresh copies for each case, because the call replaces both instants with those of the
    // readings it found.
    double start = c.start;
    double end = At(0, 11, 0);
    float startEp = -1;
    float endEp = -1;
    ASSERT_TRUE(unit.GetEnergyConsuption(start, end, startEp, endEp).ok());
    EXPECT_TRUE(SameSecond(start, c.found)) << FormatYmdHms(c.start) << " gave " << FormatYmdHms(start);
    EXPECT_FLOAT_EQ(startEp, c.ep);
    // 11:00 gives the key 11:07:30, and the last reading before it is the one of 10:30.
    EXPECT_TRUE(SameSecond(end, At(0, 10, 30)));
    EXPECT_FLOAT_EQ(endEp, 120);
  }

  // An empty table gives the keys and 0; a failure leaves the arguments alone.
  TestKronTKE empty;
  const std::string other = (dir / "empty.mdb").string();
  test::MakeKronTKEDatabase(other);
  ASSERT_TRUE(empty.MemMassName(other).ok());
  double start = At(0, 10, 5);
  double end = At(0, 10, 5);
  float startEp = -1;
  float endEp = -1;
  ASSERT_TRUE(empty.GetEnergyConsuption(start, end, startEp, endEp).ok());
  EXPECT_TRUE(SameSecond(start, At(0, 10, 7, 30)));
  EXPECT_EQ(startEp, 0);
  TestKronTKE none;
  start = 5;
  // The call above set this to 0, so it gets a marker again to show that a failure writes nothing.
  startEp = -1;
  EXPECT_FALSE(none.GetEnergyConsuption(start, end, startEp, endEp).ok());
  EXPECT_EQ(start, 5);
  EXPECT_EQ(startEp, -1);
}

TEST_F(KronTKEStore, OneReadingPerMinute) {
  test::AddKronTKEReadings(readings, {{At(0, 10, 15, 5), 100}});
  ASSERT_TRUE(unit.MemMassName(readings).ok());
  EXPECT_TRUE(SameSecond(unit.Vars().LastDate, At(0, 10, 15, 5)));
  EXPECT_FLOAT_EQ(unit.Vars().LastEp, 100);
  // Same minute as the row already in the file, which this unit did not write itself: it is
  // rewritten all the same, while 10:16:00 gets a row of its own.
  unit.MutableVars().Date = At(0, 10, 15, 40);
  unit.MutableVars().Ep = 101.5f;
  ASSERT_TRUE(unit.SaveMeasurement().ok());
  unit.MutableVars().Date = At(0, 10, 16, 0);
  unit.MutableVars().Ep = 102;
  ASSERT_TRUE(unit.SaveMeasurement().ok());
  auto db = DaoDatabase::Open(readings);
  auto rs = OpenTable(*db, "Medições");
  ASSERT_EQ(*db->RecordCount("Medições"), 2);
  EXPECT_TRUE(SameSecond(RowReader(*rs).Date("Data"), At(0, 10, 15, 40))) << "the row of 10:15 rewritten";
  EXPECT_FLOAT_EQ(static_cast<float>(RowReader(*rs).Double("Ep+")), 101.5f);
}

TEST_F(KronTKEStore, ADatabaseWithoutReadingsIsAClearError) {
  const std::string common = (dir / "common.mdb").string();
  // An empty schema makes a valid database without tables, so opening works and the missing table
  // is what gets reported.
  ASSERT_TRUE(DatabaseCreate(common, {}).ok());
  const DaoStatus s = unit.MemMassName(common);
  EXPECT_EQ(s.number(), kDaoErrTableNotFound);
  EXPECT_NE(s.description().find("Medições"), std::string::npos) << s.description();
  // The name is kept although the call failed.
  EXPECT_EQ(unit.MemMassName(), common);
  EXPECT_TRUE(DaoDatabase::Open(common)->TableNames()->empty()) << "nothing created";
  EXPECT_FALSE(unit.MemMassName((dir / "missing.mdb").string()).ok());
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.mdb"));
}

}  // namespace
}  // namespace vexor
