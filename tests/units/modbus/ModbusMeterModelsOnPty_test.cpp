// The ABB IDM96, the Kron MultK, the Weg MMW03 and the Schneider PM2100 made by the factory, polled through the
// real transport against the meter simulator speaking each model's encoding;
// rows and marks checked by the independent computation, and one physical
// scenario stored alike by every model.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cmath>
#include <filesystem>
#include <functional>

#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/ChildProcess.h"
#include "support/DataHome.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modDatabase.h"
#include "units/modbus/ModbusMeterUnit.h"
#include "units/modbus/meter_fixture.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/modUnit_Vexor.h"
#include "units/vexor/pty_tcp_bridge_fixture.h"

namespace vexor {
namespace {

constexpr double kModbusMeterModelsOnPtyTick = 10000;
constexpr int kModbusMeterModelsOnPtyStepSeconds = 450;
constexpr std::int32_t kPort = 13;

struct Model {
  const ModbusMeterModel& table;
  const char* id;
  const char* serial;  // what the meter reports
  const char* masterId;
  const char* encoding;  // of the independent check
};
const Model kIDM96{kABBIDM96Model, "001234", "0", "001234-1", "idm96"};
const Model kMultK{kKronMultKModel, "00004711", "4711", "", "multk"};
const Model kM1M30{kABBM1M30Model, "00123456", "00123456", "", "m1m30"};
const Model kPM1200{kSchneiderPM1200Model, "00001200", "0", "", "pm1200"};
const Model kMMW03{kWegMMW03Model, "00000081", "0", "", "mmw03"};
const Model kPM2100{kSchneiderPM2100Model, "00040961", "40961", "", "pm2100"};

class ModelOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.ready);
    savedOffset = ServerTimeOffset;
  }
  void TearDown() override {
    SetSerialPortPath(kPort, {});
    ServerTimeOffset = savedOffset;
  }
  // The simulator of the model; false when the peer is missing (the test skips).
  bool Start(const Model& m) {
    model = &m;
    sim = std::make_unique<test::MeterSim>(dir.path(), std::string(m.table.Name), 1);
    if (!sim->SkipReason().empty()) return false;
    EXPECT_EQ(sim->Failure(), "");
    SetSerialPortPath(kPort, sim->A());
    sim->Command(std::string("serial ") + m.serial);
    return true;
  }
  // The registrar whose first meter an IDM96 belongs to.
  void Registrar() {
    master = std::make_unique<test::LoadedRegistrarMeter>("001234-1");
    ASSERT_TRUE(master->ready);
  }
  // A unit made by the factory; reading n is taken at start + n × 7.5 minutes of the server's clock.
  void Make(const test::SettingsValues& values, double start) {
    ASSERT_TRUE(test::CreateMeterDatabase(model->id, values, model->table).ok());
    made = CreateUnit(model->table.UnitType);
    unit = dynamic_cast<ModbusMeterUnit*>(made.get());
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(unit->LoadSettings(model->id, model->masterId, 0));
    unit->ConnPars().SilentInterval = 0;
    unit->EventHandlerAdd(log.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
    ServerTimeOffset = start * 86400000.0 - kModbusMeterModelsOnPtyTick;
    unit->Clock([this] {
      return kModbusMeterModelsOnPtyTick +
             log.Count(ObjectEventCode::CurrentValuesUpdated) * kModbusMeterModelsOnPtyStepSeconds * 1000.0;
    });
  }
  // Polls through a transport of its own until `readings` were taken.
  int Run(int readings, const std::function<void()>& meanwhile = {}) {
    xConnection conn;
    conn.AddClient(*unit, false, false);
    if (meanwhile) meanwhile();
    EXPECT_TRUE(
        test::RunUntil([&] { return log.Count(ObjectEventCode::CurrentValuesUpdated) >= readings; }, 240000));
    conn.Terminate();
    return log.Count(ObjectEventCode::CurrentValuesUpdated);
  }
  std::string Check(const std::string& start, int count, const std::string& initial, const std::string& delta) {
    return test::CheckMeterRun(test::MeterDatabasePath(model->id, model->table), start,
                               kModbusMeterModelsOnPtyStepSeconds, count, initial, delta, model->encoding);
  }
  std::vector<std::array<double, 5>> Rows() const {
    return test::StoredRows(test::MeterDatabasePath(model->id, model->table));
  }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  const Model* model = nullptr;
  std::unique_ptr<test::MeterSim> sim;
  test::MeterEvents log;
  std::unique_ptr<test::LoadedRegistrarMeter> master;
  std::unique_ptr<Unit_> made;
  ModbusMeterUnit* unit = nullptr;
  double savedOffset = 0;
};

