// An ABB M1M30 made by the factory, polled through the real transport over a
// pseudo-terminal and over TCP against the meter simulator; its rows and marks
// checked by an independent computation.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>

#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "platform/SystemFolders.h"
#include "support/ChildProcess.h"
#include "support/DataHome.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/UnitTypes.h"
#include "units/modbus/meter_fixture.h"
#include "units/modbus/modUnit_ABB_M1M30.h"
#include "units/vexor/pty_tcp_bridge_fixture.h"

namespace vexor {
namespace {

constexpr const char* kId = "00123456";
constexpr double kTick = 10000;
constexpr int kStepSeconds = 450;

class MeterOnPty : public ::testing::Test {
 protected:
  static constexpr std::int32_t kPort = 12;

  void SetUp() override {
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    ASSERT_TRUE(home.ready);
    savedOffset = ServerTimeOffset;
    SetSerialPortPath(kPort, sim.A());
    sim.Command("serial 00123456");
  }
  void TearDown() override {
    conn.Terminate();
    SetSerialPortPath(kPort, {});
    ServerTimeOffset = savedOffset;
  }
  // A unit made by the factory from its database (the setup's when no values
  // are given); reading n is taken at
  // start + n × 7.5 minutes of the server's clock.
  void Make(const test::SettingsValues& values, double start) {
    if (!values.empty()) {
      ASSERT_TRUE(test::CreateMeterDatabase(kId, values).ok());
    }
    made = CreateUnit(62);
    unit = dynamic_cast<Unit_ABB_M1M30*>(made.get());
    ASSERT_NE(unit, nullptr);
    ASSERT_TRUE(unit->LoadSettings(kId, "", 0));
    // The test's line has no silent interval to keep.
    unit->ConnPars().SilentInterval = 0;
    unit->EventHandlerAdd(log.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
    ServerTimeOffset = start * 86400000.0 - kTick;
    unit->Clock([this] { return kTick + log.Count(ObjectEventCode::CurrentValuesUpdated) * kStepSeconds * 1000.0; });
  }
  std::string Check(const std::string& start, int count, const std::string& initial, const std::string& delta) {
    return test::CheckMeterRun(test::MeterDatabasePath(kId), start, kStepSeconds, count, initial, delta);
  }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  test::MeterSim sim{dir.path(), "ABB-M1M30", 1};
  test::MeterEvents log;
  std::unique_ptr<Unit_> made;
  Unit_ABB_M1M30* unit = nullptr;
  double savedOffset = 0;
  xConnection conn;
};

TEST_F(MeterOnPty, ASimulatedDayOverTheSerialLine) {
  sim.Command("totals 1000000 0 500000 0");
  sim.Command("step 2500 10 1000 20");
  ASSERT_EQ(test::SaveMeterThroughSetup(kId, kPort, 400), "");
  Make({}, DateTimeSerial(2024, 5, 16, 23, 55, 0));
  conn.AddClient(*unit, false, false);
  constexpr int kReadings = 200;
  ASSERT_TRUE(test::RunUntil([&] { return log.Count(ObjectEventCode::CurrentValuesUpdated) >= kReadings; }, 240000));
  conn.Terminate();
  const int taken = log.Count(ObjectEventCode::CurrentValuesUpdated);
  EXPECT_EQ(unit->ConnStats().Errors, 0);
  const std::string verdict = Check("2024-05-16T23:55:00", taken, "1000000 0 500000 0", "2500 10 1000 20");
  EXPECT_EQ(verdict.substr(0, 3), "ok ") << verdict;
  // A day and a half hour of boundaries, each with its row.
  EXPECT_GE(test::StoredRows(test::MeterDatabasePath(kId)).size(), 98u);
  EXPECT_EQ(log.Count(ObjectEventCode::RecordsStored),
            static_cast<int>(test::StoredRows(test::MeterDatabasePath(kId)).size()));
  // Every cycle asks for the serial number first.
  const auto requests = sim.Requests();
  for (std::size_t i = 0; i + 1 < requests.size(); i += 2) {
    ASSERT_EQ(requests[i][1], 0x8900) << i;
    ASSERT_EQ(requests[i + 1][1], 0x5000) << i;
  }
}

TEST_F(MeterOnPty, OverTcp) {
  sim.Command("totals 1000000 0 500000 0");
  sim.Command("step 2500 0 1000 0");
  auto bridge = test::PtyTcpBridge::Serve(sim.A());
  ASSERT_TRUE(bridge->IsOpen());
  Make({{"Conexão", ConnTypeTcpClient}, {"Endereço IP", "127.0.0.1"}, {"Porta", bridge->Port()}, {"Timeout", 2000}},
       DateTimeSerial(2024, 5, 17, 10, 0, 0));
  conn.AddClient(*unit, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return log.Count(ObjectEventCode::CurrentValuesUpdated) >= 12; }, 120000));
  conn.Terminate();
  const int taken = log.Count(ObjectEventCode::CurrentValuesUpdated);
  const std::string verdict = Check("2024-05-17T10:00:00", taken, "1000000 0 500000 0", "2500 0 1000 0");
  EXPECT_EQ(verdict.substr(0, 3), "ok ") << verdict;
  EXPECT_FALSE(test::StoredRows(test::MeterDatabasePath(kId)).empty());
}

// Each fault costs one error and its cycle; the next cycle begins with the serial number.
TEST_F(MeterOnPty, FaultsOnTheTotalsRequest) {
  sim.Command("totals 1000000 0 0 0");
  const char* kinds[] = {"crc", "short", "silence", "address", "function", "exception"};
  for (const char* kind : kinds) {
    sim.Command("fault ok 1");
    sim.Command(std::string("fault ") + kind + " 1");
  }
  Make({{"Porta", kPort}, {"Timeout", 400}}, DateTimeSerial(2024, 5, 17, 10, 0, 0));
  conn.AddClient(*unit, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return log.Count(ObjectEventCode::CurrentValuesUpdated) >= 2; }, 120000));
  conn.Terminate();
  EXPECT_EQ(unit->ConnStats().Errors, 6);
  const auto requests = sim.Requests();
  ASSERT_GE(requests.size(), 14u);
  for (std::size_t i = 0; i < 14; ++i) EXPECT_EQ(requests[i][1], i % 2 == 0 ? 0x8900 : 0x5000) << i;
  // No faulted cycle gave a reading.
  EXPECT_LE(log.Count(ObjectEventCode::CurrentValuesUpdated), static_cast<int>(requests.size() / 2) - 6);
}

}  // namespace
}  // namespace vexor
