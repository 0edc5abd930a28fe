// The NBR 14522 unit fed answers directly: settings, cache opening, current
// values, storing, the reading sequence and its failure rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "units/framework/MeterVarIds.h"
#include "units/nbr14522/Nbr14522Cache.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/meter_fixture.h"
#include "units/nbr14522/protocol/Nbr14522Frame.h"

namespace vexor {
namespace {

using test::MeterBlock;
using test::MeterCount;
using test::MeterDate;
// This serial matches the "12345678" the units here load with, so blocks built from it pass as the
// unit's own meter. Changing one without the other turns the accepted answers into a foreign
// meter's.
constexpr std::uint32_t kMeter = 12345678;

// The float's four bytes are copied as the host holds them, with no swap, so the decoder has to
// read them in that same order.
ByteString Single(float v) {
  ByteString b(4, '\0');
  std::memcpy(b.data(), &v, 4);
  return b;
}

// Each case overrides a few settings columns and checks what the loaded unit makes of them. Some
// out-of-range values fall back to a default (Protocolo 4 gives 1, Baud 1000 gives 115200), others
// to the upper limit (Timeout 120000 gives 60000). A negative Delay also ends at the upper limit,
// 3600000, not at 0.
TEST(Unit_NBR14522Settings, LoadedValuesAreBroughtIntoRange) {
  const struct {
    std::map<std::string, DaoValue> row;
    std::function<void(Unit_NBR14522&)> check;
  } cases[] = {
      {{{"Protocolo", 0}}, [](Unit_NBR14522& u) { EXPECT_EQ(u.Protocol(), 1); }},
      {{{"Protocolo", 4}}, [](Unit_NBR14522& u) { EXPECT_EQ(u.Protocol(), 1); }},
      {{{"Protocolo", 2}, {"Endereço Modbus", 9}}, [](Unit_NBR14522& u) { EXPECT_EQ(u.Protocol(), 2); }},
      {{{"Baud", 1000}}, [](Unit_NBR14522& u) { EXPECT_EQ(u.ConnPars().Baudrate, 115200); }},
      {{{"Baud", 9600}}, [](Unit_NBR14522& u) { EXPECT_EQ(u.ConnPars().Baudrate, 9600); }},
      {{{"Delay", 4000000}}, [](Unit_NBR14522& u) { EXPECT_EQ(u.ConnPars().Delay, 3600000); }},
      {{{"Delay", -1}}, [](Unit_NBR14522& u) { EXPECT_EQ(u.ConnPars().Delay, 3600000); }},
      {{{"Timeout", 0}}, [](Unit_NBR14522& u) { EXPECT_EQ(u.ConnPars().Timeout, 0); }},
      {{{"Timeout", 120000}}, [](Unit_NBR14522& u) { EXPECT_EQ(u.ConnPars().Timeout, 60000); }},
      {{{"Índice", 40000}}, [](Unit_NBR14522& u) { EXPECT_EQ(u.TabIndex(), 7232); }},
      {{{"1 PU - tensões", 0.0}, {"1 PU - correntes", -1.0}},
       [](Unit_NBR14522& u) {
         // Zero and negative bases are both replaced, 0.0 by 115 and -1.0 by 5, so a loaded base
         // stays above zero.
         EXPECT_EQ(u.VarsGraphPars().PU(0), 115);
         EXPECT_EQ(u.VarsGraphPars().PU(1), 5);
       }},
      {{{"Casas decimais - demandas", 6}, {"Unidade - demandas", 2}, {"Unidade - fatores de potência", 1}},
       [](Unit_NBR14522& u) {
         // Six decimals are not accepted and the format falls back to two.
         EXPECT_EQ(u.VarsGraphPars().Format(2), "#,###,##0.00");
         EXPECT_EQ(u.VarsGraphPars().Prefix(2), "M");
         // The factor goes with the prefix: 5,000,000 times 0.000001 shows as 5 M. For power
         // factors, 0.92 times 100 shows as 92 %.
         EXPECT_EQ(u.VarsGraphPars().PrefixFactor(2), 0.000001);
         EXPECT_EQ(u.VarsGraphPars().Prefix(3), "%");
         EXPECT_EQ(u.VarsGraphPars().PrefixFactor(3), 100);
       }},
      // Addresses that do not fit the framing are refused, never masked (300 would be 44).
      {{{"Protocolo", 3}, {"Endereço Modbus", 300}}, [](Unit_NBR14522& u) { EXPECT_FALSE(u.ConnPollable()); }},
      {{{"Protocolo", 3}, {"Endereço Modbus", 100}}, [](Unit_NBR14522& u) { EXPECT_FALSE(u.ConnPollable()); }},
      {{{"Protocolo", 3}, {"Endereço Modbus", 99}}, [](Unit_NBR14522& u) { EXPECT_TRUE(u.ConnPollable()); }},
      {{{"Protocolo", 2}, {"Endereço Modbus", 0}}, [](Unit_NBR14522& u) {
         // Address 0 is refused under protocol 2 as well. The message must come back empty too, so
         // that a caller that skips the pollable check still sends nothing.
         EXPECT_FALSE(u.ConnPollable());
         EXPECT_TRUE(u.ConnGetNextMessage().Message.empty());
       }},
  };
  for (const auto& c : cases) {
    // A new cache and unit for each case keep one row's settings out of the next. The cache is
    // declared first, so it is destroyed after the unit that was loaded from it.
    test::Nbr14522Cache cache("12345678", c.row);
    Unit_NBR14522 u;
    ASSERT_TRUE(u.LoadSettings("12345678", "", 0));
    c.check(u);
  }
}

TEST(Unit_NBR14522Settings, IdentityWebIdAndContext) {
  test::Nbr14522Cache cache("00003000", {{"Conexão", 0}});
  Unit_NBR14522 u;
  // A serial that differs from the one in the cache makes the load fail and leaves the identity
  // empty. The same object can then be loaded with the right serial.
  EXPECT_FALSE(u.LoadSettings("00003001", "", 0));
  EXPECT_EQ(u.Id(), "");
  ASSERT_TRUE(u.LoadSettings("00003000", "", kContextCloudOnly));
  // The serial as a number in four bytes, highest first: 11 * 256 + 184 = 3000.
  EXPECT_EQ(u.Id(true), Bytes({0, 0, 11, 184}));
  EXPECT_EQ(u.Key(), "NBR14522-00003000");
  EXPECT_TRUE(u.HTTPConnType());
  EXPECT_TRUE(u.AccessLocked());
  EXPECT_EQ(u.UnitType(), 50);
  EXPECT_EQ(u.PendingDelay(), 1500);
}

TEST(Unit_NBR14522Cache, KeptAnswersAndDatesAreRestored) {
  test::Nbr14522Cache cache;
  // 4 + 512 hexadecimal characters make exactly one 258-byte answer, which starts 01 02 AA.
  std::string text = "0102" + std::string(512, 'a');
  cache.Put("Faturamento atual", {{"Início", 1.0},
                                   {"Comando 28", text},
                                   {"Comando 25", text.substr(0, 515)},
                                   {"Comando 21 (04-05-06)", "zz" + text.substr(2)}});
  // The later date is put in first, so the start and end checked below must come from the smallest
  // and largest Data, not from the order of the rows.
  cache.Put("Contadores (01-02-03)", {{"Data", 44100.5}});
  cache.Put("Contadores (01-02-03)", {{"Data", 44000.25}});
  cache.Put("Log de conexão", {{"Data", 44200.0}, {"Resultado", "Ok"}});
  Unit_NBR14522 u;
  ASSERT_TRUE(u.LoadSettings("12345678", "", 0));
  const ByteString& a28 = u.Kept().Of(0x28);
  EXPECT_EQ(ByteAt(a28, 0), 1);
  EXPECT_EQ(ByteAt(a28, 1), 2);
  EXPECT_EQ(ByteAt(a28, 2), 0xAA);
  // 515 characters are one short of a whole answer. The text is dropped entirely and the place
  // stays zero, with no partial answer kept.
  EXPECT_EQ(u.Kept().Of(0x25), ByteString(258, '\0'));
  // Not hexadecimal: ignored (and logged), the unit still loads.
  EXPECT_EQ(u.Kept().Slot(0x21, 1), ByteString(258, '\0'));
  EXPECT_EQ(u.MemMassStartDate(), 44000.25);
  EXPECT_EQ(u.MemMassEndDate(), 44100.5);
  // Only the first group's table was filled. Dates are held per group, so the second group's stays
  // 0.
  EXPECT_EQ(u.CounterDates().Last[1], 0);
  EXPECT_EQ(u.ConnPars().LastAccessDate, 44200.0);
  EXPECT_EQ(u.ConnPars().LastAccessResult, "Ok");
  EXPECT_EQ(u.ConnPars().NextAccess, 0) << "access mode 0";
}

TEST(Unit_NBR14522Cache, NewCacheLeavesEverythingZero) {
  test::Nbr14522Cache cache;
  Unit_NBR14522 u;
  ASSERT_TRUE(u.LoadSettings("12345678", "", 0));
  EXPECT_EQ(u.MemMassStartDate(), 0);
  EXPECT_EQ(u.MemMassEndDate(), 0);
  // Command 0x21 keeps seven answers of 258 bytes side by side, one for each channel group. Group
  // g starts at g * 258.
  EXPECT_EQ(u.Kept().Of(0x21), ByteString(7 * 258, '\0'));
}

// One 0x14 answer whose fields, keyed by byte offset, each reach a different decoding rule: a BCD
// clock at 5, a NaN at 143 with its alternative at 163, and angles below zero at 197 and 205.
ByteString InstantAnswer() {
  std::map<std::size_t, ByteString> at{{5, Bytes({0x12, 0x30, 0x45, 0x05, 0x10, 0x20})},
                                       {11, Single(127.3f)},
                                       {35, Single(5)},
                                       {51, Single(50)},
                                       {67, Single(0)},
                                       {55, Single(3000)},
                                       {71, Single(4000)},
                                       {131, Single(0.92f)},
                                       {147, Bytes({0x43, 0x63, 0x49, 0})},
                                       {143, Single(std::nanf(""))},
                                       {163, Single(0.5f)},
                                       {183, Single(59.98f)},
                                       {197, Single(-30)},
                                       {201, Single(10)},
                                       {171, Single(40)},
                                       {205, Single(-400)}};
  return MeterBlock(0x14, kMeter, at);
}

TEST(Unit_NBR14522Instant, DecodeScalesRoundsAndMapsByVarId) {
  nbr14522::InstantRecord v{};
  nbr14522::UpdateInstantVars(InstantAnswer(), 1, 1, v);
  EXPECT_DOUBLE_EQ(v[1], DateTimeSerial(2020, 10, 5, 12, 30, 45));
  // 127.3f widened to double is 127.30000305..., so this value has been rounded. The frequency on
  // the next line keeps the widened float as it is.
  EXPECT_EQ(v[24], 127.3);
  EXPECT_EQ(v[22], 59.97999954223633);
  EXPECT_EQ(v[15], -0.92);
  EXPECT_EQ(v[14], 0.5) << "primary NaN: the alternative field";
  // -30 + 360 = 330, while an angle already in range, such as the 10 below, is left alone.
  EXPECT_EQ(v[27], 330);
  EXPECT_EQ(v[28], 10);
  EXPECT_EQ(v[40], 330) << "10 - 40 + 360";
  EXPECT_EQ(v[29], -40) << "360 added once";
  // The length of the two components 3000 and 4000: the square root of 9,000,000 + 16,000,000 is
  // 5000.
  EXPECT_EQ(v[12], 5000);
  for (std::size_t i : {0u, 18u, 19u, 20u, 21u, 42u, 47u}) EXPECT_EQ(v[i], 0) << i;

  // With ratios 100 and 40, a voltage takes the first (127.3 * 100 = 12730), a current the second
  // (5 * 40 = 200) and a power their product (50 * 4000 = 200000).
  nbr14522::UpdateInstantVars(InstantAnswer(), 100, 40, v);
  EXPECT_EQ(v[3], 200000);
  EXPECT_EQ(v[24], 12730);
  EXPECT_EQ(v[35], 200);

  // A clock byte that is not BCD keeps the date; the rest is decoded.
  ByteString bad = InstantAnswer();
  bad[8] = 0x1A;
  // 7 is a marker no decoded clock would give, so finding it afterwards proves the date was left
  // untouched and not just decoded to the same value.
  v[1] = 7;
  nbr14522::UpdateInstantVars(bad, 1, 1, v);
  EXPECT_EQ(v[1], 7);
  EXPECT_EQ(v[24], 127.3);

  // The map is indexed like the record, so position i names the variable held in v[i]. Moving a
  // field in one without the other would publish values under the wrong id.
  const auto& map = nbr14522::InstantVarsMap();
  EXPECT_EQ(map[1], meter_vars::DateTime);
  EXPECT_EQ(map[22], meter_vars::Frequency);
  EXPECT_EQ(map[38], meter_vars::FourthCurrent);
  EXPECT_EQ(map[39], meter_vars::CurrentAngle(1));
  EXPECT_EQ(map[48], meter_vars::Temperature);
}

// Two-digit years are split between the centuries: 99 is read as 1999 and 29 as 2029. Six zero
// bytes give 0.0, which the callers treat as no date.
TEST(Unit_NBR14522Instant, YearWindowOfTwoDigitDates) {
  EXPECT_EQ(nbr14522::MeterDateTime(MeterDate(1999, 1, 2, 0, 0, 0), 0, 3), DateSerial(1999, 1, 2));
  EXPECT_EQ(nbr14522::MeterDateTime(MeterDate(2029, 1, 2, 0, 0, 0), 0, 3), DateSerial(2029, 1, 2));
  EXPECT_EQ(nbr14522::MeterDateTime(ByteString(6, '\0'), 0, 3), 0.0);
}

// Storing ------------------------------------------------------------------

ByteString Params21(double, int count, const ByteString& end, const ByteString& start = MeterDate(2020, 10, 1, 0, 0, 0)) {
  // The end date goes at 12, the start at 18 and the count of values at 74. The first argument is
  // not used. The default start is the same for all callers, so two answers built with different
  // ends differ in nothing else but the count.
  return MeterBlock(0x21, kMeter, {{12, end}, {18, start}, {74, MeterCount(static_cast<std::uint32_t>(count))}});
}

// Builds a mass memory answer of whole 258-byte blocks. The data fills bytes 7 to 255, and 249
// bytes hold 166 values of 12 bits. The default fill 0x11 makes each value 0x111, and 0x22 makes
// it 0x222.
ByteString Mass(std::uint8_t code, int blocks, std::uint8_t fill = 0x11) {
  ByteString a;
  for (int k = 1; k <= blocks; ++k) {
    // The block number is written as four BCD digits, and the last block is marked by adding 1000.
    // With two blocks, the first carries 00 01 and the second 10 02.
    const int n = k + (k == blocks ? 1000 : 0);
    ByteString data(249, static_cast<char>(fill));
    a += MeterBlock(code, kMeter, {{5, Bytes({((n / 1000) << 4) | ((n / 100) % 10), ((n / 10 % 10) << 4) | (n % 10)})},
                                   {7, data}});
  }
  return a;
}

// Two values share three bytes: the first and third bytes hold their low eight bits, and the
// middle byte holds the top digit of each. 34 12 56 therefore unpacks to 0x134 and 0x256. Value
// 166 is the first of the second block, since each block holds 166.
TEST(Unit_NBR14522Storing, UnpackTwoBlocksGives332ValuesInStreamOrder) {
  ByteString a = Mass(0x26, 2, 0);
  a[7] = 0x34;
  a[8] = 0x12;
  a[9] = 0x56;
  a[258 + 7] = 0x01;
  a[258 + 8] = 0xF0;
  std::vector<std::int32_t> v;
  EXPECT_EQ(nbr14522::UnpackMassMemory(Params21(0, 332, MeterDate(2020, 1, 1, 0, 0, 0)), a, v), 332);
  ASSERT_EQ(v.size(), 332u);
  EXPECT_EQ(v[0], 0x134);
  EXPECT_EQ(v[1], 0x256);
  EXPECT_EQ(v[166], 0xF01);
  // The count bytes 00 0A 00 are not BCD, so the count is unusable and 0 values are returned.
  EXPECT_EQ(nbr14522::UnpackMassMemory(MeterBlock(0x21, kMeter, {{74, Bytes({0x00, 0x0A, 0x00})}}), a, v), 0);
}

class Storing : public ::testing::Test {
 protected:
  // Places the parameters in the group's own slot, as the kept 0x21 answers are laid out, then
  // stores the mass memory. The call must succeed even when the result is Refused: a refusal is
  // reported through r, and only a database failure through the status.
  nbr14522::CountersResult Save(const ByteString& params, const ByteString& mass, int group = 0) {
    ByteString p(7 * 258, '\0');
    p.replace(static_cast<std::size_t>(group) * 258, 258, params);
    auto db = DaoDatabase::Open(cache.Path());
    nbr14522::CountersResult r{};
    EXPECT_TRUE(nbr14522::SaveCounters(*db, p, mass, group, dates, r).ok());
    return r;
  }
  test::Nbr14522Cache cache;
  // Shared by all the saves of one case, so a second Save starts from the dates the first one
  // left.
  nbr14522::CounterDates dates;
};

TEST_F(Storing, RowsAreStampedWithTheEndOfTheirInterval) {
  // Six values over three channels are two five-minute intervals. The last one ends at 10:07:23,
  // which is cut to the minute, and the one before it at 10:02.
  ASSERT_EQ(Save(Params21(0, 6, MeterDate(2020, 10, 20, 10, 7, 23)), Mass(0x26, 1)), nbr14522::CountersResult::Stored);
  const auto rows = cache.Rows("Contadores (01-02-03)");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_DOUBLE_EQ(rows[0].at("Data").AsDouble(), DateTimeSerial(2020, 10, 20, 10, 2, 0));
  EXPECT_DOUBLE_EQ(rows[1].at("Data").AsDouble(), DateTimeSerial(2020, 10, 20, 10, 7, 0));
  EXPECT_EQ(rows[0].at("Canal 01").AsInt32(), 0x111);
  // The rows drop the seconds, but the group's last date keeps the meter's own 10:07:23.
  EXPECT_DOUBLE_EQ(dates.Last[0], DateTimeSerial(2020, 10, 20, 10, 7, 23));

  // Across midnight, in group 3's table.
  ASSERT_EQ(Save(Params21(0, 6, MeterDate(2020, 10, 21, 0, 3, 0)), Mass(0x26, 1), 3), nbr14522::CountersResult::Stored);
  const auto g3 = cache.Rows("Contadores (10-11-12)");
  ASSERT_EQ(g3.size(), 2u);
  EXPECT_DOUBLE_EQ(g3[0].at("Data").AsDouble(), DateTimeSerial(2020, 10, 20, 23, 58, 0));
  EXPECT_DOUBLE_EQ(g3[1].at("Data").AsDouble(), DateTimeSerial(2020, 10, 21, 0, 3, 0));
  // Group 3 holds channels 10 to 12, and its columns carry those numbers, not 01 to 03.
  EXPECT_EQ(g3[0].count("Canal 10"), 1u);
}

TEST_F(Storing, IntervalsReadAgainAreRewrittenBesideNewOnes) {
  ASSERT_EQ(Save(Params21(0, 6, MeterDate(2020, 10, 20, 10, 5, 0)), Mass(0x26, 1, 0x11)), nbr14522::CountersResult::Stored);
  // Five minutes later: the two stored intervals come again, changed, and a new one follows.
  ASSERT_EQ(Save(Params21(0, 9, MeterDate(2020, 10, 20, 10, 10, 0)), Mass(0x26, 1, 0x22)), nbr14522::CountersResult::Stored);
  const auto rows = cache.Rows("Contadores (01-02-03)");
  // Nine values are three intervals: 10:00, 10:05 and 10:10. The first two match stored rows by
  // date, so there are three rows in all, not five.
  ASSERT_EQ(rows.size(), 3u);
  for (const auto& row : rows) EXPECT_EQ(row.at("Canal 03").AsInt32(), 0x222);
  EXPECT_DOUBLE_EQ(rows[0].at("Data").AsDouble(), DateTimeSerial(2020, 10, 20, 10, 0, 0));
  EXPECT_DOUBLE_EQ(rows[2].at("Data").AsDouble(), DateTimeSerial(2020, 10, 20, 10, 10, 0));
}

TEST_F(Storing, AnswersThatDoNotCarryTheirCountAreRefusedWithoutWriting) {
  // 167 values counted, one block of 166 sent: the missing one would be a zero.
  EXPECT_EQ(Save(Params21(0, 167, MeterDate(2020, 10, 20, 10, 0, 0)), Mass(0x26, 1)), nbr14522::CountersResult::Refused);
  EXPECT_EQ(Save(Params21(0, 9, MeterDate(2020, 10, 20, 10, 0, 0)), Mass(0x27, 1)), nbr14522::CountersResult::Refused)
      << "0x27 reads its count at 77";
  EXPECT_TRUE(cache.Rows("Contadores (01-02-03)").empty());
  EXPECT_EQ(dates.Last[0], 0);
  // A count of 0 writes nothing but moves the dates.
  EXPECT_EQ(Save(Params21(0, 0, MeterDate(2020, 10, 20, 10, 0, 0)), Mass(0x26, 1)), nbr14522::CountersResult::Stored);
  // With no earlier date, the first date is taken from the meter's end date as well, not from the
  // start date in the answer.
  EXPECT_EQ(dates.First[0], DateTimeSerial(2020, 10, 20, 10, 0, 0));
}

TEST_F(Storing, AFailedWriteMovesNoDateAndTheReadingRefusesTheAnswer) {
  {
    auto db = DaoDatabase::Open(cache.Path());
    // Without the Canal 03 column the rows cannot be written, which makes the database itself
    // fail. The inner block lets go of the database before it is opened again.
    ASSERT_TRUE(db->DeleteField("Contadores (01-02-03)", "Canal 03").ok());
  }
  const ByteString params = Params21(0, 6, MeterDate(2020, 10, 20, 10, 5, 0));
  ByteString p(7 * 258, '\0');
  p.replace(0, 258, params);
  auto db = DaoDatabase::Open(cache.Path());
  nbr14522::CountersResult r{};
  EXPECT_FALSE(nbr14522::SaveCounters(*db, p, Mass(0x26, 1), 0, dates, r).ok());
  EXPECT_EQ(dates.First[0], 0);
  EXPECT_EQ(dates.Last[0], 0);
  // The handle is closed before the unit works on the same file.
  db->Close();

  Unit_NBR14522 u;
  ASSERT_TRUE(u.LoadSettings("12345678", "", 0));
  // The mass memory is judged against the 0x21 answer kept for the group, so that has to be in
  // place first. CurrentCommand then tells the unit which command the answer belongs to.
  u.Kept().Of(0x21).replace(0, 258, params);
  u.CurrentCommand(0x26);
  EXPECT_EQ(u.ConnProcessCommandResponse(Mass(0x26, 1)), Unit_NBR14522::Verdict::Rejected);
  EXPECT_EQ(u.MemMassEndDate(), 0);
  EXPECT_EQ(u.PendingBillingExport()[0], -1) << "nothing stored waits for an export";
}

TEST_F(Storing, AlterationsInterruptionsAndBillingRows) {
  nbr14522::KeptAnswers kept;
  // Two alteration records, ten bytes apart, with the same instant. The date identifies the row,
  // so the second one wins: BCD code 0x13 is stored as 13, with reader 1.
  kept.Of(0x28) = MeterBlock(0x28, kMeter, {{5, Bytes({0x12, 0x12, 0x34, 0x56})}, {9, MeterDate(2020, 10, 2, 9, 15, 0)},
                                           {15, Bytes({0x13, 0, 0, 1})}, {19, MeterDate(2020, 10, 2, 9, 15, 0)}});
  // Interruptions are pairs of start and end. The third date is a start whose end is left as
  // zeros, so only the 8:00 to 8:30 pair is stored.
  kept.Of(0x25) = MeterBlock(0x25, kMeter, {{5, MeterDate(2020, 10, 1, 8, 0, 0)}, {11, MeterDate(2020, 10, 1, 8, 30, 0)},
                                           {17, MeterDate(2020, 10, 3, 8, 0, 0)}});
  kept.Of(0x21).replace(0, 258, Params21(0, 0, MeterDate(2020, 10, 20, 8, 0, 0)));
  // For the past billing the period's start is read at 24, 1 September, and not at 18 as in a 0x21
  // answer.
  kept.Of(0x22).replace(0, 258, MeterBlock(0x22, kMeter, {{18, MeterDate(2020, 10, 1, 0, 0, 0)},
                                                        {24, MeterDate(2020, 9, 1, 0, 0, 0)}}));
  kept.Of(0x27) = Mass(0x27, 2);
  auto db = DaoDatabase::Open(cache.Path());
  // The past billing is stored twice on purpose, to show that a second store of the same period
  // adds no row.
  for (const char* t : {"Alterações", "Interrupções", "Faturamento atual", "Faturamento histórico", "Faturamento histórico"})
    ASSERT_TRUE(nbr14522::SaveCommandResponse(*db, t, kept, 0, 44000).ok()) << t;
  const auto alt = cache.Rows("Alterações");
  ASSERT_EQ(alt.size(), 1u) << "the later record of the same instant replaces the earlier";
  EXPECT_EQ(alt[0].at("Código").AsInt32(), 13);
  EXPECT_EQ(alt[0].at("Leitora").AsInt32(), 1);
  EXPECT_EQ(cache.Rows("Interrupções").size(), 1u) << "a start without an end is skipped";
  const auto now = cache.Rows("Faturamento atual");
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].at("Comando 21 (01-02-03)").AsText(), nbr14522::AnswerToHex(kept.Slot(0x21, 0)));
  EXPECT_EQ(now[0].at("Comando 26 (01-02-03)").AsText(), "") << "no whole mass memory kept";
  const auto hist = cache.Rows("Faturamento histórico");
  ASSERT_EQ(hist.size(), 1u) << "the same period again rewrites its row";
  // Two blocks of 258 bytes, each byte written as two hexadecimal characters: 2 * 258 * 2 = 1032.
  EXPECT_EQ(hist[0].at("Comando 27 (01-02-03)").AsText().size(), 1032u);
  EXPECT_DOUBLE_EQ(hist[0].at("Início").AsDouble(), DateSerial(2020, 9, 1));
}

