// The meter unit: its three frames (only the first handed out by itself), the
// answer check, its members, the stored period and the minute-row writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "support/TempDir.h"
#include "units/framework/SettingsRows.h"
#include "units/legacy/hb_ete30/hb_ete30_fixture.h"
#include "units/legacy/modUnit_ABB_PCD.h"
#include "units/legacy/support/LegacyHex.h"

namespace vexor {
namespace {

using test::LegacyHex;

// Checks the meter unit in two ways: bare units for the frames and simple members, and units on a
// temporary database for what is stored. The store tests put a record into the unit's interval
// variables, save it, then read the table back through a separate handle, so they compare what
// reached the disk and not the unit's memory. The last test names databases that cannot be used
// and expects an error status. Times come from one helper on a fixed day, so equal arguments give
// the same double.
double At(int h, int m, int s = 0) { return DateTimeSerial(2026, 3, 1, h, m, s); }

TEST(HBETE30Unit, TheThreeFramesAndOnlyStepZeroByItself) {
  test::TestHBETE30 u;
  u.ConnPars().Address = 1;
  // An empty answer with the last flag set follows each request, and the same frame must come
  // back: the unit does not move on to steps 1 and 2, which the test has to set by hand.
  for (int poll = 0; poll < 3; ++poll) {
    const NextMessage m = u.ConnGetNextMessage();
    EXPECT_EQ(LegacyHex(m.Message), "01 03 00 64 00 27 44 0F");
    // The request asks for 0x27 = 39 registers, so the answer has 3 header bytes, 78 data bytes
    // and 2 of CRC: 83.
    EXPECT_EQ(m.ResponseLength, 83);
    (void)u.ConnProcessResponse({}, 0, true);
  }
  EXPECT_EQ(u.Polling().Step, 0);
  u.Polling().Step = 1;
  NextMessage m = u.ConnGetNextMessage();
  EXPECT_EQ(LegacyHex(m.Message), "01 43 00 00 00 02 C5 C4");
  EXPECT_EQ(m.ResponseLength, 9);
  u.Polling().Step = 2;
  m = u.ConnGetNextMessage();
  // A write of 0x0C = 12 registers: 7 header bytes, 0x18 = 24 data bytes and 2 of CRC. Its
  // acknowledgement has a fixed 8 bytes.
  EXPECT_EQ(m.Message.size(), 33u);
  EXPECT_EQ(LegacyHex(m.Message.substr(0, 7)), "01 10 00 7F 00 0C 18");
  EXPECT_EQ(m.Message.substr(7, 24), std::string(24, '\0'));
  EXPECT_EQ(LegacyHex(m.Message.substr(31)), "46 9F");
  EXPECT_EQ(m.ResponseLength, 8);
  u.ConnResetProcess();
  EXPECT_EQ(u.ConnGetNextMessage().ResponseLength, 83);
  // No frame for a broadcast address.
  test::TestHBETE30 zero;
  EXPECT_TRUE(zero.ConnGetNextMessage().Message.empty());
}

TEST(HBETE30Unit, Members) {
  test::TestHBETE30 u;
  EXPECT_EQ(u.UnitType(), 40);
  EXPECT_EQ(u.StopBit(), 2);
  EXPECT_EQ(u.CacheFileName(), "");
  // The time of day is kept as a fraction in [0, 1): 2.75 loses its whole days, and -0.25 wraps
  // round to 0.75.
  u.PeakStart(2.75);
  EXPECT_EQ(u.PeakStart(), 0.75);
  u.OutPeakStart(-0.25);
  EXPECT_EQ(u.OutPeakStart(), 0.75);
  // 40000 does not fit in 15 bits and comes back with 32768 taken off: 7232.
  u.TabIndex(40000);
  EXPECT_EQ(u.TabIndex(), 7232);
  u.Identification("  ETE  30 ");
  EXPECT_EQ(u.Identification(), "ETE  30");
  EXPECT_EQ(u.Id("x").number(), kDaoErrTypeMismatch);
  // All digits, but beyond 32 bits, hence an overflow and not the type mismatch that text gives.
  EXPECT_EQ(u.Id("99999999999").number(), kDaoErrOverflow);
}

class HBETE30Store : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeHBETE30Database(path);
    unit.MemMassName(path);
  }
  std::vector<double> Stamps() {
    std::vector<double> out;
    auto db = DaoDatabase::Open(path);
    auto rs = OpenTable(*db, "Medições");
    for (; !rs->Eof(); (void)rs->MoveNext()) out.push_back(RowReader(*rs).Date("Data"));
    return out;
  }
  // Sets the same record on each call apart from the date and the sample count. EpMinus and EqPlus
  // are left untouched, so a test can set them beforehand and have them stored.
  DaoStatus Save(double date, std::int32_t samples = 4) {
    HBETE30IntervalVars& r = unit.MutableIntervalVars();
    r.Date = date;
    r.Samples = samples;
    r.EpPlus = 12345.6f;
    r.EqMinus = 2;
    r.Mean[3] = 0.92f;
    r.Sum[0] = 240;    // f
    r.Sum[13] = 510;   // V1
    r.Sum[19] = 1;     // In
    r.Min[5] = 120;    // V1 min
    r.Max[11] = 7;     // In max
    return unit.SaveMeasurement();
  }

