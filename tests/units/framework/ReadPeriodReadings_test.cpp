/*
 * Checks how cumulative meter readings in a database table become energy per quarter of an hour,
 * and how a cache keeps the last result. Each test writes stamped rows to a temporary database,
 * reads a period back through ReadPeriodReadings or PeriodReadingsCache, and compares energies,
 * end readings and stamps. Times are given in minutes after one fixed midnight. The expected
 * results fix how gaps, falls, roll-overs, nulls and records off the quarter marks are treated,
 * and that a refused or failed read leaves earlier results alone.
 */
#include "units/framework/ReadPeriodReadings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/CommandOutput.h"
#include "support/TempDir.h"
#include "units/framework/DatabaseTableSchema.h"
#include "units/framework/PeriodReadingsCache.h"
#include "units/framework/modDatabase.h"

namespace vexor::test {
namespace {

// Dates are counted in days, so a minute is 1/1440 and a second 1/86400 of the unit; the tests add
// these fractions to this midnight.
const double S = DateTimeSerial(2026, 3, 1, 0, 0, 0);
constexpr double kMinute = 1.0 / 1440;
constexpr double kSecond = 1.0 / 86400;

// A stamp S + minutes (+ seconds) and its reading; no reading is a null.
struct Row {
  double minutes;
  std::optional<double> reading;
  double seconds = 0;
};

// Owns a temporary database with one table of stamps and readings. Write and Read each open the
// file anew, so no connection stays open between them and another program can change the file in
// between.
class MeterTable {
 public:
  MeterTable() {
    path_ = (dir_ / "meter.mdb").string();
    // A reading may be null in a file that another program wrote.
    DaoResult<DaoDatabase> db = DaoDatabase::Create(path_);
    EXPECT_TRUE(db.ok());
    DaoTableDef def;
    def.name = "Medições";
    def.fields = {DaoFieldDef("Data", DaoType::Date), DaoFieldDef("Tot Ep+", DaoType::Double)};
    def.fields[1].required = false;
    EXPECT_TRUE(db->CreateTable(def).ok());
  }
  // Adds rows to those already there, so a second call extends the table. The rows of one call go
  // in as a single transaction, and the recordset is closed before the commit.
  void Write(const std::vector<Row>& rows) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path_);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE(db->BeginTrans().ok());
    DaoResult<DaoRecordset> rs = db->OpenRecordset("Medições");
    ASSERT_TRUE(rs.ok());
    for (const Row& r : rows) {
      ASSERT_TRUE(rs->AddNew().ok());
      ASSERT_TRUE(rs->SetField(0, DaoValue(S + r.minutes * kMinute + r.seconds * kSecond)).ok());
      ASSERT_TRUE(rs->SetField(1, r.reading ? DaoValue(*r.reading) : DaoValue::Null()).ok());
      ASSERT_TRUE(rs->Update().ok());
    }
    rs->Close();
    ASSERT_TRUE(db->CommitTrans().ok());
  }
  // The end comes first and the start last, because most tests start at S. The status is returned
  // unchecked so that tests can also expect a failure.
  DaoStatus Read(double endMinutes, PeriodReadings& out, double rollOver = 0, double startMinutes = 0) {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(path_);
    EXPECT_TRUE(db.ok());
    return ReadPeriodReadings(*db, S + startMinutes * kMinute, S + endMinutes * kMinute, out, rollOver);
  }
  const std::string& Path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
};

struct Case {
  const char* name;
  std::vector<Row> rows;
  double endMinutes;
  double rollOver;
  std::size_t intervals;
  // Sparse: an interval without an entry must come out as exactly 0, so a case lists only the
  // quarters with energy.
  std::map<std::size_t, double> energy;  // every other interval 0
  double first, last;                    // readings
  double firstMinutes, lastMinutes;      // stamps, minutes after S
  std::size_t present;                   // intervals filled from records
};

// Yields count + 1 rows, since both ends are needed: 96 quarters from 1000 in steps of 10 give 97
// readings, the last one 1960.
std::vector<Row> Quarters(int count, double from, double step) {
  std::vector<Row> rows;
  for (int k = 0; k <= count; ++k) rows.push_back({15.0 * k, from + step * k});
  return rows;
}

