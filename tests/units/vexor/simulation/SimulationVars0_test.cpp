// Interval variables read from a registrar database and derived.
#include "units/vexor/simulation/SimulationVars0.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/DaySerial.h"
#include "simulation_fixture.h"
#include "support/TempDir.h"
#include "units/vexor/simulation/SimulationPars.h"

namespace vexor {
namespace {

using test::PulseOctets;
using test::SettingsText;

using test::kQuarter;

// Run loads the settings first and passes them on, since the derivation needs the records that
// apply to the period. It checks with EXPECT because the ASSERT macros work only in functions
// returning void. The settings are kept in pars_ for tests that look at them. At returns a pointer
// into the caller's vector, or null if no interval has that stamp, so the vector must outlive the
// pointer.
class SimulationVars0Test : public ::testing::Test {
 protected:
  // The meter's settings and the intervals, then the derived period.
  std::vector<SimulationVars0> Run(double start, double end, bool primitive = false,
                                   const std::vector<std::int32_t>& holidays = {}) {
    std::vector<SimulationPars> pars;
    EXPECT_TRUE(SimulationGetPars(unit_, 0, start, end, pars).ok());
    std::vector<SimulationVars0> vars;
    EXPECT_TRUE(SimulationGetVars0(unit_, start, end, pars, vars, holidays, primitive).ok());
    pars_ = pars;
    return vars;
  }
  const SimulationVars0* At(const std::vector<SimulationVars0>& vars, double date) {
    for (const SimulationVars0& v : vars)
      if (SameSecond(v.IntervalDate, date)) return &v;
    return nullptr;
  }