// A day past the IDM96's roll-over: the rows keep the meter's counts, the
// marks pack them as whole numbers, every cycle the one read.
TEST_F(ModelOnPty, IDM96SimulatedDayUnderItsRegistrar) {
  if (!Start(kIDM96)) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  sim->Command("totals 999900000 10 500000 20");
  sim->Command("step 2500 10 1000 20");
  Registrar();
  Make({{"Porta", kPort}, {"Timeout", 400}}, DateTimeSerial(2024, 5, 16, 23, 55, 0));
  ASSERT_EQ(unit->Master(), &master->unit);
  const int taken = Run(200);
  EXPECT_EQ(unit->ConnStats().Errors, 0);
  const std::string verdict =
      Check("2024-05-16T23:55:00", taken, "999900000 10 500000 20", "2500 10 1000 20");
  EXPECT_EQ(verdict.substr(0, 3), "ok ") << verdict;
  EXPECT_GE(Rows().size(), 98u);
  for (const auto& r : sim->Requests()) ASSERT_EQ(r, (std::array<int, 2>{3, 100}));
  // The day's load profile runs on across the wrap: every interval the same energy.
  const double day = DateTimeSerial(2024, 5, 17, 0, 0, 0);
  unit->GetVars(0, day, day + 1);
  const VarsSetView set0 = unit->Vars(0);
  ASSERT_GT(set0.RecordCount(), 90u);
  for (std::size_t r = 0; r < set0.RecordCount(); ++r) {
    ASSERT_EQ(set0.Records()[r * kLoadProfileFields + 1], 2) << r;
    ASSERT_EQ(set0.Records()[r * kLoadProfileFields + 8], 2 * 2490) << r << ": Ep+ less Ep-";
  }
}

TEST_F(ModelOnPty, MultKSimulatedDay) {
  if (!Start(kMultK)) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  sim->Command("totals 1000000 0 500000 0");
  sim->Command("step 2500 10 1000 20");
  Make({{"Porta", kPort}, {"Timeout", 400}, {"Kv", 1.0}, {"Ki", 1.0}}, DateTimeSerial(2024, 5, 16, 23, 55, 0));
  const int taken = Run(200);
  EXPECT_EQ(unit->ConnStats().Errors, 0);
  const std::string verdict = Check("2024-05-16T23:55:00", taken, "1000000 0 500000 0", "2500 10 1000 20");
  EXPECT_EQ(verdict.substr(0, 3), "ok ") << verdict;
  EXPECT_GE(Rows().size(), 98u);
  for (const auto& r : sim->Requests()) ASSERT_EQ(r, (std::array<int, 2>{4, 0}));
  // The instantaneous values come with the totals.
  const VarsSetView now = unit->Vars(-1);
  EXPECT_NEAR(*now.Value(-1, 86), 60, 1e-4);
  EXPECT_NEAR(*now.Value(-1, 67), 220, 1e-4);
}

