// The connection page of an NBR 14522 meter whose line goes silent: its
// requests counted as the transport counts them (the request, then its
// error). The page stops reading "Conectado" / "Lendo ..." and says how many
// requests went unanswered; it reads connected again once answers come.
#include <gtest/gtest.h>

#include <QLabel>

#include "support/WindowShot.h"
#include "units/nbr14522/Unit_NBR14522.h"
#include "units/nbr14522/meter_fixture.h"
#include "units/nbr14522/ui/counted_exchange.h"
#include "views/panels/xPanelConnection.h"

namespace vexor {
namespace {

TEST(Nbr14522ConnectionPage, ASilentLineIsNotShownAsReading) {
  test::Nbr14522Cache cache{"12345678", {{"Protocolo", 2}, {"Endereço Modbus", 7}, {"Porta", 3}, {"Conexão", 0}}};
  Unit_NBR14522 unit;
  ASSERT_TRUE(unit.LoadSettings("12345678", "", 0));
  xPanelConnection panel;
  panel.show();
  panel.SetUnit(&unit);
  unit.CurrentCommand(0x14);
  unit.ConnStatus(ConnStatusConnected);
  test::CountedExchange(unit, true);
  test::CountedExchange(unit, true);
  EXPECT_EQ(panel.StatusText().toStdString(), "Conectado");
  EXPECT_EQ(panel.ProgressText().toStdString(), "Lendo grandezas instantâneas ...");
  // Two unanswered: still within a line's hiccups.
  test::CountedExchange(unit, false);
  test::CountedExchange(unit, false);
  EXPECT_EQ(panel.StatusText().toStdString(), "Conectado");
  // From the third in a row the page says the unit is silent.
  for (int k = 3; k <= 40; ++k) {
    test::CountedExchange(unit, false);
    ASSERT_EQ(unit.ConnFailuresInARow(), k);
    EXPECT_EQ(panel.StatusText().toStdString(), "Sem resposta da unidade");
    EXPECT_EQ(panel.ProgressText().toStdString(),
              std::to_string(k) +
                  " solicitações seguidas sem resposta válida; a última: Lendo grandezas instantâneas ...");
  }
  // The line runs across the panel: the reason is read whole.
  const auto* line = panel.findChild<QLabel*>(QStringLiteral("progress"));
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), panel.ProgressText());
  test::WindowShot(panel, "connection-silent");
  // Between passes and in the next, still silent; answers bring it back.
  unit.ConnStatus(ConnStatusIdle);
  EXPECT_EQ(panel.StatusText().toStdString(), "Desconectado");
  unit.ConnStatus(ConnStatusConnected);
  EXPECT_EQ(panel.StatusText().toStdString(), "Sem resposta da unidade");
  test::CountedExchange(unit, true);
  test::CountedExchange(unit, true);
  EXPECT_EQ(unit.ConnFailuresInARow(), 0);
  EXPECT_EQ(panel.StatusText().toStdString(), "Conectado");
  EXPECT_EQ(panel.ProgressText().toStdString(), "Lendo grandezas instantâneas ...");
  // Statistics reset: the run too.
  test::CountedExchange(unit, false);
  test::CountedExchange(unit, false);
  test::CountedExchange(unit, false);
  unit.ConnStats(ConnStats{}, true);
  EXPECT_EQ(panel.StatusText().toStdString(), "Conectado");
}

}  // namespace
}  // namespace vexor