// Reading ------------------------------------------------------------------

class Reading : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(unit.LoadSettings("12345678", "", 0));
    unit.EventHandlerAdd(listener, EventGroupData | EventGroupUnit);
  }
  // One exchange in the plain framing answered by `answer` of the command sent.
  ResponseOutcome Exchange(const std::function<ByteString(std::uint8_t, std::uint8_t, std::uint8_t)>& answer) {
    NextMessage m = unit.ConnGetNextMessage();
    // A message with no response length expects no answer. It is passed with an empty response and
    // the next message is taken, so `sent` records only commands that get an answer.
    if (m.ResponseLength == 0) {
      (void)unit.ConnProcessResponse({}, 0, false);
      m = unit.ConnGetNextMessage();
    }
    sent.push_back(ByteAt(m.Message, 0));
    // The answer is built from the command code at byte 0 and the two parameter bytes at 4 and 5
    // of the message sent.
    return unit.ConnProcessResponse(answer(ByteAt(m.Message, 0), ByteAt(m.Message, 4), ByteAt(m.Message, 5)), 0, false);
  }
  ByteString Plain(std::uint8_t c, std::uint8_t, std::uint8_t) {
    // The 0x21 answer is the same on each call, so a unit that already keeps it finds the meter
    // unchanged.
    if (c == 0x21) return Params21(0, 0, MeterDate(2020, 10, 20, 8, 0, 0));
    return MeterBlock(c, kMeter);
  }
  test::Nbr14522Cache cache;
  Unit_NBR14522 unit;
  std::vector<std::uint8_t> sent;
  std::vector<std::int32_t> events;
  std::vector<TextPair> mismatch;
  EventHandler listener{[this](ObjectEventSource&, std::int32_t code, const EventArgs& a) {
    events.push_back(code);
    // The pair of serials is taken only for IdMismatch, since the arguments of other events need
    // not hold one.
    if (code == ObjectEventCode::IdMismatch) mismatch.push_back(std::get<TextPair>(a));
  }};
};

