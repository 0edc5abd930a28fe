/*
 * Exercises the unit base behaviour through the Unit_ and IFacilityUnit_ interfaces, using a
 * TestUnit fed from in-memory rows. Settings are loaded first; the tests then play the part of a
 * transport, a billing source or an event listener and check what the unit reports back. Both the
 * connection parameters and the status are state that the calls share, so the order of calls in
 * each test matters.
 */
#include <gtest/gtest.h>

#include "test_unit_fixture.h"
#include "units/framework/modUnit.h"

namespace vexor::test {
namespace {

// Several values are deliberately out of range to show what loading makes of them: baud 4000
// becomes 9600, delay 5000000 becomes 3600000 and timeout 90000 becomes 60000. Index 0x8003 comes
// back as tab index 3.
std::map<std::string, TestUnitRow> Rows() {
  TestUnitRow row;
  row.Indice = 0x8003;
  row.Identificacao = "Quadro geral";
  row.Conexao = ConnTypeTcpClient;
  row.Porta = 40000;
  row.Baud = 4000;
  row.Delay = 5000000;
  row.Timeout = 90000;
  row.ModoDeAcesso = 1;
  row.HorarioDeAcesso = TimeSerial(8, 0, 0);
  return {{"00005000", row}};
}

TEST(UnitContract, LoadSettingsThroughTheContract) {
  TestUnit unit(Rows());
  Unit_& u = unit;
  ASSERT_TRUE(u.LoadSettings("00005000", "", 0));
  EXPECT_EQ(u.Id(), "00005000");
  EXPECT_EQ(u.Id(true), Bytes({0, 0, 19, 136}));
  EXPECT_EQ(u.Key(), "Test-00005000");
  EXPECT_EQ(u.TabIndex(), 3);
  EXPECT_EQ(u.Identification(), "Quadro geral");
  // Equal addresses show that the accessor returns one lasting object, so changes made through the
  // reference stay in the unit. The listener test relies on this to change the connection type.
  EXPECT_EQ(&u.ConnPars(), &u.ConnPars());
  EXPECT_EQ(&u.VarsGraphPars(), &u.VarsGraphPars());
  EXPECT_EQ(u.ConnPars().Port, 40000);
  EXPECT_EQ(u.ConnPars().Baudrate, 9600);
  EXPECT_EQ(u.ConnPars().Delay, 3600000);
  EXPECT_EQ(u.ConnPars().Timeout, 60000);
  EXPECT_EQ(u.ConnPars().ConnType, ConnTypeTcpClient);
  EXPECT_NE(u.ConnPars().NextAccess, 0.0);  // never called: due at once
  EXPECT_FALSE(u.Locked());
}

TEST(UnitContract, ContextBitSevenMeansCloudOnly) {
  struct {
    // Bit seven is the value 128. The case 127 has all lower bits set and keeps the row's TCP
    // client, while 0x81 shows that a lower bit does not cancel the web server.
    std::uint8_t context;
    std::int32_t connType;
  } cases[] = {{128, ConnTypeWebServer}, {127, ConnTypeTcpClient}, {0x81, ConnTypeWebServer}};
  for (const auto& c : cases) {
    TestUnit unit(Rows());
    ASSERT_TRUE(unit.LoadSettings("00005000", "", c.context));
    EXPECT_EQ(unit.ConnPars().ConnType, c.connType) << int(c.context);
  }
  TestUnit missing(Rows());
  EXPECT_FALSE(missing.LoadSettings("99999999", "", 128));
  // The context is applied even when the id has no row and loading fails.
  EXPECT_EQ(missing.ConnPars().ConnType, ConnTypeWebServer);
}

TEST(UnitContract, TransportTurnAsATransportDrivesIt) {
  TestUnit unit(Rows());
  Unit_& u = unit;
  ASSERT_TRUE(u.LoadSettings("00005000", "", 0));
  u.ConnStatus(ConnStatusConnected);
  bool finished = false;
  int exchanges = 0;
  // The unit decides when its turn is over through Finished; the limit of 10 only keeps a unit
  // that never finishes from hanging the test.
  while (!finished && exchanges < 10) {
    NextMessage m = u.ConnGetNextMessage();
    ResponseOutcome r = u.ConnProcessResponse(m.Message, m.ResponseLength, false);
    // Each call adds to the running totals, so two exchanges give 2 attempts.
    u.ConnStats({1, 0, double(m.Message.size()), 1, -1}, false);
    if (r.Error) u.ConnStats({0, 1, 0, 0, -1}, false);
    finished = r.Finished;
    ++exchanges;
  }
  u.ConnStatus(ConnStatusIdle);
  EXPECT_EQ(exchanges, 2);
  EXPECT_EQ(u.ConnStats().Attempts, 2);
  EXPECT_EQ(u.ConnStats().Errors, 0);
  EXPECT_EQ(*static_cast<int*>(u.VarsPtr(-1)), 2);
  EXPECT_EQ(u.VarsPtr(3), nullptr);
  EXPECT_EQ(u.VarsMapPtr(3), nullptr);

  // A timeout ends the turn with an error; the next turn starts from the top.
  NextMessage m = u.ConnGetNextMessage();
  ResponseOutcome r = u.ConnProcessResponse("", 0, true);
  EXPECT_TRUE(r.Error);
  EXPECT_TRUE(r.Finished);
  // The timed-out turn must not leave its position behind: the next request is again the opening
  // message, 0x10.
  m = u.ConnGetNextMessage();
  EXPECT_EQ(m.Message, Bytes({0x10}));
}

TEST(UnitContract, LockedNeverGoesBack) {
  TestUnit unit(Rows());
  Unit_& u = unit;
  u.Locked(true);
  // Passing false after true has no effect, so a lock cannot be undone through this call.
  u.Locked(false);
  EXPECT_TRUE(u.Locked());
}

TEST(FacilityUnit, AddBillingComparesTextAndCheckNumber) {
  TestUnit unit(Rows());
  IFacilityUnit_& f = unit;
  const double end = DateSerial(2026, 12, 1);
  ASSERT_TRUE(f.AddBilling(end, "A", 7));
  // A stored bill raises these two codes, and an identical one raises nothing. After the clear
  // below, the two later changes add two each, which gives the 4 at the end.
  EXPECT_EQ(unit.raised, (std::vector<std::int32_t>{8, 9}));
  unit.raised.clear();
  ASSERT_TRUE(f.AddBilling(end, "A", 7));
  EXPECT_TRUE(unit.raised.empty());
  // Same check number, other text (a CRC collision): the text wins.
  ASSERT_TRUE(f.AddBilling(end, "B", 7));
  EXPECT_EQ(unit.billings[end].Faturamento, "B");
  ASSERT_TRUE(f.AddBilling(end, "B", 8));
  EXPECT_EQ(unit.billings[end].Sincronismo, 8);
  EXPECT_EQ(unit.raised.size(), 4u);
}

}  // namespace
}  // namespace vexor::test

