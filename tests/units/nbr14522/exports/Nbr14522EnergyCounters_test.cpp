// The 5-minute counters of a period by quantity: channel search over the
// stored parameters answers, the code exchange, multipliers and edges; the
// counters read once and decoded for several periods and lists.
#include "units/nbr14522/exports/Nbr14522EnergyCounters.h"

#include <gtest/gtest.h>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "units/nbr14522/exports/exports_fixture.h"

namespace vexor::nbr14522 {
namespace {

using test::Hex;
using test::Parameters;

const double kDay = DateSerial(2020, 3, 15);

// Group 0 records codes a, b, c and group 3 d, e, f in "Faturamento atual";
// counters of both groups for the first hour: channel n counts 10 n + i.
struct Meter {
  explicit Meter(std::array<std::uint8_t, 3> g0, std::array<std::uint8_t, 3> g3, double K = 1, double Kv = 2,
                 double Ki = 3, const std::map<std::size_t, ByteString>& more = {})
      : cache(K, Kv, Ki) {
    cache.Put("Faturamento atual", {{"Início", kDay - 30},
                                    {"Término", kDay},
                                    {"Comando 21 (01-02-03)", Hex(Parameters(0x21, g0, 0, more))},
                                    {"Comando 21 (10-11-12)", Hex(Parameters(0x21, g3))}});
    cache.Counters(0, kDay, 12, [](int i) { return std::array<std::int32_t, 3>{10 + i, 20 + i, 30 + i}; });
    cache.Counters(3, kDay, 12, [](int i) { return std::array<std::int32_t, 3>{100 + i, 110 + i, 120 + i}; });
  }
  test::ExportCache cache;
};

TEST(Nbr14522EnergyCounters, ChannelSearchAndScaling) {
  struct Case {
    const char* what;
    std::array<std::uint8_t, 3> g0, g3;
    std::vector<std::int32_t> codes;
    std::map<std::size_t, ByteString> more;
    std::vector<double> row0;  // the first interval, per column
  };
  const std::vector<Case> cases{
      {"code 1 on channel 1: K Kv Ki", {1, 16, 17}, {20, 21, 22}, {1}, {}, {10 * 6}},
      {"a code found nowhere stays missing", {1, 16, 17}, {0, 0, 0}, {1, 20}, {}, {60, -1}},
      {"the same code twice: only the first", {1, 16, 17}, {0, 0, 0}, {1, 1}, {}, {60, -1}},
      {"group 3 reassigns code 1 while 20 is unassigned", {1, 0, 0}, {1, 20, 0}, {1, 20}, {}, {600, 660}},
      {"06 81: voltage codes read as currents, by Ki",
       {0x17, 0x18, 0x19},
       {0, 0, 0},
       {32, 33},
       {{152, Bytes({0x06, 0x81})}},
       {30, 60}},
      {"high digit 1 exchanges too", {0x20, 0, 0}, {0, 0, 0}, {23}, {{152, Bytes({0x12})}}, {20}},
      {"voltages by Kv", {0x17, 0, 0}, {0, 0, 0}, {23}, {}, {20}},
  };
  for (const Case& c : cases) {
    Meter m(c.g0, c.g3, 1, 2, 3, c.more);
    const auto r = DecodeEnergyCounters(m.cache.Path(), kDay, kDay + 1.0 / 24, c.codes);
    ASSERT_TRUE(r.ok()) << c.what;
    ASSERT_EQ(r->Rows(), 12u) << c.what;
    for (std::size_t k = 0; k < c.codes.size(); ++k) EXPECT_EQ(r->At(0, k), c.row0[k]) << c.what << " column " << k;
  }
}

TEST(Nbr14522EnergyCounters, PeriodEdgesAndZeroConstants) {
  Meter m({1, 16, 17}, {0, 0, 0});
  // A stamp at StartDate is ignored, one at EndDate fills the last row.
  const auto r = DecodeEnergyCounters(m.cache.Path(), kDay + 1.0 / 288, kDay + 3.0 / 288, {1});
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->Rows(), 2u);
  EXPECT_EQ(r->At(0, 0), (10 + 1) * 6);
  EXPECT_EQ(r->At(1, 0), (10 + 2) * 6);
  // No record past the counters: missing, not zero.
  const auto after = DecodeEnergyCounters(m.cache.Path(), kDay + 11.0 / 288, kDay + 13.0 / 288, {1});
  EXPECT_EQ(after->At(0, 0), (10 + 11) * 6);
  EXPECT_EQ(after->At(1, 0), -1);
  // Under 2.5 minutes: nothing, and the database is not opened.
  EXPECT_EQ(DecodeEnergyCounters("/nonexistent.mdb", kDay, kDay + 1.0 / 1440, {1})->Rows(), 0u);
  EXPECT_EQ(DecodeEnergyCounters("/nonexistent.mdb", kDay, kDay + 1, {})->Rows(), 0u);
  EXPECT_FALSE(DecodeEnergyCounters("/nonexistent.mdb", kDay, kDay + 1, {1}).ok());
  // K of 0 scales every energy value to 0, kept as the files carry it.
  Meter zero({1, 16, 17}, {0, 0, 0}, 0, 2, 3);
  EXPECT_EQ(DecodeEnergyCounters(zero.cache.Path(), kDay, kDay + 1.0 / 24, {1})->At(0, 0), 0);
}

TEST(Nbr14522EnergyCounters, PastBillingWhenNoCurrentOne) {
  test::ExportCache cache;
  cache.Put("Faturamento histórico",
            {{"Início", kDay - 30}, {"Término", kDay}, {"Comando 22 (04-05-06)", Hex(Parameters(0x22, {0, 20, 0}))}});
  cache.Counters(1, kDay, 2, [](int i) { return std::array<std::int32_t, 3>{0, 7 + i, 0}; });
  const auto r = DecodeEnergyCounters(cache.Path(), kDay, kDay + 2.0 / 288, {20});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->At(0, 0), 7);
  EXPECT_EQ(r->At(1, 0), 8);
}

TEST(Nbr14522EnergyCounters, ReadOnceDecodesAsEachCallAlone) {
  Meter m({1, 16, 17}, {20, 21, 22});
  auto db = DaoDatabase::Open(m.cache.Path());
  ASSERT_TRUE(db.ok());
  // Read over the first half hour: the later period is read again.
  StoredCounters once(*db, kDay, kDay + 6.0 / 288);
  struct Call {
    double start, end;
    std::vector<std::int32_t> codes;
  };
  for (const Call& c : std::vector<Call>{{kDay, kDay + 6.0 / 288, {20, 1}},
                                         {kDay + 2.0 / 288, kDay + 5.0 / 288, {1, 16, 17, 20, 21, 22}},
                                         {kDay, kDay + 1.0 / 24, {22}},
                                         {kDay, kDay + 14.0 / 288, {1, 17}},
                                         {kDay + 1.0 / 288, kDay + 1.0 / 1440, {1}}}) {
    const auto alone = DecodeEnergyCounters(m.cache.Path(), c.start, c.end, c.codes);
    const auto shared = once.Decode(c.start, c.end, c.codes);
    ASSERT_TRUE(alone.ok());
    ASSERT_TRUE(shared.ok());
    EXPECT_EQ(shared->Start, alone->Start);
    EXPECT_EQ(shared->Columns, alone->Columns);
    EXPECT_EQ(shared->Values, alone->Values) << c.end;
  }
}

}  // namespace
}  // namespace vexor::nbr14522
