// The model tables: what sets each apart, checked against
// their register maps, and their units made by the factory over a database.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "comm/WebManager.h"
#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modDatabase.h"
#include "units/meters/MeterWebRecords.h"
#include "units/modbus/ModbusMeterPolling.h"
#include "units/modbus/ModbusMeterSources.h"
#include "units/modbus/ModbusUnitTypes.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_ABB_IDM96.h"
#include "units/modbus/modUnit_Kron_MultK.h"
#include "units/modbus/modUnit_Schneider_PM2100.h"
#include "units/modbus/modUnit_Weg_MMW03.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/modUnit_Vexor.h"

namespace vexor {
namespace {

using test::IDM96Answer;
using test::MultKAnswer;

// Each case walks one polling through a whole cycle, then looks its model up in the unit registry
// and in the web batch table, so the three places must agree on names and prefixes. The reply
// lengths follow from the register count in the request: 0x37 is 55 registers, and 3 header bytes
// plus 110 data bytes plus 2 CRC bytes make 115.
TEST(ModbusMeterModels, TablesOfEachModel) {
  struct Case {
    // Held by reference because the test later compares the address of the unit's model with this
    // one; a copy would make that comparison fail.
    const ModbusMeterModel& model;
    // One cycle's requests and reply lengths (a matching identity leads on to the next).
    std::vector<std::pair<ByteString, std::int32_t>> frames;
    const char* className;
    const char* page;
    const char* status;
    const char* batchPage;
    std::int32_t keyDigits;
  } cases[] = {
      {kABBIDM96Model, {{Bytes({0x01, 0x03, 0x00, 0x64, 0x00, 0x37, 0x45, 0xC3}), 115}}, "Unit_ABB_IDM96",
       "/Unit_ABB_IDM96.asp", "IDM96-", "Units_ABB_IDM96.asp", 6},
      {kKronMultKModel, {{Bytes({0x01, 0x04, 0x00, 0x00, 0x00, 0x5A, 0x70, 0x31}), 185}}, "Unit_Kron_MultK",
       "/Unit_Kron_MultK.asp", "MultK-", "Units_Kron_MultK.asp", 8},
      {kWegMMW03Model, {{Bytes({0x01, 0x03, 0x01, 0xD6, 0x00, 0x10, 0xA4, 0x02}), 37}}, "Unit_Weg_MMW03",
       "/Unit_Weg_MMW03.asp", "MMW03-", "Units_Weg_MMW03.asp", 8},
      {kSchneiderPM2100Model,
       {{Bytes({0x01, 0x03, 0x00, 0x81, 0x00, 0x02, 0x94, 0x23}), 9},
        {Bytes({0x01, 0x03, 0x0A, 0x8B, 0x00, 0x0C, 0x36, 0x3D}), 29}},
       "Unit_Schneider_PM2100", "/Unit_Schneider_PM2100.asp", "PM2100-", "Units_Schneider_PM2100.asp", 8},
  };
  // One registry serves every case; the lookups below depend on this registration having run
  // first.
  UnitTypeRegistry registry;
  RegisterModbusUnitTypes(registry);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    // A fresh polling for each model, so the first request asked for is the first of its cycle.
    ModbusMeterPolling p(c.model);
    for (std::size_t k = 0; k < c.frames.size(); ++k) {
      // Address 1 is the first byte of every expected frame, and it also enters the CRC in the
      // last two bytes.
      const auto m = p.Next(1);
      ASSERT_TRUE(m);
      EXPECT_EQ(m->Message, c.frames[k].first) << k;
      EXPECT_EQ(m->ResponseLength, c.frames[k].second) << k;
      // The PM2100's serial 40961 leads on to its energies.
      if (k + 1 < c.frames.size()) {
        // Reached for the one model with two frames. The expected serial passed last equals the
        // one in the answer, so the cycle stays open and the next request is the energies' read.
        // 40961 is 0xA001, whose top bit would turn it negative if its word were taken as signed.
        ASSERT_FALSE(p.Process(test::PM2100SerialAnswer(1, 40961), true, 40961).Outcome.Finished);
      }
    }
    EXPECT_EQ(c.model.WebPage, c.page);
    EXPECT_EQ(c.model.WebStatusPrefix, c.status);
    const UnitTypeDescriptor* info = registry.Find(c.model.UnitType);
    // A fatal check, because the descriptor is dereferenced right below; it ends the whole test,
    // so the models after it go unchecked in that run.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->className, c.className);
    EXPECT_EQ(info->keyPrefix, std::string(c.model.Name) + "-");
    ASSERT_NE(info->factory, nullptr);
    const std::unique_ptr<Unit_> made = info->factory();
    // The cast borrows from the owning pointer above, which has to live until the model is
    // compared. It yields null if the factory made some other kind of unit.
    const auto* unit = dynamic_cast<const ModbusMeterUnit*>(made.get());
    ASSERT_NE(unit, nullptr);
    // Identity, not equality: the unit must refer to the shared table itself.
    EXPECT_EQ(&unit->Model(), &c.model);
    const WebBatchType* batch = FindWebBatchType(WebBatchTypeCode(c.model.UnitType));
    ASSERT_NE(batch, nullptr);
    EXPECT_STREQ(batch->Page, c.batchPage);
    // The prefix is stated both in the unit descriptor and in the batch table, and a key built
    // from one must be recognised by the other.
    EXPECT_EQ(batch->KeyPrefix, info->keyPrefix);
    // The width of the zero-padded id behind the prefix: six for ids such as 001234, eight for ids
    // such as 00004711.
    EXPECT_EQ(batch->KeyDigits, c.keyDigits);
  }
}

// The IDM96's settings lack "Id master" and its totals are whole numbers;
// the MultK's database is the template's.
TEST(ModbusMeterModels, Schemas) {
  const DatabaseSchema idm96 = kABBIDM96Model.Schema();
  // The M1M30's schema serves as the template against which both other models are compared.
  const DatabaseSchema m1m30 = kABBM1M30Model.Schema();
  // Fatal, since the tables are indexed up to 2 below.
  ASSERT_EQ(idm96.size(), 5u);
  EXPECT_EQ(idm96[0].FieldCount(), 53u);
  EXPECT_EQ(m1m30[0].FieldCount(), 54u);
  // The names are pinned at both ends: the first two and the last of the 53. A field dropped or
  // added in between would shift the last one away from index 52.
  EXPECT_EQ(idm96[0].FieldNames[0], "Id");
  EXPECT_EQ(idm96[0].FieldNames[1], "Índice");
  EXPECT_EQ(idm96[0].FieldNames[52], "Início de sincronização - medições");
  ASSERT_EQ(idm96[2].TableName, "Medições");
  // Fields 1 to 4 are the energy totals. They are whole numbers for the IDM96 and singles for the
  // template, so code that writes these rows has to match the model's type.
  for (std::size_t f = 1; f <= 4; ++f) {
    EXPECT_EQ(idm96[2].FieldTypes[f], SchemaType::Long) << f;
    EXPECT_EQ(m1m30[2].FieldTypes[f], SchemaType::Single) << f;
  }
  const DatabaseSchema multk = kKronMultKModel.Schema();
  // Equal table counts first, because the loop uses one index for both schemas.
  ASSERT_EQ(multk.size(), m1m30.size());
  for (std::size_t t = 0; t < multk.size(); ++t) {
    EXPECT_EQ(multk[t].FieldNames, m1m30[t].FieldNames);
    EXPECT_EQ(multk[t].FieldTypes, m1m30[t].FieldTypes);
  }
}

TEST(ModbusMeterModels, MultKSinglesStandLeastSignificantByteFirst) {
  ModbusMeterPolling p(kKronMultKModel);
  (void)p.Next(1);
  // Register 14, answer offset 31: the frequency.
  ModbusPollResult r = p.Process(MultKAnswer(1, 4711, {{14, 1.0F}, {52, 12.5F}, {56, 0.25F}, {84, 380.0F}}), true, 4711);
  ASSERT_TRUE(r.Reading);
  EXPECT_EQ((*r.Reading)[30], 1.0);
  // The meter counts in thousands of the unit stored: 12.5 from register 52 becomes 12500.
  EXPECT_EQ((*r.Reading)[kRecEpPos], 12500) << "kWh as Wh";
  EXPECT_EQ((*r.Reading)[kRecEpNeg], 250);
  EXPECT_EQ((*r.Reading)[39], 380);
  // 1.0 is 0x3F800000 as a single, so with the least significant byte first it arrives as 00 00 80
  // 3F.
  EXPECT_EQ(*DecodeModbusValue(Bytes({0x00, 0x00, 0x80, 0x3F}), 0, ModbusDecoder::FloatLE), 1.0);
  // The same bytes in the opposite order decode to a tiny number near zero, which shows that the
  // decoder does not adapt itself to either order.
  EXPECT_NE(*DecodeModbusValue(Bytes({0x3F, 0x80, 0x00, 0x00}), 0, ModbusDecoder::FloatLE), 1.0);
}

// The serial number is checked in the same answer, before the time: another
// meter is refused even while no time reference is known.
TEST(ModbusMeterModels, MultKSerialComparedAsANumberBeforeTheTime) {
  // One polling for the whole test, because the run of mismatches is counted across cycles.
  ModbusMeterPolling p(kKronMultKModel);
  std::vector<ModbusPollResult> results;
  for (int i = 0; i < 4; ++i) {
    (void)p.Next(1);
    // The answer carries serial 80002 while 4711 is expected, and the time is missing as well, so
    // the result tells which of the two checks comes first.
    results.push_back(p.Process(MultKAnswer(1, 80002, {{52, 1.0F}}), false, 4711));
  }
  for (const auto& r : results) {
    // A refused serial ends the cycle without counting as a communication error.
    EXPECT_TRUE(r.Outcome.Finished);
    EXPECT_FALSE(r.Outcome.Error);
    EXPECT_FALSE(r.Reading);
    EXPECT_FALSE(r.NoTime) << "refused before the time is looked at";
  }
  EXPECT_FALSE(results[1].IdMismatch);
  // The mismatch is reported at the third refusal in a row, not at the first two, and the fourth
  // stays silent. Fatal because the optional is dereferenced next.
  ASSERT_TRUE(results[2].IdMismatch);
  // The expected serial comes first and the one found second, both padded to eight digits.
  EXPECT_EQ((*results[2].IdMismatch)[0], "00004711");
  EXPECT_EQ((*results[2].IdMismatch)[1], "00080002");
  EXPECT_FALSE(results[3].IdMismatch) << "once per run";
  // Every cycle is the one read.
  EXPECT_EQ(p.Next(1)->Message.substr(0, 6), Bytes({0x01, 0x04, 0x00, 0x00, 0x00, 0x5A}));
  // A matching serial without a time: dropped for the time, the run of mismatches ended.
  (void)p.Next(1);
  // The serial now matches, so the check passes on to the time and the missing reference becomes
  // the reason for dropping the answer.
  EXPECT_TRUE(p.Process(MultKAnswer(1, 4711, {}), false, 4711).NoTime);
  EXPECT_EQ(p.IdMismatches(), 0);
  // A negative serial is a number too, never a digit text.
  (void)p.Next(1);
  // The sign takes part in the comparison: -4711 against 4711 is another meter, even though the
  // digits are the same.
  EXPECT_FALSE(p.Process(MultKAnswer(1, -4711, {}), true, 4711).Reading);
}

TEST(ModbusMeterModels, MultKNonFiniteValues) {
  // Totals and instantaneous values part ways here: a bad total would spoil stored energy, so it
  // discards the reading, while a bad instantaneous value costs one field.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ModbusMeterPolling p(kKronMultKModel);
  (void)p.Next(1);
  ModbusPollResult r = p.Process(MultKAnswer(1, 4711, {{52, 1.0F}, {58, nan}}), true, 4711);
  EXPECT_TRUE(r.NotFinite) << "a total that is no number: no reading";
  EXPECT_FALSE(r.Reading);
  (void)p.Next(1);
  // Infinity is treated as NaN is: the field for register 14 is set to NaN and the rest of the
  // reading stands.
  r = p.Process(MultKAnswer(1, 4711, {{52, 1.0F}, {14, std::numeric_limits<float>::infinity()}}), true, 4711);
  ASSERT_TRUE(r.Reading) << "an instantaneous value that is no number shows empty";
  // NaN compares unequal even to itself, so an equality check could not be used.
  EXPECT_TRUE(std::isnan((*r.Reading)[30]));
  EXPECT_EQ((*r.Reading)[kRecEpPos], 1000);
}

// Totals come as three registers of millions, thousands and units: 1, 234, 567 make 1234567. Other
// values are scaled so that 16384 is full scale. An angle register of 4096 is a quarter of 360,
// thus 90 degrees.
TEST(ModbusMeterModels, IDM96RegisterMap) {
  struct Case {
    // Register numbers as the meter's map has them. The same raw 0xFFFF is used twice to tell the
    // two kinds apart: 65535 for the unsigned voltage at 100, -1 for the signed value at 110.
    std::map<int, std::uint16_t> registers;
    std::uint8_t field;
    // For the current angles this is a difference: 4096 gives 90 and 1024 gives 22.5, hence 67.5.
    // With 0 and 0xF000, which is -4096 or -90 degrees, the result is 0 - (-90) = 90.
    double value;
  } cases[] = {
      {{{127, 1}, {128, 234}, {129, 567}}, kRecEpPos, 1234567},
      {{{127, 1000}, {128, 0}, {129, 5}}, kRecEpPos, 5},  // 1,000,000,005 counts on from 0
      {{{130, 0}, {131, 7}, {132, 0}}, kRecEqPos, 7000},    // Ep+, Eq+, Ep-, Eq-
      {{{133, 0}, {134, 0}, {135, 9}}, kRecEpNeg, 9},
      {{{136, 2}, {137, 0}, {138, 0}}, kRecEqNeg, 2000000},
      {{{100, 0xFFFF}}, 32, 65535 * 254.0 / 16384},
      {{{110, 0xFFFF}}, 15, -1 * 1270.0 / 16384},
      {{{103, 16384}}, 39, std::sqrt(3.0) * 254},
      {{{109, 16384}}, 46, 5},
      {{{126, 8192}}, 30, 50},
      {{{149, 4096}}, 35, 90},
      // A current's angle is its voltage's less the register.
      {{{149, 4096}, {139, 1024}}, 47, 67.5},
      {{{151, 0}, {141, 0xF000}}, 49, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ModbusMeterPolling p(kABBIDM96Model);
    (void)p.Next(1);
    const ModbusPollResult r = p.Process(IDM96Answer(1, c.registers), true, 1234);
    ASSERT_TRUE(r.Reading);
    // The tolerance allows for the rounding in the scale factors and in the square root of three;
    // the totals would match exactly.
    EXPECT_NEAR((*r.Reading)[c.field], c.value, 1e-9);
  }
}

TEST(ModbusMeterModels, IDM96RepeatsAnInvalidReplyUpToThreeTimes) {
  ModbusMeterPolling p(kABBIDM96Model);
  ByteString bad = IDM96Answer(1, {{127, 1}});
  // One data bit is flipped after the CRC was computed, so the length and header are right and the
  // checksum is what fails.
  bad[10] ^= 1;
  // Two bad replies leave the cycle open with the error flag set; the good third one then
  // completes it, so repeats cost no reading.
  for (int i = 0; i < 2; ++i) {
    (void)p.Next(1);
    const ModbusPollResult r = p.Process(bad, true, 1234);
    EXPECT_TRUE(r.Outcome.Error);
    EXPECT_FALSE(r.Outcome.Finished) << "the same request again at once";
  }
  (void)p.Next(1);
  ModbusPollResult r = p.Process(IDM96Answer(1, {{127, 1}}), true, 1234);
  EXPECT_TRUE(r.Outcome.Finished);
  ASSERT_TRUE(r.Reading);
  EXPECT_EQ((*r.Reading)[kRecEpPos], 1000000);
  // The good reply above has reset the count: the first two failures ask for a repeat again and
  // the third gives up and finishes the cycle.
  for (int i = 0; i < 3; ++i) {
    (void)p.Next(1);
    r = p.Process(bad, true, 1234);
    EXPECT_EQ(r.Outcome.Finished, i == 2);
  }
  // Without a time the answer is dropped; there is no identity to check.
  (void)p.Next(1);
  r = p.Process(IDM96Answer(1, {}), false, 1234);
  EXPECT_TRUE(r.NoTime);
  EXPECT_FALSE(r.IdMismatch);
}

// Current values: the IDM96 subtracts the directions and takes the line
// voltage and the current as means; the MultK adds them and reads both.
TEST(ModbusMeterModels, CurrentValuesOfEachModel) {
  ReadingRecord rec{};
  // A quarter of an hour after the record date of 0, as one day is 1.0 and has 96 quarter hours.
  rec[kRecReadingDate] = 1.0 / 96;
  rec[kRecRecordDate] = 0;
  rec[kRecEpPos] = 1000;
  rec[kRecEpNeg] = 200;
  // Fields 39 to 41 become 100, 200 and 300, and 43 to 46 become 1 to 4, uneven so that a mean
  // cannot be mistaken for one of its parts.
  for (std::size_t i = 39; i <= 41; ++i) rec[i] = 100 * static_cast<double>(i - 38);
  for (std::size_t i = 43; i <= 46; ++i) rec[i] = static_cast<double>(i - 42);
  // Marks for the values the meter itself supplies: 7 and 9 differ from the means of 200 and 2, so
  // the result shows which source a model uses.
  rec[38] = 7;
  rec[42] = 9;
  // The ratios are 2 for voltages and 10 for currents. The energies are not multiplied by them, as
  // the 800 below shows.
  const ReadingRecord idm = VarsCalculate(rec, 2, 10, kABBIDM96Model);
  const ReadingRecord multk = VarsCalculate(rec, 2, 10, kKronMultKModel);
  // 1000 - 200 for the IDM96, and 1000 + 200 for the MultK.
  EXPECT_EQ(idm[7], 800);
  EXPECT_EQ(multk[7], 1200);
  EXPECT_DOUBLE_EQ(idm[9], 3200) << "800 Wh in a quarter hour";
  EXPECT_EQ(idm[38], 400) << "mean of 200, 400, 600";
  EXPECT_EQ(idm[42], 20) << "mean of 10, 20, 30";
  EXPECT_EQ(idm[46], 40) << "the fourth current scales too";
  // The meter's own 7 and 9, scaled by 2 and 10.
  EXPECT_EQ(multk[38], 14);
  EXPECT_EQ(multk[42], 90);
  // A total that rolled over since the interval record counts on.
  rec[kRecRecordTotals] = 999999990;
  rec[kRecEpPos] = 12;
  rec[kRecEpNeg] = 0;
  // The counter wraps at 1,000,000,000: 10 counts up to the wrap and 12 after it make 22. The
  // reverse total is 0 in both records, so nothing else enters.
  EXPECT_EQ(VarsCalculate(rec, 1, 1, kABBIDM96Model)[7], 22);
}

// The web format is a signed 32-bit integer, high byte first. Halves go to the even neighbour, so
// 2.5 becomes 2 and 3.5 becomes 4.
TEST(ModbusMeterModels, IDM96WebTotalsAreWholeNumbers) {
  struct Case {
    double value;
    ByteString bytes;
  } cases[] = {
      {1, Bytes({0, 0, 0, 1})},
      {2.5, Bytes({0, 0, 0, 2})},
      {3.5, Bytes({0, 0, 0, 4})},
      {-1, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
  };
  for (const Case& c : cases) {
    ByteString out;
    PutWebTotal(out, c.value, kABBIDM96Model.WebTotals);
    EXPECT_EQ(out, c.bytes) << c.value;
  }
  // Reading back must restore the sign; taken as unsigned, the same four bytes would be
  // 4294967295.
  EXPECT_EQ(WebTotalAt(Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0, kABBIDM96Model.WebTotals), -1);
}

// An IDM96 under its registrar meter, a MultK: units over their databases.
class MeterModelUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    // The offset is a global that the tests below overwrite, so it is put back afterwards to keep
    // one test's time out of the next.
    savedOffset = ServerTimeOffset;
  }
  void TearDown() override { ServerTimeOffset = savedOffset; }
  // The registrar "001234" with its first meter loaded.
  void Registrar() {
    registrar = std::make_unique<test::LoadedRegistrarMeter>("001234-1");
    ASSERT_TRUE(registrar->ready);
  }
  // Chooses the offset in milliseconds so that tick plus offset equals the wanted day serial. It
  // works for units whose clock returns this tick, so Clock has to be set before Read is used.
  void SetTime(double serial) { ServerTimeOffset = serial * 86400000.0 - tick; }
  // One full cycle at time t. The request must be fetched before the answer is handed in, and one
  // answer is enough because the IDM96 has a single read.
  void Read(ModbusMeterUnit& unit, double t, const ByteString& answer) {
    SetTime(t);
    (void)unit.ConnGetNextMessage();
    const ResponseOutcome o = unit.ConnProcessResponse(answer, static_cast<std::int32_t>(answer.size()), false);
    ASSERT_TRUE(o.Finished);
    ASSERT_FALSE(o.Error);
  }
  // Builds an answer from two totals by splitting each into millions, thousands and units:
  // 999999990 becomes 999, 999, 990.
  static ByteString Idm96Totals(std::int64_t epPos, std::int64_t epNeg = 0) {
    const auto triple = [](std::int64_t v, int first) {
      return std::map<int, std::uint16_t>{{first, static_cast<std::uint16_t>(v / 1000000)},
                                          {first + 1, static_cast<std::uint16_t>(v / 1000 % 1000)},
                                          {first + 2, static_cast<std::uint16_t>(v % 1000)}};
    };
    std::map<int, std::uint16_t> regs = triple(epPos, 127);
    // Registers 127 to 129 and 133 to 135 do not overlap, so merging drops none of them.
    regs.merge(triple(epNeg, 133));
    return IDM96Answer(1, regs);
  }

  test::TempDir dir;
  // Built from dir, so it has to be declared after it; members are destroyed in reverse, and the
  // registrar is gone before the folder it was loaded from.
  test::DataHome home{dir.path()};
  double savedOffset = 0;
  double tick = 5000;
  std::unique_ptr<test::LoadedRegistrarMeter> registrar;
  test::MeterEvents log;
};

TEST_F(MeterModelUnit, IDM96LoadsOnlyUnderItsRegistrar) {
  // The database exists from the start, so the refusals that follow come from the missing
  // registrar and not from a missing file.
  ASSERT_TRUE(test::CreateMeterDatabase("001234", {}, kABBIDM96Model).ok());
  {
    Unit_ABB_IDM96 alone;
    EXPECT_FALSE(alone.LoadSettings("001234", "001234-1", 0)) << "no registrar meter loaded";
    EXPECT_FALSE(alone.LoadSettings("001234", "", 0));
  }
  Registrar();
  Unit_ABB_IDM96 unit;
  ASSERT_TRUE(unit.LoadSettings("001234", "001234-1", 0x80));
  // The very object the fixture loaded, so the registrar has to outlive this unit; it does, being
  // a fixture member while the unit is local.
  EXPECT_EQ(unit.Master(), &registrar->unit);
  EXPECT_EQ(unit.Key(), "ABB-IDM96-001234");
  EXPECT_EQ(unit.UnitType(), 61);
  EXPECT_EQ(unit.ConnPars().ConnType, ConnTypeSerial) << "context bit 7 plays no part";
  // Its readings take the server's time, never the registrar's.
  unit.Clock([this] { return tick; });
  TimeReference ref;
  ref.TickMs = 4000;
  ref.UnitClock = test::MeterTestAt(10, 0);
  // The registrar now knows a time of 10:00, which would show up below if the unit took its time
  // from its master.
  registrar->unit.TimeReferenceReceived(ref);
  // An offset of 0 stands for no server time, and the unit then has none at all, in spite of its
  // master.
  ServerTimeOffset = 0;
  EXPECT_FALSE(unit.PresentTime());
  SetTime(test::MeterTestAt(12, 0));
  EXPECT_TRUE(SameSecond(*unit.PresentTime(), test::MeterTestAt(12, 0)));
}

TEST_F(MeterModelUnit, MultKTakesItsContextAndNoMasterOfItsOwn) {
  ASSERT_TRUE(test::CreateMeterDatabase("00004711", {}, kKronMultKModel).ok());
  Unit_Kron_MultK unit;
  ASSERT_TRUE(unit.LoadSettings("00004711", "", 0x80));
  // The same context value leaves an IDM96 on its serial connection; here it decides the
  // connection type.
  EXPECT_EQ(unit.ConnPars().ConnType, ConnTypeWebServer) << "context bit 7: fed by the web server";
  EXPECT_EQ(unit.Master(), nullptr);
  EXPECT_EQ(unit.Key(), "Kron-MultK-00004711");
  EXPECT_EQ(unit.ExportationSource().Id(), "Kron-MultK-00004711");
}

// Whole totals, the directions subtracted, and the counter's roll-over
// counted alike in the load profile and in set 4.
TEST_F(MeterModelUnit, IDM96StoresWholeTotalsAndCountsTheRollOver) {
  ASSERT_TRUE(test::CreateMeterDatabase("001234", {}, kABBIDM96Model).ok());
  Registrar();
  Unit_ABB_IDM96 unit;
  ASSERT_TRUE(unit.LoadSettings("001234", "001234-1", 0));
  unit.Clock([this] { return tick; });
  // Ten seconds before the 10:15 boundary, followed by a reading five seconds after it. The second
  // is nearer, so the first row holds 999999995.
  Read(unit, test::MeterTestAt(10, 14, 50), Idm96Totals(999999990));
  Read(unit, test::MeterTestAt(10, 15, 5), Idm96Totals(999999995));
  Read(unit, test::MeterTestAt(10, 29, 0), Idm96Totals(999999999));
  Read(unit, test::MeterTestAt(10, 30, 0), Idm96Totals(12, 0));
  Read(unit, test::MeterTestAt(10, 44, 0), Idm96Totals(900, 50));
  Read(unit, test::MeterTestAt(10, 45, 0), Idm96Totals(1012, 200));
  // This total appears in no row; the third row keeps the 1012 read exactly at 10:45.
  Read(unit, test::MeterTestAt(10, 46, 0), Idm96Totals(1100, 200));
  const auto rows = test::StoredRows(test::MeterDatabasePath("001234", kABBIDM96Model));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][1], 999999995);
  EXPECT_EQ(rows[1][1], 12);
  EXPECT_EQ(rows[2][1], 1012);
  EXPECT_EQ(rows[2][2], 200);
  unit.GetVars(0, test::MeterTestAt(10, 15), test::MeterTestAt(10, 45));
  const VarsSetView set0 = unit.Vars(0);
  ASSERT_EQ(set0.RecordCount(), 2u);
  // The records lie in one flat array, one after the other, each kLoadProfileFields long.
  const auto at = [&](std::size_t record, std::size_t field) { return set0.Records()[record * kLoadProfileFields + field]; };
  // From 999999995 to the wrap are 5 counts, and 12 follow, which makes 17.
  EXPECT_EQ(at(0, 8), 17) << "across the wrap";
  // 1012 - 12 forward and 200 - 0 in reverse over the second interval.
  EXPECT_EQ(at(1, 8), 1000 - 200) << "Ep+ less Ep-";
  EXPECT_EQ(at(0, 4), 12) << "the total as the meter counts it";
  unit.GetVars(4, test::MeterTestAt(10, 15), test::MeterTestAt(10, 30));
  const PeriodReadings& first = unit.PeriodReadingsSet();
  EXPECT_EQ(std::accumulate(first.IntervalEnergy.begin(), first.IntervalEnergy.end(), 0.0), 17);
  // Set 4 keeps no period: a row stored since is read at the next request.
  {
    // The block closes the recordset and the database before the unit reads the file again.
    auto db = DaoDatabase::Open(test::MeterDatabasePath("001234", kABBIDM96Model));
    auto rs = OpenTable(*db, "Medições");
    ASSERT_TRUE(rs->Seek(DaoSeek::Equal, {test::MeterTestAt(10, 30)}).ok());
    // A seek can succeed as a call and still find no row, so the match is checked apart before the
    // row is edited.
    ASSERT_FALSE(rs->NoMatch());
    ASSERT_TRUE(rs->Edit().ok());
    // Written as a 32-bit integer to suit the Long column of this model.
    ASSERT_TRUE(rs->SetField("Tot Ep+", DaoValue(std::int32_t{22})).ok());
    ASSERT_TRUE(rs->Update().ok());
  }
  unit.GetVars(4, test::MeterTestAt(10, 15), test::MeterTestAt(10, 30));
  const PeriodReadings& again = unit.PeriodReadingsSet();
  // With 22 in place of 12 at the end of the interval, 5 + 22 = 27; a kept result would still give
  // 17.
  EXPECT_EQ(std::accumulate(again.IntervalEnergy.begin(), again.IntervalEnergy.end(), 0.0), 27);
}

}  // namespace
}  // namespace vexor