TEST_F(Reading, SequenceTableAndProgressTexts) {
  // The position is the step number. Step 3 is the 0x21 that decides whether anything changed,
  // step 12 is the start of the phase that a failure at step 15 falls back to, and step 20 is the
  // 0x52.
  const std::vector<int> expected{0x14, 0x28, 0x25, 0x21, 0x14, 0x22, 0x80, 0x24, 0x41, 0x42, 0x43, 0x27, 0x14, 0x21, 0x80,
                                  0x23, 0x44, 0x45, 0x46, 0x51, 0x52, 0x14, 0x21, 0x80, 0x23, 0x44, 0x45, 0x46, 0x26};
  for (int s = 0; s < 29; ++s) EXPECT_EQ(Unit_NBR14522::GetSequenceCommand(s), expected[static_cast<std::size_t>(s)]);
  EXPECT_EQ(unit.ConnGetProgressInfo(), "-");
  unit.ConnStatus(ConnStatusConnected);
  unit.ChannelGroup(1);
  unit.CurrentCommand(0x52);
  // Group 1 covers channels 1 * 3 + 1 to 1 * 3 + 3.
  EXPECT_EQ(unit.ConnGetProgressInfo(), "Lendo memória de massa atual dos canais 04, 05 e 06 ... (0%)");
  unit.ChannelGroup(0);
  unit.CurrentCommand(0x43);
  EXPECT_EQ(unit.ConnGetProgressInfo(), "Lendo registradores parciais anteriores do canal 03 ...");
}

