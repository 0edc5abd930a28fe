// The dispatcher's routing of network, modem and data-source units.
#include <gtest/gtest.h>

#include "comm/modSocketManager.h"
#include "comm/xConnection.h"
#include "fake_unit_fixture.h"

namespace vexor {
namespace {

using test::FakeUnit;

// Adds units of four kinds to one dispatcher and reads back which transport instance took each.
// Units with the same key share an instance: t1 and t3 agree in host and port, m1 and m2 in modem
// port, while the servers differ by port. The socket manager is started before the first unit is
// added and ended only after the dispatcher.
TEST(DispatcherRouting, EachKindGoesToTheInstanceOfItsKey) {
  SocketManagerInit();
  xConnection c;
  FakeUnit t1, t2, t3, s1, s2, m1, m2, f;
  auto set = [](FakeUnit& u, std::int32_t type, std::int32_t port, const std::string& host = {}) {
    u.pars.ConnType = type;
    u.pars.Port = port;
    u.pars.IpAddress = host;
  };
  set(t1, ConnTypeTcpClient, 40000, "10.0.0.9");
  set(t2, ConnTypeTcpClient, 7232, "10.0.0.9");  // 40000 folded to 15 bits would be 7232
  set(t3, ConnTypeTcpClient, 40000, "10.0.0.9");
  set(s1, ConnTypeTcpServer, 40000);
  set(s2, ConnTypeTcpServer, 7232);
  set(m1, ConnTypeModem, 3);
  set(m2, ConnTypeModem, 3);
  set(f, ConnTypeDataSource, 0);
  for (FakeUnit* u : {&t1, &t2, &t3, &s1, &s2, &m1, &m2, &f}) c.AddClient(*u, false, false);

  // Instances are numbered by the arrival of their first unit: 40000 is 0, 7232 is 1, and t3 joins
  // 0.
  ASSERT_EQ(c.TCPClientCount(), 2u);
  EXPECT_EQ(c.xConnTCPClient(0).RemotePort(), 40000);
  EXPECT_EQ(c.xConnTCPClient(0).ClientCount(), 2u);
  EXPECT_EQ(c.xConnTCPClient(1).RemotePort(), 7232);
  ASSERT_EQ(c.TCPServerCount(), 2u);
  EXPECT_EQ(c.xConnTCPServer(0).LocalPort(), 40000);
  EXPECT_EQ(c.xConnTCPServer(1).ClientCount(), 1u);
  ASSERT_EQ(c.ModemCount(), 1u);
  EXPECT_EQ(c.xConnModem(0).ClientCount(), 2u);
  EXPECT_EQ(c.xConnFile().ClientCount(), 1u);

  // Removal finds the same instance; the data source removes at once.
  c.RemoveClient(f);
  EXPECT_EQ(c.xConnFile().ClientCount(), 0u);
  c.RemoveClient(s2);  // no connection open: at once
  // The emptied instance keeps its index until Terminate.
  EXPECT_EQ(c.xConnTCPServer(1).ClientCount(), 0u);
  c.Terminate();
  EXPECT_EQ(c.TCPClientCount(), 0u);
  EXPECT_EQ(c.ModemCount(), 0u);
  SocketManagerTerminate();
}

}  // namespace
}  // namespace vexor
