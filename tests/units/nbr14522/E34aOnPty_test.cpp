// Twenty condominium meters on one line read through the dispatcher from the
// simulator over a pseudo-terminal: the row nearest each boundary, the day
// marks as the rebuild computes them, and the faults of the line.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <memory>
#include <vector>

#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "common/ServerTime.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "platform/SystemFolders.h"
#include "support/DataHome.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/PtySimulator.h"
#include "support/SourcePath.h"
#include "support/TempDir.h"
#include "units/framework/DatabaseSynchronize.h"
#include "units/framework/modDatabase.h"
#include "units/nbr14522/Unit_LandisGyr_E34A.h"
#include "units/nbr14522/e34a_answer_fixture.h"
#include "units/nbr14522/modUnit_LandisGyr_E34A.h"

namespace vexor {
namespace {

// Reads a line of E34A units through one xConnection against a Python simulator. SetUp gives each
// meter its own database, unit and simulated counterpart under the serial from SerialOf. A test
// then calls Pass, which sets the server time, queues the units and runs the event loop until the
// dispatcher has let go of them. Rows and Marks read back what was stored from the database files,
// and the simulator's log shows which requests went over the line. Units and fixture share tick
// and the global ServerTimeOffset, which TearDown puts back.
constexpr std::int32_t kPort = 12;
constexpr int kMeters = 20;
std::uint32_t SerialOf(int i) { return 10000001u + static_cast<std::uint32_t>(i); }

class E34aOnPty : public ::testing::Test {
 protected:
  // SetUp takes the number of meters from here. A derived fixture can change it because the
  // framework calls SetUp only once the whole object is constructed.
  virtual int Meters() const { return kMeters; }
  void SetUp() override {
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    ASSERT_TRUE(home.ready);
    savedOffset = ServerTimeOffset;
    SetSerialPortPath(kPort, sim.A());
    for (int i = 0; i < Meters(); ++i) {
      const std::string id = std::to_string(SerialOf(i));
      ASSERT_TRUE(DatabaseCreate(Path(id), GetLandisGyrE34ADatabaseSchema()).ok());
      {
        // The inner block closes the recordset and the database before LoadSettings below reads
        // the same file.
        auto db = DaoDatabase::Open(Path(id));
        auto rs = db->OpenRecordset("Configurações gerais");
        ASSERT_TRUE(rs->AddNew().ok());
        for (const auto& [k, v] : std::vector<std::pair<std::string, DaoValue>>{
                 {"Id", DaoValue(id)}, {"Habilitado", DaoValue(true)}, {"Conexão", 0}, {"Porta", kPort},
                 {"Baud", 9600}, {"Timeout", 300}})
          ASSERT_TRUE(rs->SetField(k, v).ok());
        ASSERT_TRUE(rs->Update().ok());
      }
      auto& u = units.emplace_back(std::make_unique<Unit_LandisGyr_E34A>());
      ASSERT_TRUE(u->LoadSettings(id, "", 0));
      // The line's pause between requests, shortened so the test stays quick.
      u->ConnPars().SilentInterval = 5;
      u->Clock([this] { return tick; });
      u->ReaderSerial({0x44, 0x17, 0x41});
      u->EventHandlerAdd(listener, EventGroupData);
      // Totals start at 1000 * i, 50 and 7, and the step below adds 10, 1 and 0 between answers:
      // meter 3 answers 3000, 50, 7 and then 3010, 51, 7. The different starts expose a reading
      // stored under another meter's serial.
      ASSERT_TRUE(sim.Command("meter " + std::to_string(SerialOf(i)) + " " + std::to_string(1000 * i) + " 50 7"));
      ASSERT_TRUE(sim.Command("step " + std::to_string(SerialOf(i)) + " 10 1 0"));
    }
  }
  void TearDown() override {
    // The dispatcher stops first, so that no exchange is running while the port loses its path and
    // the server time changes.
    conn.Terminate();
    SetSerialPortPath(kPort, {});
    ServerTimeOffset = savedOffset;
  }
  static std::string Path(const std::string& id) { return DataFolder() + "Landis+Gyr-E34A-" + id + ".mdb"; }
  // One pass over every meter at time t; true when each took its turn.
  bool Pass(double t) {
    // Server time is the tick plus this offset, in milliseconds. Taking the tick off makes it read
    // exactly t, a day number of 86,400,000 ms a day; the tick itself stands still in this
    // fixture.
    ServerTimeOffset = t * 86400000.0 - tick;
    const std::size_t before = sim.LinesAfter("req ").size();
    for (auto& u : units) conn.AddClient(*u, false, true);
    const bool done = test::RunUntil(
        [&] {
          for (auto& u : units)
            if (conn.FindClient(*u)) return false;
          return true;
        },
        20000);
    // Leaving the dispatcher does not prove that a meter was asked, so the simulator must also
    // have logged at least one new request per meter. Retries may add more.
    return done && sim.LinesAfter("req ").size() >= before + static_cast<std::size_t>(Meters());
  }
  std::vector<std::array<double, 4>> Rows(const std::string& id) const {
    std::vector<std::array<double, 4>> out;
    auto db = DaoDatabase::Open(Path(id));
    auto rs = db->OpenRecordset("Medições");
    // Columns are taken by position, the stamp and then the three totals. An empty table is at its
    // end at once and gives an empty list.
    for ((void)rs->MoveFirst(); !rs->Eof(); (void)rs->MoveNext())
      out.push_back({rs->FieldDouble(0), rs->FieldDouble(1), rs->FieldDouble(2), rs->FieldDouble(3)});
    return out;
  }
  std::vector<std::array<double, 2>> Marks(const std::string& id) const {
    std::vector<std::array<double, 2>> out;
    auto db = DaoDatabase::Open(Path(id));
    auto rs = db->OpenRecordset("Medições - sincronismos");
    for ((void)rs->MoveFirst(); !rs->Eof(); (void)rs->MoveNext()) out.push_back({rs->FieldDouble(0), rs->FieldDouble(1)});
    return out;
  }

