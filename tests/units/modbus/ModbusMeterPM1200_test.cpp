// The Schneider PM1200 table: its two reads, its register map and cycle, and
// its unit made by the factory over a database.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>

#include "comm/WebManager.h"
#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "common/moduleCRC16.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "units/framework/UnitTypes.h"
#include "units/modbus/ModbusMeterPolling.h"
#include "units/modbus/ModbusMeterSources.h"
#include "units/modbus/ModbusUnitTypes.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_Schneider_PM1200.h"
#include "units/vexor/Unit_Vexor.h"

namespace vexor {
namespace {

using test::PM1200Answer;

// 0x0E74 is register 3700 and 0x12 is 18 registers, so the reply has 3 + 36 + 2 = 41 bytes.
const ByteString kPM1200AnglesFrame = Bytes({0x01, 0x03, 0x0E, 0x74, 0x00, 0x12, 0x87, 0x35});
// 0x0F3C is register 3900 and 0x4A is 74 registers, so the reply has 3 + 148 + 2 = 153 bytes.
const ByteString kPM1200ValuesFrame = Bytes({0x01, 0x03, 0x0F, 0x3C, 0x00, 0x4A, 0x07, 0x25});

// Follows one cycle through both reads and back to the first, then checks that the registry, the
// factory and the web batch table all lead to the same model.
TEST(SchneiderPM1200, FramesFactoryAndNames) {
  ModbusMeterPolling p(kSchneiderPM1200Model);
  auto m = p.Next(1);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->Message, kPM1200AnglesFrame);
  EXPECT_EQ(m->ResponseLength, 41);
  EXPECT_EQ(m->MessageDelay, 0);
  // A CRC taken over a message together with its own CRC bytes comes to 0, which checks the last
  // two bytes without naming them.
  EXPECT_EQ(Crc16Modbus(m->Message, 0, -1, 255), 0);
  // The first answer leaves the cycle open; the reading appears with the second, once angles and
  // values are both in.
  ASSERT_FALSE(p.Process(PM1200Answer(1, 3700, {}), true, 1).Outcome.Finished);
  m = p.Next(1);
  EXPECT_EQ(m->Message, kPM1200ValuesFrame);
  EXPECT_EQ(m->ResponseLength, 153);
  EXPECT_EQ(Crc16Modbus(m->Message, 0, -1, 255), 0);
  const ModbusPollResult r = p.Process(PM1200Answer(1, 3900, {}), true, 1);
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_TRUE(r.Reading);
  EXPECT_EQ(p.Next(1)->Message, kPM1200AnglesFrame) << "every cycle begins with the angles";

  UnitTypeRegistry registry;
  RegisterModbusUnitTypes(registry);
  const UnitTypeDescriptor* info = registry.Find(202);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->className, "Unit_Schneider_PM1200");
  ASSERT_NE(info->factory, nullptr);
  const std::unique_ptr<Unit_> made = info->factory();
  // Cast to the concrete class, so a factory that returned a plain meter unit with the same model
  // would fail here.
  const auto* unit = dynamic_cast<const Unit_Schneider_PM1200*>(made.get());
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(&unit->Model(), &kSchneiderPM1200Model);
  EXPECT_EQ(made->UnitType(), 202);
  EXPECT_EQ(kSchneiderPM1200Model.WebPage, "/Unit_Schneider_PM1200.asp");
  EXPECT_EQ(kSchneiderPM1200Model.WebStatusPrefix, "PM1200-");
  const WebBatchType* batch = FindWebBatchType(WebBatchTypeCode(202));
  ASSERT_NE(batch, nullptr);
  EXPECT_STREQ(batch->KeyPrefix, "Schneider-PM1200-");
  EXPECT_EQ(batch->KeyDigits, 8);
}