TEST_F(ModelOnPty, MultKOverTcpAndAnotherMeterOnTheLine) {
  if (!Start(kMultK)) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  // Another meter answers first: refused, its totals never move.
  sim->Command("serial 80002");
  sim->Command("totals 1000000 0 500000 0");
  auto bridge = test::PtyTcpBridge::Serve(sim->A());
  ASSERT_TRUE(bridge->IsOpen());
  Make({{"Conexão", ConnTypeTcpClient}, {"Endereço IP", "127.0.0.1"}, {"Porta", bridge->Port()}, {"Timeout", 2000}},
       DateTimeSerial(2024, 5, 17, 10, 0, 0));
  const int taken = Run(12, [&] {
    ASSERT_TRUE(test::RunUntil([&] { return log.Count(ObjectEventCode::IdMismatch) == 1; }, 120000));
    EXPECT_EQ(log.Count(ObjectEventCode::CurrentValuesUpdated), 0);
    EXPECT_EQ(log.Args<TextPair>(ObjectEventCode::IdMismatch)[0], (TextPair{"00004711", "00080002"}));
    // One write: the MultK's serial and totals come in one read, which
    // steps the totals even when the serial is refused, so no read may fall
    // between the two.
    sim->Command("step 2500 0 1000 0\nserial 4711");
  });
  const std::string verdict = Check("2024-05-17T10:00:00", taken, "1000000 0 500000 0", "2500 0 1000 0");
  EXPECT_EQ(verdict.substr(0, 3), "ok ") << verdict;
  EXPECT_FALSE(Rows().empty());
}

// Two reads a cycle, angles first; the rows and marks of a day as the
// independent computation gives them, the angles and phases as current values.
TEST_F(ModelOnPty, PM1200SimulatedDay) {
  if (!Start(kPM1200)) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  sim->Command("totals 1000000 0 500001 7");
  sim->Command("step 2500 10 1001 20");
  Make({{"Porta", kPort}, {"Timeout", 2000}, {"Kv", 2.0}, {"Ki", 10.0}}, DateTimeSerial(2024, 5, 16, 23, 55, 0));
  const int taken = Run(200);
  EXPECT_EQ(unit->ConnStats().Errors, 0);
  const std::string verdict = Check("2024-05-16T23:55:00", taken, "1000000 0 500001 7", "2500 10 1001 20");
  EXPECT_EQ(verdict.substr(0, 3), "ok ") << verdict;
  EXPECT_GE(Rows().size(), 98u);
  const auto requests = sim->Requests();
  ASSERT_GE(requests.size(), 400u);
  for (std::size_t i = 0; i < requests.size(); ++i)
    ASSERT_EQ(requests[i], (std::array<int, 2>{3, i % 2 == 0 ? 3700 : 3900})) << i;
  const VarsSetView now = unit->Vars(-1);
  EXPECT_EQ(*now.Value(-1, 71), 0);
  EXPECT_EQ(*now.Value(-1, 72), -120);
  EXPECT_EQ(*now.Value(-1, 82), -30) << "the voltage's angle less 30";
  EXPECT_EQ(*now.Value(-1, 84), 90);
  EXPECT_EQ(*now.Value(-1, 69), 2 * 231.0);
  EXPECT_EQ(*now.Value(-1, 67), 2 * 231.0) << "the mean of the phases, not register 3910";
  EXPECT_EQ(*now.Value(-1, 81), 10 * 7.0);
  EXPECT_EQ(*now.Value(-1, 86), 60);
}

TEST_F(ModelOnPty, PM1200OverTcp) {
  if (!Start(kPM1200)) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  sim->Command("totals 1000000 0 500000 0");
  sim->Command("step 2500 0 1000 0");
  auto bridge = test::PtyTcpBridge::Serve(sim->A());
  ASSERT_TRUE(bridge->IsOpen());
  Make({{"Conexão", ConnTypeTcpClient}, {"Endereço IP", "127.0.0.1"}, {"Porta", bridge->Port()}, {"Timeout", 2000}},
       DateTimeSerial(2024, 5, 17, 10, 0, 0));
  const int taken = Run(12);
  const std::string verdict = Check("2024-05-17T10:00:00", taken, "1000000 0 500000 0", "2500 0 1000 0");
  EXPECT_EQ(verdict.substr(0, 3), "ok ") << verdict;
  EXPECT_FALSE(Rows().empty());
}

