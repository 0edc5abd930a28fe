// An NBR 14522 unit read through the dispatcher over a pseudo-terminal from
// the meter simulator, in each framing, from an empty cache to a finished turn.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cmath>

#include "comm/SerialPortPath.h"
#include "comm/fake_unit_fixture.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/PtyPair.h"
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

// Faults inside a mass-memory download: each case lets group 0 close two more
// intervals, so the current data (steps 12 to 20) is read again in several
// blocks, and strikes one block of that download.
struct MidDownloadFault {
  const char* kind;
  int block, times;
  // Failed exchanges it costs in framings 1, 2 and 3; -1: not in that framing.
  std::array<int, 3> errors;
  // The turn ends before the download is stored (seven occurrences in a row).
  bool endsTurn = false;
  // Times it strikes when not `times` (the Elo converter's whole answer).
  int eloTimes = 0;
};

const MidDownloadFault kMidDownloadFaults[] = {
    {"crc", 2, 1, {0, 1, 0}},
    {"crc", 3, 7, {1, -1, 1}},
    {"wait", 3, 2, {0, -1, -1}},
    {"nak", 2, 1, {1, -1, -1}},
    {"silence", 3, 1, {1, 1, 1}},
    {"cut", 2, 1, {1, 1, 1}},
    {"reset", 3, 1, {1, 1, 1}},
    {"repeat", 3, 1, {1, 1, 1}},
    // Elo: the occurrence stands for the whole answer; twice is enough there,
    // each costs the answer's time-out.
    {"occur", 2, 7, {1, 0, 1}, true, 2},
};

TEST_P(MeterOnPty, FaultsInsideAMassMemoryDownloadLoseNoIntervalAndStoreNoneTwice) {
  unit.ConnPars().Timeout = 1000;
  ASSERT_TRUE(Turn());
  // The simulator's group 0: value i of a period is (i * 37 + 500 for the
  // previous one) mod 4096, three a 5-minute interval; the previous period
  // (180 values) ends on 1 October, the current one at `end`.
  int values = 600;
  double end = DateTimeSerial(2020, 10, 20, 8, 0, 0);
  const auto expectPeriod = [](const std::vector<std::map<std::string, DaoValue>>& rows, std::size_t from,
                               std::size_t count, double last, int offset) {
    ASSERT_GE(rows.size(), from + count);
    const long long lastMinute = std::llround(last * 1440);
    for (std::size_t r = 0; r < count; ++r) {
      const auto& row = rows[from + r];
      ASSERT_EQ(std::llround(row.at("Data").AsDouble() * 1440), lastMinute - 5 * static_cast<long long>(count - 1 - r))
          << "row " << r;
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(row.at("Canal 0" + std::to_string(c + 1)).AsInt32(), ((3 * static_cast<int>(r) + c) * 37 + offset) % 4096)
            << "row " << r;
    }
  };
  const auto expectStored = [&](const std::string& when) {
    SCOPED_TRACE(when);
    const auto rows = cache.Rows("Contadores (01-02-03)");
    ASSERT_EQ(rows.size(), 60u + static_cast<std::size_t>(values / 3));
    expectPeriod(rows, 0, 60, DateTimeSerial(2020, 10, 1, 0, 0, 0), 500);
    expectPeriod(rows, 60, static_cast<std::size_t>(values / 3), end, 0);
    EXPECT_EQ(cache.Rows("Contadores (04-05-06)").size(), 90u);
    EXPECT_DOUBLE_EQ(unit.MemMassEndDate(), end);
    EXPECT_DOUBLE_EQ(cache.Rows("Faturamento atual").at(0).at("Término").AsDouble(), end);
  };
  expectStored("first reading");
  for (const auto& f : kMidDownloadFaults) {
    const int errors = f.errors[static_cast<std::size_t>(GetParam() - 1)];
    if (errors < 0) continue;
    const std::string name = std::string(f.kind) + " at block " + std::to_string(f.block);
    SCOPED_TRACE(name);
    const int times = GetParam() == 2 && f.eloTimes > 0 ? f.eloTimes : f.times;
    sim.Do("gain 0 6");
    sim.Do("midfault " + std::string(f.kind) + " " + std::to_string(f.block) + " " + std::to_string(times));
    const std::size_t linesBefore = sim.Lines().size();
    const double errorsBefore = unit.ConnStats().Errors;
    const auto storedBefore = cache.Rows("Contadores (01-02-03)").size();
    ASSERT_TRUE(Turn());
    const bool endedTurn = f.endsTurn && GetParam() != 2;
    if (endedTurn) {
      // The turn ended inside the download: nothing of it was stored.
      EXPECT_EQ(cache.Rows("Contadores (01-02-03)").size(), storedBefore);
      ASSERT_TRUE(Turn());
    }
    const auto lines = sim.Lines();
    EXPECT_EQ(std::count(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end(),
                         "mid " + std::string(f.kind) + " " + std::to_string(f.block)),
              times)
        << "the fault struck";
    EXPECT_EQ(unit.ConnStats().Errors - errorsBefore, errors);
    values += 6;
    end += 10.0 / 1440;
    // The meter closed one more interval while it restarted.
    if (std::string(f.kind) == "reset") values += 3, end += 5.0 / 1440;
    expectStored(name);
    EXPECT_EQ(dataStored, 1);
    // Recovered: the next pass finds nothing new.
    const std::size_t before = sim.Commands().size();
    ASSERT_TRUE(Turn());
    EXPECT_EQ(CommandsFrom(before), (std::vector<std::string>{"14", "28", "25", "21", "21"}));
  }
}

