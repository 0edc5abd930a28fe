// The flow and quantities registrar units polled through the real transport
// over a pseudo-terminal, against the simulator; the stored rows checked by an
// independent decoder of the image and by the framework's rebuild of the marks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>

#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "support/ChildProcess.h"
#include "support/CommandOutput.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/SourcePath.h"
#include "support/UnitFileCut.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/ServerRestore.h"
#include "units/vexor/channels/channels_fixture.h"
#include "units/vexor/channels/channels_unit_fixture.h"

namespace vexor {
namespace {

using test::ClockBytes;

class ChannelsOnPty : public ::testing::Test {
 protected:
  static constexpr std::int32_t kPort = 11;

  void SetUp() override {
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    ASSERT_TRUE(home.ready);
    SetSerialPortPath(kPort, sim.A());
  }
  void TearDown() override {
    conn.Terminate();
    SetSerialPortPath(kPort, {});
  }
  // A unit of `type` on the simulator's line; a short reply time-out, so
  // that a silent answer costs little.
  template <class Unit>
  void Load(Unit& unit, std::int32_t type) {
    ASSERT_TRUE(test::CreateChannelsDatabase(type, "005306", {{"Porta", kPort}, {"Timeout", 400}}).ok());
    ASSERT_TRUE(unit.LoadSettings("005306", "", 0));
    unit.EventHandlerAdd(log.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
  }
  std::string Path() const { return DataFolder() + "005306.mdb"; }
  int Count(std::int32_t code) const {
    int n = 0;
    for (const auto& [c, args] : log.events) n += c == code;
    return n;
  }
  // The independent decoder's verdict on the image against the database.
  std::string Decoded(std::int32_t type, const ByteString& image) {
    const std::string file = (dir.path() / "image.bin").string();
    std::ofstream(file, std::ios::binary).write(image.data(), static_cast<std::streamsize>(image.size()));
    const std::string script = (test::TestSourceDir(__FILE__) / ".." / "sim" / "channels_decode.py").string();
    test::ChildProcess decoder(
        {test::RegistrarSim::kPython, script, "--type", std::to_string(type), "--image", file, "--db", Path()});
    test::RunUntil([&] { return !decoder.Lines().empty(); }, 60000);
    std::string out;
    for (const auto& l : decoder.Lines()) out += l + "\n";
    return out;
  }
  // The marks the framework's rebuild makes on a copy equal the stored ones.
  void ExpectMarksRebuilt(const DatabaseSchema& schema) {
    const std::string copy = Path() + ".copy.mdb";
    std::filesystem::copy_file(Path(), copy, std::filesystem::copy_options::overwrite_existing);
    ASSERT_TRUE(DatabaseSynchronize(copy, schema).ok());
    for (const char* table : {"Medições - sincronismos", "Interrupções - sincronismos"}) {
      std::vector<std::pair<std::int64_t, std::int64_t>> a, b;
      for (auto [path, out] : {std::pair{Path(), &a}, std::pair{copy, &b}}) {
        auto db = DaoDatabase::Open(path);
        auto rs = db->OpenRecordset(table);
        for (; !rs->Eof(); (void)rs->MoveNext()) out->emplace_back(rs->Field(0)->AsInt64(), rs->Field(1)->AsInt64());
      }
      EXPECT_EQ(a, b) << table;
      EXPECT_FALSE(a.empty() && std::string(table) == "Medições - sincronismos");
    }
  }
  std::size_t BlockRequestsAfter(std::size_t from) {
    const auto r = sim.Requests();
    std::size_t n = 0;
    for (std::size_t i = from; i < r.size(); ++i) n += r[i][1] >= 0x0580;
    return n;
  }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  test::RegistrarSim sim{dir.path(), 1};
  test::EventLog log;
  xConnection conn;
};

// The file damaged after a clean stop (the readings' marks and a page of its
// oldest readings zeroed), met by the store of a whole reading: repaired as
// the start's check repairs it, every record of the memory back in the file,
// the marks those a rebuild makes, the server's copy owed back.
TEST_F(ChannelsOnPty, AFileDamagedAfterACleanStopIsRepairedInThePassThatMetIt) {
  const ByteString image = test::ChannelsImageOf(test::FlowDays(2024, 5, 15, 3));
  const std::array<std::uint32_t, 8> newest{test::FlowDayTotal(2, 95, 0), 0, 0, test::FlowDayTotal(2, 95, 1)};
  sim.Map().SetInfo(4, 5306);
  sim.Map().SetFlowInstant(5306, 1000, ClockBytes{24, 5, 18, 0, 3, 0}, ClockBytes{24, 5, 17, 23, 45, 0}, newest);
  sim.Map().SetMassMemory(4, image);
  sim.Publish();
  Unit_Vexor_HX unit;
  Load(unit, 4);
  conn.AddClient(unit, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return Count(ObjectEventCode::DataStored) == 1; }, 60000));
  conn.Terminate();