TEST_F(Reading, RoutinePassOfAnUnchangedMeterIsFourExchanges) {
  // The kept 0x21 equals the one Plain will send, so step 3 finds no change and the pass ends
  // there instead of entering steps 4 to 28.
  unit.Kept().Of(0x21).replace(0, 258, Params21(0, 0, MeterDate(2020, 10, 20, 8, 0, 0)));
  ResponseOutcome last;
  for (int i = 0; i < 4; ++i) last = Exchange([this](auto c, auto a, auto b) { return Plain(c, a, b); });
  EXPECT_TRUE(last.Finished);
  EXPECT_EQ(sent, (std::vector<std::uint8_t>{0x14, 0x28, 0x25, 0x21}));
  EXPECT_EQ(unit.SequenceStep(), 0);
  EXPECT_EQ(std::count(events.begin(), events.end(), ObjectEventCode::DataStored), 1);
  EXPECT_EQ(std::count(events.begin(), events.end(), ObjectEventCode::CurrentValuesUpdated), 1);
  // The same 0x14 again: nothing decoded.
  events.clear();
  Exchange([this](auto c, auto a, auto b) { return Plain(c, a, b); });
  EXPECT_EQ(std::count(events.begin(), events.end(), ObjectEventCode::CurrentValuesUpdated), 0);
}