// A late answer would desynchronise the simulator's totals from the count
// of readings: the time-out is generous, as no fault is injected here.
TEST_F(ModelOnPty, MMW03SimulatedDay) {
  if (!Start(kMMW03)) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  sim->Command("totals 1000000 0 500000 0");
  sim->Command("step 2000 1000 3000 -1000");
  Make({{"Porta", kPort}, {"Timeout", 2000}}, DateTimeSerial(2024, 5, 16, 23, 55, 0));
  const int taken = Run(200);
  EXPECT_EQ(unit->ConnStats().Errors, 0);
  const std::string verdict = Check("2024-05-16T23:55:00", taken, "1000000 0 500000 0", "2000 1000 3000 -1000");
  EXPECT_EQ(verdict.substr(0, 3), "ok ") << verdict;
  EXPECT_GE(Rows().size(), 98u);
  for (const auto& r : sim->Requests()) ASSERT_EQ(r, (std::array<int, 2>{3, 470}));
}

// Two exchanges a cycle, the serial number first every time; another meter
// is refused and reported once, then the right one is recorded.
TEST_F(ModelOnPty, PM2100SimulatedDay) {
  if (!Start(kPM2100)) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
  sim->Command("serial 40962");
  sim->Command("totals 1000000 0 500000 0");
  Make({{"Porta", kPort}, {"Timeout", 2000}}, DateTimeSerial(2024, 5, 16, 23, 55, 0));
  const int taken = Run(200, [&] {
    ASSERT_TRUE(test::RunUntil([&] { return log.Count(ObjectEventCode::IdMismatch) == 1; }, 120000));
    EXPECT_EQ(log.Count(ObjectEventCode::CurrentValuesUpdated), 0);
    EXPECT_EQ(log.Args<TextPair>(ObjectEventCode::IdMismatch)[0], (TextPair{"00040961", "00040962"}));
    sim->Command("step 2500 10 1000 20");
    sim->Command("serial 40961");
  });
  EXPECT_EQ(unit->ConnStats().Errors, 0);
  const std::string verdict = Check("2024-05-16T23:55:00", taken, "1000000 0 500000 0", "2500 10 1000 20");
  EXPECT_EQ(verdict.substr(0, 3), "ok ") << verdict;
  EXPECT_GE(Rows().size(), 98u);
  const std::vector<std::array<int, 2>> requests = sim->Requests();
  ASSERT_FALSE(requests.empty());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    // An energies read always follows a serial read.
    if (requests[i][1] == 2699) ASSERT_EQ(requests.at(i - 1), (std::array<int, 2>{3, 129})) << i;
    else ASSERT_EQ(requests[i], (std::array<int, 2>{3, 129})) << i;
  }
  EXPECT_EQ(log.Count(ObjectEventCode::IdMismatch), 1);
}

// One physical scenario through every model: the same rows, each total
// within its encoding's resolution.
TEST_F(ModelOnPty, EveryModelStoresTheSameScenario) {
  std::vector<std::vector<std::array<double, 5>>> stored;
  const Model* models[] = {&kM1M30, &kIDM96, &kMultK, &kMMW03, &kPM2100, &kPM1200};
  for (const Model* m : models) {
    SCOPED_TRACE(m->table.Name);
    log.events.clear();
    made.reset();
    if (!Start(*m)) VEXOR_SKIP_WITHOUT_PEER() << sim->SkipReason();
    sim->Command("totals 123456780 20 4567890 30");
    sim->Command("step 1230 10 560 20");
    if (m == &kIDM96) Registrar();
    Make({{"Porta", kPort}, {"Timeout", 2000}}, DateTimeSerial(2024, 5, 17, 9, 55, 0));
    Run(14);
    stored.push_back(Rows());
    sim.reset();
  }
  ASSERT_GE(stored[0].size(), 5u);
  for (std::size_t k = 1; k < stored.size(); ++k) {
    ASSERT_EQ(stored[k].size(), stored[0].size()) << k;
    for (std::size_t r = 0; r < stored[0].size(); ++r) {
      EXPECT_EQ(stored[k][r][0], stored[0][r][0]);
      for (std::size_t t = 1; t < 5; ++t) {
        // 10 Wh on the M1M30, whole kWh on the MMW03; a single's step at these sizes elsewhere.
        const double resolution = (models[k] == &kMMW03 ? 500 : 10) + std::fabs(stored[0][r][t]) * 2e-7;
        EXPECT_NEAR(stored[k][r][t], stored[0][r][t], resolution) << k << " " << r << " " << t;
      }
    }
  }
}

}  // namespace
}  // namespace vexor