// Energy over a gap is spread evenly: 1040 at minute 15 and 1440 at minute 75 give four quarters
// of 100. A record counts for the nearest mark, so one at E + 7:29 belongs to the period and one
// at E + 7:30 does not. With a roll-over of 1e8, going from 99999000 to 500 counts 1500, and the
// end reading grows by 1e8 per wrap. A small drop such as 5000 to 4999 is a fall and counts 0,
// even when a roll-over is set.
TEST(ReadPeriodReadings, Cases) {
  std::map<std::size_t, double> day;
  for (std::size_t k = 0; k < 96; ++k) day[k] = 10;
  // For a period without records the expected stamps are -S * 1440 minutes, which added to S give
  // date 0.
  const Case cases[] = {
      {"a day of quarters", Quarters(96, 1000, 10), 1440, 0, 96, day, 1000, 1960, 0, 1440, 96},
      {"a one-hour gap gives quarters",
       {{0, 1000}, {15, 1040}, {75, 1440}},
       75,
       0,
       5,
       {{0, 40}, {1, 100}, {2, 100}, {3, 100}, {4, 100}},
       1000,
       1440,
       0,
       75,
       5},
      {"only records after S + 7:29",
       {{60, 1000}, {75, 1100}},
       120,
       0,
       8,
       {{0, 20}, {1, 20}, {2, 20}, {3, 20}, {4, 20}},
       1000,
       1100,
       60,
       75,
       5},
      {"a record at S + 7:29 starts",
       {{-60, 500}, {7, 1000, 29}, {15, 1010}},
       30,
       0,
       2,
       {{0, 10}},
       1000,
       1010,
       7 + 29.0 / 60,
       15,
       1},
      {"E + 7:29 belongs", {{0, 0}, {15, 10}, {22, 30, 29}}, 15, 0, 1, {{0, 30}}, 0, 30, 0, 22 + 29.0 / 60, 1},
      {"E + 7:30 ends the reading", {{0, 0}, {15, 10}, {22, 30, 30}}, 15, 0, 1, {{0, 10}}, 0, 10, 0, 15, 1},
      {"a wrap with the roll-over",
       {{0, 99999000}, {15, 500}, {30, 600}},
       30,
       1e8,
       2,
       {{0, 1500}, {1, 100}},
       99999000,
       1e8 + 600,
       0,
       30,
       2},
      {"two wraps",
       {{0, 99999000}, {15, 500}, {30, 99999900}, {45, 100}},
       45,
       5e7 * 2,
       3,
       {{0, 1500}, {1, 99999400}, {2, 200}},
       99999000,
       2e8 + 100,
       0,
       45,
       3},
      {"a dip is a fall, not a wrap", {{0, 5000}, {15, 4999}}, 15, 1e8, 1, {}, 5000, 4999, 0, 15, 1},
      {"a fall without roll-over", {{0, 5000}, {15, 4999}, {30, 5009}}, 30, 0, 2, {{1, 10}}, 5000, 5009, 0, 30, 2},
      {"a fall counts on from the fallen reading",
       {{0, 5000}, {15, 100}, {60, 400}},
       60,
       0,
       4,
       {{1, 100}, {2, 100}, {3, 100}},
       5000,
       400,
       0,
       60,
       4},
      {"a null reading is skipped",
       {{0, 1000}, {15, std::nullopt}, {30, 1020}},
       30,
       0,
       2,
       {{0, 10}, {1, 10}},
       1000,
       1020,
       0,
       30,
       2},
      {"a null start reading is passed over",
       {{-15, 900}, {0, std::nullopt}, {15, 1000}},
       15,
       0,
       1,
       {{0, 100}},
       900,
       1000,
       -15,
       15,
       1},
      {"no record", {}, 60, 0, 4, {}, 0, 0, -S * 1440, -S * 1440, 0},
      {"records only after the period", {{120, 5}}, 60, 0, 4, {}, 5, 5, 120, 120, 0},
      // The start record is the last one up to S + 7:29.
      {"records within a quarter", {{0, 100}, {5, 105}, {10, 110}, {15, 115}}, 15, 0, 1, {{0, 10}}, 105, 115, 5, 15, 1},
      {"a record off the marks", {{0, 0}, {20, 40}}, 30, 0, 2, {{0, 40}}, 0, 40, 0, 20, 1},
      {"a line through an earlier record overshoots",
       {{0, 0}, {10, 10}, {20, 12}},
       15,
       0,
       1,
       {{0, 12}},
       0,
       12,
       0,
       20,
       1},
      {"a fall within a filled quarter",
       {{0, 1000}, {15, 1010}, {20, 900}, {30, 950}},
       30,
       0,
       2,
       {{0, 10}, {1, 50}},
       1000,
       950,
       0,
       30,
       2},
      {"a record on the mark after one short of it",
       {{0, 100}, {10, 110}, {15, 120}},
       15,
       0,
       1,
       {{0, 20}},
       100,
       120,
       0,
       15,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case gets its own database, so rows of one case cannot reach the next.
    MeterTable table;
    table.Write(c.rows);
    PeriodReadings r;
    ASSERT_TRUE(table.Read(c.endMinutes, r, c.rollOver).ok());
    // Both sizes are asserted before the loop, which indexes the two lists up to the expected
    // count.
    ASSERT_EQ(r.IntervalEnergy.size(), c.intervals);
    ASSERT_EQ(r.IntervalPresent.size(), c.intervals);
    for (std::size_t k = 0; k < c.intervals; ++k) {
      const auto it = c.energy.find(k);
      EXPECT_DOUBLE_EQ(r.IntervalEnergy[k], it == c.energy.end() ? 0.0 : it->second) << "interval " << k;
    }
    std::size_t present = 0;
    for (bool p : r.IntervalPresent) present += p ? 1 : 0;
    // Compares how many quarters are marked as filled, not which ones. Quarters after the last
    // record stay unmarked: a record at minute 20 in a 30 minute period fills one of two.
    EXPECT_EQ(present, c.present);
    EXPECT_DOUBLE_EQ(r.StartReading, c.first);
    EXPECT_DOUBLE_EQ(r.EndReading, c.last);
    // Stamps are sums of binary fractions of a day, so they are compared to the second instead of
    // bit by bit.
    EXPECT_TRUE(SameSecond(r.StartDate, S + c.firstMinutes * kMinute)) << FormatYmdHms(r.StartDate);
    EXPECT_TRUE(SameSecond(r.EndDate, S + c.lastMinutes * kMinute)) << FormatYmdHms(r.EndDate);
  }
}

TEST(ReadPeriodReadings, QuartersAddUpToTheReadings) {
  MeterTable table;
  std::vector<Row> rows;
  double reading = 123456;
  // Two rows lie before the period and two after it, and none of them may add energy. The
  // remainder is negative for k below 0, so readings fall only ahead of the period; from k = 0 on
  // they rise by 0 to 112 per quarter.
  for (int k = -2; k <= 96 * 31 + 2; ++k) {
    rows.push_back({15.0 * k, reading});
    reading += (k * 7919) % 113;
  }
  table.Write(rows);
  PeriodReadings r;
  ASSERT_TRUE(table.Read(96 * 31 * 15, r).ok());
  ASSERT_EQ(r.IntervalEnergy.size(), 96u * 31);
  double sum = 0;
  for (std::size_t k = 0; k < r.IntervalEnergy.size(); ++k) {
    sum += r.IntervalEnergy[k];
    // Rows start at k = -2, so rows[k + 2] is the reading at the start of quarter k and rows[k +
    // 3] the one at its end.
    ASSERT_DOUBLE_EQ(r.IntervalEnergy[k], *rows[k + 3].reading - *rows[k + 2].reading) << k;
  }
  EXPECT_DOUBLE_EQ(sum, r.EndReading - r.StartReading);
}

TEST(ReadPeriodReadings, RefusedPeriodsLeaveTheResult) {
  MeterTable table;
  table.Write({{0, 1}, {15, 2}});
  PeriodReadings r;
  // A marker value: a refused call must not overwrite it.
  r.StartReading = 77;
  const struct {
    const char* name;
    // Both in minutes after S. An end at minute 7 falls on the same mark as the start, which
    // leaves no quarter to read.
    double start, end;
  } refused[] = {{"E before S", 15, 0},
                 {"E equal to S", 0, 0},
                 {"E within the same mark", 0, 7},
                 {"past 400 days", 0, 400.0 * 1440 + 15},
                 {"not a date", 0, NAN}};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    // Read takes the end before the start, the reverse of the order in the struct.
    EXPECT_FALSE(table.Read(c.end, r, 0, c.start).ok());
    EXPECT_EQ(r.StartReading, 77);
  }
  // The limit itself is allowed: exactly 400 days give 400 * 96 = 38400 quarters, while one
  // quarter more was refused above.
  EXPECT_TRUE(table.Read(400.0 * 1440, r).ok());
  EXPECT_EQ(r.IntervalEnergy.size(), 400u * 96);
}