TEST_F(Reading, AResetInsideTheGroupsPhasesLeavesItsChangeToBeReadAgain) {
  const ByteString stored = Params21(0, 0, MeterDate(2020, 10, 20, 8, 0, 0));
  unit.Kept().Of(0x21).replace(0, 258, stored);
  const auto newer = [](std::uint8_t c, std::uint8_t, std::uint8_t) {
    return c == 0x21 ? Params21(0, 0, MeterDate(2020, 10, 20, 8, 10, 0)) : MeterBlock(c, kMeter);
  };
  for (int i = 0; i < 4; ++i) Exchange(newer);
  // The new 0x21 differs from the kept one only in its end date, ten minutes later. The sequence
  // therefore jumps from step 3 to step 12 and passes over steps 4 to 11.
  ASSERT_EQ(unit.SequenceStep(), 12);
  // Reset before the new intervals were stored (a dial-up turn that ended).
  unit.ConnResetProcess();
  // The reset must put the old answer back. If the newer one stayed, the next pass would compare
  // equal at step 3 and the intervals not yet stored would not be asked for.
  EXPECT_EQ(unit.Kept().Slot(0x21, 0), stored);
  for (int i = 0; i < 4; ++i) Exchange(newer);
  EXPECT_EQ(unit.SequenceStep(), 12) << "the change is found again";
}