namespace vexor::test {
namespace {

TEST(UnitContract, ListenersHearStatusEventsInOrder) {
  TestUnit unit(Rows());
  ASSERT_TRUE(unit.LoadSettings("00005000", "", 0));
  unit.ConnPars().ConnType = ConnTypeModem;
  std::vector<std::int32_t> heard;
  // A value that stays in place if no status event arrives, so the check below then fails.
  std::int32_t statusSeen = -99;
  EventHandler handler([&](ObjectEventSource& source, std::int32_t code, const EventArgs&) {
    heard.push_back(code);
    if (code == ObjectEventCode::ConnStatusChanged) {
      // Reading the status inside the callback shows that the unit has already taken the new value
      // when it raises the event.
      statusSeen = dynamic_cast<Unit_&>(source).ConnStatus();
    }
  });
  Unit_& u = unit;
  u.EventHandlerAdd(handler, EventGroupConnection);
  u.ConnStats({1, 0, 1, 1, -1}, false);
  u.ConnStatus(ConnStatusConnecting);
  u.ConnStatus(ConnStatusConnected);
  EXPECT_EQ(heard, (std::vector<std::int32_t>{3, 1, 2, 3, 1, 2}));
  EXPECT_EQ(statusSeen, ConnStatusConnected);
  // The attempt counted before connecting is gone, so the statistics are cleared on the way to the
  // connected state.
  EXPECT_EQ(u.ConnStats().Attempts, 0);
  u.EventHandlerRemove(handler, EventGroupConnection);
  u.ConnStatus(ConnStatusIdle);
  // Still six: the change to idle was not heard after the handler was removed.
  EXPECT_EQ(heard.size(), 6u);
}

}  // namespace
}  // namespace vexor::test