  const auto sql = [&](const std::string& q) {
    return test::RunCommand("/usr/bin/sqlite3 '" + Path() + "' \"" + q + "\"");
  };
  ASSERT_NO_FATAL_FAILURE(test::ZeroTablePage(Path(), "Medições - sincronismos"));
  ASSERT_NO_FATAL_FAILURE(test::ZeroTablePage(Path(), "Medições", test::ZeroedPage::FirstLeaf));
  unit.MemMassReadAll();
  xConnection again;
  again.AddClient(unit, false, false);
  ASSERT_TRUE(
      test::RunUntil([&] { return Count(ObjectEventCode::DataStored) >= 3 && !unit.MemMassReadingAll(); }, 60000));
  again.Terminate();

  EXPECT_FALSE(unit.RepairOwed());
  EXPECT_EQ(unit.ConnStoreFailure(), "");
  EXPECT_EQ(sql("PRAGMA integrity_check").Text, "ok\n");
  EXPECT_EQ(Decoded(4, image), "ok\n");
  ExpectMarksRebuilt(GetVexorHXDatabaseSchema());
  auto db = DaoDatabase::Open(Path());
  ASSERT_TRUE(db.ok());
  const DaoResult<FileRestore> restore = ReadFileRestore(*db);
  ASSERT_TRUE(restore.ok()) << restore.status().description();
  EXPECT_TRUE(restore->Pending);
  EXPECT_EQ(restore->Cause, RestoreCause::Repair);
  EXPECT_FALSE(restore->ReadAgain);
  EXPECT_TRUE(unit.WebSessionState().Restore.Active);
}

TEST_F(ChannelsOnPty, FlowDownloadsThenTakesTheNewestIntervalAlone) {
  const ByteString image = test::ChannelsImageOf(test::FlowDays(2024, 5, 15, 3));
  const std::array<std::uint32_t, 8> newest{test::FlowDayTotal(2, 95, 0), 0, 0, test::FlowDayTotal(2, 95, 1)};
  sim.Map().SetInfo(4, 5306);
  sim.Map().SetFlowInstant(5306, 1000, ClockBytes{24, 5, 18, 0, 3, 0}, ClockBytes{24, 5, 17, 23, 45, 0}, newest);
  sim.Map().SetMassMemory(4, image);
  sim.Publish();
  Unit_Vexor_HX unit;
  Load(unit, 4);
  conn.AddClient(unit, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return Count(ObjectEventCode::DataStored) == 1; }, 60000));
  EXPECT_EQ(Decoded(4, image), "ok\n");
  ExpectMarksRebuilt(GetVexorHXDatabaseSchema());

  // Later passes ask for the instantaneous block alone.
  const std::size_t seen = sim.Requests().size();
  ASSERT_TRUE(test::RunUntil([&] { return sim.Requests().size() >= seen + 3; }, 60000));
  EXPECT_EQ(BlockRequestsAfter(seen), 0u);

  // One interval later, into the next day: two totals moved and a time mark
  // opened the day, so the counter fell by three.
  auto moved = newest;
  moved[0] += 10;
  moved[3] += 1;
  const std::size_t before = sim.Requests().size();
  sim.Map().SetFlowInstant(5306, 997, ClockBytes{24, 5, 18, 0, 18, 0}, ClockBytes{24, 5, 18, 0, 0, 0}, moved);
  sim.Publish();
  ASSERT_TRUE(test::RunUntil([&] { return Count(ObjectEventCode::RecordsStored) == 2; }, 60000));
  conn.Terminate();
  EXPECT_EQ(BlockRequestsAfter(before), 0u);
  EXPECT_TRUE(SameSecond(unit.MemMassEndDate(), DateTimeSerial(2024, 5, 18, 0, 0, 0)));
  ExpectMarksRebuilt(GetVexorHXDatabaseSchema());
}

TEST_F(ChannelsOnPty, FlowFaultsAreRetriedAndAnotherSerialStopsThePolling) {
  sim.Map().SetInfo(4, 5306);
  sim.Map().SetFlowInstant(5306, 1000, ClockBytes{24, 5, 18, 0, 3, 0}, ClockBytes{24, 5, 17, 23, 45, 0}, {});
  sim.Publish();
  // Two faults on the information block, two on the instantaneous one.
  for (const char* kind : {"crc", "short", "ok", "silence", "address"}) sim.Fault(kind, 1);
  Unit_Vexor_HX unit;
  Load(unit, 4);
  conn.AddClient(unit, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return Count(ObjectEventCode::DataStored) == 1; }, 60000));
  EXPECT_EQ(unit.ConnStats().Errors, 4);
  // Another registrar on the line: asked three times, then reported.
  sim.Map().SetInfo(4, 48);
  sim.Map().SetFlowInstant(48, 1000, ClockBytes{24, 5, 18, 0, 4, 0}, ClockBytes{24, 5, 17, 23, 45, 0}, {});
  sim.Publish();
  ASSERT_TRUE(test::RunUntil([&] { return Count(ObjectEventCode::IdMismatch) == 1; }, 60000));
  conn.Terminate();
  for (const auto& [code, args] : log.events)
    if (code == ObjectEventCode::IdMismatch) {
      EXPECT_EQ(std::get<TextPair>(args), (TextPair{"005306", "000048"}));
    }
  EXPECT_FALSE(unit.ConnPollable());
}