TEST_F(Reading, SevenFailuresRestartThePhaseAndEndTheTurn) {
  unit.SequenceStep(15);
  ResponseOutcome out;
  for (int i = 0; i < 7; ++i) {
    // Each failure moves the step back to 12, so it is set to 15 again to see that move in each of
    // the seven rounds.
    unit.SequenceStep(15);
    out = Exchange([](auto, auto, auto) { return Bytes({nbr14522::kNak}); });
    EXPECT_TRUE(out.Error);
    EXPECT_EQ(unit.SequenceStep(), 12);
    EXPECT_EQ(out.Finished, i == 6) << i;
  }
  // Ending the turn clears the count, so the next turn again has seven failures to spend.
  EXPECT_EQ(unit.FailureCount(), 0);
  EXPECT_EQ(unit.PendingDelay(), 100) << "after a NAK";
}

TEST_F(Reading, ThreeAnswersOfAnotherMeterRaiseIdMismatchOnce) {
  // The fourth exchange goes beyond the limit of three to show that the event is not raised again.
  for (int i = 0; i < 4; ++i) {
    const ResponseOutcome out = Exchange([](auto c, auto, auto) { return MeterBlock(c, 123456); });
    EXPECT_TRUE(out.Error);
  }
  ASSERT_EQ(mismatch.size(), 1u);
  // The unit's own serial comes first, then the meter's, padded with zeros to eight digits.
  EXPECT_EQ(mismatch[0], (TextPair{"12345678", "00123456"}));
  EXPECT_FALSE(unit.ConnPollable()) << "not asked again until loaded again";
}

TEST_F(Reading, SerialDigitsThatAreNotDecimalMakeTheAnswerDamagedNotAnotherMeters) {
  for (int i = 0; i < 3; ++i) {
    // 0xAB in the serial is not two decimal digits. Such an answer counts as an error but not
    // towards a mismatch, so even three in a row leave the unit pollable.
    const ResponseOutcome out =
        Exchange([](auto c, auto, auto) { return MeterBlock(c, kMeter, {{2, Bytes({0xAB})}}); });
    EXPECT_TRUE(out.Error);
  }
  EXPECT_TRUE(mismatch.empty());
  EXPECT_TRUE(unit.ConnPollable());
}

