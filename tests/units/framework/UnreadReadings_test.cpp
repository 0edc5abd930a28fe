// The days a period read in part still lacks, as the bills, reports and
// exportations name them.
#include "units/framework/UnreadReadings.h"

#include <gtest/gtest.h>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"

namespace vexor {
namespace {

// Both tests count in days from this serial, so a fraction added to it is a time of day and kDay +
// 31 is the first of November.
const double kDay = DateSerial(2026, 10, 1);

TEST(UnreadReadings, DaysWithoutAnIntervalAreListedOnceUpToTheEnd) {
  struct Case {
    const char* name;
    std::vector<double> ends;  // interval ends stored, as days after kDay
    double until;              // days after kDay
    std::vector<double> days;  // days after kDay
  };
  // Gives the 96 quarter-hour ends of day d, from d + 1/96 up to d + 1, so the last end of a day
  // has the value of the next day's midnight.
  const auto wholeDay = [](int d) {
    std::vector<double> e;
    for (int q = 1; q <= 96; ++q) e.push_back(d + q / 96.0);
    return e;
  };
  std::vector<double> all;
  for (int d = 0; d < 4; ++d) {
    const std::vector<double> e = wholeDay(d);
    all.insert(all.end(), e.begin(), e.end());
  }
  std::vector<double> lastIntervalGone = all;
  lastIntervalGone.pop_back();  // the one that ends at midnight belongs to the day before
  // Drops only the ends above 1 and up to 2. The end at exactly 1 stays because it closes day 0,
  // and the one at exactly 2 goes because it closes day 1.
  std::vector<double> secondDayGone;
  for (double e : all)
    if (e <= 1 || e > 2) secondDayGone.push_back(e);
  // One missing interval is enough to list a day: day 3 keeps 95 of its 96 ends and is still
  // named. With until at 1 nothing after day 0 is expected yet, while 1.5 means day 1 has begun
  // and lacks readings.
  const Case cases[] = {
      {"whole", all, 4, {}},
      {"nothing", {}, 4, {0, 1, 2, 3}},
      {"midnight's interval", lastIntervalGone, 4, {3}},
      {"a day", secondDayGone, 4, {1}},
      {"not yet due", wholeDay(0), 1, {}},
      {"due in part", wholeDay(0), 1.5, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> ends;
    for (double e : c.ends) ends.push_back(kDay + e);
    std::vector<double> expected;
    for (double d : c.days) expected.push_back(kDay + d);
    EXPECT_EQ(expected, DaysWithoutReadings(kDay, kDay + 4, ends, kDay + c.until));
  }
}

TEST(UnreadReadings, TextsNameTheUnitThePeriodAndWhy) {
  // The status text brings its own full stop, which must move behind the closing parenthesis and
  // not appear twice.
  const std::string unread =
      UnreadPeriodText("Loja Gama 2", kDay, kDay + 31, DaoStatus(kDaoErrUnrecognisedFormat, "Arquivo danificado."));
  EXPECT_EQ(unread, "\"Loja Gama 2\": as medições de " + FormatGeneralDate(kDay) + " a " +
                        FormatGeneralDate(kDay + 31) + " não puderam ser lidas (Erro 3343: Arquivo danificado).");
  // Consecutive days join into one range, so 0, 1 and 2 read as "first a last", while day 5 stands
  // alone after a comma.
  const std::string awaited = AwaitingRestoreText("Loja Alfa", {kDay, kDay + 1, kDay + 2, kDay + 5});
  EXPECT_EQ(awaited, "\"Loja Alfa\": faltam as medições de " + FormatGeneralDate(kDay) + " a " +
                         FormatGeneralDate(kDay + 2) + ", " + FormatGeneralDate(kDay + 5) +
                         ", que a restauração em andamento traz de volta do servidor.");
  EXPECT_EQ(AwaitingRestoreText("Loja Alfa", {kDay}, true),
            "\"Loja Alfa\": faltam as medições de " + FormatGeneralDate(kDay) +
                ", que a restauração em andamento traz de volta do servidor. O servidor não foi alcançado desde a "
                "perda.");
}

}  // namespace
}  // namespace vexor