  test::TempDir dir;
  std::string path = (dir.path() / "HB-ETE30-1.mdb").string();
  test::TestHBETE30 unit;
};

TEST_F(HBETE30Store, OneRowPerMinuteWithTheMeansOfTheSums) {
  ASSERT_TRUE(Save(At(10, 15, 5)).ok());
  ASSERT_TRUE(Save(At(10, 15, 40)).ok());
  ASSERT_TRUE(Save(At(10, 16)).ok());
  // 10:15:05 and 10:15:40 share a minute, so the second save rewrites the first row and its later
  // stamp remains.
  EXPECT_EQ(Stamps(), (std::vector<double>{At(10, 15, 40), At(10, 16)}));
  auto db = DaoDatabase::Open(path);
  auto rs = OpenTable(*db, "Medições");
  const RowReader row(*rs);
  EXPECT_EQ(row.Double("Amostras"), 4);
  // The column holds the widened float, so the expected value is widened too; the double literal
  // 12345.6 would differ.
  EXPECT_EQ(row.Double("Ep+"), static_cast<double>(12345.6f));
  EXPECT_EQ(row.Double("Eq-"), 2);
  EXPECT_EQ(row.Double("FP"), static_cast<double>(0.92f));
  // Sums are divided by the 4 samples: 240 / 4 = 60, 510 / 4 = 127.5 and 1 / 4 = 0.25. Minimum and
  // maximum go in undivided.
  EXPECT_EQ(row.Double("f"), 60);
  EXPECT_EQ(row.Double("V1"), 127.5);
  EXPECT_EQ(row.Double("In"), 0.25);
  EXPECT_EQ(row.Double("V1 min"), 120);
  EXPECT_EQ(row.Double("In max"), 7);

  // Without samples nothing is written.
  EXPECT_FALSE(Save(At(10, 17), 0).ok());
  EXPECT_EQ(Stamps().size(), 2u);
}

TEST_F(HBETE30Store, TheStoredPeriodAndLastRegistersComeFromTheLastRow) {
  ASSERT_TRUE(Save(At(10, 0)).ok());
  unit.MutableIntervalVars().EpMinus = 3;
  unit.MutableIntervalVars().EqPlus = 5;
  ASSERT_TRUE(Save(At(11, 0)).ok());
  // A second unit that has saved nothing, so its values can come only from the file.
  test::TestHBETE30 fresh;
  fresh.MemMassName(path);
  ASSERT_TRUE(fresh.MemMassStatus().ok()) << fresh.MemMassStatus().description();
  EXPECT_EQ(fresh.MemMassStartDate(), At(10, 0));
  EXPECT_EQ(fresh.MemMassEndDate(), At(11, 0));
  const HBETE30IntervalVars r = fresh.IntervalVars();
  EXPECT_EQ(r.LastDate, At(11, 0));
  EXPECT_EQ(r.LastEpPlus, 12345.6f);  // Save() sets it again
  EXPECT_EQ(r.LastEpMinus, 3);
  EXPECT_EQ(r.LastEqPlus, 5);
  EXPECT_EQ(r.LastEqMinus, 2);
  // The stored registers fill the Last fields alone; the current reading stays at zero until the
  // meter answers.
  EXPECT_EQ(r.EpPlus, 0);
}

TEST(HBETE30Database, TheCommonSchemaHasNoMeasurementsTableAClearErrorAndNothingMade) {
  test::TempDir dir;
  const std::string path = (dir.path() / "HB-ETE30-2.mdb").string();
  ASSERT_TRUE(DatabaseCreate(path, GetABBPCDDatabaseSchema()).ok());
  test::TestHBETE30 u;
  u.MemMassName(path);
  EXPECT_EQ(u.MemMassStatus().number(), kDaoErrTableNotFound);
  EXPECT_NE(u.MemMassStatus().description().find("não tem a tabela \"Medições\""), std::string::npos);
  const std::string missing = (dir.path() / "HB-ETE30-3.mdb").string();
  u.MemMassName(missing);
  EXPECT_FALSE(u.MemMassStatus().ok());
  // Naming a database opens it and does not create one.
  EXPECT_FALSE(std::filesystem::exists(missing));
}

}  // namespace
}  // namespace vexor