// A reading that is no number (another program wrote it) leaves the period
// unread: its intervals never pass for nothing consumed.
TEST(ReadPeriodReadings, AReadingThatIsNoNumberFailsTheRead) {
  // SQLite turns a literal too large for a double into infinity, so the two texts store plus and
  // minus infinity.
  for (const char* odd : {"9e999", "-9e999"}) {
    MeterTable table;
    table.Write({{0, 1}, {15, 2}, {30, 3}});
    // The change is made from outside with SQLite, past the database layer. It replaces the middle
    // reading, 2, so valid records stand on both sides of the odd one. Error output is merged into
    // the text shown if the command fails.
    const CommandOutput w = RunCommand(
        "/usr/bin/python3 -c \"import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); "
        "c.execute('UPDATE \\\"Medições\\\" SET \\\"Tot Ep+\\\" = " +
        std::string(odd) + " WHERE \\\"Tot Ep+\\\" = 2'); c.commit()\" '" + table.Path() + "' 2>&1");
    ASSERT_TRUE(w.Ok()) << w.Text;
    PeriodReadings r;
    const DaoStatus s = table.Read(30, r);
    EXPECT_FALSE(s.ok()) << odd;
    EXPECT_EQ(s.number(), kDaoErrTypeMismatch);
  }
}