  test::TempDir dir_;
  test::SimulationDb db_{(dir_ / "000001.mdb").string()};
  test::TestSimulationUnit unit_{db_.Path(), 1};
  std::vector<SimulationPars> pars_;
};

TEST_F(SimulationVars0Test, OneDayAndItsMarginsAgreeWithAnIndependentReader) {
  db_.AddSettings(1, DateSerial(2024, 1, 1), SettingsText({{"K", " 1.5"}, {"Perdas de transformação %", " 2"}}));
  const double day = DateSerial(2024, 3, 4);
  std::vector<test::IntervalRow> rows;
  // The rows reach well beyond the day on both sides, from 21:15 the evening before to 03:45 the
  // morning after, so the margins have data and the cut at the day's ends is really exercised.
  for (int k = -12; k <= 110; ++k)
    rows.push_back({day + (k + 1) * kQuarter, PulseOctets(100 + (k * 37) % 251, 7 * k + 90)});
  db_.AddIntervals(1, rows);

  const auto vars = Run(day, day + 1);
  // A day has 96 intervals stamped by their end, so it runs from 00:15 to midnight of the next
  // day.
  ASSERT_EQ(96u, vars.size());
  EXPECT_TRUE(SameSecond(day + kQuarter, vars.front().IntervalDate));
  EXPECT_TRUE(SameSecond(day + 1, vars.back().IntervalDate));
  double sum = 0;
  for (const SimulationVars0& v : vars) sum += v.ActiveEnergy;
  // The day's energy accumulates, so the last interval must hold the sum of all 96.
  test::ExpectRel(sum, vars.back().DayActiveEnergy, 1e-12);

  std::ostringstream script;
  // Seventeen significant digits carry a double through text without loss.
  script.precision(17);
  // The query adds the pulses straight from the table, low octet first, and applies K = 1.5 and
  // the 2 % losses as 1.02. The limits are widened by 1e-4 day, about 9 seconds, so rounding in a
  // stored date cannot drop the first or last row.
  script << "lo, hi = " << day + kQuarter - 1e-4 << ", " << day + 1 + 1e-4 << "\n"
         << "s = sum((r[1] * 256 + r[0]) * 1.5 * 1.02 for r in con.execute("
            "'SELECT \"Octeto 4\", \"Octeto 5\" FROM \"Medidor 1 - medições\" WHERE \"Data\" > ? AND \"Data\" <= ?',"
            " (lo, hi)))\nprint(repr(s))\n";
  const double independent = std::stod(test::PythonSqlite(db_.Path(), script.str()));
  test::ExpectRel(independent, sum, 1e-12);

  const auto primitive = Run(day, day + 1, true);
  // The primitive result keeps four intervals of margin on each side: 96 + 8 = 104. Its derived
  // values, such as the apparent demand, are still 0.
  ASSERT_EQ(104u, primitive.size());
  EXPECT_TRUE(SameSecond(day - TimeSerial(0, 45, 0), primitive.front().IntervalDate));
  EXPECT_TRUE(SameSecond(day + 1 + TimeSerial(1, 0, 0), primitive.back().IntervalDate));
  EXPECT_EQ(0, primitive.front().ApparentDemand);
}

TEST_F(SimulationVars0Test, PulsesToDemandsAndEnergies) {
  const double t = DateSerial(2024, 3, 4) + TimeSerial(10, 15, 0);
  // The fourth and fifth octets hold the active pulses, low octet first: 44 + 1 * 256 = 300. With
  // K = 1 that is the energy of the interval, and four intervals to the hour make a demand of
  // 1200.
  db_.AddIntervals(1, {{t, {0, 0, 0, 44, 1, 0, 0, 0, 0}}});
  db_.AddSettings(1, DateSerial(2024, 1, 1), SettingsText({{"K", " 1"}}));
  auto vars = Run(t - kQuarter, t);
  ASSERT_EQ(1u, vars.size());
  EXPECT_EQ(1200, vars[0].ActiveDemand);
  EXPECT_EQ(300, vars[0].ActiveEnergy);
  EXPECT_EQ(1, vars[0].PowerFactor);

  db_.AddSettings(1, DateSerial(2024, 2, 1), SettingsText({{"K", " 1"}, {"Perdas de transformação %", " 2"}}));
  // The period is the same as before, so without this the cached settings would be used and the
  // new row, with its 2 % losses, would not be seen.
  unit_.ParsCacheStale = true;
  vars = Run(t - kQuarter, t);
  ASSERT_EQ(1u, vars.size());
  test::ExpectRel(1224, vars[0].ActiveDemand, 1e-12);
}

TEST_F(SimulationVars0Test, ReactiveWindowCorrections) {
  const double t = DateSerial(2024, 3, 4) + TimeSerial(10, 15, 0);
  // Four equal rows fill the hour from 10:00 to 11:00, so the hourly values are the same in each
  // interval. Active and reactive pulses are equal, which makes the power factor 1 / sqrt(2).
  db_.AddIntervals(1, test::QuarterHourRows(t, t + 3 * kQuarter, PulseOctets(2500, 2500)));
  db_.AddSettings(1, DateSerial(2024, 1, 1), SettingsText({{"K", " 1"}}));
  const auto vars = Run(t - kQuarter, t + 3 * kQuarter);
  ASSERT_EQ(4u, vars.size());
  for (const SimulationVars0& v : vars) {
    test::ExpectRel(0.7071067811865476, v.HourlyPowerFactor, 1e-12);
    // The reference is the default 0.92. The corrected demand is 10000 * 0.92 / 0.7071 = 13010.76,
    // and the excess energy is 2500 * (0.92 / 0.7071 - 1) = 752.69. The capacitive correction is
    // the reactive demand beyond what 0.92 allows: 10000 - 10000 * 0.4260 = 5740.02.
    test::ExpectRel(13010.764773832474, v.CorrectedDemand, 1e-12);
    test::ExpectRel(752.6911934581187, v.ExcessReactiveEnergy, 1e-12);
    test::ExpectRel(5740.017838637952, v.CapacitiveCorrection, 1e-12);
    EXPECT_EQ(10000, v.ActiveDemand);
  }
}

TEST_F(SimulationVars0Test, ScheduledPostsSeasonsWeekendsAndHolidays) {
  db_.AddSettings(1, DateSerial(2024, 1, 1),
                  SettingsText({{"K", " 1"},
                                {"Posto horário do medidor P", "False"},
                                {"Posto horário do medidor FPC", "False"},
                                {"Início posto horário FPC", "23:30:00"}}));
  const double monday = DateSerial(2024, 3, 4);
  const double june = DateSerial(2024, 6, 3);
  // Each block runs from 18:00 the day before to 06:00 the day after, since the capacitive window
  // crosses midnight.
  for (double d : {monday, june, monday + 5})
    db_.AddIntervals(1, test::QuarterHourRows(d - 0.25, d + 1.25, PulseOctets(10, 1, 128)));
  struct Case {
    double date;
    double post;
  };
  const std::vector<std::int32_t> none;
  // The stamps lie on both sides of each edge. The default peak runs from 18:07:30 to 21:07:29, so
  // 18:15 and 21:00 are peak while 18:00 and 21:15 are not. The capacitive window set to 23:30
  // likewise begins with the 23:45 stamp and ends with 05:30. In June the posts are 4 higher, and
  // on Saturday the peak hour counts as off-peak, 2.
  for (const Case& c : {Case{monday + TimeSerial(19, 0, 0), 1}, Case{monday + TimeSerial(18, 0, 0), 2},
                        Case{monday + TimeSerial(18, 15, 0), 1}, Case{monday + TimeSerial(21, 0, 0), 1},
                        Case{monday + TimeSerial(21, 15, 0), 2}, Case{monday + TimeSerial(23, 30, 0), 2},
                        Case{monday + TimeSerial(23, 45, 0), 3}, Case{monday + 1, 3},
                        Case{monday + 1 + TimeSerial(5, 30, 0), 3}, Case{monday + 1 + TimeSerial(5, 45, 0), 2},
                        Case{june + TimeSerial(19, 0, 0), 5}, Case{june + TimeSerial(23, 45, 0), 7},
                        Case{june + 1 + TimeSerial(5, 45, 0), 6}, Case{monday + 5 + TimeSerial(19, 0, 0), 2}}) {
    // Midnight closes the day before, so a little over a minute is taken off before rounding down.
    // The stamp monday + 1 then falls in Monday's run.
    const double day = std::floor(c.date - 0.001);
    const auto vars = Run(day, day + 1);
    const SimulationVars0* v = At(vars, c.date);
    ASSERT_NE(nullptr, v) << FormatYmdHms(c.date);
    EXPECT_EQ(c.post, v->Post) << FormatYmdHms(c.date);
  }
  // A holiday moves the peak off-peak.
  const auto holiday = Run(monday, monday + 1, false, {static_cast<std::int32_t>(monday)});
  // Holidays are whole day serials, and the same 19:00 that was post 1 above is now 2.
  EXPECT_EQ(2, At(holiday, monday + TimeSerial(19, 0, 0))->Post);
}

TEST_F(SimulationVars0Test, HolidaysFromTheMeterKeepTheMetersPeak) {
  db_.AddSettings(1, DateSerial(2024, 1, 1),
                  SettingsText({{"K", " 1"},
                                {"Posto horário do medidor P", "False"},
                                {"Feriado do medidor", "True"},
                                {"Período sazonal", " 1"}}));
  const double monday = DateSerial(2024, 3, 4);
  // The last argument is the post recorded by the meter, 1 in every row, including noon, which
  // lies outside the scheduled peak.
  db_.AddIntervals(1, test::QuarterHourRows(monday + 0.5, monday + 0.9, PulseOctets(10, 1, 0, 1)));
  const auto vars = Run(monday, monday + 1, false, {static_cast<std::int32_t>(monday)});
  // Noon can be post 1 only if the meter's own post is used, and at 19:00 the list of holidays
  // does not override it.
  EXPECT_EQ(1, At(vars, monday + TimeSerial(12, 0, 0))->Post);
  EXPECT_EQ(1, At(vars, monday + TimeSerial(19, 0, 0))->Post);
  ASSERT_EQ(1u, pars_.size());
  // The text says "False" for the peak, but taking holidays from the meter turns this switch on.
  EXPECT_TRUE(pars_[0].PeakFromMeter);
}

TEST_F(SimulationVars0Test, MissingIntervalFilledFromItsInterruption) {
  const double t = DateSerial(2024, 3, 4) + TimeSerial(10, 15, 0);
  db_.AddSettings(1, DateSerial(2024, 1, 1), SettingsText({{"K", " 1"}}));
  // The rows for 10:30 and 11:00 are missing. The interruption lasts from 10:20 to 10:55, so it
  // begins inside the first gap and ends inside the second.
  db_.AddIntervals(
      1, {{t, PulseOctets(5, 0)}, {t + 2 * kQuarter, PulseOctets(5, 0)}, {t + 4 * kQuarter, PulseOctets(5, 0)}});
  db_.AddInterruption(t + TimeSerial(0, 5, 0), t + TimeSerial(0, 40, 0), t + TimeSerial(0, 7, 0), {16, 1, 9, 0, 0, 0});
  const auto vars = Run(t - kQuarter, t + 4 * kQuarter);
  ASSERT_EQ(4u, vars.size());
  const SimulationVars0* filled = At(vars, t + kQuarter);
  ASSERT_NE(nullptr, filled);
  // The 9 pulses recorded with the interruption give 9 * 4 = 36, and its flag octet of 16 sets the
  // billing flag.
  EXPECT_EQ(36, filled->ActiveDemand);
  EXPECT_EQ(1, filled->BillingFlag);
  // Only the interval in which the interruption began is filled. The gap at 11:00 remains, so four
  // of the five intervals come back.
  EXPECT_EQ(nullptr, At(vars, t + 3 * kQuarter));
  // The interruption travels with the interval it began in.
  ASSERT_EQ(1u, filled->Interruptions.size());
  EXPECT_TRUE(SameSecond(t + TimeSerial(0, 5, 0), filled->Interruptions[0][0]));
}

TEST_F(SimulationVars0Test, DefaultRecordToleranceByStartDate) {
  for (double start : {DateSerial(2010, 9, 14), DateSerial(2010, 9, 15)})
    db_.AddIntervals(1, test::QuarterHourRows(start + kQuarter, start + 1, PulseOctets(10, 1)));
  // There are no settings rows, so the tolerance of the default record depends on the start of the
  // period: 10 % up to 14 September 2010 and 5 % from the 15th.
  EXPECT_EQ(0.10, Run(DateSerial(2010, 9, 14), DateSerial(2010, 9, 15))[0].DemandTolerance);
  EXPECT_EQ(0.05, Run(DateSerial(2010, 9, 15), DateSerial(2010, 9, 16))[0].DemandTolerance);
}

TEST(SimulationVars0Virtual, MembersAddWithTheirFactorsAndFlagsFromTheMaster) {
  test::TempDir dir;
  test::SimulationDb registrar((dir / "000001.mdb").string());
  test::SimulationDb own((dir / "000001-000002.mdb").string(), true);
  const double t = DateSerial(2024, 3, 4) + TimeSerial(10, 15, 0);
  registrar.AddSettings(1, DateSerial(2024, 1, 1), SettingsText({{"K", " 1"}}));
  registrar.AddSettings(2, DateSerial(2024, 1, 1), SettingsText({{"K", " 1"}}));
  own.AddSettings(0, DateSerial(2024, 1, 1), SettingsText({{"Período sazonal", " 1"}}));
  // The members overlap in the middle two intervals only. The first interval has a row of the
  // first member alone and the last one a row of the second alone.
  registrar.AddIntervals(1, test::QuarterHourRows(t, t + 2 * kQuarter, PulseOctets(100, 0, 16 | 128)));
  registrar.AddIntervals(2, test::QuarterHourRows(t + kQuarter, t + 3 * kQuarter, PulseOctets(30, 0, 0, 1)));
  test::TestSimulationUnit a(registrar.Path(), 1), b(registrar.Path(), 2), v(own.Path(), 0);
  // The second member is subtracted, and neither is flagged as master yet.
  v.members = {{&a, 1, false}, {&b, -1, false}};
  auto run = [&] {
    std::vector<SimulationPars> pars;
    EXPECT_TRUE(SimulationGetPars(v, 0, t - kQuarter, t + 3 * kQuarter, pars).ok());
    std::vector<SimulationVars0> vars;
    EXPECT_TRUE(SimulationGetVars0(v, t - kQuarter, t + 3 * kQuarter, pars, vars, {}, true).ok());
    return vars;
  };
  auto vars = run();
  ASSERT_EQ(4u, vars.size());
  // 100 pulses make 400 and 30 make 120, so the overlap gives 400 - 120 = 280, and the last
  // interval, with only the subtracted member, -120.
  const double demand[] = {400, 280, 280, -120};
  // Flag and post follow the first member while none is master. In the last interval it has no
  // row, and both stay 0 although the second member recorded post 1.
  const double flag[] = {1, 1, 1, 0};
  const double post[] = {2, 2, 2, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(demand[i], vars[i].ActiveDemand) << i;
    EXPECT_EQ(flag[i], vars[i].BillingFlag) << i;
    EXPECT_EQ(post[i], vars[i].Post) << i;
  }
  v.members[1].Master = true;
  vars = run();
  // The new master has no row in the first interval, so the other member's flag stands there.
  // Where the master does have a row, its flag and post replace the other's.
  EXPECT_EQ(1, vars[0].BillingFlag);
  EXPECT_EQ(0, vars[1].BillingFlag);
  EXPECT_EQ(1, vars[1].Post);
  EXPECT_EQ(1, vars[3].Post);
}

}  // namespace
}  // namespace vexor
