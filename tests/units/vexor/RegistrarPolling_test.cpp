// A registrar unit polled through the dispatcher over a pseudo-terminal, against
// the simulator (pymodbus framing on the far end).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <fstream>
#include <functional>
#include <iterator>

#include "comm/ConnTotals.h"
#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "units/framework/UnitTypes.h"
#include "units/framework/modDatabase.h"
#include "units/vexor/Unit_Vexor.h"
#include "units/vexor/modUnit_Vexor.h"
#include "units/vexor/registrar_fixture.h"
#include "units/vexor/storage_fixture.h"

namespace vexor {
namespace {

using test::ClockBytes;
using test::RegistrarMap;

class RegistrarOnPty : public ::testing::Test {
 protected:
  static constexpr std::int32_t kPort = 9;

  void SetUp() override {
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    SetSerialPortPath(kPort, sim.A());
    sim.Map().SetInfo(0, 42);
    sim.Map().SetInstant(0, 42, 100, ClockBytes{24, 5, 17, 10, 3, 0}, ClockBytes{24, 5, 17, 10, 0, 0},
                         ClockBytes{24, 5, 17, 9, 59, 50});
    sim.Map().SetMassMemory(0, RegistrarMap::SampleImage(0, 400));
    sim.Publish();

    VexorSettingsRow row;
    row.Enabled = true;
    row.Address = 1;
    row.Baudrate = 9600;
    row.ConnType = ConnTypeSerial;
    row.Port = kPort;
    row.Timeout = 3000;  // a loaded machine still answers in time; faults wait it out
    // One pass per test unless it asks for more: the pause runs from the
    // pass's last answer, so with none the next pass could begin before the
    // test stops the line.
    row.Delay = 600000;
    ASSERT_TRUE(unit.LoadSettingsFrom("000042-1", row, {}, {}, dir.path().string() + "/"));
    unit.SetStorage(&storage);
    unit.EventHandlerAdd(listener, EventGroupConnection | EventGroupData | EventGroupUnit);
    ConnRequestsTotal = 0;
    ConnErrorsTotal = 0;
  }
  void TearDown() override {
    conn.Terminate();
    SetSerialPortPath(kPort, {});
  }

  // Codes of the events other than the per-request and statistics ones.
  std::vector<std::int32_t> Codes() const {
    std::vector<std::int32_t> out;
    for (const auto& [code, args] : events) {
      if (code != ObjectEventCode::ConnProgress && code != ObjectEventCode::ConnStatsChanged &&
          code != ObjectEventCode::ConnStatusChanged)
        out.push_back(code);
    }
    return out;
  }
  // Waits for the unit's pass to end (its status back to 0).
  bool PassEnds(int ms) {
    return test::RunUntil([&] { return passesEnded > 0; }, ms);
  }