// Rows lost from the cache in a repair, older than the last day's: told to
// read all again, the unit reads each group's previous period and whole
// current memory, and every counter and interruption the meter holds is back.
TEST_P(MeterOnPty, ReadingAllAgainBringsBackWhatTheCacheLost) {
  sim.Do("values 0 2400");  // three days and more of current counters
  ASSERT_TRUE(Turn());
  const auto full = cache.Rows("Contadores (01-02-03)");
  ASSERT_EQ(full.size(), 60u + 800u);
  ASSERT_EQ(cache.Rows("Contadores (04-05-06)").size(), 90u);
  {
    auto db = DaoDatabase::Open(cache.Path());
    ASSERT_TRUE(db.ok());
    for (const char* table : {"Contadores (01-02-03)", "Contadores (04-05-06)", "Interrupções"}) {
      auto rs = db->OpenRecordset(table);
      ASSERT_TRUE(rs.ok());
      for (int i = 0; !rs->Eof(); ++i) {
        if (i >= 40 && i < 400) {
          ASSERT_TRUE(rs->Delete().ok());
        } else if (std::string(table) == "Interrupções") {
          ASSERT_TRUE(rs->Delete().ok());
        }
        ASSERT_TRUE(rs->MoveNext().ok());
      }
    }
  }
  ASSERT_LT(cache.Rows("Contadores (01-02-03)").size(), full.size());
  unit.MemMassReadAll();
  ASSERT_TRUE(Turn());
  EXPECT_EQ(cache.Rows("Contadores (01-02-03)"), full);
  EXPECT_EQ(cache.Rows("Contadores (04-05-06)").size(), 90u);
  EXPECT_EQ(cache.Sqlite("SELECT COUNT(*) FROM \\\"Interrupções\\\""), std::vector<std::string>{"1"});

  // Caught up: the next pass is a routine one.
  const std::size_t before = sim.Commands().size();
  ASSERT_TRUE(Turn());
  EXPECT_EQ(CommandsFrom(before), (std::vector<std::string>{"14", "28", "25", "21", "21"}));
}

INSTANTIATE_TEST_SUITE_P(Framings, MeterOnPty, ::testing::Values(1, 2, 3));

// A line that sends ENQ and EOT without end (400 a second, far more than a
// block's worth per time-out) ends each plain-frame answer at its bounds:
// the seventh failure ends the turn and the other unit of the port is polled.
TEST(MeterOnNoisyLine, AControlByteFloodLetsTheOtherUnitOfThePortBePolled) {
  constexpr std::int32_t kPort = 12;
  for (const char* flood : {"\x05\x05\x05\x05", "\x04\x05\x04\x05"}) {
    test::Nbr14522Cache cache{"12345678",
                              {{"Protocolo", 1}, {"Porta", kPort}, {"Conexão", 0}, {"Timeout", 300}, {"Baud", 115200}}};
    test::PtyPair pty{cache.dir.path()};
    if (!pty.Ready()) VEXOR_SKIP_WITHOUT_PEER() << "socat is missing (scripts/deps.sh installs it)";
    test::RawPort device(pty.B());
    ASSERT_TRUE(device.IsOpen());
    SetSerialPortPath(kPort, pty.A());
    Unit_NBR14522 unit;
    ASSERT_TRUE(unit.LoadSettings("12345678", "", 0));
    test::FakeUnit other;
    other.pars.ConnType = ConnTypeSerial;
    other.pars.Port = kPort;
    other.pars.Baudrate = 115200;
    other.pars.StopBit = 1;
    QTimer noise;
    QObject::connect(&noise, &QTimer::timeout, [&] { device.Write(flood); });
    noise.start(10);
    xConnection conn;
    conn.AddClient(unit, false, false);
    conn.AddClient(other, false, false);
    ASSERT_TRUE(test::RunUntil([&] { return !other.asked.empty(); }, 30000))
        << unit.ConnStats().Attempts << " attempts, " << unit.ConnStats().Errors << " errors";
    noise.stop();
    EXPECT_EQ(unit.ConnStats().Errors, 7);
    EXPECT_EQ(unit.ConnStats().Attempts, 7);
    conn.Terminate();
    SetSerialPortPath(kPort, {});
  }
}

}  // namespace
}  // namespace vexor