// Low word first, each word high byte first: 230.0 (0x43660000) arrives as 00 00 43 66.
TEST(SchneiderPM1200, SinglesStandLowWordFirst) {
  EXPECT_EQ(*DecodeModbusValue(Bytes({0x00, 0x00, 0x43, 0x66}), 0, ModbusDecoder::FloatWordSwapped), 230.0);
  // 0xC366A000 is -230.625. Both words are nonzero and the sign sits in the second one, so a
  // mistake in the word order or in the byte order cannot pass unnoticed.
  EXPECT_EQ(*DecodeModbusValue(Bytes({0xA0, 0x00, 0xC3, 0x66}), 0, ModbusDecoder::FloatWordSwapped),
            -230.625);
  // Phase voltage 1 (register 3926) stands at answer offset 55.
  const ByteString answer = PM1200Answer(1, 3900, {{3926, 230.0F}});
  // 3926 is 26 registers after 3900, so its value starts at 3 + 2 * 26 = 55.
  EXPECT_EQ(answer.substr(55, 4), Bytes({0x00, 0x00, 0x43, 0x66}));
}

// Every register of both answers holds its own number; each field takes the
// register the map names (offsets as the answers hold them).
TEST(SchneiderPM1200, RegisterMap) {
  // The angles answer holds the register less 3600, from 100 to 116, and the values answer the
  // register less 3000, from 900 to 972. The ranges are apart, so each expected number points back
  // to one register: 104 is 3704.
  std::map<int, float> angles, values;
  for (int r = 3700; r <= 3716; r += 2) angles[r] = static_cast<float>(r - 3600);
  for (int r = 3900; r <= 3972; r += 2) values[r] = static_cast<float>(r - 3000);
  ModbusMeterPolling p(kSchneiderPM1200Model);
  (void)p.Next(7);
  // Address 7 is used in the requests and in both answers; an answer from another address would
  // count as an error.
  ASSERT_FALSE(p.Process(PM1200Answer(7, 3700, angles), true, 1).Outcome.Error);
  (void)p.Next(7);
  const ModbusPollResult r = p.Process(PM1200Answer(7, 3900, values), true, 1);
  ASSERT_TRUE(r.Reading);
  // Refers into the optional inside r, so r has to stay in place while the fields are checked.
  const ReadingRecord& v = *r.Reading;
  const std::pair<std::size_t, double> expected[] = {
      {35, 104}, {36, 106}, {37, 108},
      // A current's angle is its voltage's less the register.
      {47, 104 - 110}, {48, 106 - 112}, {49, 108 - 114},
      {22, 900}, {14, 902}, {18, 904}, {26, 906}, {38, 908}, {31, 910}, {42, 912}, {30, 914},
      {23, 916}, {15, 918}, {19, 920}, {27, 922}, {39, 924}, {32, 926}, {43, 928},
      {24, 930}, {16, 932}, {20, 934}, {28, 936}, {40, 938}, {33, 940}, {44, 942},
      {25, 944}, {17, 946}, {21, 948}, {29, 950}, {41, 952}, {34, 954}, {45, 956},
      {kRecEpPos, 960}, {kRecEpNeg, 968},
      // Each reactive direction is the sum of its two registers.
      {kRecEqPos, 962 + 970}, {kRecEqNeg, 964 + 972},
      {46, 0}, {kRecStamp, 0}, {kRecReadingDate, 0}, {kRecStatus, 0}};
  // The fields listed with 0 are those this map does not fill: the fourth current, the dates and
  // the status are not the polling's to set. The two reactive totals come to 1932 and 1936.
  for (const auto& [field, value] : expected) EXPECT_EQ(v[field], value) << "field " << field;
}

