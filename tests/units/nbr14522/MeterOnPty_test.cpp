// An NBR 14522 unit read through the dispatcher over a pseudo-terminal from
// the meter simulator, in each framing, from an empty cache to a finished turn.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/meter_fixture.h"

namespace vexor {
namespace {

struct RecordingExport : INbr14522BillingExport {
  bool ExportBilling(Unit_NBR14522&, const std::string& table) override {
    tables.push_back(table);
    return true;
  }
  std::vector<std::string> tables;
};

class MeterOnPty : public ::testing::TestWithParam<int> {
 protected:
  static constexpr std::int32_t kPort = 11;

  void SetUp() override {
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    SetSerialPortPath(kPort, sim.A());
    sim.Do("groups 2");
    for (int g : {0, 1}) {
      sim.Do("end " + std::to_string(g) + " 2020 10 20 8 0 0");
      sim.Do("start " + std::to_string(g) + " 2020 10 1 0 0 0");
      sim.Do("prev " + std::to_string(g) + " 2020 9 1 0 0 0 2020 10 1 0 0 0");
      sim.Do("values " + std::to_string(g) + " " + std::to_string(g == 0 ? 600 : 90));
      sim.Do("prevvalues " + std::to_string(g) + " 180");
    }
    sim.Do("alteration 2020 10 2 9 15 0 12");
    ASSERT_TRUE(unit.LoadSettings("12345678", "", 0));
    unit.SetBillingExport(&exports);
    unit.EventHandlerAdd(listener, EventGroupConnection | EventGroupData | EventGroupUnit);
  }
  void TearDown() override {
    conn.Terminate();
    SetSerialPortPath(kPort, {});
  }
  bool Turn(int ms = 120000) {
    const int before = turns;
    conn.AddClient(unit, false, true);
    return test::RunUntil([&] { return turns > before; }, ms);
  }
  std::vector<std::string> CommandsFrom(std::size_t from) {
    const auto all = sim.Commands();
    std::vector<std::string> codes;
    for (std::size_t i = from; i < all.size(); ++i) codes.push_back(all[i].substr(0, 2));
    return codes;
  }