TEST_F(Reading, OccurrencesAreClearedAndBounded) {
  unit.SequenceStep(7);
  unit.ChannelGroup(0);
  // The 0x24 of step 7 is answered by an occurrence, 0x40 with code 0x12 at byte 5. The unit
  // clears it with 0x37, whose first parameter is echoed back in the next exchange, and then sends
  // 0x24 again.
  Exchange([](auto, auto, auto) { return MeterBlock(0x40, kMeter, {{5, Bytes({0x12})}}); });
  Exchange([](auto c, auto p1, auto) { return MeterBlock(c, kMeter, {{5, Bytes({p1})}}); });
  EXPECT_EQ(sent.back(), 0x37);
  EXPECT_EQ(unit.SequenceStep(), 7) << "the interrupted step is sent again";
  Exchange([](auto c, auto, auto) { return MeterBlock(c, kMeter); });
  EXPECT_EQ(sent.back(), 0x24);
  EXPECT_EQ(unit.SequenceStep(), 8);
  // Occurrence 0x46 stands in for the step's answer.
  Exchange([](auto, auto, auto) { return MeterBlock(0x40, kMeter, {{5, Bytes({0x46})}}); });
  Exchange([](auto c, auto, auto) { return MeterBlock(c, kMeter); });
  // Two exchanges were enough to leave step 8. The occurrence 0x12 took three to leave step 7,
  // because there the command had to be repeated.
  EXPECT_EQ(unit.SequenceStep(), 9);
  // One that comes back on every step: the seventh in a row ends the turn.
  ResponseOutcome out;
  int exchanges = 0;
  // Seven occurrences with a clearing between each two are 13 exchanges, well under 20. The limit
  // of 40 only stops the loop if the turn never ended.
  do {
    out = Exchange([](auto c, auto, auto) {
      return c == 0x37 ? MeterBlock(c, kMeter) : MeterBlock(0x40, kMeter, {{5, Bytes({0x12})}});
    });
  } while (!out.Finished && ++exchanges < 40);
  EXPECT_TRUE(out.Finished);
  EXPECT_LT(exchanges, 20);
  // 0x39 or an occurrence 0x46 while an occurrence is cleared has no place: refused.
  for (int clearing : {0x37, 0}) {
    unit.CurrentCommand(clearing);
    EXPECT_EQ(unit.ConnProcessCommandResponse(MeterBlock(0x39, kMeter)), Unit_NBR14522::Verdict::Rejected);
    EXPECT_EQ(unit.ConnProcessCommandResponse(MeterBlock(0x40, kMeter, {{5, Bytes({0x46})}})),
              Unit_NBR14522::Verdict::Rejected);
  }
}

TEST_F(Reading, AFailedExportOrStoreIsLoggedAndTheReadingGoesOn) {
  // Notes each table it is asked to export and reports failure, so both the number of attempts and
  // the reaction to a failure can be checked.
  struct FailingExport : INbr14522BillingExport {
    bool ExportBilling(Unit_NBR14522&, const std::string& table) override {
      tables.push_back(table);
      return false;
    }
    std::vector<std::string> tables;
  } exports;
  unit.SetBillingExport(&exports);
  const ByteString params = Params21(0, 0, MeterDate(2020, 10, 20, 8, 0, 0));
  unit.Kept().Of(0x21).replace(0, 258, params);
  // Step 20 stored a current mass memory (no values): its export waits for the next step 3.
  unit.Kept().Of(0x51).replace(0, 258, MeterBlock(0x51, kMeter, {{12, MeterDate(2020, 10, 20, 8, 0, 0)}}));
  unit.SequenceStep(20);
  unit.CurrentCommand(0x52);
  ASSERT_EQ(unit.ConnProcessCommandResponse(Mass(0x52, 1)), Unit_NBR14522::Verdict::Accepted);
  // The entry for group 0 changes from -1, nothing waiting, to 0.
  EXPECT_EQ(unit.PendingBillingExport()[0], 0);
  bool finished = false;
  unit.ConnProcessMessageSequence(finished);
  ASSERT_EQ(unit.SequenceStep(), 0);
  // The cache goes away: the changed alterations cannot be stored.
  std::filesystem::remove(cache.Path());
  ResponseOutcome last;
  for (int i = 0; i < 4; ++i) {
    last = Exchange([&](std::uint8_t c, std::uint8_t, std::uint8_t) {
      if (c == 0x21) return params;
      // This alteration differs from what is kept, so the unit tries to store it and fails. The
      // exchange must still count as good, or the failure rule would repeat a reading that the
      // meter answered correctly.
      if (c == 0x28) return MeterBlock(0x28, kMeter, {{5, Bytes({0x12, 0, 0, 1})}, {9, MeterDate(2020, 10, 2, 9, 15, 0)}});
      return MeterBlock(c, kMeter);
    });
    EXPECT_FALSE(last.Error) << i;
  }
  EXPECT_EQ(sent, (std::vector<std::uint8_t>{0x14, 0x28, 0x25, 0x21}));
  EXPECT_TRUE(last.Finished);
  // One entry shows that the export was tried once in the pass, although it failed.
  EXPECT_EQ(exports.tables, std::vector<std::string>{"Faturamento atual"});
  EXPECT_EQ(unit.PendingBillingExport()[0], -1) << "a failed export is not retried without end";
}

// The byte is the number of days since the last stored interval, in BCD. From 18 to 20 October is
// 2, and from 5 September to 20 October is 45, sent as 0x45. A last date on the same day, or later
// than the meter's clock, gives 1. With nothing stored the byte is 0.
TEST_F(Reading, DayCountOfTheCurrentMassMemory) {
  const struct {
    double last;
    ByteString meter;
    std::uint8_t byte;
  } cases[] = {
      {DateTimeSerial(2020, 10, 18, 12, 0, 0), MeterDate(2020, 10, 20, 8, 0, 0), 0x02},
      {DateTimeSerial(2020, 10, 20, 14, 0, 0), MeterDate(2020, 10, 20, 8, 0, 0), 0x01},
      {DateTimeSerial(2020, 10, 25, 14, 0, 0), MeterDate(2020, 10, 20, 8, 0, 0), 0x01},
      {0, MeterDate(2020, 10, 20, 8, 0, 0), 0x00},
      {DateTimeSerial(2020, 9, 5, 9, 0, 0), MeterDate(2020, 10, 20, 8, 0, 0), 0x45},
  };
  for (const auto& c : cases) {
    test::Nbr14522Cache local;
    if (c.last != 0) local.Put("Contadores (01-02-03)", {{"Data", c.last}});
    Unit_NBR14522 u;
    ASSERT_TRUE(u.LoadSettings("12345678", "", 0));
    u.Kept().Of(0x21).replace(0, 258, Params21(0, 0, c.meter));
    EXPECT_EQ(u.DayCountByte(0), c.byte) << c.last;
  }
}