  test::TempDir dir;
  test::DataHome home{dir.path()};
  test::PtySimulator sim{dir.path(), (test::TestSourceDir(__FILE__) / "sim" / "e34a_sim.py").string(), {}, "crcmod"};
  std::vector<std::unique_ptr<Unit_LandisGyr_E34A>> units;
  xConnection conn;
  double tick = 5000;
  double savedOffset = 0;
  int stored = 0;
  // One counter serves all the units, so a pass that stores one row per meter raises it by
  // Meters().
  EventHandler listener{[this](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    if (code == ObjectEventCode::RecordsStored) ++stored;
  }};
};

TEST_F(E34aOnPty, EveryMeterKeepsTheReadingNearestEachBoundary) {
  // This reading and the next, at 10:14:50 and 10:15:10, both lie 10 s from the 10:15 boundary.
  // The first must store nothing yet, because the boundary is still ahead.
  ASSERT_TRUE(Pass(test::E34aTestAt(10, 14, 50)));
  EXPECT_EQ(stored, 0);
  ASSERT_TRUE(Pass(test::E34aTestAt(10, 15, 10)));
  EXPECT_EQ(stored, kMeters);
  for (int i = 0; i < kMeters; ++i) {
    const std::string id = std::to_string(SerialOf(i));
    const auto rows = Rows(id);
    ASSERT_EQ(rows.size(), 1u) << id;
    // As near the boundary as the one before: the new reading.
    EXPECT_TRUE(SameSecond(rows[0][0], test::E34aTestAt(10, 15, 10))) << id;
    EXPECT_EQ(rows[0][1], 1000 * i + 10) << id;
    EXPECT_EQ(rows[0][2], 51) << id;
    EXPECT_EQ(rows[0][3], 7) << id;
    // Taken before the rebuild: the marks kept while storing must equal those DatabaseSynchronize
    // leaves in the file.
    const auto marks = Marks(id);
    ASSERT_TRUE(DatabaseSynchronize(Path(id), GetLandisGyrE34ADatabaseSchema(), {}, {}).ok());
    EXPECT_EQ(Marks(id), marks) << id;
  }
}

// The faults need no more than three meters on the line.
class E34aOnPtyFaults : public E34aOnPty {
 protected:
  int Meters() const override { return 3; }
};

TEST_F(E34aOnPtyFaults, FaultsOfTheLine) {
  const std::string a = std::to_string(SerialOf(0)), b = std::to_string(SerialOf(1)), c = std::to_string(SerialOf(2));
  ASSERT_TRUE(Pass(test::E34aTestAt(10, 10)));
  // A wrap is a reading like any other; a bad CRC, a short answer and a
  // total that is not decimal are refused and store nothing.
  ASSERT_TRUE(sim.Command("totals " + a + " 99999990 50 7"));
  ASSERT_TRUE(sim.Command("fault " + b + " crc 1"));
  ASSERT_TRUE(sim.Command("fault " + c + " digits 1"));
  ASSERT_TRUE(Pass(test::E34aTestAt(10, 14, 30)));
  EXPECT_EQ(units[0]->LastReading().Totals[0], 99999990);
  // The refused answers must leave the last reading as it was, so both units still show the one of
  // 10:10.
  EXPECT_TRUE(SameSecond(units[1]->LastReading().Date, test::E34aTestAt(10, 10)));
  EXPECT_TRUE(SameSecond(units[2]->LastReading().Date, test::E34aTestAt(10, 10)));
  ASSERT_TRUE(Pass(test::E34aTestAt(10, 16)));
  // 10:14:30 is 30 s from the boundary and 10:16 is 60 s, so the row keeps the earlier reading.
  EXPECT_EQ(Rows(a).size(), 1u);
  EXPECT_EQ(Rows(a)[0][1], 99999990);
  // Another meter's serial three times: the identity fails and the meter is not polled again.
  ASSERT_TRUE(sim.Command("fault " + b + " serial 3"));
  // The simulator's log only grows, so its length here marks where the requests of the next pass
  // begin.
  const std::size_t before = sim.LinesAfter("req ").size();
  ASSERT_TRUE(Pass(test::E34aTestAt(10, 20)));
  EXPECT_FALSE(units[1]->ConnPollable());
  const auto requests = sim.LinesAfter("req ");
  EXPECT_EQ(std::count(requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end(), b), 3);
}

}  // namespace
}  // namespace vexor
