// Whole Itron Q1000 sessions through the real connection control, over a
// pseudo-terminal and over loopback TCP, against the meter simulator.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "comm/SerialPortPath.h"
#include "comm/fake_unit_fixture.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "platform/SystemFolders.h"
#include "reports/ExportationMaintenance.h"
#include "support/DataHome.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/UnitTypes.h"
#include "units/itron/Unit_Itron_Q1000.h"
#include "units/itron/itron_fixture.h"
#include "units/itron/q1000_sim_fixture.h"
#include "units/vexor/pty_tcp_bridge_fixture.h"

namespace vexor {
namespace {

constexpr const char* kId = "00012345";
constexpr std::int32_t kPort = 9;

class ExportationDouble : public ItronQ1000AutomaticExportation {
 public:
  int runs = 0;
  double endDateSeen = 0;
  void RunAutomaticExportation(Unit_Itron_Q1000& unit) override {
    ++runs;
    endDateSeen = unit.MemMassEndDate();
  }
};

class Q1000OnPty : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& simArgs, std::map<std::string, DaoValue> settings = {}) {
    sim = std::make_unique<test::Q1000Sim>(dir.path(), simArgs);
    if (!sim->SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
    ASSERT_EQ(sim->Failure(), "");
    SetSerialPortPath(kPort, sim->A());
    settings.try_emplace("Timeout", 1000);
    ASSERT_TRUE(test::CreateItronDatabase(kId, settings).ok());
    ASSERT_TRUE(unit.LoadSettings(kId, "", 0)) << unit.LoadSettingsStatus().description();
    unit.AutomaticExportation(&exportation);
    unit.EventHandlerAdd(listener, EventGroupConnection | EventGroupData | EventGroupUnit);
  }
  void TearDown() override {
    conn.Terminate();
    SetSerialPortPath(kPort, {});
  }
  // One session: the unit is handed to the connection control and taken off
  // when it finished.
  bool Session() {
    events.clear();
    const int before = finished;
    conn.AddClient(unit, false, true);
    return test::RunUntil([&] { return finished > before; }, 120000);
  }
  std::vector<std::int32_t> Codes() const {
    std::vector<std::int32_t> out;
    for (const auto& [code, args] : events)
      if (code == 0 || code == 6 || code == 7) out.push_back(code);
    return out;
  }
  std::string Database() const { return unit.MemMassName(); }
  DaoValue Setting(const std::string& field) {
    auto db = DaoDatabase::Open(Database());
    auto rs = OpenTable(*db, "Configurações gerais");
    EXPECT_TRUE(rs->Seek(DaoSeek::Equal, {std::string(kId)}).ok());
    return RowReader(*rs).Get(field);
  }
  long Count(const std::string& request) {
    const auto r = sim->Requests();
    return std::count(r.begin(), r.end(), request);
  }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  std::unique_ptr<test::Q1000Sim> sim;
  Unit_Itron_Q1000 unit;
  ExportationDouble exportation;
  xConnection conn;
  std::vector<std::pair<std::int32_t, EventArgs>> events;
  int finished = 0;
  EventHandler listener{[this](ObjectEventSource&, std::int32_t code, const EventArgs& args) {
    events.emplace_back(code, args);
    if (code == ObjectEventCode::ConnStatusChanged && unit.ConnStatus() == 0) ++finished;
  }};
};

TEST_F(Q1000OnPty, SessionsStoreEveryRecordOnceAndOnlyNewOnesLater) {
  Start({"--records", "100", "--end", "2024-05-17 10:00"},
        {{"K do medidor", true}, {"Exportação - CCEE-XML", "True,False,,False,,True,OLD,0,True"}});
  if (IsSkipped()) return;
  ASSERT_TRUE(Session());
  EXPECT_EQ(sim->CompareWith(Database()), "match 100");
  EXPECT_EQ(Codes(), (std::vector<std::int32_t>{7, 6}));
  EXPECT_EQ(exportation.runs, 1);
  EXPECT_EQ(exportation.endDateSeen, DateTimeSerial(2024, 5, 17, 10, 0, 0));
  EXPECT_EQ(unit.MemMassEndDate(), DateTimeSerial(2024, 5, 17, 10, 0, 0));
  EXPECT_EQ(unit.MemMassStartDate(), AddSeconds(DateTimeSerial(2024, 5, 17, 10, 0, 0), -99 * 300));
  EXPECT_EQ(unit.Session().SessionStep(), 0);
  EXPECT_EQ(unit.ConnPars().ErrorStatus, 0);
  EXPECT_EQ(Count("block"), 10);
  EXPECT_EQ(Count("close"), 1);
  // The meter's constants and identification went into the settings row.
  EXPECT_EQ(unit.MeterConstants(), (std::array<double, 3>{1.2, 1, 40}));
  EXPECT_EQ(Setting("K").AsDouble(), 1.2);
  EXPECT_EQ(Setting("Ki").AsDouble(), 40);
  EXPECT_EQ(Setting("Exportação - CCEE-XML").AsText(), "True,False,,False,,True,SIM-Q1000,0,True");
  // Current values through the map: the clock and the scaled power.
  const VarsSetView v = unit.Vars(-1);
  EXPECT_EQ(v.Value(-1, 2), DateTimeSerial(2024, 5, 17, 10, 2, 0));
  EXPECT_DOUBLE_EQ(*v.Value(-1, 36), 1000 * 1.2 * 40);
  EXPECT_EQ(v.Value(-1, 86), 60);

  // Thirty more records: only they are asked for and stored; the same meter day exports no more.
  ASSERT_TRUE(sim->Command("advance 30"));
  ASSERT_TRUE(Session());
  EXPECT_EQ(sim->CompareWith(Database()), "match 130");
  EXPECT_EQ(Codes(), (std::vector<std::int32_t>{7, 6}));
  EXPECT_EQ(exportation.runs, 1);
  EXPECT_EQ(Count("block"), 10 + 3);

  // Nothing new: the session closes after the instantaneous values.
  ASSERT_TRUE(Session());
  EXPECT_EQ(Codes(), (std::vector<std::int32_t>{7}));
  EXPECT_EQ(Count("search"), 2);
  EXPECT_EQ(Count("close"), 3);
}

// Rows lost from the file in a repair (a span in the middle, the newest kept):
// told to read all again, the next session reads the meter's whole memory
// and stores every record it holds, though nothing new was recorded.
TEST_F(Q1000OnPty, ReadingAllAgainBringsBackASpanLostFromTheFile) {
  Start({"--records", "100", "--end", "2024-05-17 10:00"});
  if (IsSkipped()) return;
  ASSERT_TRUE(Session());
  ASSERT_EQ(sim->CompareWith(Database()), "match 100");
  {
    auto db = DaoDatabase::Open(Database());
    ASSERT_TRUE(db.ok());
    auto rs = OpenTable(*db, "Medições");
    ASSERT_TRUE(rs.ok());
    for (int i = 0; !rs->Eof(); ++i) {
      if (i >= 30 && i < 60) {
        ASSERT_TRUE(rs->Delete().ok());
      }
      ASSERT_TRUE(rs->MoveNext().ok());
    }
  }
  unit.MemMassName(unit.MemMassName());  // what the unit knows of its file, as after a load
  ASSERT_EQ(unit.MemMassEndDate(), DateTimeSerial(2024, 5, 17, 10, 0, 0));
  unit.MemMassReadAll();
  ASSERT_TRUE(Session());
  EXPECT_EQ(sim->CompareWith(Database()), "match 100");
  EXPECT_FALSE(unit.Session().ReadingAll());

  // Caught up: the next session asks only for what is new.
  ASSERT_TRUE(sim->Command("advance 3"));
  const long searches = Count("search");
  ASSERT_TRUE(Session());
  EXPECT_EQ(sim->CompareWith(Database()), "match 103");
  EXPECT_EQ(Count("search"), searches + 1);
}

TEST_F(Q1000OnPty, TheProgramsRunKeepsTheCceeFoldersAndTheMaintenanceWritesTheSame) {
  // Records from 31 May 22:35 to 1 June 01:00: the day of 31 May and the month of May are whole.
  Start({"--records", "30", "--end", "2024-06-01 01:00"},
        {{"Exportação - CCEE-XML", "True,False,,False,,True,OLD,0,True"},
         {"Exportação - CCEE-TXT", "True,False,,False,,AG,AT,TP,2,True"}});
  if (IsSkipped()) return;
  unit.AutomaticExportation(nullptr);
  ASSERT_TRUE(Session());
  EXPECT_EQ(sim->CompareWith(Database()), "match 30");
  const std::string root = ExportFolder() + "Itron-Q1000 " + kId + "/";
  const std::vector<std::string> files{"CCEE-XML/SCDE_SIM-Q1000_ME_20240601000000.xml", "CCEE-TXT/AG-AT (2024.05).txt"};
  std::vector<std::string> written;
  for (const std::string& f : files) {
    std::ifstream in(root + f, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    written.push_back(ss.str());
    EXPECT_FALSE(written.back().empty()) << f;
  }
  // Emptied, the folders get the same files from the maintenance's whole-database run.
  ExportationEnvironment env = ExportationEnvironment::Program();
  env.Log = [](std::string_view) {};
  ASSERT_TRUE(CleanExportationFolders(70, kId, {false, true, true, false, false}, env).Ok);
  ASSERT_FALSE(std::filesystem::exists(root + files[0]));
  const MaintenanceResult r = ExportDatabase(70, kId, {false, true, true, false, false}, env);
  ASSERT_TRUE(r.Ok) << r.Error;
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::ifstream in(root + files[i], std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), written[i]) << files[i];
  }
}

