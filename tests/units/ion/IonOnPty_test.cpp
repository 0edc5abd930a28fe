// An ION unit made by the factory, read through the real transport over a
// pseudo-terminal from the meter simulator; its rows checked by sqlite3
// against the simulator's records and its marks against the framework's
// rebuild.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstring>
#include <span>

#ifdef VEXOR_HAVE_LIBMODBUS
#include <modbus.h>
#endif

#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "support/ChildProcess.h"
#include "support/DataHome.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "support/UnitTypesRegistered.h"
#include "units/framework/UnitTypes.h"
#include "units/ion/Unit_PM_ION.h"
#include "units/ion/ion_fixture.h"

namespace vexor {
namespace {

constexpr const char* kId = "00004321";
constexpr std::int32_t kPort = 13;

class IonOnPty : public ::testing::Test {
 protected:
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
  Unit_PM_ION* Make(const std::string& id, const test::IonSettings& values) {
    test::IonSettings row{{"Porta", kPort}, {"Timeout", 300}, {"Baud", 115200}};
    for (const auto& [k, v] : values) row[k] = v;
    EXPECT_TRUE(test::CreateIonDatabase(id, row).ok());
    made.push_back(CreateUnit(200));
    auto* u = dynamic_cast<Unit_PM_ION*>(made.back().get());
    EXPECT_NE(u, nullptr);
    if (u == nullptr) return nullptr;
    EXPECT_TRUE(u->LoadSettings(id, "", 0));
    u->EventHandlerAdd(log.handler, EventGroupConnection | EventGroupData | EventGroupUnit);
    return u;
  }
  // One pass of the unit, to its end.
  bool Pass(Unit_PM_ION& u) {
    int ends = 0;
    const ObjectEventSource* source = &u;
    EventHandler watch{[&](ObjectEventSource& from, std::int32_t code, const EventArgs&) {
      if (&from == source && code == ObjectEventCode::ConnStatusChanged && u.ConnStatus() == ConnStatusIdle) ++ends;
    }};
    u.EventHandlerAdd(watch, EventGroupConnection);
    conn.AddClient(u, false, true);
    const bool ended = test::RunUntil([&] { return ends > 0; }, 60000);
    u.EventHandlerRemove(watch, EventGroupConnection);
    return ended;
  }
  std::string Check(int first, int last) {
    test::ChildProcess checker({test::PtySimulator::kPython,
                                (test::TestSourceDir(__FILE__) / "sim" / "ion_check.py").string(), "--db",
                                test::IonDatabasePath(kId), "--offset-hours", "-3", "--first", std::to_string(first),
                                "--last", std::to_string(last)});
    test::RunUntil([&] { return !checker.Lines().empty(); }, 60000);
    return checker.Lines().empty() ? "no answer" : checker.Lines()[0];
  }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  test::IonSim sim{dir.path(), 1, 4321};
  test::IonEvents log;
  std::vector<std::unique_ptr<Unit_>> made;
  xConnection conn;
};

TEST_F(IonOnPty, AnEmptyDatabaseIsReadToTheEndThenCaughtUpByEstimate) {
  sim.Command("recorder 5 40");
  Unit_PM_ION* unit = Make(kId, {});
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(Pass(*unit));
  EXPECT_TRUE(unit->Polling().FirstReadingDone());
  EXPECT_EQ(unit->ConnStats().Errors, 0);
  EXPECT_EQ(Check(5, 40), "ok 36");
  EXPECT_EQ(test::IonStoredMarks(test::IonDatabasePath(kId)),
            test::IonRebuiltMarks(test::IonDatabasePath(kId), dir.path()));
  EXPECT_EQ(log.Count(ObjectEventCode::DataStored), 1);
  // From the block to the oldest record, three at a time.
  const auto first = sim.Requests();
  ASSERT_GE(first.size(), 8u);
  const std::vector<std::array<int, 2>> head{{3, 500},  {3, 7116},  {16, 3000}, {3, 3000},
                                             {3, 3137}, {16, 3001}, {3, 3011},  {16, 3001}};
  EXPECT_EQ(std::vector(first.begin(), first.begin() + 8), head);

  // A day and a bit later: the position is estimated from the newest stored record.
  sim.Command("grow 300");
  ASSERT_TRUE(Pass(*unit));
  EXPECT_EQ(Check(5, 340), "ok 336");
  EXPECT_EQ(test::IonStoredMarks(test::IonDatabasePath(kId)),
            test::IonRebuiltMarks(test::IonDatabasePath(kId), dir.path()));
  EXPECT_GE(test::IonStoredMarks(test::IonDatabasePath(kId)).size(), 2u);
  const auto all = sim.Requests();
  // No record before the newest stored was read again but the window that checks the estimate.
  std::size_t windows = 0;
  for (std::size_t i = first.size(); i < all.size(); ++i) windows += all[i] == std::array<int, 2>{3, 3011};
  EXPECT_LE(windows, 102u);
  EXPECT_GE(windows, 100u);
}

// Rows lost from the file in a repair (a span before the newest stored):
// told to read all again, the unit reads the recorder from its oldest record
// and every record it holds is stored again.
TEST_F(IonOnPty, ReadingAllAgainBringsBackASpanLostFromTheFile) {
  sim.Command("recorder 5 300");
  Unit_PM_ION* unit = Make(kId, {});
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(Pass(*unit));
  ASSERT_EQ(Check(5, 300), "ok 296");
  {
    auto db = DaoDatabase::Open(test::IonDatabasePath(kId));
    ASSERT_TRUE(db.ok());
    auto rs = db->OpenRecordset("Medições");
    ASSERT_TRUE(rs.ok());
    for (int i = 0; !rs->Eof(); ++i) {
      if (i >= 50 && i < 200) {
        ASSERT_TRUE(rs->Delete().ok());
      }
      ASSERT_TRUE(rs->MoveNext().ok());
    }
  }
  ASSERT_NE(Check(5, 300), "ok 296");
  unit->MemMassReadAll();
  sim.Command("grow 1");
  ASSERT_TRUE(Pass(*unit));
  EXPECT_EQ(Check(5, 301), "ok 297");
  EXPECT_EQ(test::IonStoredMarks(test::IonDatabasePath(kId)),
            test::IonRebuiltMarks(test::IonDatabasePath(kId), dir.path()));
}

TEST_F(IonOnPty, FaultsCostTheirAnswerAndTheReadingStillCompletes) {
  sim.Command("recorder 1 12");
  for (const char* f : {"fault ok 1", "fault crc 1", "fault ok 5", "fault short 1", "fault ok 2", "fault window 1"})
    sim.Command(f);
  Unit_PM_ION* unit = Make(kId, {});
  ASSERT_NE(unit, nullptr);
  for (int i = 0; i < 4 && !unit->Polling().FirstReadingDone(); ++i) ASSERT_TRUE(Pass(*unit));
  EXPECT_TRUE(unit->Polling().FirstReadingDone());
  EXPECT_EQ(unit->ConnStats().Errors, 2);
  EXPECT_EQ(Check(1, 12), "ok 12");
}

// A meter that stops answering ends its pass, so the next unit of the line is read.
TEST_F(IonOnPty, ADeadMeterNoLongerHoldsItsLine) {
  sim.Command("recorder 1 6");
  Unit_PM_ION* dead = Make("00000007", {{"Endereço Modbus", 2}});
  Unit_PM_ION* alive = Make(kId, {});
  ASSERT_NE(dead, nullptr);
  ASSERT_NE(alive, nullptr);
  conn.AddClient(*dead, false, true);
  conn.AddClient(*alive, false, true);
  ASSERT_TRUE(test::RunUntil([&] { return alive->Polling().FirstReadingDone(); }, 60000));
  EXPECT_EQ(dead->ConnStats().Errors, 3);
}

TEST_F(IonOnPty, AnotherIdentityIsReportedAndNotAskedAgain) {
  sim.Command("identity 4322");
  sim.Command("recorder 1 6");
  Unit_PM_ION* unit = Make(kId, {});
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(Pass(*unit));
  ASSERT_EQ(log.Count(ObjectEventCode::IdMismatch), 1);
  EXPECT_FALSE(unit->ConnPollable());
  EXPECT_EQ(sim.Requests().size(), 3u);
}

TEST_F(IonOnPty, SeventeenInputsAreRefused) {
  sim.Command("inputs 17");
  sim.Command("recorder 1 6");
  Unit_PM_ION* unit = Make(kId, {});
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(Pass(*unit));
  EXPECT_TRUE(test::IonStoredRows(test::IonDatabasePath(kId)).empty());
  for (const auto& r : sim.Requests()) EXPECT_NE(r[1], 3011);
}

// Windows kept between stores and then refused by the database are kept,
// never skipped: after a store that failed mid-pass the next passes store
// them first and then the rest of the recorder, whole.
TEST_F(IonOnPty, AStoreFailedMidPassLosesNoReading) {
  sim.Command("recorder 1 60");
  Unit_PM_ION* unit = Make(kId, {{"Leitura completa", true}});
  ASSERT_NE(unit, nullptr);
  // A clock a second further at each look: windows are stored every few answers.
  double now = 0;
  unit->Clock([&] { return now += 1000; });
  const std::filesystem::path path = test::IonDatabasePath(kId);
  const std::filesystem::path away = path.string() + ".away";
  int stores = 0;
  EventHandler breakFile{[&](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    if (code != ObjectEventCode::RecordsStored || ++stores != 1) return;
    // Moved as the program moves a database a unit keeps open.
    ASSERT_TRUE(DaoRenameFile(path.string(), away.string()).ok());
    std::filesystem::create_directory(path);
  }};
  unit->EventHandlerAdd(breakFile, EventGroupData);
  ASSERT_TRUE(Pass(*unit));
  unit->EventHandlerRemove(breakFile, EventGroupData);
  EXPECT_EQ(stores, 1);
  EXPECT_FALSE(unit->Polling().FirstReadingDone());
  const std::size_t stored = test::IonStoredRows(away.string()).size();
  ASSERT_GT(stored, 0u);
  ASSERT_LT(stored, 60u);
  EXPECT_TRUE(unit->Polling().Keeping()) << "the records read and not stored wait for the next pass";
  std::filesystem::remove(path);
  std::filesystem::rename(away, path);
  for (int i = 0; i < 3 && !unit->Polling().FirstReadingDone(); ++i) ASSERT_TRUE(Pass(*unit));
  EXPECT_EQ(Check(1, 60), "ok 60");
  EXPECT_EQ(test::IonStoredMarks(path.string()), test::IonRebuiltMarks(path.string(), dir.path()));
}

// libmodbus, an independent client, reads the same registers: the records the
// unit stored are those its frames decode to.
TEST_F(IonOnPty, AnIndependentClientReadsTheRecordsTheUnitStored) {
#ifndef VEXOR_HAVE_LIBMODBUS
  GTEST_SKIP() << "libmodbus is not installed";
#else
  sim.Command("recorder 1 9");
  Unit_PM_ION* unit = Make(kId, {});
  ASSERT_NE(unit, nullptr);
  ASSERT_TRUE(Pass(*unit));
  const auto rows = test::IonStoredRows(test::IonDatabasePath(kId));
  ASSERT_EQ(rows.size(), 9u);
  conn.Terminate();

  modbus_t* ctx = modbus_new_rtu(sim.A().c_str(), 115200, 'N', 8, 1);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(modbus_connect(ctx), 0);
  modbus_set_slave(ctx, 1);
  std::uint16_t regs[125] = {};
  ASSERT_EQ(modbus_read_registers(ctx, 500, 78, regs), 78);
  EXPECT_EQ(regs[0], 'V');
  EXPECT_EQ(regs[4], 'R');
  EXPECT_EQ((regs[5] << 16) | regs[6], 4321);
  const std::uint16_t one = 1;
  ASSERT_EQ(modbus_write_registers(ctx, 3000, 1, &one), 1);
  ASSERT_EQ(modbus_read_registers(ctx, 3000, 11, regs), 11);
  EXPECT_EQ(regs[3], 10);
  EXPECT_EQ((regs[7] << 16) | regs[8], 1);
  EXPECT_EQ((regs[9] << 16) | regs[10], 9);
  ASSERT_EQ(modbus_read_registers(ctx, 3137, 16, regs), 16);
  IonRecorderLayout layout;
  layout.InputCount = 10;
  const std::int16_t kHandles[] = {24483, 24484, 24485, 24486, 22660, 22661, 22662, 22663, 22664, 22665};
  for (std::int32_t i = 0; i < 10; ++i)
    for (std::size_t q = 0; q < 10; ++q)
      if (static_cast<std::int16_t>(regs[i]) == kHandles[q]) layout.InputColumns[q] = i;
  ASSERT_EQ(modbus_read_registers(ctx, 7116, 2, regs), 2);
  layout.TimeOffsetHours = static_cast<std::int32_t>((static_cast<std::uint32_t>(regs[0]) << 16) | regs[1]) / 3600;
  for (int first = 1; first <= 7; first += 3) {
    const std::uint16_t position[2] = {0, static_cast<std::uint16_t>(first)};
    ASSERT_EQ(modbus_write_registers(ctx, 3001, 2, position), 2);
    ASSERT_EQ(modbus_read_registers(ctx, 3011, 78, regs), 78);
    ByteString frame("\x01\x03\x9C", 3);
    for (std::uint16_t r : std::span(regs, 78)) PutU16BE(frame, r);
    const auto records = DecodeIonWindow(frame, layout);
    ASSERT_TRUE(records);
    for (std::size_t k = 0; k < 3; ++k) {
      const std::array<double, 11>& row = rows[static_cast<std::size_t>(first - 1) + k];
      EXPECT_EQ((*records)[k].Number, first + static_cast<int>(k));
      EXPECT_TRUE(SameSecond((*records)[k].Date, row[0])) << first + k;
      for (std::size_t q = 0; q < 10; ++q) EXPECT_EQ((*records)[k].Values[q], row[q + 1]) << first + k << " " << q;
    }
  }
  modbus_close(ctx);
  modbus_free(ctx);
#endif
}

}  // namespace
}  // namespace vexor
