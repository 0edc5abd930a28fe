// The Weg MMW03 and Schneider PM2100 tables: what sets each apart, checked
// against their register maps, and their units over a database with the
// master their own rows name.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/UnitTypes.h"
#include "units/modbus/ModbusMeterPolling.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_Schneider_PM2100.h"
#include "units/modbus/modUnit_Weg_MMW03.h"

namespace vexor {
namespace {

using test::MMW03Answer;
using test::PM2100EnergiesAnswer;
using test::PM2100SerialAnswer;

// Both databases are the template's, field for field, with the settings
// fields of their own layout.
TEST(WegSchneiderModels, SchemasAreTheTemplates) {
  const std::vector<std::string> settings = {
      "Id", "Id master", "Índice", "Habilitado", "Identificação", "Empresa", "Usuário", "Email", "Telefone",
      "Conexão", "Protocolo", "Endereço IP", "Porta", "Número de telefone", "Modo de acesso", "Horário de acesso",
      "Endereço Modbus", "Baud", "Delay", "Timeout", "K", "Kv", "Ki", "1 PU - tensões", "1 PU - correntes",
      "Cota mínima - demandas", "Cota mínima - fatores de potência", "Cota mínima - consumos",
      "Cota mínima - tensões", "Cota mínima - correntes", "Cota máxima - demandas",
      "Cota máxima - fatores de potência", "Cota máxima - consumos", "Cota máxima - tensões",
      "Cota máxima - correntes", "Unidade - demandas", "Unidade - fatores de potência", "Unidade - consumos",
      "Unidade - tensões", "Unidade - correntes", "Casas decimais - demandas",
      "Casas decimais - fatores de potência", "Casas decimais - consumos", "Casas decimais - tensões",
      "Casas decimais - correntes", "Exportação - XLS", "Exportação - TXT", "Auto-sincronismo - configurações",
      "Auto-sincronismo - dados", "Sincronismo - configurações gerais", "Sincronismo - faturamentos",
      "Sincronismo - medições", "Início de sincronização - faturamentos", "Início de sincronização - medições",
  };
  const DatabaseSchema m1m30 = kABBM1M30Model.Schema();
  for (const ModbusMeterModel* m : {&kWegMMW03Model, &kSchneiderPM2100Model}) {
    const DatabaseSchema s = m->Schema();
    ASSERT_EQ(s.size(), 5u) << m->Name;
    EXPECT_EQ(s[0].FieldNames, settings);
    EXPECT_EQ(s[2].TableName, "Medições");
    for (std::size_t t = 0; t < s.size(); ++t) {
      EXPECT_EQ(s[t].TableName, m1m30[t].TableName);
      EXPECT_EQ(s[t].FieldNames, m1m30[t].FieldNames);
      EXPECT_EQ(s[t].FieldTypes, m1m30[t].FieldTypes);
    }
    for (std::size_t f = 1; f <= 4; ++f) EXPECT_EQ(s[2].FieldTypes[f], SchemaType::Single) << f;
  }
}

// Each total is the sum of its two counts, four register pairs apart, in kWh.
TEST(WegSchneiderModels, MMW03TotalsFromTheirPairs) {
  struct Case {
    std::array<std::int32_t, 8> counts;
    std::array<double, 4> totals;  // Ep+, Ep-, Eq+, Eq-
  } cases[] = {
      {{1, 0, 0, 0, 2, 0, 0, 0}, {3000, 0, 0, 0}},
      {{0, 5, 0, 0, 0, 7, 0, 0}, {0, 12000, 0, 0}},
      {{0, 0, 11, 0, 0, 0, 13, 0}, {0, 0, 24000, 0}},
      {{0, 0, 0, 100000, 0, 0, 0, 1}, {0, 0, 0, 100001000}},
      // Nothing is clipped: a negative sum stays negative.
      {{-10, 0, 0, 0, 3, 0, 0, 0}, {-7000, 0, 0, 0}},
      {{0x7FFFFFFF, 0, 0, 0, 0x7FFFFFFF, 0, 0, 0}, {2.0 * 0x7FFFFFFF * 1000, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ModbusMeterPolling p(kWegMMW03Model);
    (void)p.Next(1);
    const ModbusPollResult r = p.Process(MMW03Answer(1, c.counts), true, 1);
    ASSERT_TRUE(r.Reading);
    EXPECT_TRUE(r.Outcome.Finished);
    EXPECT_EQ((*r.Reading)[kRecEpPos], c.totals[0]);
    EXPECT_EQ((*r.Reading)[kRecEpNeg], c.totals[1]);
    EXPECT_EQ((*r.Reading)[kRecEqPos], c.totals[2]);
    EXPECT_EQ((*r.Reading)[kRecEqNeg], c.totals[3]);
  }
  // No identity: any meter at the address is read; one byte short is refused.
  ModbusMeterPolling p(kWegMMW03Model);
  (void)p.Next(1);
  const ByteString whole = MMW03Answer(1, {});
  const ModbusPollResult r = p.Process(whole.substr(0, 36), true, 1);
  EXPECT_TRUE(r.Outcome.Error);
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_EQ(p.Next(1)->Message.substr(0, 6), Bytes({0x01, 0x03, 0x01, 0xD6, 0x00, 0x10}));
}

TEST(WegSchneiderModels, PM2100SerialAsItsLastEightDigits) {
  // The serial register pair 0x0000A001 is 40961.
  const ByteString serial40961 = Bytes({0x01, 0x03, 0x04, 0x00, 0x00, 0xA0, 0x01, 0x43, 0xF3});
  ASSERT_EQ(serial40961, PM2100SerialAnswer(1, 40961));
  struct Case {
    ByteString answer;
    std::int64_t id;
    bool matches;
  } cases[] = {
      {serial40961, 40961, true},
      {PM2100SerialAnswer(1, 23456789), 123456789, true},  // nine digits compare their last eight
      {PM2100SerialAnswer(1, 40962), 40961, false},
      // A negative serial keeps its sign: never an Id's digits.
      {PM2100SerialAnswer(1, -1), 94967295, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    ModbusMeterPolling p(kSchneiderPM2100Model);
    (void)p.Next(1);
    const ModbusPollResult r = p.Process(c.answer, true, c.id);
    EXPECT_FALSE(r.Outcome.Error);
    EXPECT_EQ(r.Outcome.Finished, !c.matches);
    EXPECT_EQ(p.Step(), c.matches ? 1 : 0);
  }
}

// Mismatch, invalid, mismatch, mismatch: the invalid reply neither counts nor
// resets, so the event comes with the fourth reply, once.
TEST(WegSchneiderModels, PM2100MismatchEventOnTheThirdMismatch) {
  ModbusMeterPolling p(kSchneiderPM2100Model);
  ByteString bad = PM2100SerialAnswer(1, 777);
  bad[4] ^= 1;
  const ByteString answers[] = {PM2100SerialAnswer(1, 777), bad, PM2100SerialAnswer(1, 777),
                                PM2100SerialAnswer(1, 777), PM2100SerialAnswer(1, 777)};
  std::vector<ModbusPollResult> results;
  for (const ByteString& a : answers) {
    (void)p.Next(1);
    results.push_back(p.Process(a, true, 40961));
    EXPECT_TRUE(results.back().Outcome.Finished);
    EXPECT_EQ(p.Step(), 0);
  }
  EXPECT_TRUE(results[1].Outcome.Error);
  for (std::size_t i : {0, 1, 2, 4}) EXPECT_FALSE(results[i].IdMismatch) << i;
  ASSERT_TRUE(results[3].IdMismatch);
  EXPECT_EQ((*results[3].IdMismatch)[0], "00040961");
  EXPECT_EQ((*results[3].IdMismatch)[1], "00000777");
  // A match resets the run.
  (void)p.Next(1);
  (void)p.Process(PM2100SerialAnswer(1, 40961), true, 40961);
  EXPECT_EQ(p.IdMismatches(), 0);
}

TEST(WegSchneiderModels, PM2100Energies) {
  ModbusMeterPolling p(kSchneiderPM2100Model);
  const auto energies = [&](const std::array<float, 6>& singles, bool haveTime = true) {
    (void)p.Next(1);
    EXPECT_FALSE(p.Process(PM2100SerialAnswer(1, 40961), true, 40961).Outcome.Finished);
    (void)p.Next(1);
    return p.Process(PM2100EnergiesAnswer(1, singles), haveTime, 40961);
  };
  ModbusPollResult r = energies({2.5F, 0.25F, 111, 222, 1.5F, 3.0F});
  ASSERT_TRUE(r.Reading);
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_EQ((*r.Reading)[kRecEpPos], 2500);
  EXPECT_EQ((*r.Reading)[kRecEpNeg], 250);
  EXPECT_EQ((*r.Reading)[kRecEqPos], 1500) << "the values at 2703 to 2706 are not used";
  EXPECT_EQ((*r.Reading)[kRecEqNeg], 3000);
  EXPECT_EQ(p.Step(), 0);
  // A total that is no number: no reading; an unused value that is none changes nothing.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  r = energies({1, 1, 1, 1, 1, nan});
  EXPECT_TRUE(r.NotFinite);
  EXPECT_FALSE(r.Reading);
  EXPECT_EQ(p.Step(), 0);
  r = energies({1, 1, nan, std::numeric_limits<float>::infinity(), 1, 1});
  EXPECT_TRUE(r.Reading);
  // Energies without a time: dropped, and the next cycle asks the serial again.
  r = energies({1, 1, 1, 1, 1, 1}, false);
  EXPECT_TRUE(r.NoTime);
  EXPECT_TRUE(r.Outcome.Finished);
  EXPECT_EQ(p.Step(), 0);
  // The answers' lengths are not interchangeable.
  (void)p.Next(1);
  r = p.Process(PM2100EnergiesAnswer(1, {}), true, 40961);
  EXPECT_TRUE(r.Outcome.Error);
  (void)p.Next(1);
  (void)p.Process(PM2100SerialAnswer(1, 40961), true, 40961);
  (void)p.Next(1);
  r = p.Process(PM2100SerialAnswer(1, 40961), true, 40961);
  EXPECT_TRUE(r.Outcome.Error);
  EXPECT_EQ(p.Step(), 0);
}

// Units over their databases: the master is the registrar their own row
// names; the caller's MasterId and context play no part.
class WegSchneiderUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    savedOffset = ServerTimeOffset;
  }
  void TearDown() override { ServerTimeOffset = savedOffset; }
  [[nodiscard]] static std::string LogText() {
    std::ifstream in(DataFolder() + "Log.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  double savedOffset = 0;
};

TEST_F(WegSchneiderUnit, MasterFromTheirOwnRows) {
  test::LoadedRegistrarMeter registrar("001234-1");
  ASSERT_TRUE(registrar.ready);
  for (const ModbusMeterModel* m : {&kWegMMW03Model, &kSchneiderPM2100Model}) {
    SCOPED_TRACE(m->Name);
    ASSERT_TRUE(test::CreateMeterDatabase("00000057", {{"Id master", "001234-1"}}, *m).ok());
    ASSERT_TRUE(test::CreateMeterDatabase("00000058", {{"Id master", "009999-1"}}, *m).ok());
    std::unique_ptr<Unit_> a = CreateUnit(m->UnitType);
    std::unique_ptr<Unit_> b = CreateUnit(m->UnitType);
    auto* named = dynamic_cast<ModbusMeterUnit*>(a.get());
    auto* unnamed = dynamic_cast<ModbusMeterUnit*>(b.get());
    ASSERT_NE(named, nullptr);
    ASSERT_NE(unnamed, nullptr);
    ASSERT_TRUE(named->LoadSettings("00000057", "", 0x80));
    EXPECT_EQ(named->Master(), &registrar.unit);
    EXPECT_EQ(named->ConnPars().ConnType, ConnTypeSerial) << "context bit 7 plays no part";
    EXPECT_EQ(named->Key(), std::string(m->Name) + "-00000057");
    EXPECT_EQ(named->MemMassName(), test::MeterDatabasePath("00000057", *m));
    // Its readings take the registrar's clock.
    named->Clock([] { return 5000.0; });
    TimeReference ref;
    ref.TickMs = 4000;
    ref.UnitClock = DateTimeSerial(2024, 5, 17, 10, 0, 0);
    registrar.unit.TimeReferenceReceived(ref);
    ASSERT_TRUE(named->PresentTime());
    EXPECT_TRUE(SameSecond(*named->PresentTime(), DateTimeSerial(2024, 5, 17, 10, 0, 1)));
    // The caller's MasterId is not the row's: no master, logged.
    ASSERT_TRUE(unnamed->LoadSettings("00000058", "001234-1", 0));
    EXPECT_EQ(unnamed->Master(), nullptr);
    EXPECT_NE(LogText().find(std::string(m->Name) + " 00000058: nenhum registrador \"009999-1\""), std::string::npos);
  }
}

// One PM2100 cycle: event 2 at each request, then 7; another serial ends the
// cycle after its first exchange.
TEST_F(WegSchneiderUnit, PM2100CycleEvents) {
  ASSERT_TRUE(test::CreateMeterDatabase("00040961", {}, kSchneiderPM2100Model).ok());
  Unit_Schneider_PM2100 unit;
  ASSERT_TRUE(unit.LoadSettings("00040961", "", 0));
  EXPECT_EQ(unit.UnitType(), 201);
  test::MeterEvents log;
  unit.EventHandlerAdd(log.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
  unit.Clock([] { return 5000.0; });
  ServerTimeOffset = DateTimeSerial(2024, 5, 17, 10, 0, 0) * 86400000.0 - 5000;
  const auto exchange = [&](const ByteString& answer) {
    (void)unit.ConnGetNextMessage();
    return unit.ConnProcessResponse(answer, static_cast<std::int32_t>(answer.size()), false);
  };
  EXPECT_FALSE(exchange(PM2100SerialAnswer(1, 40961)).Finished);
  EXPECT_TRUE(exchange(PM2100EnergiesAnswer(1, {2.5F, 0, 0, 0, 0, 0})).Finished);
  std::vector<std::int32_t> codes;
  for (const auto& e : log.events) codes.push_back(e.first);
  EXPECT_EQ(codes, (std::vector<std::int32_t>{ObjectEventCode::ConnProgress, ObjectEventCode::ConnProgress,
                                              ObjectEventCode::CurrentValuesUpdated}));
  EXPECT_EQ(unit.Reading()[kRecEpPos], 2500);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(exchange(PM2100SerialAnswer(1, 40962)).Finished);
  ASSERT_EQ(log.Count(ObjectEventCode::IdMismatch), 1);
  EXPECT_EQ(log.Args<TextPair>(ObjectEventCode::IdMismatch)[0], (TextPair{"00040961", "00040962"}));
}

}  // namespace
}  // namespace vexor
