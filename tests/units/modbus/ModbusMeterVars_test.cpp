// Current values and the load profile from stored rows.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

#include "common/DaySerial.h"
#include "common/Intervals.h"
#include "units/modbus/ModbusMeterVars.h"
#include "units/modbus/meter_fixture.h"

namespace vexor {
namespace {

// Checks how stored meter totals become quarter-hour load records and how one reading becomes the
// current values, including power factors and the variable maps. The load cases build rows of date
// and cumulative energies, mostly through Boundaries, run them through Day and look at single
// fields of the flat result through Profile. Dates are day numbers with the time as a fraction, so
// a quarter hour is 1/96. The tests share no mutable state and can run in any order.
constexpr double kQuarter = 1.0 / 96;

struct Profile {
  std::vector<double> v;
  // The result is one flat array, record after record, so the division gives whole records. F does
  // no bounds check, which is why most checks assert the count before they index.
  std::size_t Count() const { return v.size() / kLoadProfileFields; }
  double F(std::size_t record, std::size_t field) const { return v[record * kLoadProfileFields + field]; }
};

Profile Day(const std::vector<MeterRow>& rows) {
  return {LoadProfile(test::kMeterTestDay, test::kMeterTestDay + 1, rows, ModbusEnergyCombination::DirectionsAdded)};
}

// Rows at the boundaries from..to (quarter-hour numbers of the day), Ep+ rising 100 Wh each.
std::vector<MeterRow> Boundaries(int from, int to, const std::function<bool(int)>& skip = {}) {
  std::vector<MeterRow> rows;
  for (int q = from; q <= to; ++q)
    if (!skip || !skip(q)) rows.push_back({test::kMeterTestDay + q * kQuarter, {q * 100.0, 0, q * 50.0, 0}});
  return rows;
}

TEST(ModbusMeterLoadProfile, EdgeCases) {
  struct Case {
    const char* name;
    std::vector<MeterRow> rows;
    // Must return void, because ASSERT_EQ leaves the function it stands in with a plain return. A
    // fatal failure thus ends only its own case, and the loop goes on to the next.
    std::function<void(const Profile&)> check;
  } cases[] = {
      {"empty table", {}, [](const Profile& p) { EXPECT_EQ(p.Count(), 0u); }},
      {"a single row", {{test::MeterTestAt(10, 0), {5, 0, 0, 0}}}, [](const Profile& p) { EXPECT_EQ(p.Count(), 0u); }},
      {"all 97 readings", Boundaries(0, 96),
       [](const Profile& p) {
         ASSERT_EQ(p.Count(), 96u);
         double sum = 0;
         for (std::size_t r = 0; r < 96; ++r) {
           EXPECT_EQ(p.F(r, 1), 2);
           // A record carries the end of its window, hence r + 1. The times are sums of inexact
           // fractions of a day, so they are compared to the second.
           EXPECT_TRUE(SameSecond(p.F(r, 0), test::kMeterTestDay + static_cast<double>(r + 1) * kQuarter));
           sum += p.F(r, 8);
         }
         // Field 15 is the running sum of field 8 over the records so far, here 9600.
         EXPECT_DOUBLE_EQ(p.F(95, 15), sum);
         EXPECT_NEAR(p.F(0, 10), 400, 1e-6);  // 100 Wh in a quarter hour
       }},
      {"a day without readings between the days around it",
       {{test::kMeterTestDay - 0.5, {0, 0, 0, 0}}, {test::kMeterTestDay + 1.5, {9600, 0, 0, 0}}},
       [](const Profile& p) {
         ASSERT_EQ(p.Count(), 96u);
         for (std::size_t r = 0; r < 95; ++r) EXPECT_EQ(p.F(r, 1), 0) << r;
         // The 9600 Wh lie 48 hours apart, so the day gets an even 200 W. Field 1 is 0 on the
         // filled records and 4 on the last one, where a measured record has 2.
         EXPECT_EQ(p.F(95, 1), 4);
         for (std::size_t r = 1; r < 96; ++r) EXPECT_NEAR(p.F(r, 10), p.F(0, 10), 1e-6) << r;
       }},
      {"first reading at 08:00", Boundaries(32, 96),
       [](const Profile& p) {
         // The first reading is only the base for a difference: windows 32 to 95 make 64 records,
         // the first ending at 08:15.
         ASSERT_EQ(p.Count(), 64u);
         EXPECT_TRUE(SameSecond(p.F(0, 0), test::MeterTestAt(8, 15)));
       }},
      {"10:15, 10:30 and 10:45 missing", Boundaries(0, 96, [](int q) { return q >= 41 && q <= 43; }),
       [](const Profile& p) {
         for (std::size_t r = 40; r <= 42; ++r) EXPECT_EQ(p.F(r, 1), 0) << r;
         // Record 43 ends at 11:00, where a reading exists again. The rise from 4000 to 4400 since
         // 10:00 is spread evenly over four windows, 100 Wh each.
         EXPECT_EQ(p.F(43, 1), 4);
         for (std::size_t r = 40; r <= 43; ++r) EXPECT_NEAR(p.F(r, 8), 100, 1e-6) << r;
       }},
      {"last reading at 16:00", Boundaries(0, 64),
       [](const Profile& p) {
         // Nothing is extrapolated past the last reading, so the records stop at 16:00.
         ASSERT_EQ(p.Count(), 64u);
         EXPECT_TRUE(SameSecond(p.F(63, 0), test::MeterTestAt(16, 0)));
       }},
      {"the reading before lies two days back",
       {{test::kMeterTestDay - 2 + 0.25, {0, 0, 0, 0}}, {test::MeterTestAt(0, 15), {4800 * 1.75 + 100, 0, 0, 0}}},
       [](const Profile& p) {
         ASSERT_EQ(p.Count(), 1u);
         // From 06:00 two days earlier to 00:15 is 42.25 hours, so 8500 Wh give about 201 W. The
         // average runs over the whole gap, not just the part inside the day.
         const double hours = (test::MeterTestAt(0, 15) - (test::kMeterTestDay - 2 + 0.25)) * 24;
         EXPECT_NEAR(p.F(0, 10), (4800 * 1.75 + 100) / hours, 1e-6);
       }},
      {"two readings in one window: the later counts",
       {{test::MeterTestAt(0, 0), {0, 0, 0, 0}},
        {test::MeterTestAt(0, 13), {70, 0, 0, 0}},
        {test::MeterTestAt(0, 16), {100, 0, 0, 0}}},
       [](const Profile& p) {
         ASSERT_EQ(p.Count(), 1u);
         // Both 00:13 and 00:16 fall to the 00:15 boundary. Fields 3 and 4 keep the actual time
         // and total of the reading used.
         EXPECT_EQ(p.F(0, 4), 100);
         EXPECT_TRUE(SameSecond(p.F(0, 3), test::MeterTestAt(0, 16)));
       }},
      {"a decreasing total",
       {{test::MeterTestAt(0, 0), {500, 0, 0, 0}},
        {test::MeterTestAt(0, 15), {600, 0, 0, 0}},
        {test::MeterTestAt(0, 30), {100, 0, 0, 0}}},
       [](const Profile& p) {
         ASSERT_EQ(p.Count(), 2u);
         // A falling total is passed on with its sign, neither clamped nor dropped: the running
         // sum goes from 100 to -400.
         EXPECT_EQ(p.F(1, 8), -500);
         EXPECT_LT(p.F(1, 10), 0);
         EXPECT_EQ(p.F(1, 15), -400);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check(Day(c.rows));
  }
  // A span of zero length gives no records even though the rows cover that instant.
  EXPECT_TRUE(LoadProfile(test::MeterTestAt(10, 0), test::MeterTestAt(10, 0), Boundaries(0, 96),
                          ModbusEnergyCombination::DirectionsAdded)
                  .empty());
}

// A buffer lent for its storage gives nothing of what it held, larger or smaller.
TEST(ModbusMeterLoadProfile, ALentBufferLeavesNoTrace) {
  // Leaving out every seventh boundary, from 3 on, mixes measured and filled records, so both ways
  // of writing a record meet the old contents.
  const std::vector<MeterRow> rows = Boundaries(0, 96, [](int q) { return q % 7 == 3; });
  const std::vector<double> fresh =
      LoadProfile(test::kMeterTestDay, test::kMeterTestDay + 1, rows, ModbusEnergyCombination::DirectionsAdded);
  ASSERT_FALSE(fresh.empty());
  // One size forces the buffer to grow and the other to shrink; a field left unwritten would show
  // as -7, and a wrong length would fail the comparison too.
  for (const std::size_t held : {std::size_t{5}, fresh.size() * 3}) {
    SCOPED_TRACE(held);
    EXPECT_EQ(LoadProfile(test::kMeterTestDay, test::kMeterTestDay + 1, rows, ModbusEnergyCombination::DirectionsAdded,
                          0, std::vector<double>(held, -7.0)),
              fresh);
  }
  EXPECT_TRUE(LoadProfile(test::MeterTestAt(10, 0), test::MeterTestAt(10, 0), rows,
                          ModbusEnergyCombination::DirectionsAdded, 0, fresh)
                  .empty());
}

TEST(ModbusMeterLoadProfile, DirectionsAddedOrSubtracted) {
  const std::vector<MeterRow> rows{{test::MeterTestAt(0, 0), {0, 0, 0, 0}},
                                   {test::MeterTestAt(0, 15), {100, 40, 30, 10}}};
  const auto added =
      LoadProfile(test::kMeterTestDay, test::kMeterTestDay + 1, rows, ModbusEnergyCombination::DirectionsAdded);
  const auto subtracted =
      LoadProfile(test::kMeterTestDay, test::kMeterTestDay + 1, rows, ModbusEnergyCombination::DirectionsSubtracted);
  // Indexes 8 and 9 lie in the first record: 100 + 40 and 30 + 10 when added, 100 - 40 and 30 - 10
  // when subtracted.
  EXPECT_EQ(added[8], 140);
  EXPECT_EQ(added[9], 40);
  EXPECT_EQ(subtracted[8], 60);
  EXPECT_EQ(subtracted[9], 20);
}

TEST(ModbusMeterPowerFactor, SignedByQOverP) {
  struct Case {
    // The size is P / sqrt(P² + Q²), as in 10 / sqrt(125) = 0.894, with the sign of Q / P. With P
    // at zero the result is 1 or -1 by the sign of Q, and 1 when both are zero.
    double P, Q, fp;
  } cases[] = {{1000, -426, -0.92}, {10, -5, -0.894}, {0, -5, -1}, {0, 0, 1}, {0, -1, -1}, {10, 5, 0.894}};
  for (const Case& c : cases) EXPECT_NEAR(SignedPowerFactor(c.P, c.Q), c.fp, 0.0005) << c.P << " " << c.Q;
  EXPECT_NEAR(-426 - ReferenceTangent() * 1000, -852, 0.5);
  // This is the tangent belonging to a power factor of 0.92, and it is positive.
  EXPECT_NEAR(ReferenceTangent(), 0.42599821613620475, 1e-12);
}

TEST(ModbusMeterCurrentValues, FromTheReadingAndTheLastRow) {
  ReadingRecord r{};
  r[kRecReadingDate] = test::MeterTestAt(10, 7, 30);
  r[kRecRecordDate] = test::MeterTestAt(10, 0);
  r[kRecEpPos] = 1250;
  r[kRecEpNeg] = 0;
  r[kRecEqPos] = 0;
  r[kRecEqNeg] = 0;
  r[kRecRecordTotals] = 1000;
  const ReadingRecord v = VarsCalculate(r, 2, 3, kABBM1M30Model);
  // 1250 - 1000, unchanged by the ratios 2 and 3: the energy totals are not scaled, unlike the
  // phase values in the next test.
  EXPECT_NEAR(v[7], 250, 1e-9);
  EXPECT_NEAR(v[9], 2000, 1e-6);  // 250 Wh in 7.5 minutes
  EXPECT_EQ(v[12], 1);
  // Without any phase power the factors fall back to 1 rather than to 0 or NaN.
  for (std::size_t i : {26, 27, 28, 29}) EXPECT_EQ(v[i], 1) << i;
  for (std::size_t i : {14, 15, 31, 42}) EXPECT_EQ(v[i], 0) << i;
  // The same instant for both: no demand.
  r[kRecRecordDate] = r[kRecReadingDate];
  const ReadingRecord z = VarsCalculate(r, 1, 1, kABBM1M30Model);
  // The total is still 250 above the stored row, so a plain division by the zero elapsed time
  // would give infinity.
  EXPECT_EQ(z[9], 0);
  EXPECT_EQ(z[10], 0);
  EXPECT_EQ(z[11], 0);
  EXPECT_EQ(z[12], 1);
  EXPECT_EQ(z[13], 0);
}

TEST(ModbusMeterCurrentValues, PhaseValuesScaledByTheTransformers) {
  ReadingRecord r{};
  r[15] = 100;
  r[19] = -50;
  r[32] = r[33] = r[34] = 10;
  r[43] = 2;
  const ReadingRecord v = VarsCalculate(r, 2, 3, kABBM1M30Model);
  EXPECT_EQ(v[15], 600);
  // Only one phase is set, so the sum in entry 14 equals entry 15: 100 * 2 * 3. Entry 18 sums the
  // reactive side in the same way.
  EXPECT_EQ(v[14], 600);
  EXPECT_EQ(v[18], -300);
  EXPECT_NEAR(v[23], std::sqrt(600.0 * 600 + 300 * 300), 1e-9);
  EXPECT_LT(v[27], 0);
  // The mean of the three inputs times the first ratio, 10 * 2; their sum would give 60. Entry 43
  // takes only the second ratio, 2 * 3.
  EXPECT_EQ(v[31], 20);
  EXPECT_EQ(v[43], 6);
}

TEST(ModbusMeterVarsMaps, SizesAndUnknownSets) {
  EXPECT_EQ(ModbusMeterVarsMap(-1).size(), kReadingFields);
  EXPECT_EQ(ModbusMeterVarsMap(0).size(), kLoadProfileFields);
  EXPECT_EQ(ModbusMeterVarsMap(4).size(), 5u);
  // A set number outside the known ones yields an empty map instead of an error, so callers must
  // check before indexing.
  EXPECT_TRUE(ModbusMeterVarsMap(5).empty());
  EXPECT_TRUE(ModbusMeterVarsMap(-2).empty());
  EXPECT_EQ(ModbusMeterVarsMap(-1)[50], -2);
  EXPECT_EQ(ModbusMeterVarsMap(0)[14], 208);
}

}  // namespace
}  // namespace vexor