  test::TempDir dir;
  test::RegistrarSim sim{dir.path(), 1};
  test::RecordingStorage storage;
  Unit_Vexor unit;
  xConnection conn;
  std::vector<std::pair<std::int32_t, EventArgs>> events;
  int passesEnded = 0;
  std::function<void(std::int32_t, const EventArgs&)> onEvent;
  EventHandler listener{[this](ObjectEventSource&, std::int32_t code, const EventArgs& args) {
    events.emplace_back(code, args);
    if (code == ObjectEventCode::ConnStatusChanged && unit.ConnStatus() == 0) ++passesEnded;
    if (onEvent) onEvent(code, args);
  }};
};

TEST_F(RegistrarOnPty, FirstPassDownloadsTheWholeMemory) {
  unit.MemMassFullReading(true);
  conn.AddClient(unit, false, false);
  ASSERT_TRUE(PassEnds(60000));
  conn.Terminate();

  const auto requests = sim.Requests();
  // Information, instantaneous, 517 blocks, final information, instantaneous.
  ASSERT_EQ(requests.size(), 521u);
  std::vector<int> blocks;
  for (const auto& r : requests) {
    EXPECT_EQ(r[0], 1);
    if (r[1] >= 0x0580) blocks.push_back(r[1]);
  }
  ASSERT_EQ(blocks.size(), 517u);
  for (std::size_t i = 0; i + 1 < blocks.size(); ++i) EXPECT_EQ(blocks[i], 0x0580 + 124 * static_cast<int>(i));
  EXPECT_EQ(blocks.back(), 0xFF70);

  ASSERT_EQ(storage.images.size(), 1u);
  EXPECT_EQ(storage.images[0].image, sim.Map().MassMemory(0));
  EXPECT_EQ(unit.UnitType(), 0);
  EXPECT_TRUE(unit.MassMemoryStored());
  EXPECT_FALSE(unit.MemMassFullReading());
  EXPECT_EQ(Codes(), (std::vector<std::int32_t>{7, 9, 6}));

  // Statistics: every exchange once, with what crossed the line.
  double received = 0;
  for (const auto& r : requests) received += 5 + 2 * r[2];
  const auto stats = unit.ConnStats();
  EXPECT_EQ(stats.Attempts, 521);
  EXPECT_EQ(stats.Errors, 0);
  EXPECT_EQ(stats.BytesSent, 521 * 8);
  EXPECT_EQ(stats.BytesReceived, received);
  EXPECT_GT(stats.StartTimestamp, -1);
  EXPECT_EQ(ConnRequestsTotal, 521);
  EXPECT_EQ(ConnErrorsTotal, 0);
  EXPECT_EQ(unit.MasterTimeReference().NowDate, DateTimeSerial(2024, 5, 17, 10, 0, 0));
}

TEST_F(RegistrarOnPty, EachInjectedFaultIsRetriedAndCounted) {
  sim.Map().SetMassMemory(0, {});  // the download ends at the first, empty block
  sim.Publish();
  // Two faults on the information block, two on the instantaneous one, each
  // followed by a good answer: no third error in a row, so the pass goes on.
  for (const char* kind : {"crc", "short", "ok", "silence", "address"}) sim.Fault(kind, 1);
  conn.AddClient(unit, false, false);
  ASSERT_TRUE(PassEnds(60000));
  conn.Terminate();
  const auto answers = sim.Answers();
  ASSERT_GE(answers.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(answers.begin(), answers.begin() + 6),
            (std::vector<std::string>{"crc", "short", "ok", "silence", "address", "ok"}));
  const auto requests = sim.Requests();
  EXPECT_EQ(requests[0][1], 0);
  EXPECT_EQ(requests[1][1], 0);
  EXPECT_EQ(requests[3][1], 0x0500);
  EXPECT_EQ(requests[5][1], 0x0500);
  const auto stats = unit.ConnStats();
  EXPECT_EQ(stats.Errors, 4);
  EXPECT_EQ(stats.Attempts, static_cast<double>(requests.size()));
  EXPECT_EQ(stats.BytesSent, 8.0 * static_cast<double>(requests.size()));
  EXPECT_EQ(ConnErrorsTotal, 4);
  // What crossed the line: all answers but the silent one, the short one halved.
  double received = 0;
  for (const auto& r : requests) received += 5 + 2 * r[2];
  received -= 65;           // silence on the instantaneous block
  received -= 27 - 27 / 2;  // the short information answer
  EXPECT_EQ(stats.BytesReceived, received);
  ASSERT_EQ(storage.images.size(), 1u);
}

TEST_F(RegistrarOnPty, ThreeErrorsInARowEndThePass) {
  sim.Fault("crc", 3);
  conn.AddClient(unit, false, false);
  ASSERT_TRUE(PassEnds(60000));
  conn.Terminate();
  EXPECT_EQ(unit.ConnStats().Errors, 3);
  EXPECT_EQ(unit.ConnStats().Attempts, 3);
  EXPECT_TRUE(storage.images.empty());
  EXPECT_EQ(unit.Polling().PendingSteps().front(), 0);  // the next pass checks the device again
}

// The memory gains a day between the pass cut by errors and the next one:
// the next pass starts the download over instead of joining two images.
TEST_F(RegistrarOnPty, ADownloadCutByErrorsStartsOverWhenTheMemoryGainedIntervals) {
  sim.Map().SetMassMemory(0, RegistrarMap::SampleImage(0, 3));
  sim.Publish();
  const ByteString newer = RegistrarMap::GainIntervals(0, RegistrarMap::SampleImage(0, 3), 5, 18);
  bool faulted = false;
  onEvent = [&](std::int32_t code, const EventArgs&) {
    // Information, instantaneous and block 2 answered; block 3 fails three times.
    if (code == ObjectEventCode::ConnProgress && unit.Polling().ProcessStep() == 3 && !faulted) {
      faulted = true;
      sim.Fault("crc", 3);
    }
    if (code == ObjectEventCode::ConnStatusChanged && unit.ConnStatus() == 0 && passesEnded == 1) {
      sim.Map().SetMassMemory(0, newer);
      sim.Map().SetInstant(0, 42, 99, ClockBytes{24, 5, 18, 10, 3, 0}, ClockBytes{24, 5, 18, 10, 0, 0},
                           ClockBytes{24, 5, 18, 9, 59, 50});
      sim.Publish();
    }
  };
  unit.ConnPars().Delay = 0;
  conn.AddClient(unit, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return !storage.images.empty(); }, 60000));
  conn.Terminate();
  ASSERT_EQ(sim.Failure(), "");
  std::vector<int> firsts;
  for (const auto& r : sim.Requests()) firsts.push_back(r[1]);
  ASSERT_GT(firsts.size(), 10u);
  // Block 3 asked three times; then the device and its counter, and block 2 again.
  EXPECT_EQ(std::vector<int>(firsts.begin(), firsts.begin() + 9),
            (std::vector<int>{0, 0x0500, 0x0580, 0x05FC, 0x05FC, 0x05FC, 0, 0x0500, 0x0580}));
  ASSERT_EQ(storage.images.size(), 1u);
  EXPECT_EQ(storage.images[0].image.substr(0, newer.size()), newer);
  EXPECT_EQ(unit.ConnStats().Errors, 3);
}