TEST(SchneiderPM1200, CycleAfterInvalidRepliesAndWithoutTime) {
  // The bit is flipped after the CRC was computed, in each answer's data, so address, function and
  // length still fit the request.
  ByteString badCrc = PM1200Answer(1, 3700, {});
  badCrc[10] ^= 1;
  ByteString badCrc2 = PM1200Answer(1, 3900, {});
  badCrc2[100] ^= 1;
  // An exception reply is the address, the function with its top bit set (0x03 becomes 0x83) and
  // one code byte. Its CRC is added in the table below, so the frame itself is well formed.
  const ByteString exception = test::MeterAnswer(1, 0x83, {}).substr(0, 2) + Bytes({0x02});
  struct Case {
    const char* what;
    bool secondRead;  // the fault hits the second answer
    ByteString answer;
    bool haveTime;
    // Refers to the frame constants above, which outlive the table. It tells the two outcomes
    // apart: an error starts over with the angles, while a missing time keeps the read that was
    // due.
    const ByteString& next;
    bool error;
  } cases[] = {
      {"first with a bad CRC", false, badCrc, true, kPM1200AnglesFrame, true},
      {"second with a bad CRC", true, badCrc2, true, kPM1200AnglesFrame, true},
      {"first from another address", false, PM1200Answer(2, 3700, {}), true, kPM1200AnglesFrame, true},
      {"second cut short", true, PM1200Answer(1, 3900, {}).substr(0, 100), true, kPM1200AnglesFrame, true},
      {"second answering the first's read", true, PM1200Answer(1, 3700, {}), true, kPM1200AnglesFrame, true},
      {"an exception", true, exception + Crc16ModbusString(exception), true, kPM1200AnglesFrame, true},
      // Without a time the same request goes out again in the next cycle.
      {"first without time", false, PM1200Answer(1, 3700, {}), false, kPM1200AnglesFrame, false},
      {"second without time", true, PM1200Answer(1, 3900, {}), false, kPM1200ValuesFrame, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new polling for each case, so no angles or counts carry over from the one before.
    ModbusMeterPolling p(kSchneiderPM1200Model);
    (void)p.Next(1);
    // Completes the first read with a good answer, so that the faulty one below meets the second
    // request.
    if (c.secondRead) {
      ASSERT_FALSE(p.Process(PM1200Answer(1, 3700, {{3704, 30.0F}}), true, 1).Outcome.Finished);
    }
    (void)p.Next(1);
    const ModbusPollResult r = p.Process(c.answer, c.haveTime, 1);
    // One invalid reply is enough to end the cycle, unlike the IDM96, which repeats its request at
    // once.
    EXPECT_TRUE(r.Outcome.Finished);
    EXPECT_EQ(r.Outcome.Error, c.error);
    // In this table each failure has exactly one cause: cases without an error are those without a
    // time.
    EXPECT_EQ(r.NoTime, !c.error);
    EXPECT_FALSE(r.Reading);
    EXPECT_FALSE(r.IdMismatch) << "no identity to compare";
    EXPECT_EQ(p.Next(1)->Message, c.next);
  }
  // The kept request completes the reading with the angles read before.
  ModbusMeterPolling p(kSchneiderPM1200Model);
  (void)p.Next(1);
  (void)p.Process(PM1200Answer(1, 3700, {{3704, 30.0F}}), true, 1);
  (void)p.Next(1);
  // The answer is dropped for want of a time, but the angles of the first read are kept along with
  // the place in the cycle.
  ASSERT_TRUE(p.Process(PM1200Answer(1, 3900, {}), false, 1).NoTime);
  (void)p.Next(1);
  const ModbusPollResult r = p.Process(PM1200Answer(1, 3900, {{3960, 5.0F}}), true, 1);
  ASSERT_TRUE(r.Reading);
  // 30 came with the first answer, two requests earlier, and was not asked for again.
  EXPECT_EQ((*r.Reading)[35], 30);
  EXPECT_EQ((*r.Reading)[kRecEpPos], 5);
}

TEST(SchneiderPM1200, NonFiniteValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ModbusMeterPolling p(kSchneiderPM1200Model);
  // Both kinds of non-finite value go through the same checks, on one polling, so each round also
  // shows that the one before left the cycle at its start.
  for (const float bad : {nan, std::numeric_limits<float>::infinity()}) {
    (void)p.Next(1);
    (void)p.Process(PM1200Answer(1, 3700, {{3704, bad}}), true, 1);
    (void)p.Next(1);
    // Register 3926 is a phase voltage and 3704, set above, an angle; the total in 3960 is good,
    // so the reading stands.
    ModbusPollResult r = p.Process(PM1200Answer(1, 3900, {{3926, bad}, {3960, 7.0F}}), true, 1);
    ASSERT_TRUE(r.Reading) << "an instantaneous value that is no number shows empty";
    EXPECT_TRUE(std::isnan((*r.Reading)[32]));
    EXPECT_TRUE(std::isnan((*r.Reading)[35]));
    // This angle is computed from field 35, and NaN carries through the subtraction.
    EXPECT_TRUE(std::isnan((*r.Reading)[47]));
    EXPECT_EQ((*r.Reading)[kRecEpPos], 7);
    // Either half of a reactive total.
    for (const int reg : {3962, 3970, 3968}) {
      (void)p.Next(1);
      (void)p.Process(PM1200Answer(1, 3700, {}), true, 1);
      (void)p.Next(1);
      // 3962 and 3970 are the two parts of Eq+, and 3968 is Ep-. A sum with one bad part is bad as
      // a whole, so the reading is discarded.
      r = p.Process(PM1200Answer(1, 3900, {{reg, bad}}), true, 1);
      EXPECT_TRUE(r.NotFinite) << reg;
      EXPECT_FALSE(r.Reading) << reg;
      // A discarded reading ends the cycle like a completed one; the next begins with fresh
      // angles.
      EXPECT_EQ(p.Next(1)->Message, kPM1200AnglesFrame);
    }
  }
}

// Current values: the meter's summary registers are not trusted where the
// phases give them; the line voltage and the current are the meter's, scaled.
TEST(SchneiderPM1200, CurrentValues) {
  ReadingRecord rec{};
  // The record date stays 0, so the interval is a quarter hour and energies are multiplied by 4 to
  // give demand.
  rec[kRecReadingDate] = 1.0 / 96;
  rec[kRecEpPos] = 1000;
  rec[kRecEpNeg] = 200;
  rec[kRecEqPos] = 100;
  // Phase voltages 220, 221 and 222, with 10 active and -10 reactive on each phase, so that the
  // sums and the sign of the power factor can be worked out by hand.
  for (std::size_t i = 0; i < 3; ++i) {
    rec[32 + i] = 220 + static_cast<double>(i);
    rec[15 + i] = 10;
    rec[19 + i] = -10;
  }
  // Deliberately far from the phase voltages: it would show in the result if the meter's own mean
  // were used.
  rec[31] = 999;
  rec[38] = 380;
  rec[42] = 4;
  // Voltages are scaled by 2, currents by 10 and powers by both, which is 20.
  ReadingRecord v = VarsCalculate(rec, 2, 10, kSchneiderPM1200Model);
  EXPECT_EQ(v[31], 2 * 221) << "the mean of the scaled phases, whatever 3910 held";
  EXPECT_EQ(v[38], 760);
  EXPECT_EQ(v[42], 40);
  EXPECT_EQ(v[7], 1200) << "both directions count";
  // 1200 Wh in a quarter hour.
  EXPECT_DOUBLE_EQ(v[9], 4800);
  // Three phases of 10, times 20. The total is summed from the phases, as its own field was left
  // at 0 in the record.
  EXPECT_EQ(v[14], 600);
  EXPECT_EQ(v[18], -600);
  // The size is 10 / sqrt(200) = 0.7071, and the minus sign comes from the negative reactive
  // power.
  EXPECT_NEAR(v[26], -0.7071, 1e-4) << "P 10, Q -10";
  EXPECT_NEAR(v[27], -0.7071, 1e-4);
  // sqrt(10 * 10 + 10 * 10) is sqrt(2) * 10, and the factor of 20 makes it sqrt(2) * 200.
  EXPECT_NEAR(v[23], std::sqrt(2.0) * 200, 1e-9);
  // The reading that just became the interval record: no demand yet.
  rec[kRecRecordDate] = rec[kRecReadingDate];
  v = VarsCalculate(rec, 1, 1, kSchneiderPM1200Model);
  EXPECT_EQ(v[9], 0);
  EXPECT_EQ(v[10], 0);
  EXPECT_EQ(v[12], 1);
  // With no active part the size comes out as 1 and the negative reactive part still gives the
  // sign.
  EXPECT_EQ(SignedPowerFactor(0, -5), -1);
}

const double kPM1200Day = DateTimeSerial(2024, 3, 5, 0, 0, 0);
// A time as a fraction of the day: 10:15 is 36900 seconds, about 0.4271 of a day. The hour may be
// 24, which gives a time on the following day.
double PM1200At(int hour, int minute, int second = 0) { return kPM1200Day + (hour * 3600 + minute * 60 + second) / 86400.0; }

// A PM1200 over its database, read through its two answers.
class PM1200Unit : public ::testing::Test {
 protected:
  // Eight digits, the width the batch table states for this model.
  static constexpr const char* kId = "00001200";
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    savedOffset = ServerTimeOffset;
  }
  void TearDown() override { ServerTimeOffset = savedOffset; }
  // Creates the database and then loads a new unit from it. Tests that call it again remove the
  // file first, so each database starts without rows.
  void Load(const test::SettingsValues& values = {}) {
    ASSERT_TRUE(test::CreateMeterDatabase(kId, values, kSchneiderPM1200Model).ok());
    unit = std::make_unique<Unit_Schneider_PM1200>();
    ASSERT_TRUE(unit->LoadSettings(kId, "", 0));
    // The fixed tick that Read uses to set the offset; without it the unit would take its times
    // from another clock.
    unit->Clock([this] { return tick; });
    unit->EventHandlerAdd(log.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
  }
  // One cycle at time t, made of two request and answer pairs in this order. The offset is set
  // once, so both answers bear the same time.
  void Read(double t, float epPos) {
    ServerTimeOffset = t * 86400000.0 - tick;
    (void)unit->ConnGetNextMessage();
    ResponseOutcome o = unit->ConnProcessResponse(PM1200Answer(1, 3700, {}), 41, false);
    ASSERT_FALSE(o.Finished);
    (void)unit->ConnGetNextMessage();
    // The 1 and 2 are the two registers of Eq+, so a stored row must show 3.
    o = unit->ConnProcessResponse(PM1200Answer(1, 3900, {{3960, epPos}, {3962, 1}, {3970, 2}}), 153, false);
    ASSERT_TRUE(o.Finished);
    ASSERT_FALSE(o.Error);
  }
  std::string Path() const { return test::MeterDatabasePath(kId, kSchneiderPM1200Model); }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  double savedOffset = 0;
  double tick = 5000;
  std::unique_ptr<Unit_Schneider_PM1200> unit;
  test::MeterEvents log;
};

TEST_F(PM1200Unit, TheRowKeepsTheReadingNearerTheBoundary) {
  // A row is stored once a reading passes the quarter-hour boundary. A reading exactly at 10:15
  // waits until 10:20 arrives. Of 10:14:50 and 10:15:20 the first is nearer, and when both are ten
  // seconds away the later one is kept. A single reading has no earlier one to pass a boundary
  // from.
  struct Case {
    std::vector<double> readings;
    double row;  // 0: none
  } cases[] = {
      {{PM1200At(10, 10), PM1200At(10, 15)}, 0},
      {{PM1200At(10, 10), PM1200At(10, 15), PM1200At(10, 20)}, PM1200At(10, 15)},
      {{PM1200At(10, 14, 50), PM1200At(10, 15, 20)}, PM1200At(10, 14, 50)},
      {{PM1200At(10, 14, 50), PM1200At(10, 15, 10)}, PM1200At(10, 15, 10)},
      {{PM1200At(10, 50)}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readings.size());
    // Removes the rows of the case before, since the row count below is meant for this case alone.
    std::filesystem::remove(Path());
    Load();
    float total = 1000;
    // The total rises by 10 before each reading, starting at 1010, so no two readings hold the
    // same energy.
    for (const double t : c.readings) Read(t, total += 10);
    const auto rows = test::StoredRows(Path());
    ASSERT_EQ(rows.size(), c.row == 0 ? 0u : 1u);
    if (c.row != 0) {
      // Compared to the second, because a stored time and a computed one can differ in the last
      // bits.
      EXPECT_TRUE(SameSecond(rows[0][0], c.row));
      EXPECT_EQ(rows[0][3], 3) << "Eq+ from its two registers";
    }
  }
}

TEST_F(PM1200Unit, AGapOfHoursAndTheDayOfEachRecord) {
  Load();
  // 14:07 is eight minutes before the 14:15 boundary and 14:25 ten minutes after it, so the row
  // holds the reading of 14:07.
  Read(PM1200At(14, 7), 1000);
  Read(PM1200At(14, 25), 1100);
  ASSERT_EQ(test::StoredRows(Path()).size(), 1u);
  EXPECT_TRUE(SameSecond(test::StoredRows(Path())[0][0], PM1200At(14, 7)));
  auto windows = log.Args<DatePair>(ObjectEventCode::RecordsStored);
  ASSERT_EQ(windows.size(), 1u);
  // The day's window is shifted by half an interval, 7 minutes 30 seconds: a reading from 00:07:30
  // on is nearest to 00:15, the first record of the day, and one up to 24:07:29 still belongs to
  // its last.
  EXPECT_TRUE(SameSecond(windows[0][0], PM1200At(0, 7, 30)));
  EXPECT_TRUE(SameSecond(windows[0][1], PM1200At(24, 7, 29)));
  // Hours later: one row, for the last boundary passed.
  Read(PM1200At(19, 20), 1500);
  const auto rows = test::StoredRows(Path());
  ASSERT_EQ(rows.size(), 2u);
  // The last boundary passed is 19:15. 19:20 is five minutes from it and 14:25 almost five hours,
  // so the new reading is taken; the boundaries in between get no rows.
  EXPECT_TRUE(SameSecond(rows[1][0], PM1200At(19, 20)));
  // The end of the stored data is given as the boundary, not as the time of the reading kept for
  // it.
  EXPECT_TRUE(SameSecond(unit->MemMassEndDate(), PM1200At(19, 15)));
  EXPECT_EQ(log.Count(ObjectEventCode::IdMismatch), 0);
  EXPECT_EQ(log.Count(ObjectEventCode::CurrentValuesUpdated), 3);
}

// A total that is no number stores nothing and is logged; the next good reading stores.
TEST_F(PM1200Unit, ANonFiniteTotalIsNotStored) {
  Load();
  Read(PM1200At(10, 10), 1000);
  // Past the 10:15 boundary, so a good reading here would have stored a row. The steps are those
  // of Read, without its checks on the outcome.
  ServerTimeOffset = PM1200At(10, 16) * 86400000.0 - tick;
  (void)unit->ConnGetNextMessage();
  (void)unit->ConnProcessResponse(PM1200Answer(1, 3700, {}), 41, false);
  (void)unit->ConnGetNextMessage();
  (void)unit->ConnProcessResponse(
      PM1200Answer(1, 3900, {{3960, std::numeric_limits<float>::infinity()}}), 153, false);
  EXPECT_TRUE(test::StoredRows(Path()).empty());
  // The count stays at the one update of the 10:10 reading; the bad one did not replace the
  // current values.
  EXPECT_EQ(log.Count(ObjectEventCode::CurrentValuesUpdated), 1);
  Read(PM1200At(10, 17), 1070);
  ASSERT_EQ(test::StoredRows(Path()).size(), 1u);
  // 10:17 is two minutes from the boundary and 10:10 five, so the row is the new reading's. The
  // boundary was not lost with the bad one.
  EXPECT_EQ(test::StoredRows(Path())[0][1], 1070);
}

TEST_F(PM1200Unit, SettingsMasterAndExportationId) {
  // Each case stores one setting out of range and looks at what the unit made of it. Cut to 16
  // bits, port 70000 would become 4464, and cut to 8 bits, address 300 would become 44; both would
  // be valid but belong to something else.
  struct Case {
    const char* field;
    DaoValue stored;
    std::function<void(ModbusMeterUnit&)> check;
  } cases[] = {
      // Refused, not masked onto another port or device.
      {"Porta", 70000, [](ModbusMeterUnit& u) { EXPECT_EQ(u.ConnPars().Port, 0); }},
      {"Endereço Modbus", 300,
       [](ModbusMeterUnit& u) {
         EXPECT_FALSE(u.ConnPollable());
         // With no usable address the unit offers an empty message in place of a request.
         EXPECT_TRUE(u.ConnGetNextMessage().Message.empty());
       }},
      {"Índice", -1, [](ModbusMeterUnit& u) { EXPECT_EQ(u.TabIndex(), 32767); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::filesystem::remove(Path());
    // Puts the bad value into the settings before the unit is loaded; the other settings are left
    // out of the list.
    Load({{c.field, c.stored}});
    c.check(*unit);
  }
  std::filesystem::remove(Path());
  Load();
  EXPECT_EQ(unit->Key(), "Schneider-PM1200-00001200");
  EXPECT_EQ(unit->ExportationSource().Id(), "Schneider-PM1200-00001200");
}

// The master is the registrar its own row names; the caller's MasterId plays no part.
TEST_F(PM1200Unit, TheMasterComesFromItsOwnRow) {
  // Declared before the units so that it is destroyed after them; one of them holds a pointer to
  // it as its master.
  test::LoadedRegistrarMeter registrar("001234-1");
  ASSERT_TRUE(registrar.ready);
  ASSERT_TRUE(test::CreateMeterDatabase(kId, {{"Id master", "001234-1"}}, kSchneiderPM1200Model).ok());
  Unit_Schneider_PM1200 owned;
  // No master is passed here, yet one is found through the stored row. The context of 0x80 would
  // make a MultK fed by the web server.
  ASSERT_TRUE(owned.LoadSettings(kId, "", 0x80));
  EXPECT_EQ(owned.Master(), &registrar.unit);
  EXPECT_EQ(owned.ConnPars().ConnType, ConnTypeSerial) << "the context plays no part";
  std::filesystem::remove(Path());
  ASSERT_TRUE(test::CreateMeterDatabase(kId, {}, kSchneiderPM1200Model).ok());
  Unit_Schneider_PM1200 none;
  // The reverse case: a master is passed, but the row names none, so the unit has none and goes by
  // the server's time.
  ASSERT_TRUE(none.LoadSettings(kId, "001234-1", 0));
  EXPECT_EQ(none.Master(), nullptr);
  ServerTimeOffset = 0;
  EXPECT_EQ(none.ConnGetProgressInfo(), "Aguardando a referência temporal do servidor HTTP ...");
  // The master's time, not the server's, while it has a master.
  ServerTimeOffset = 1;
  EXPECT_EQ(none.ConnGetProgressInfo(), "Lendo registradores ...");
  // The registrar has received no time reference, so its meter goes on waiting although the
  // server's time is now known.
  EXPECT_EQ(owned.ConnGetProgressInfo(), "Aguardando a referência temporal da unidade master ...");
}

}  // namespace
}  // namespace vexor