  test::Nbr14522Cache cache{"12345678",
                            {{"Protocolo", GetParam()}, {"Endereço Modbus", 7}, {"Porta", kPort}, {"Conexão", 0}}};
  test::MeterSim sim{cache.dir.path(), GetParam(), 7};
  Unit_NBR14522 unit;
  RecordingExport exports;
  xConnection conn;
  int turns = 0, dataStored = 0, currentValues = 0;
  EventHandler listener{[this](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    if (code == ObjectEventCode::ConnStatusChanged && unit.ConnStatus() == 0) ++turns;
    if (code == ObjectEventCode::DataStored) ++dataStored;
    if (code == ObjectEventCode::CurrentValuesUpdated) ++currentValues;
  }};
};

TEST_P(MeterOnPty, FirstReadingFillsAnEmptyCacheThenRoutinePassesAreFourExchanges) {
  const bool ended = Turn();
  if (!ended) {
    for (const auto& l : sim.Lines()) std::printf("SIM %s\n", l.c_str());
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(dataStored, 1);
  EXPECT_EQ(currentValues, 1);
  EXPECT_TRUE(unit.ReadingCompleted());
  // Both groups: previous period, current data, then the confirming pass.
  const auto codes = CommandsFrom(0);
  const std::vector<std::string> group = {"21", "14", "22", "80", "24", "41", "42", "43", "27",
                                          "14", "21", "80", "23", "44", "45", "46", "51", "52"};
  std::vector<std::string> expected = {"14", "28", "25"};
  for (int g = 0; g < 2; ++g) expected.insert(expected.end(), group.begin(), group.end());
  for (const char* c : {"14", "28", "25", "21", "21"}) expected.push_back(c);
  EXPECT_EQ(codes, expected);
  EXPECT_EQ(exports.tables, (std::vector<std::string>{"Faturamento histórico", "Faturamento atual"}));

  // An independent reader finds the meter's counters and answers.
  EXPECT_EQ(cache.Sqlite("SELECT COUNT(*) FROM \\\"Contadores (01-02-03)\\\""), std::vector<std::string>{"260"});
  EXPECT_EQ(cache.Sqlite("SELECT COUNT(*) FROM \\\"Contadores (04-05-06)\\\""), std::vector<std::string>{"90"});
  // The simulator's value i is (i * 37 + 11 g) mod 4096; the newest current row ends at 08:00.
  EXPECT_EQ(cache.Sqlite("SELECT \\\"Canal 01\\\" || ',' || \\\"Canal 02\\\" || ',' || \\\"Canal 03\\\" FROM "
                         "\\\"Contadores (01-02-03)\\\" ORDER BY Data DESC LIMIT 1"),
            std::vector<std::string>{std::to_string(597 * 37 % 4096) + "," + std::to_string(598 * 37 % 4096) + "," +
                                     std::to_string(599 * 37 % 4096)});
  EXPECT_EQ(cache.Sqlite("SELECT COUNT(*) FROM \\\"Faturamento histórico\\\""), std::vector<std::string>{"1"});
  EXPECT_EQ(cache.Sqlite("SELECT length(\\\"Comando 26 (01-02-03)\\\") FROM \\\"Faturamento atual\\\""),
            std::vector<std::string>{"0"});
  EXPECT_EQ(cache.Sqlite("SELECT length(\\\"Comando 27 (04-05-06)\\\") FROM \\\"Faturamento histórico\\\""),
            std::vector<std::string>{"1032"});
  EXPECT_EQ(cache.Sqlite("SELECT \\\"Código\\\" FROM \\\"Alterações\\\""), std::vector<std::string>{"12"});
  EXPECT_EQ(cache.Sqlite("SELECT COUNT(*) FROM \\\"Interrupções\\\""), std::vector<std::string>{"1"});
  EXPECT_DOUBLE_EQ(unit.MemMassEndDate(), DateTimeSerial(2020, 10, 20, 8, 0, 0));

  // Nothing new: a routine pass is four exchanges per group.
  const std::size_t before = sim.Commands().size();
  ASSERT_TRUE(Turn());
  EXPECT_EQ(CommandsFrom(before), (std::vector<std::string>{"14", "28", "25", "21", "21"}));
  EXPECT_EQ(dataStored, 1);

  // New intervals in group 0: only steps 12 to 20, then a confirming pass.
  sim.Do("gain 0 6");
  const std::size_t again = sim.Commands().size();
  ASSERT_TRUE(Turn());
  EXPECT_EQ(CommandsFrom(again),
            (std::vector<std::string>{"14", "28", "25", "21", "14", "21", "80", "23", "44", "45", "46", "51", "52",
                                      "21", "14", "28", "25", "21", "21"}));
  EXPECT_EQ(cache.Sqlite("SELECT COUNT(*) FROM \\\"Contadores (01-02-03)\\\""), std::vector<std::string>{"262"});
  EXPECT_DOUBLE_EQ(unit.MemMassEndDate(), DateTimeSerial(2020, 10, 20, 8, 10, 0));
}

TEST_P(MeterOnPty, FaultsAreBoundedAndRefused) {
  ASSERT_TRUE(Turn());
  const std::size_t before = sim.Commands().size();
  sim.Do("fault crc 1");
  sim.Do("fault silence 1");
  sim.Do("fault serial 2");
  if (GetParam() == 1) {
    sim.Do("fault nak 1");
    sim.Do("fault wait 2");
  }
  ASSERT_TRUE(Turn());
  // Each fault but the repeated block cost one failed exchange; the turn
  // still ended with its routine pass.
  const auto codes = CommandsFrom(before);
  ASSERT_GE(codes.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(codes.end() - 3, codes.end()), (std::vector<std::string>{"25", "21", "21"}));
  const double failing = GetParam() == 1 ? 4 : GetParam() == 2 ? 4 : 3;
  EXPECT_EQ(unit.ConnStats().Errors, failing);
  EXPECT_EQ(unit.FailureCount(), 0);
  EXPECT_TRUE(unit.ConnPollable());
}

INSTANTIATE_TEST_SUITE_P(Framings, MeterOnPty, ::testing::Values(1, 2, 3));

}  // namespace
}  // namespace vexor
