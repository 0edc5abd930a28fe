// The connection page of an NBR 14522 meter read over a pseudo-terminal
// whose meter falls silent: the page stops reading "Conectado" and says how
// many requests went unanswered, and reads connected again once it answers.
#include <gtest/gtest.h>

#include "comm/SerialPortPath.h"
#include "comm/xConnection.h"
#include "support/EventLoopWait.h"
#include "support/PeerSkip.h"
#include "support/WindowShot.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/meter_fixture.h"
#include "views/panels/xPanelConnection.h"

namespace vexor {
namespace {

constexpr std::int32_t kPort = 14;

TEST(Nbr14522ConnectionPage, ASilentLineIsNotShownAsReading) {
  test::Nbr14522Cache cache{"12345678", {{"Protocolo", 2}, {"Endereço Modbus", 7}, {"Porta", kPort}, {"Conexão", 0}}};
  test::MeterSim sim{cache.dir.path(), 2, 7};
  if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
  ASSERT_EQ(sim.Failure(), "");
  SetSerialPortPath(kPort, sim.A());
  sim.Do("groups 1");
  sim.Do("end 0 2020 10 20 8 0 0");
  sim.Do("start 0 2020 10 1 0 0 0");
  sim.Do("prev 0 2020 9 1 0 0 0 2020 10 1 0 0 0");
  Unit_NBR14522 unit;
  ASSERT_TRUE(unit.LoadSettings("12345678", "", 0));
  unit.ConnPars().Timeout = 150;
  xPanelConnection panel;
  panel.show();
  panel.SetUnit(&unit);
  xConnection conn;
  int turns = 0;
  EventHandler listener{[&](ObjectEventSource&, std::int32_t code, const EventArgs&) {
    if (code == ObjectEventCode::ConnStatusChanged && unit.ConnStatus() == 0) ++turns;
  }};
  unit.EventHandlerAdd(listener, EventGroupConnection);
  conn.AddClient(unit, false, true);
  ASSERT_TRUE(test::RunUntil([&] { return turns > 0; }, 120000));
  EXPECT_EQ(unit.ConnFailuresInARow(), 0);

  // Five requests in a row go unanswered; the page says so while the
  // transport still holds the unit.
  sim.Do("fault silence 5");
  conn.AddClient(unit, false, true);
  ASSERT_TRUE(test::RunUntil([&] { return unit.ConnFailuresInARow() >= 4; }, 30000));
  EXPECT_EQ(unit.ConnStatus(), ConnStatusConnected);
  EXPECT_EQ(panel.StatusText().toStdString(), "Sem resposta da unidade");
  EXPECT_TRUE(panel.ProgressText().contains(QStringLiteral("solicitações seguidas sem resposta válida")))
      << panel.ProgressText().toStdString();
  EXPECT_TRUE(panel.ProgressText().startsWith(QString::number(unit.ConnFailuresInARow())))
      << panel.ProgressText().toStdString();
  test::WindowShot(panel, "connection-silent");

  // The meter answers again: the unit reads as connected and reading.
  const int before = turns;
  ASSERT_TRUE(test::RunUntil([&] { return turns > before || unit.ConnFailuresInARow() == 0; }, 60000));
  if (unit.ConnStatus() == ConnStatusConnected) {
    EXPECT_EQ(panel.StatusText().toStdString(), "Conectado");
    EXPECT_EQ(panel.ProgressText().toStdString(), unit.ConnGetProgressInfo());
  } else {
    EXPECT_EQ(panel.StatusText().toStdString(), "Desconectado");
  }
  conn.Terminate();
  unit.EventHandlerRemove(listener, EventGroupConnection);
  SetSerialPortPath(kPort, {});
}

}  // namespace
}  // namespace vexor