TEST_F(Q1000OnPty, FaultsAreRetriedAndNoRecordIsLostOrDoubled) {
  Start({"--records", "60"});
  if (IsSkipped()) return;
  // Each fault is one failed answer, but for the answer carrying another
  // address byte, which is taken as it is; the split answers in between succeed.
  for (const char* f : {"crc", "split", "cut", "split", "unknown", "split", "connreq", "split", "address", "split",
                        "silence", "split"})
    ASSERT_TRUE(sim->Command(std::string("fault ") + f + " 1"));
  ASSERT_TRUE(Session());
  EXPECT_EQ(sim->CompareWith(Database()), "match 60");
  EXPECT_EQ(unit.ConnPars().ErrorStatus, 0);
  EXPECT_EQ(unit.ConnStats().Errors, 5);
  const auto answers = sim->Answers();
  EXPECT_EQ(std::count(answers.begin(), answers.end(), "split"), 6);
}

TEST_F(Q1000OnPty, BlocksOfDayZeroAndAtAnotherPositionArePositionedAgain) {
  Start({"--records", "60"});
  if (IsSkipped()) return;
  ASSERT_TRUE(sim->Command("fault ok 15"));  // up to the first block
  ASSERT_TRUE(sim->Command("fault dayzero 1"));
  ASSERT_TRUE(sim->Command("fault ok 2"));  // positioned again
  ASSERT_TRUE(sim->Command("fault position 1"));
  ASSERT_TRUE(Session());
  EXPECT_EQ(sim->CompareWith(Database()), "match 60");
  EXPECT_EQ(Count("search"), 3);
  EXPECT_EQ(unit.ConnStats().Errors, 0);
}