// The memory gains a day and an interval while one uninterrupted pass reads
// it: what is stored is the newer memory read whole, never blocks of both.
TEST_F(RegistrarOnPty, AMemoryThatMovesDuringOnePassIsReadAgainBeforeItIsStored) {
  sim.Map().SetMassMemory(0, RegistrarMap::SampleImage(0, 3));
  sim.Publish();
  const ByteString newer = RegistrarMap::GainIntervals(0, RegistrarMap::SampleImage(0, 3), 1, 19);
  bool moved = false;
  onEvent = [&](std::int32_t code, const EventArgs&) {
    // Block 3 answered, block 4 about to be asked.
    if (code == ObjectEventCode::ConnProgress && unit.Polling().ProcessStep() == 4 && !moved) {
      moved = true;
      sim.Map().SetMassMemory(0, newer);
      sim.Map().SetInstant(0, 42, 99, ClockBytes{24, 5, 19, 0, 3, 0}, ClockBytes{24, 5, 19, 0, 0, 0},
                           ClockBytes{24, 5, 19, 0, 0, 0});
      sim.Publish();
    }
  };
  conn.AddClient(unit, false, false);
  ASSERT_TRUE(PassEnds(60000));
  conn.Terminate();
  ASSERT_EQ(sim.Failure(), "");
  ASSERT_TRUE(moved);
  ASSERT_EQ(storage.images.size(), 1u);
  EXPECT_EQ(storage.images[0].image.substr(0, newer.size()), newer);
  EXPECT_EQ(storage.images[0].image.find_first_not_of('\0', newer.size()), std::string::npos);
  EXPECT_TRUE(storage.currentRecords.empty());
  // Current values at the first and the second reading of the counter; one store.
  EXPECT_EQ(Codes(), (std::vector<std::int32_t>{7, 7, 9, 6}));
  EXPECT_EQ(unit.ConnStats().Errors, 0);
}

