// A scheduled access end to end: the scheduler raises the unit, the
// dispatcher hands it to the modem transport, the call meets a busy line and
// the scheduler backs off instead of redialling at once.
#include <gtest/gtest.h>

#include "comm/xConnection.h"
#include "comm/xDialUpServices.h"
#include "common/DaySerial.h"
#include "fake_unit_fixture.h"
#include "modem_sim_fixture.h"
#include "socket_fixture.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"

namespace vexor {
namespace {

TEST(DialUpAccess, ABusyLineIsRetriedAfterABackOffNotEverySecond) {
  constexpr std::int32_t kPort = 13;
  test::TempDir dir;
  test::ModemSim sim(dir.path(), kPort, {"5551234=BUSY"});
  if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
  ASSERT_EQ(sim.Failure(), "");

  double now = DateTimeSerial(2026, 3, 2, 7, 0, 0);
  xConnection conn;
  xDialUpServices sched(nullptr, [&] { return now; });
  // The main window's part: raise -> dispatcher; access over -> scheduler.
  QObject::connect(&sched, &xDialUpServices::ConnectionRequested,
                   [&](Unit_& u) { conn.AddClient(u, false, true, true); });
  QObject::connect(&conn, &xConnection::ModemAccessEnded,
                   [&](Unit_& u, bool recorded) { sched.AccessEnded(u, recorded); });

  test::FakeUnit u;
  u.pars.ConnType = ConnTypeModem;
  u.pars.Port = kPort;
  u.pars.Baudrate = 9600;
  u.pars.StopBit = 1;
  u.pars.PhoneNumber = "5551234";
  u.pars.AccessMode = 1;
  u.pars.NextAccess = now;
  sched.AddClient(u);

  sched.Tick();
  EXPECT_TRUE(sched.IsPending(u));
  // While the call runs, later ticks raise nothing more.
  ASSERT_TRUE(test::RunUntil([&] { return !sched.IsPending(u); }, 60000));
  EXPECT_EQ(sim.Lines("cmd ATD").size(), 1u);
  EXPECT_EQ(u.pars.NextAccess, DateTimeSerial(2026, 3, 2, 7, 0, 0));  // nothing recorded
  EXPECT_EQ(sched.DueTime(), AddSeconds(now, xDialUpServices::kFirstBackoffSeconds));
  for (int i = 0; i < 59; ++i) {
    now = AddSeconds(now, 1);
    sched.Tick();
  }
  EXPECT_FALSE(sched.IsPending(u));
  now = AddSeconds(now, 1);
  sched.Tick();
  EXPECT_TRUE(sched.IsPending(u));
  conn.Terminate();
}

}  // namespace
}  // namespace vexor