TEST_F(Q1000OnPty, AForeignSerialThreeTimesEndsTheSessionWithEventZero) {
  Start({"--serial", "999"});
  if (IsSkipped()) return;
  ASSERT_TRUE(Session());
  EXPECT_EQ(Count("identification"), 3);
  EXPECT_EQ(Count("instant"), 0);
  ASSERT_EQ(Codes(), (std::vector<std::int32_t>{0}));
  const auto it = std::find_if(events.begin(), events.end(), [](const auto& e) { return e.first == 0; });
  EXPECT_EQ(std::get<TextPair>(it->second), (TextPair{"00012345", "00000999"}));
  EXPECT_FALSE(unit.ConnPollable());
}

TEST_F(Q1000OnPty, ThreeFailuresAbortWithTheirStatus) {
  Start({}, {{"Timeout", 300}});
  if (IsSkipped()) return;
  ASSERT_TRUE(sim->Command("fault silence 3"));
  ASSERT_TRUE(Session());
  EXPECT_EQ(unit.ConnPars().ErrorStatus, 1);
  EXPECT_EQ(unit.Session().SessionStep(), 0);
  EXPECT_EQ(Count("open"), 3);
  ASSERT_TRUE(sim->Command("fault crc 3"));
  ASSERT_TRUE(Session());
  EXPECT_EQ(unit.ConnPars().ErrorStatus, 2);
  EXPECT_EQ(Count("open"), 6);
  EXPECT_TRUE(Codes().empty());
}

TEST_F(Q1000OnPty, ASessionOfEmptyBlocksOrWanderingPositionsEnds) {
  Start({"--records", "60", "--end", "2024-05-17 10:00"});
  if (IsSkipped()) return;
  // One hour of records missing: two blocks of them, and a spare two.
  ASSERT_TRUE(unit.StoreRecords({itron::Record{DateTimeSerial(2024, 5, 17, 9, 0, 0), {}}}).has_value());
  ASSERT_TRUE(sim->Command("fault ok 15"));
  ASSERT_TRUE(sim->Command("fault empty 100"));
  ASSERT_TRUE(Session());
  EXPECT_EQ(Count("block"), 4);
  EXPECT_EQ(Count("close"), 1);
  // Every block at another position: three returns to the positioning, then the end.
  ASSERT_TRUE(sim->Command("advance 12"));
  ASSERT_TRUE(sim->Command("nofaults"));
  ASSERT_TRUE(sim->Command("fault ok 15"));
  ASSERT_TRUE(sim->Command("fault position 100"));
  ASSERT_TRUE(Session());
  EXPECT_EQ(Count("search"), 1 + 4);
  EXPECT_EQ(Count("block"), 4 + 4);
  EXPECT_EQ(Count("close"), 2);
  EXPECT_EQ(unit.ConnPars().ErrorStatus, 0);
}

