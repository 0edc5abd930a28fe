/*
 * Checks how a connection's status and its traffic counters change, and which events tell
 * listeners about it. ConnState takes a callback with every write, and Recorder collects the codes
 * so that their order can be compared as well as the resulting values. Connection type matters
 * here: a modem call starts its counters afresh on connecting, while a serial line keeps them. The
 * cConnPars tests then cover how stored settings are cut, refused or completed by a computed
 * timeout.
 */
#include <gtest/gtest.h>

#include <vector>

#include "units/framework/ConnStats.h"
#include "units/framework/cConnPars.h"

namespace vexor {
namespace {

constexpr std::int32_t kStatus = 1, kProgress = 2, kStats = 3;

struct Recorder {
  std::vector<std::int32_t> events;
  ConnState::RaiseEvent raise() {
    // The callback points back to this Recorder, which must therefore outlive it.
    return [this](std::int32_t code) { events.push_back(code); };
  }
};

// One attempt without an error; the -1 leaves the start time as it was.
ConnStats Exchange(double sent, double received) { return {1, 0, sent, received, -1}; }

TEST(ConnStatus, ModemCallRestartsCountersWhenConnected) {
  ConnState state;
  Recorder r;
  state.WriteStats(Exchange(10, 20), false, r.raise());
  state.WriteStats({0, 1, 0, 0, 500}, false, r.raise());

  r.events.clear();
  state.WriteStatus(ConnStatusConnecting, ConnTypeModem, 1000, r.raise());
  EXPECT_EQ(r.events, (std::vector<std::int32_t>{kStatus, kProgress}));
  EXPECT_EQ(state.Stats().Attempts, 1);  // dialling alone keeps the counters

  r.events.clear();
  state.WriteStatus(ConnStatusConnected, ConnTypeModem, 2500, r.raise());
  // The counters are cleared before the status is announced, so a listener reacting to the status
  // event already finds the new call's zeros. The start time moves from 500 to 2500.
  EXPECT_EQ(r.events, (std::vector<std::int32_t>{kStats, kStatus, kProgress}));
  EXPECT_EQ(state.Stats().Attempts, 0);
  EXPECT_EQ(state.Stats().Errors, 0);
  EXPECT_EQ(state.Stats().BytesSent, 0);
  EXPECT_EQ(state.Stats().BytesReceived, 0);
  EXPECT_EQ(state.Stats().StartTimestamp, 2500);
  EXPECT_EQ(state.Status(), ConnStatusConnected);

  r.events.clear();
  state.WriteStatus(ConnStatusNoCarrier, ConnTypeModem, 3000, r.raise());
  state.WriteStatus(ConnStatusIdle, ConnTypeModem, 3100, r.raise());
  EXPECT_EQ(r.events, (std::vector<std::int32_t>{kStatus, kProgress, kStatus, kProgress}));
}

TEST(ConnStatus, SerialLineKeepsCountersAndSetsStartOnce) {
  ConnState state;
  Recorder r;
  state.WriteStatus(ConnStatusConnected, ConnTypeSerial, 700, r.raise());
  EXPECT_EQ(r.events, (std::vector<std::int32_t>{kStatus, kProgress}));
  EXPECT_EQ(state.Stats().StartTimestamp, 700);

  state.WriteStats(Exchange(8, 9), false, r.raise());
  state.WriteStatus(ConnStatusIdle, ConnTypeSerial, 800, r.raise());
  r.events.clear();
  state.WriteStatus(ConnStatusConnected, ConnTypeSerial, 900, r.raise());
  EXPECT_EQ(r.events, (std::vector<std::int32_t>{kStatus, kProgress}));
  // The start time is taken only while it is still unset: 700 stays although the line connects
  // again at 900, and no counter event is raised for it.
  EXPECT_EQ(state.Stats().StartTimestamp, 700);
  EXPECT_EQ(state.Stats().Attempts, 1);
  EXPECT_EQ(state.Stats().BytesSent, 8);
}

TEST(ConnStatus, SameValueRaisesNothing) {
  ConnState state;
  Recorder r;
  state.WriteStatus(ConnStatusIdle, ConnTypeModem, 1, r.raise());
  state.WriteStatus(ConnStatusPortError, ConnTypeSerial, 1, r.raise());
  r.events.clear();
  // Only the time differs from the write before, and that alone is no change worth an event.
  state.WriteStatus(ConnStatusPortError, ConnTypeSerial, 2, r.raise());
  EXPECT_TRUE(r.events.empty());
}

TEST(ConnStats, WritesAddResetAndKeepStart) {
  ConnState state;
  Recorder r;
  state.WriteStats({1, 0, 8, 7, 100}, false, r.raise());
  state.WriteStats({1, 0, 8, 7, -1}, false, r.raise());
  state.WriteStats({0, 1, 0, 0, -1}, false, r.raise());
  EXPECT_EQ(state.Stats().Attempts, 2);
  EXPECT_EQ(state.Stats().Errors, 1);
  EXPECT_EQ(state.Stats().BytesSent, 16);
  EXPECT_EQ(state.Stats().BytesReceived, 14);
  EXPECT_EQ(state.Stats().StartTimestamp, 100);  // -1 leaves it alone

  state.WriteStats({0, 0, 0, 0, 0}, false, r.raise());
  EXPECT_EQ(state.Stats().StartTimestamp, 0);  // 0 replaces it

  // With reset set, the given fives are ignored and not added after clearing.
  state.WriteStats({5, 5, 5, 5, 5}, true, r.raise());
  EXPECT_EQ(state.Stats().Attempts, 0);
  EXPECT_EQ(state.Stats().Errors, 0);
  EXPECT_EQ(state.Stats().BytesSent, 0);
  EXPECT_EQ(state.Stats().StartTimestamp, 0);
  // One event for each of the five writes, including the one that only set the start to 0 and the
  // reset.
  EXPECT_EQ(r.events, std::vector<std::int32_t>(5, kStats));
}

TEST(cConnPars, StoredValuesAreCut) {
  EXPECT_EQ(cConnPars::DelayFromStored(5000000), 3600000);
  // Without its sign bit a 32-bit -1 is 2147483647, far above the limit of 3600000.
  EXPECT_EQ(cConnPars::DelayFromStored(-1), 3600000);  // sign bit dropped, then cut
  EXPECT_EQ(cConnPars::DelayFromStored(250), 250);
  EXPECT_EQ(cConnPars::TimeoutFromStored(90000), 60000);
  EXPECT_EQ(cConnPars::TimeoutFromStored(1500), 1500);
  EXPECT_EQ(cConnPars::BaudrateFromStored(4000), 9600);
  EXPECT_EQ(cConnPars::BaudrateFromStored(115200), 115200);
}

TEST(cConnPars, ModbusAddressesOutsideTheRangeAreRefusedNotMasked) {
  // The accepted range is 1 to 255, so addresses above 247 pass too.
  for (std::int64_t stored : {1LL, 247LL, 248LL, 250LL, 255LL}) {
    EXPECT_EQ(cConnPars::ModbusAddressFromStored(stored), stored) << stored;
  }
  // Cut to eight bits, 257, -255 and 4294967297 would each turn into 1 and reach another device;
  // they must give 0 instead.
  for (std::int64_t stored : {0LL, 256LL, 300LL, 257LL, -1LL, -255LL, 4294967297LL}) {
    EXPECT_EQ(cConnPars::ModbusAddressFromStored(stored), 0) << stored;
  }
}

TEST(cConnPars, PortsKeepSixteenBitsAndRefuseOthers) {
  EXPECT_EQ(cConnPars::PortFromStored(40000), 40000);
  EXPECT_EQ(cConnPars::PortFromStored(65535), 65535);
  EXPECT_EQ(cConnPars::PortFromStored(1), 1);
  EXPECT_EQ(cConnPars::PortFromStored(0), 0);
  EXPECT_EQ(cConnPars::PortFromStored(65536), 0);
  EXPECT_EQ(cConnPars::PortFromStored(65539), 0);  // not folded onto port 3
  EXPECT_EQ(cConnPars::PortFromStored(-5), 0);
}

TEST(cConnPars, EffectiveTimeout) {
  // A positive timeout is used as it is. At 0, serial and modem lines get 500 ms plus 1152000 /
  // baud: 120 more at 9600 gives 620, and 3840 more at 300 gives 4340. TCP takes 30000 for 0 or
  // -1, and a modem takes 3000 for -1.
  struct {
    std::int32_t connType, timeout, baud, expected;
  } cases[] = {
      {ConnTypeSerial, 0, 9600, 620},     {ConnTypeSerial, 0, 115200, 510},    {ConnTypeSerial, 0, 300, 4340},
      {ConnTypeSerial, 1500, 9600, 1500}, {ConnTypeTcpClient, 0, 9600, 30000}, {ConnTypeTcpServer, -1, 9600, 30000},
      {ConnTypeModem, -1, 9600, 3000},    {ConnTypeModem, 0, 9600, 620},
  };
  for (const auto& c : cases) {
    cConnPars p;
    p.ConnType = c.connType;
    p.Timeout = c.timeout;
    p.Baudrate = c.baud;
    EXPECT_EQ(p.EffectiveTimeoutMs(), c.expected) << c.connType << " " << c.timeout;
  }
}

}  // namespace
}  // namespace vexor