TEST_F(Reading, ParametersAnswersBeyondThePlacesAreRefusedOrCapped) {
  unit.CurrentCommand(0x21);
  // A count giving 999 blocks fits; 1000 blocks do not.
  EXPECT_EQ(unit.ConnProcessCommandResponse(Params21(0, 165833, MeterDate(2020, 1, 1, 0, 0, 0))),
            Unit_NBR14522::Verdict::Accepted);
  // 165833 values are 998 blocks of 166 and 165 more, so 999 blocks. One value more is the first
  // count refused; 999 is also the most that three digits of a block number can hold.
  EXPECT_EQ(unit.Link().ExpectedBlocks(), 999);
  EXPECT_EQ(unit.ConnProcessCommandResponse(Params21(0, 165834, MeterDate(2020, 1, 1, 0, 0, 0))),
            Unit_NBR14522::Verdict::Rejected);
  EXPECT_EQ(unit.ConnProcessCommandResponse(MeterBlock(0x21, kMeter, {{246, Bytes({9})}})),
            Unit_NBR14522::Verdict::Accepted);
  // The meter's 9 is capped at seven, the number of 0x21 answers that are kept. A higher group
  // would have no place.
  EXPECT_EQ(unit.ChannelGroupCount(), 7);
  EXPECT_EQ(unit.ConnProcessCommandResponse(MeterBlock(0x21, kMeter, {{152, Bytes({0x01, 0x80})}})),
            Unit_NBR14522::Verdict::Accepted);
  EXPECT_EQ(unit.ChannelGroupCount(), 2);
  // The code is BCD across two bytes, 01 80 for 180. Here byte 246 is zero and the count follows
  // the code: two groups for 180, and one for the 210 sent next.
  EXPECT_EQ(unit.ParameterCode(), 180);
  EXPECT_EQ(unit.ConnProcessCommandResponse(MeterBlock(0x21, kMeter, {{152, Bytes({0x02, 0x10})}})),
            Unit_NBR14522::Verdict::Accepted);
  EXPECT_EQ(unit.ChannelGroupCount(), 1);
}

TEST_F(Reading, MeasurementParametersTakeTheMeterTextOnlyWhenItFits) {
  // The setting is a list split at commas. Only when its sixth field is True does the meter's text
  // replace the seventh, and the other fields must come out unchanged.
  const struct {
    std::string ccee;
    std::string text;
    std::string stored;
  } cases[] = {
      {"a,b,,d,e,True,OLD,h,i", "MEDIDOR 01", "a,b,,d,e,True,MEDIDOR 01,h,i"},
      {"a,b,,d,e,False,OLD,h,i", "MEDIDOR 01", "a,b,,d,e,False,OLD,h,i"},
      // A "," in the meter's text would shift every later field.
      {"a,b,,d,e,True,OLD,h,i", "MED,01", "a,b,,d,e,True,OLD,h,i"},
  };
  for (const auto& c : cases) {
    test::Nbr14522Cache local("12345678", {{"K do medidor", true}, {"Exportação - CCEE-XML", c.ccee}});
    Unit_NBR14522 u;
    ASSERT_TRUE(u.LoadSettings("12345678", "", 0));
    u.CurrentCommand(0x80);
    // The text field is 14 bytes, filled up with zero bytes. The expected setting shows that this
    // filling is not stored.
    ByteString text = c.text + std::string(14 - c.text.size(), '\0');
    // Each constant is a numerator followed by a denominator, three bytes each: 3 over 2 at 141,
    // 100 over 0 at 153 and 40 over 1 at 159.
    ASSERT_EQ(u.ConnProcessCommandResponse(MeterBlock(0x80, kMeter, {{141, MeterCount(3) + MeterCount(2)},
                                                                       {153, MeterCount(100) + MeterCount(0)},
                                                                       {159, MeterCount(40) + MeterCount(1)},
                                                                       {202, text}})),
              Unit_NBR14522::Verdict::Accepted);
    EXPECT_EQ(u.K(), 1.5);
    EXPECT_EQ(u.Kv(), 1) << "denominator 0 keeps the value";
    EXPECT_EQ(u.Ki(), 40);
    const auto row = local.Rows("Configurações gerais");
    EXPECT_EQ(row[0].at("Exportação - CCEE-XML").AsText(), c.stored) << c.text;
    // The constant is written to the settings row too, not only held by the unit.
    EXPECT_EQ(row[0].at("K").AsDouble(), 1.5);
  }
}

TEST(Units_NBR14522, CollectionRelaysCurrentValues) {
  test::Nbr14522Cache cache;
  Unit_NBR14522 a, b;
  ASSERT_TRUE(a.LoadSettings("12345678", "", 0));
  Units_NBR14522 units;
  EXPECT_EQ(units.Count(), 0);
  int relayed = 0;
  // The comparison adds 1 only when the event comes from `a` with code 7, so events of `b` or of
  // another kind do not count.
  units.onUnitEvent = [&](Unit_NBR14522& u, std::int32_t code, const EventArgs&) { relayed += &u == &a && code == 7; };
  units.Add(a, "a");
  // The third argument is the key to insert before, which puts `b` at index 0 although it was
  // added last.
  units.Add(b, "b", "a");
  EXPECT_EQ(units.Item(0), &b);
  EXPECT_EQ(units.Item("a"), &a);
  a.CurrentCommand(0x14);
  ASSERT_EQ(a.ConnProcessCommandResponse(InstantAnswer()), Unit_NBR14522::Verdict::Accepted);
  EXPECT_EQ(relayed, 1);
  // Removing a unit clears its link to the collection, and Terminate does the same for those still
  // in it. The units belong to the caller and outlive the collection here, so a link left behind
  // would dangle.
  units.Remove("a");
  EXPECT_EQ(a.Collection(), nullptr);
  units.Terminate();
  EXPECT_EQ(b.Collection(), nullptr);
}

}  // namespace
}  // namespace vexor