TEST_F(RegistrarOnPty, AWrongAddressSendsNothingAndThePassEndsAtOnce) {
  const char* hadData = std::getenv("XDG_DATA_HOME");
  const std::string oldData = hadData != nullptr ? hadData : "";
  ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  ASSERT_TRUE(SetupSystemFolders((dir.path() / "program").string()));
  // 257 masked to eight bits is 1, the simulator's own address.
  VexorSettingsRow row;
  row.Address = 257;
  row.Baudrate = 9600;
  row.Port = kPort;
  row.Timeout = 250;
  ASSERT_TRUE(unit.LoadSettingsFrom("000042-1", row, {}, {}, dir.path().string() + "/"));
  EXPECT_EQ(unit.ConnPars().Address, 0);
  // Kept in the list, it is passed over every time and never shown as
  // connected, without a storm of empty passes.
  int events = 0;
  onEvent = [&](std::int32_t, const EventArgs&) { ++events; };
  conn.AddClient(unit, false, false);
  test::RunUntil([] { return false; }, 300);
  const std::int32_t statusBetweenPasses = unit.ConnStatus();
  EXPECT_LE(events, 2);
  EXPECT_FALSE(conn.xConnComm(0).IsPortOpen());
  conn.RemoveClient(unit);
  const bool removed = test::RunUntil([&] { return conn.xConnComm(0).ClientCount() == 0; }, 60000);
  conn.Terminate();
  std::ifstream in(DataFolder() + "Log.txt", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (hadData != nullptr) {
    ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
  ASSERT_TRUE(removed);
  EXPECT_TRUE(sim.Requests().empty());
  EXPECT_EQ(unit.ConnStats().Attempts, 0);
  EXPECT_EQ(statusBetweenPasses, 0);
  EXPECT_EQ(unit.ConnStatus(), 0);
  EXPECT_NE(log.find(UnitNamedText(unit.UnitType(), unit.Id(), unit.Identification()) + ": Endereço Modbus inválido"), std::string::npos) << log;
}

// Reported as another device and left on the list (the main window has not
// answered yet): it is asked nothing more, instead of a pass every millisecond.
TEST_F(RegistrarOnPty, AnotherDeviceWaitingForTheWindowIsNotAskedAgain) {
  sim.Map().SetInfo(0, 4567);
  sim.Publish();
  int mismatches = 0;
  int events = 0;
  onEvent = [&](std::int32_t code, const EventArgs&) {
    ++events;
    if (code == ObjectEventCode::IdMismatch) ++mismatches;
  };
  conn.AddClient(unit, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return mismatches == 1; }, 60000));
  const int eventsAtReport = events;
  test::RunUntil([] { return false; }, 300);
  EXPECT_EQ(sim.Requests().size(), 3u);
  EXPECT_LE(events - eventsAtReport, 3);
  EXPECT_FALSE(unit.ConnPollable());
  conn.Terminate();
}

TEST_F(RegistrarOnPty, AnotherDeviceIsReportedAndTheUnitRemovedFromInsideTheEvent) {
  sim.Map().SetInfo(0, 4567);
  sim.Publish();
  TextPair reported;
  int mismatches = 0;
  onEvent = [&](std::int32_t code, const EventArgs& args) {
    if (code != ObjectEventCode::IdMismatch) return;
    // What the main window does: lock and remove while the transport is inside its cycle.
    ++mismatches;
    reported = std::get<TextPair>(args);
    unit.Locked(true);
    conn.RemoveClient(unit);
  };
  conn.AddClient(unit, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return conn.xConnComm(0).ClientCount() == 0; }, 60000));
  // The cycle that removed the unit ends its exchange on a later turn of the
  // loop; on a loaded machine that turn may not have come yet.
  test::RunUntil([&] { return unit.ConnStatus() == 0 && !conn.xConnComm(0).IsPortOpen(); }, 5000);
  EXPECT_EQ(mismatches, 1);
  EXPECT_EQ(reported[0], "000042");
  EXPECT_EQ(reported[1], "004567");
  EXPECT_EQ(sim.Requests().size(), 3u);  // asked three times
  EXPECT_TRUE(unit.Locked());
  EXPECT_EQ(unit.ConnStatus(), 0);
  EXPECT_FALSE(conn.xConnComm(0).IsPortOpen());
  // The transport is still usable: the unit comes back once the device is right.
  sim.Map().SetInfo(0, 42);
  sim.Publish();
  Unit_Vexor again;
  VexorSettingsRow row;
  row.Address = 1;
  row.Baudrate = 9600;
  row.Port = kPort;
  row.Timeout = 3000;
  ASSERT_TRUE(again.LoadSettingsFrom("000042-1", row, {}, {}, dir.path().string() + "/"));
  // Its download is stored (a store that fails counts as an error).
  again.SetStorage(&storage);
  conn.AddClient(again, false, true);
  ASSERT_TRUE(test::RunUntil([&] { return conn.xConnComm(0).ClientCount() == 0; }, 60000));
  EXPECT_EQ(again.ConnStats().Errors, 0);
  EXPECT_GT(again.ConnStats().Attempts, 3);
}

}  // namespace
}  // namespace vexor