TEST_F(ChannelsOnPty, FlowDownloadCutAtBlock200) {
  ByteString image = test::ChannelsImageOf(test::FlowDays(2024, 5, 15, 3));
  const std::array<std::uint32_t, 8> newest{test::FlowDayTotal(2, 95, 0), 0, 0, test::FlowDayTotal(2, 95, 1)};
  sim.Map().SetInfo(4, 5306);
  sim.Map().SetFlowInstant(5306, 1000, ClockBytes{24, 5, 18, 0, 3, 0}, ClockBytes{24, 5, 17, 23, 45, 0}, newest);
  sim.Map().SetMassMemory(4, image);
  sim.Publish();
  Unit_Vexor_HX unit;
  Load(unit, 4);
  unit.MemMassReadAll();
  // First taken off the line at block 200, then three errors there while the
  // registrar records a day more.
  int cuts = 0;
  bool removed = false;
  const ByteString gained = test::ChannelsImageOf(test::FlowDays(2024, 5, 15, 4));
  EventHandler cut{[&](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    if (code != ObjectEventCode::ConnProgress || unit.Polling().ProcessStep() != 200) return;
    if (++cuts == 1) {
      removed = true;
    } else if (cuts == 2) {
      sim.Fault("crc", 3);
      sim.Map().SetMassMemory(4, gained);
      sim.Map().SetFlowInstant(5306, 807, ClockBytes{24, 5, 19, 0, 3, 0}, ClockBytes{24, 5, 18, 23, 45, 0},
                               {test::FlowDayTotal(3, 95, 0), 0, 0, test::FlowDayTotal(3, 95, 1)});
      sim.Publish();
    }
  }};
  unit.EventHandlerAdd(cut, EventGroupConnection);
  conn.AddClient(unit, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return removed; }, 60000));
  conn.RemoveClient(unit);
  ASSERT_TRUE(
      test::RunUntil([&] { return !sim.Requests().empty() && sim.Requests().back()[1] == 0x0580 + 124 * 198; }, 60000));
  const std::size_t afterCut = sim.Requests().size();
  unit.MemMassReadAll();
  conn.AddClient(unit, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return Count(ObjectEventCode::DataStored) == 1; }, 120000));
  conn.Terminate();
  const auto requests = sim.Requests();
  // Taken off its line inside the download: the next pass checks the device
  // and reads the memory whole again.
  ASSERT_GT(requests.size(), afterCut + 3);
  EXPECT_EQ(requests[afterCut][1], 0);
  std::size_t instant = afterCut;
  while (instant < requests.size() && requests[instant][1] != 0x0500) ++instant;
  ASSERT_LT(instant + 1, requests.size());
  EXPECT_EQ(requests[instant + 1][1], 0x0580);
  // The memory moved while the download was cut by errors: read again from its start.
  EXPECT_EQ(cuts, 3);
  EXPECT_EQ(Decoded(4, gained), "ok\n");
}

TEST_F(ChannelsOnPty, QuantitiesDownloadAndStoredRows) {
  const ByteString image = test::ChannelsImageOf(test::QuantitiesDays(2021, 3, 5, 2));
  std::array<std::uint16_t, 12> last{695, 685, 706, 0xFFFF, 0xFFFF, 0xFFFF, 395, 395, 395, 0xFFFF, 0xFFFF, 0xFFFF};
  sim.Map().SetInfo(5, 5306);
  sim.Map().SetQuantitiesInstant(5306, 500, ClockBytes{21, 3, 7, 0, 3, 0}, ClockBytes{21, 3, 6, 23, 45, 0}, last);
  sim.Map().SetMassMemory(5, image);
  sim.Publish();
  Unit_Vexor_HY unit;
  Load(unit, 5);
  conn.AddClient(unit, false, false);
  ASSERT_TRUE(test::RunUntil([&] { return Count(ObjectEventCode::DataStored) == 1; }, 60000));
  EXPECT_EQ(Decoded(5, image), "ok\n");
  last[0] = 700;
  sim.Map().SetQuantitiesInstant(5306, 497, ClockBytes{21, 3, 7, 0, 18, 0}, ClockBytes{21, 3, 7, 0, 0, 0}, last);
  sim.Publish();
  ASSERT_TRUE(test::RunUntil([&] { return Count(ObjectEventCode::RecordsStored) == 2; }, 60000));
  conn.Terminate();
  ExpectMarksRebuilt(GetVexorHYDatabaseSchema());
  EXPECT_TRUE(SameSecond(unit.MemMassEndDate(), DateTimeSerial(2021, 3, 7, 0, 0, 0)));
}

}  // namespace
}  // namespace vexor