TEST_F(Q1000OnPty, AUnitMadeByTheFactoryRunsAWholeSessionOverLoopbackTcp) {
  sim = std::make_unique<test::Q1000Sim>(dir.path(), std::vector<std::string>{"--records", "40"});
  if (!sim->SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  ASSERT_EQ(sim->Failure(), "");
  auto bridge = test::PtyTcpBridge::Serve(sim->A());
  ASSERT_TRUE(bridge->IsOpen());
  ASSERT_TRUE(test::CreateItronDatabase(kId, {{"Conexão", 1},
                                              {"Endereço IP", "127.0.0.1"},
                                              {"Porta", static_cast<int>(bridge->Port())},
                                              {"Timeout", 1000}})
                  .ok());
  std::unique_ptr<Unit_> made = CreateUnit(70);
  ASSERT_NE(made, nullptr);
  ASSERT_TRUE(made->LoadSettings(kId, "", 0));
  std::vector<std::int32_t> codes;
  int ended = 0;
  EventHandler watch([&](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    if (code == 6 || code == 7) codes.push_back(code);
    if (code == ObjectEventCode::ConnStatusChanged && made->ConnStatus() == 0) ++ended;
  });
  made->EventHandlerAdd(watch, EventGroupConnection | EventGroupData);
  conn.AddClient(*made, false, true);
  ASSERT_TRUE(test::RunUntil([&] { return ended > 0; }, 120000));
  conn.Terminate();
  EXPECT_EQ(sim->CompareWith(made->MemMassName()), "match 40");
  EXPECT_EQ(codes, (std::vector<std::int32_t>{7, 6}));
}

// Noise on the line that never brings an end flag (RS-485 idling high or
// low, a byte now and then) ends each answer at its bounds: three failed
// answers end the session, and the other unit of the port is polled.
TEST(Q1000Noise, AnAnswerThatNeverEndsLetsTheOtherUnitOfThePortBePolled) {
  struct Noise {
    const char* name;
    std::string chunk;
    int everyMs;
  };
  const Noise cases[] = {
      {"16 x FF", std::string(16, '\xFF'), 10},
      {"16 x 00", std::string(16, '\0'), 10},
      {"a byte every 100 ms", std::string(1, '\x55'), 100},
  };
  for (const Noise& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    test::DataHome home{dir.path()};
    test::PtyPair pty{dir.path()};
    if (!pty.Ready()) VEXOR_SKIP_WITHOUT_PEER() << "socat is missing (scripts/deps.sh installs it)";
    test::RawPort device(pty.B());
    ASSERT_TRUE(device.IsOpen());
    SetSerialPortPath(kPort, pty.A());
    ASSERT_TRUE(test::CreateItronDatabase(kId, {{"Timeout", 300}, {"Baud", 115200}}).ok());
    Unit_Itron_Q1000 unit;
    ASSERT_TRUE(unit.LoadSettings(kId, "", 0)) << unit.LoadSettingsStatus().description();
    test::FakeUnit other;
    other.pars.ConnType = ConnTypeSerial;
    other.pars.Port = kPort;
    other.pars.Baudrate = 115200;
    other.pars.StopBit = 1;
    QTimer noise;
    QObject::connect(&noise, &QTimer::timeout, [&] { device.Write(c.chunk); });
    noise.start(c.everyMs);
    xConnection conn;
    conn.AddClient(unit, false, false);
    conn.AddClient(other, false, false);
    // Three tries of the connect request, each 1 s after the last, each cut
    // within its window of about 0.8 s.
    ASSERT_TRUE(test::RunUntil([&] { return !other.asked.empty(); }, 30000))
        << unit.ConnStats().Attempts << " attempts, " << unit.ConnStats().Errors << " errors";
    noise.stop();
    EXPECT_EQ(unit.ConnStats().Errors, itron::ItronQ1000Session::kMaxErrors);
    EXPECT_EQ(unit.ConnStats().Attempts, itron::ItronQ1000Session::kMaxErrors);
    EXPECT_EQ(unit.ConnPars().ErrorStatus, 1);
    EXPECT_EQ(unit.Session().SessionStep(), 0);
    conn.Terminate();
    SetSerialPortPath(kPort, {});
  }
}

}  // namespace
}  // namespace vexor