TEST(ReadPeriodReadings, MissingTableFails) {
  TempDir dir;
  const std::string path = (dir / "empty.mdb").string();
  // The file exists and opens, and holds a different table, so the failure has to come from the
  // read and not from opening.
  ASSERT_TRUE(DatabaseCreate(path, {MakeTable("Outra", {{"Data", SchemaType::Date}})}).ok());
  DaoResult<DaoDatabase> db = DaoDatabase::Open(path);
  ASSERT_TRUE(db.ok());
  PeriodReadings r;
  EXPECT_FALSE(ReadPeriodReadings(*db, S, S + 1, r, 0).ok());
}

TEST(PeriodReadingsCache, RemembersThePeriodOnlyAfterSuccess) {
  MeterTable table;
  table.Write({{0, 100}, {15, 110}});
  PeriodReadingsCache cache;
  ASSERT_TRUE(cache.Get(table.Path(), S, S + 15 * kMinute, 0).ok());
  EXPECT_EQ(cache.Readings().IntervalEnergy, std::vector<double>{10});

  // The same period is not read again, another one is.
  table.Write({{30, 130}});
  // The new row lies outside this period, so the end reading stays 110; the longer period below
  // takes it in as 130.
  ASSERT_TRUE(cache.Get(table.Path(), S, S + 15 * kMinute, 0).ok());
  EXPECT_EQ(cache.Readings().EndReading, 110);
  ASSERT_TRUE(cache.Get(table.Path(), S, S + 30 * kMinute, 0).ok());
  EXPECT_EQ(cache.Readings().EndReading, 130);

  // A failed read keeps the readings and forgets nothing it did not read.
  EXPECT_FALSE(cache.Get(table.Path() + ".missing", S, S + 15 * kMinute, 0).ok());
  EXPECT_EQ(cache.Readings().EndReading, 130);
  ASSERT_TRUE(cache.Get(table.Path(), S, S + 15 * kMinute, 0).ok());
  EXPECT_EQ(cache.Readings().EndReading, 110);

  // The new row is stored last although its stamp lies between the others. Invalidate forces a
  // fresh read of the same period, and the record on the mark at minute 15 still decides the
  // result: 110 - 100 = 10.
  table.Write({{10, 105}});
  cache.Invalidate();
  ASSERT_TRUE(cache.Get(table.Path(), S, S + 15 * kMinute, 0).ok());
  EXPECT_EQ(cache.Readings().IntervalEnergy, std::vector<double>{10});
  EXPECT_EQ(cache.Readings().EndReading, 110);
}

}  // namespace
}  // namespace vexor::test