namespace vexor {
namespace {

using test::ClockBytes;
using test::RegistrarMap;

// From the unit database's settings row to the download stored in the same database.
TEST(RegistrarFromSettings, LoadsPollsAndStoresInItsDatabase) {
  test::TempDir dir;
  test::RegistrarSim sim{dir.path(), 7};
  if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
  ASSERT_EQ(sim.Failure(), "");
  sim.Map().SetInfo(0, 42);
  sim.Map().SetInstant(0, 42, 100, ClockBytes{24, 5, 17, 10, 3, 0}, ClockBytes{24, 5, 17, 10, 0, 0},
                       ClockBytes{24, 5, 17, 9, 59, 50});
  sim.Map().SetMassMemory(0, RegistrarMap::SampleImage(0, 3));
  sim.Publish();

  const char* hadData = std::getenv("XDG_DATA_HOME");
  const std::string oldData = hadData != nullptr ? hadData : "";
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  ASSERT_TRUE(SetupSystemFolders((dir / "program").string()));
  const std::string db = DataFolder() + "000042.mdb";
  ASSERT_TRUE(DatabaseCreate(db, GetVexorDatabaseSchema(false)).ok());
  {
    auto open = DaoDatabase::Open(db);
    ASSERT_TRUE(open);
    auto rs = open->OpenRecordset("Configurações gerais");
    ASSERT_TRUE(rs);
    ASSERT_TRUE(rs->AddNew().ok());
    for (const auto& [field, value] :
         std::vector<std::pair<const char*, DaoValue>>{{"Id", DaoValue("000042-1")},
                                                       {"Habilitado", DaoValue(true)},
                                                       {"Endereço Modbus", DaoValue(7)},
                                                       {"Baud", DaoValue(19200)},
                                                       {"Conexão", DaoValue(0)},
                                                       {"Porta", DaoValue(11)},
                                                       {"Timeout", DaoValue(5000)},
                                                       {"Identificação", DaoValue("Entrada")}}) {
      ASSERT_TRUE(rs->SetField(field, value).ok()) << field;
    }
    ASSERT_TRUE(rs->Update().ok());
  }
  SetSerialPortPath(11, sim.A());

  Unit_Vexor unit;
  ASSERT_TRUE(unit.LoadSettings("000042-1", "", 0)) << unit.LoadSettingsStatus().description();
  EXPECT_EQ(unit.ConnPars().Baudrate, 19200);
  EXPECT_EQ(unit.ConnPars().Address, 7);
  EXPECT_EQ(unit.MemMassName(), db);
  EXPECT_EQ(unit.MemMassEndDate(), 0);
  std::vector<std::int32_t> codes;
  DatePair stored{};
  EventHandler listener([&](ObjectEventSource&, std::int32_t code, const EventArgs& args) {
    if (code == ObjectEventCode::RecordsStored) stored = std::get<DatePair>(args);
    if (code == ObjectEventCode::DataStored || code == ObjectEventCode::RecordsStored) codes.push_back(code);
  });
  unit.EventHandlerAdd(listener, EventGroupData);
  // The day records of the coming days, kept before anything is stored.
  const double firstDay = DateSerial(2024, 5, 15), lastDay = DateSerial(2024, 5, 18);
  unit.GetVars(1, firstDay, lastDay);
  ASSERT_EQ(unit.Vars(1).RecordCount(), 3u);
  EXPECT_EQ(unit.Vars(1).Value(0, 610), 0);  // intervals counted, all posts
  xConnection conn;
  conn.AddClient(unit, false, true);
  ASSERT_TRUE(test::RunUntil([&] { return conn.xConnComm(0).ClientCount() == 0; }, 60000));
  conn.Terminate();
  SetSerialPortPath(11, {});

  EXPECT_EQ(codes, (std::vector<std::int32_t>{9, 6}));
  // Three days of intervals: the 15th 00:15 to the 18th 00:00.
  EXPECT_TRUE(SameSecond(stored[0], DateTimeSerial(2024, 5, 15, 0, 15, 0)));
  EXPECT_TRUE(SameSecond(stored[1], DateTimeSerial(2024, 5, 18, 0, 0, 0)));
  EXPECT_TRUE(SameSecond(unit.MemMassEndDate(), stored[1]));
  EXPECT_TRUE(unit.MassMemoryStored());
  // The stored records made the kept day records stale: the same request reads them.
  unit.GetVars(1, firstDay, lastDay);
  EXPECT_EQ(unit.Vars(1).Value(0, 610), 96);
  EXPECT_EQ(unit.Vars(1).Value(2, 610), 96);
  if (hadData != nullptr) {
    ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
}  // namespace vexor
