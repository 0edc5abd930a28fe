/*
 * Takes the connection dialog that is in place once the set-up window is registered, opens it
 * twice with the same settings, closed the first time and confirmed the second, and compares the
 * answers.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "app/compose/SetupWindows.h"
#include "setup/ui/frmSetupUnits_ConnSettings.h"
#include "ui/ChildWindow.h"
#include "units/vexor/device_setup/ui/frmSetupUnits_Vexor.h"

namespace vexor {
namespace {

// The device set-up window's "Cone&xão" asks through this module's dialog,
// which receives the window's settings and hands back only confirmed ones.
TEST(DeviceSetupConnection, TheSetupModuleGivesItsDialog) {
  RegisterSetupUnitsWindow("");
  cConnPars now;
  now.Address = 9;
  now.Baudrate = 9600;
  now.ConnType = 0;
  now.Port = 3;
  std::vector<std::optional<cConnPars>> answers;
  for (bool confirm : {false, true}) {
    // The call returns with the dialog still open, so the loop below can find it; the answer comes
    // through the callback.
    ConnSettingsDialog()(nullptr, now, [&](std::optional<cConnPars> p) { answers.push_back(p); });
    frmSetupUnits_ConnSettings* d = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* c = qobject_cast<frmSetupUnits_ConnSettings*>(w); c != nullptr && c->isVisible()) d = c;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->Model().Address, 9);
    EXPECT_EQ(d->Model().Baudrate, 9600);
    if (confirm)
      d->Connect()->click();
    else
      d->close();
    QApplication::processEvents();
  }
  ASSERT_EQ(answers.size(), 2u);
  // Closing still answers, with an empty optional, so both rounds leave an entry.
  EXPECT_FALSE(answers[0].has_value());
  ASSERT_TRUE(answers[1].has_value());
  EXPECT_EQ(answers[1]->Address, 9);
  EXPECT_EQ(answers[1]->Port, 3);
  // These registrations outlive the test body, so they are cleared for later tests.
  SetConnSettingsDialog({});
  ClearWindowFactories();
}

}  // namespace
}  // namespace vexor
