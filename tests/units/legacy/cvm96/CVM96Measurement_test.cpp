// The measurement writer: one row per minute, every field from the record.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/DaySerial.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "units/legacy/cvm96/cvm96_fixture.h"

namespace vexor {
namespace {

// Stores interval records through SaveMeasurement in a new database and checks the "Medições"
// table as it then stands on disk. A test fills the unit's interval record with Record, saves it,
// and reads the result back through a database handle that Row or Rows opens separately. The file
// must exist and be named to the unit before a save, which SetUp sees to. Later tests cover
// rewriting a minute, refusal and failed writes.
class CVM96Save : public ::testing::Test {
 protected:
  void SetUp() override {
    test::MakeCVM96Database(path);
    unit.MemMassName(path);
  }
  // The row stamped exactly `date`, read back field by field.
  std::map<std::string, double> Row(double date) {
    std::map<std::string, double> out;
    auto db = DaoDatabase::Open(path);
    EXPECT_TRUE(db.ok());
    auto rs = OpenTable(*db, "Medições");
    EXPECT_TRUE(rs->Seek(DaoSeek::Equal, {date}).ok());
    if (rs->NoMatch()) return out;
    for (int i = 0; i < rs->FieldCount(); ++i) out[rs->Def().fields[static_cast<std::size_t>(i)].name] = rs->Field(i)->AsDouble();
    return out;
  }
  long long Rows() {
    auto db = DaoDatabase::Open(path);
    return *db->RecordCount("Medições");
  }
  void Record(double date, double samples) {
    CVM96IntervalVars& r = unit.MutableIntervalVars();
    // Clearing the whole record first keeps a value set by an earlier call, or poked in by a test,
    // out of the next save.
    r = {};
    r.Date = date;
    r.Samples = samples;
    r.TotEp = 1234.5;
    r.TotEqPlus = 20;
    r.TotEqMinus = 5;
    for (std::size_t q = 0; q < kCVM96Quantities; ++q) {
      // Sums, minima and maxima are derived from the index, so a value landing in the wrong column
      // shows. With 4 samples index 20 gives 84 / 4 = 21, as expected for "f"; a maximum of 1019
      // points to index 19.
      r.Sum[q] = 4.0 * static_cast<double>(q + 1);
      r.Min[q] = -static_cast<double>(q);
      r.Max[q] = 1000.0 + static_cast<double>(q);
      r.Now[q] = 77;
    }
    // Breaks the pattern so that the average stands out: 10000 / 4 = 2500, where the loop's 8
    // would give 2.
    r.Sum[CVM96Q::P1] = 10000;
  }

  test::TempDir dir;
  std::string path = (dir.path() / "Circutor-CVM96-1.mdb").string();
  test::TestCVM96 unit;
};

TEST_F(CVM96Save, AnEmptyTableGetsOneRowOfAverageMinimaAndMaxima) {
  const double d = DateTimeSerial(2026, 3, 1, 10, 15, 0);
  Record(d, 4);
  ASSERT_TRUE(unit.SaveMeasurement().ok());
  const auto row = Row(d);
  ASSERT_EQ(row.size(), 243u);
  EXPECT_EQ(row.at("Amostras"), 4);
  EXPECT_EQ(row.at("Tot Ep"), 1234.5);
  EXPECT_EQ(row.at("Tot Eq-"), 5);
  EXPECT_EQ(row.at("P1"), 2500);  // sum over samples
  EXPECT_EQ(row.at("P1 min"), -1);
  EXPECT_EQ(row.at("P1 max"), 1001);
  EXPECT_EQ(row.at("f"), 4.0 * 21 / 4);
  EXPECT_EQ(row.at("DHi3-15"), 4.0 * 85 / 4);
  EXPECT_EQ(row.at("P min"), 0);  // P reaches the row only through its extremes
  EXPECT_EQ(row.at("P max"), 1000);
  EXPECT_EQ(row.at("Corr3 max"), 1019);
  EXPECT_EQ(row.count("P"), 0u);
}

TEST_F(CVM96Save, TheSameMinuteIsRewrittenAnotherIsAdded) {
  const double at1505 = DateTimeSerial(2026, 3, 1, 10, 15, 5);
  const double at1540 = DateTimeSerial(2026, 3, 1, 10, 15, 40);
  const double at1030 = DateTimeSerial(2026, 3, 1, 10, 30, 0);
  Record(at1505, 1);
  ASSERT_TRUE(unit.SaveMeasurement().ok());
  Record(at1030, 1);
  ASSERT_TRUE(unit.SaveMeasurement().ok());
  // Saved after 10:30, so the 10:15 row to rewrite is no longer the newest one; the match is by
  // minute, and 10:15:05 gives way to 10:15:40.
  Record(at1540, 2);
  ASSERT_TRUE(unit.SaveMeasurement().ok());
  EXPECT_EQ(Rows(), 2);
  EXPECT_TRUE(Row(at1505).empty());
  EXPECT_EQ(Row(at1540).at("Amostras"), 2);  // "Data" keeps its seconds
  EXPECT_EQ(Row(at1030).at("Amostras"), 1);

  // A minute with no row of its own but a later one: added, the later one untouched.
  Record(DateTimeSerial(2026, 3, 1, 10, 20, 0), 3);
  ASSERT_TRUE(unit.SaveMeasurement().ok());
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(Row(at1030).at("Amostras"), 1);
  // The record is kept as it was, and the dates read at opening too.
  EXPECT_EQ(unit.IntervalVars().Samples, 3);
  EXPECT_EQ(unit.MemMassEndDate(), 0);
}

TEST_F(CVM96Save, NoSamplesIsRefusedBeforeAnythingIsWritten) {
  test::DataHome home(dir.path());
  ASSERT_TRUE(home.ready);
  const double d = DateTimeSerial(2026, 3, 1, 10, 15, 0);
  Record(d, 2);
  ASSERT_TRUE(unit.SaveMeasurement().ok());
  // Same stamp as the stored row: a refusal that came too late would show up as a changed number
  // of samples.
  Record(d, 0);
  const DaoStatus s = unit.SaveMeasurement();
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.description().find("amostras"), std::string::npos);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(Row(d).at("Amostras"), 2);
  std::ifstream in(DataFolder() + "Log.txt");
  std::stringstream log;
  log << in.rdbuf();
  EXPECT_NE(log.str().find("medição não gravada"), std::string::npos);
}

TEST_F(CVM96Save, AFailedWriteLeavesTheTableAsItWas) {
  const double d = DateTimeSerial(2026, 3, 1, 10, 15, 0);
  Record(d, 1);
  unit.MutableIntervalVars().Max[CVM96Q::DHi3 + 14] = 1e300;  // beyond a single: the last field fails
  EXPECT_FALSE(unit.SaveMeasurement().ok());
  EXPECT_EQ(Rows(), 0);
  unit.MemMassName((dir.path() / "missing.mdb").string());
  // Refilling drops the oversized maximum, so the missing file is the only thing left to fail.
  Record(d, 1);
  EXPECT_EQ(unit.SaveMeasurement().number(), kDaoErrFileNotFound);
}

}  // namespace
}  // namespace vexor
