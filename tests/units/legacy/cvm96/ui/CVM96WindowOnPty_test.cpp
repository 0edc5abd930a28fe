// The analyser window over a unit the test makes (it acts as the factory the
// program does not have for this type), polled through the real transport
// from the analyser simulator on a pseudo-terminal while the window is open.
// VEXOR_HOLD_SECONDS keeps the window up and polled that long, to be used by
// hand on a display.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "common/DaySerial.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "units/legacy/cvm96/cvm96_fixture.h"
#include "units/legacy/cvm96/ui/cvm96_window_fixture.h"
#include "units/legacy/cvm96/ui/frmUnit_Circutor_CVM96.h"
#include "units/legacy/support/LegacySim.h"

namespace vexor {
namespace {

double Today() {
  const QDate d = QDate::currentDate();
  return DateSerial(d.year(), d.month(), d.day());
}

class CVM96WindowOnPty : public ::testing::Test {
 protected:
  static constexpr std::int32_t kPort = 11;

  void SetUp() override {
    if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
    ASSERT_EQ(sim.Failure(), "");
    SetSerialPortPath(kPort, sim.A());
    // Three stored days up to yesterday, an interval every quarter of an hour.
    test::MakeCVM96Database(path);
    std::vector<test::CVM96Row> rows;
    for (int day = -3; day < 0; ++day)
      for (int q = 0; q < 96; ++q)
        rows.push_back({Today() + day + q / 96.0, 1000.0 * (day + 3) + 10.0 * q, 2.0 * q, 0, 60});
    test::AddCVM96Rows(path, rows);
    // What a factory would do: identity, display units, database, connection.
    (void)unit.Id("45");
    unit.Identification("Quadro geral");
    unit.Unit({1, 0, 1, 0});
    unit.MemMassName(path);
    cConnPars& c = unit.ConnPars();
    c.ConnType = ConnTypeSerial;
    c.Port = kPort;
    c.Address = 1;
    c.Baudrate = 9600;
    c.Timeout = 3000;
    hooks.UnitAt = [this](std::int32_t i) -> Unit_* { return i == 0 ? &unit : nullptr; };
    hooks.ShowIdEnabled = [] { return true; };
  }
  void TearDown() override {
    conn.Terminate();
    SetSerialPortPath(kPort, {});
  }
  bool OneTurn() {
    conn.AddClient(unit, false, true);
    return test::RunUntil([&] { return conn.xConnComm(0).ClientCount() == 0; }, 60000);
  }

  test::TempDir dir;
  std::string path = (dir.path() / "Circutor-CVM96-45.mdb").string();
  test::LegacySim sim{dir.path(), 1, {"hr 0 2300 2301 2302 100 101", "co 2100 0 0 0"}};
  test::TestCVM96 unit;
  UnitWindowHooks hooks;
  xConnection conn;
};

TEST_F(CVM96WindowOnPty, TheWindowStandsOnTheLastStoredDayWhileTheUnitIsPolled) {
  frmUnit_Circutor_CVM96 w(0, hooks);
  w.show();
  ASSERT_TRUE(OneTurn());
  EXPECT_EQ(w.windowTitle(), QStringLiteral("45   Quadro geral"));
  EXPECT_TRUE(test::ShowsAnalyserIcon(w));
  EXPECT_EQ(w.LcDate(), Today() - 1);
  EXPECT_TRUE(w.DayVarsStatus().ok());
  EXPECT_FALSE(w.DayVars().empty());
  QTest::mouseClick(w.NavigationButton(2), Qt::LeftButton);
  EXPECT_EQ(w.LcDate(), Today() - 2);
  ASSERT_TRUE(OneTurn());
  QTest::mouseClick(w.NavigationButton(6), Qt::LeftButton);
  EXPECT_EQ(w.LcDate(), Today() - 1);
  EXPECT_TRUE(sim.Lines("wr ").empty());

  const char* hold = std::getenv("VEXOR_HOLD_SECONDS");
  if (hold == nullptr) return;
  CVM96IntervalVars& r = unit.MutableIntervalVars();
  r.Now[CVM96Q::V] = 13800;
  r.Now[CVM96Q::I] = 52;
  r.Now[CVM96Q::P] = 2500;
  r.Date = Today() - 1 + 0.5;
  unit.VarsUpdated.Raise();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (conn.xConnComm(0).ClientCount() == 0) conn.AddClient(unit, false, true);
  });
  poll.start(2000);
  QTest::qWait(1000 * std::atoi(hold));
}

}  // namespace
}  // namespace vexor
