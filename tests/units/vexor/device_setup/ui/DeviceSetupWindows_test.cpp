/*
 * Opens the setup window by its two routes, from the settings menu through the factory registry
 * and for a given unit through OpenDeviceSetupForUnit, and checks where it lands on the screen.
 * The factories, the connection dialog hook and the available screen area are shared by the whole
 * process, so a test that sets them puts them back before it ends.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>

#include "ui/ChildWindow.h"
#include "units/vexor/device_setup/device_setup_fixture.h"
#include "units/vexor/device_setup/ui/DeviceSetupWindows.h"
#include "units/vexor/device_setup/ui/frmSetupUnits_Vexor.h"
#include "ui/ScreenFit.h"

namespace vexor::test {
namespace {

TEST(DeviceSetupWindows, TheSettingsMenuOpensTheWindowWithTheConnectionDialogFirst) {
  ClearWindowFactories();
  RegisterDeviceSetupWindows();
  const SettingsWindowFactory* factory = SettingsWindowFactoryFor(SettingsWindow::VexorDevices);
  ASSERT_NE(factory, nullptr);
  int asked = 0;
  SetConnSettingsDialog([&](QWidget*, const cConnPars&, std::function<void(std::optional<cConnPars>)> done) {
    ++asked;
    // Stands for a cancelled dialog: no parameters come back, so the window stays open but
    // unconnected.
    done(std::nullopt);
  });
  std::vector<bool> closed;
  QWidget* w = (*factory)(nullptr, {}, [&](bool changed) { closed.push_back(changed); });
  auto* window = qobject_cast<frmSetupUnits_Vexor*>(w);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(window->lblGeneral(0)->text(), "Desconectado");
  window->close();
  EXPECT_EQ(closed, std::vector<bool>{false});
  // Runs any deletion left pending by the close now, while the locals captured by reference in the
  // callback still exist.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SetConnSettingsDialog({});
  ClearWindowFactories();
}

TEST(DeviceSetupWindows, TheUnitSetupOpensItForOneUnitConnectedAtOnce) {
  cConnPars pars;
  pars.Address = 5;
  pars.Baudrate = 9600;
  pars.ConnType = ConnTypeSerial;
  pars.Port = 3;
  pars.Timeout = 800;
  std::vector<std::string> read;
  int unloaded = 0;
  frmSetupUnits_Vexor* w = OpenDeviceSetupForUnit(
      nullptr, nullptr, "004711-2", pars, [&](Unit_& u) { read.push_back(u.Id() + " " + std::to_string(u.ConnPars().Address)); },
      [&] { ++unloaded; });
  // The part after the dash is dropped: "004711-2" becomes the id "004711", matching the serial
  // the unit reports below.
  EXPECT_EQ(w->Id(), "004711");
  EXPECT_EQ(w->ConnPars().Baudrate, 9600);
  EXPECT_EQ(w->ConnPars().Timeout, 800);
  FakeUnit unit;
  // Must equal pars.Address; Answer stays silent to a frame for another address.
  unit.Address = 5;
  unit.MakeModern(0, 4711);
  const ByteString first = Exchange(w->Exchange(), unit);
  EXPECT_EQ(Hex(first), "05 03 00 00 00 0B 05 89");  // the identification read at once
  EXPECT_TRUE(read.empty());  // told once the transport's call has returned
  QCoreApplication::processEvents();
  EXPECT_EQ(read, std::vector<std::string>{"004711 5"});
  w->close();
  EXPECT_EQ(unloaded, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Opened for a unit from a setup window low on a 1366 x 768 screen, or from
// the menu, the whole window with its frame lies on the screen.
TEST(DeviceSetupWindows, TheWholeWindowLiesOnTheSmallestScreen) {
  const QRect screen(0, 0, 1366, 768);
  SetAvailableScreenArea(screen);
  QWidget owner;
  // The owner ends at 420 + 300 = 720, 48 pixels above the screen's lower edge.
  owner.setGeometry(300, 420, 900, 300);
  frmSetupUnits_Vexor* w = OpenDeviceSetupForUnit(&owner, nullptr, "004711-2", {}, {}, {});
  // pos() is the corner of the frame but size() leaves the frame out, so the reserve is added
  // before the rectangle is tested.
  EXPECT_TRUE(screen.contains(QRect(w->pos(), w->size() + kWindowFrameReserve)));
  w->close();
  ClearWindowFactories();
  RegisterDeviceSetupWindows();
  SetConnSettingsDialog([](QWidget*, const cConnPars&, std::function<void(std::optional<cConnPars>)> done) {
    done(std::nullopt);
  });
  QWidget* fromMenu = (*SettingsWindowFactoryFor(SettingsWindow::VexorDevices))(nullptr, {}, [](bool) {});
  ASSERT_NE(fromMenu, nullptr);
  EXPECT_TRUE(screen.contains(QRect(fromMenu->pos(), fromMenu->size() + kWindowFrameReserve)));
  fromMenu->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SetConnSettingsDialog({});
  ClearWindowFactories();
  SetAvailableScreenArea({});
}

}  // namespace
}  // namespace vexor::test
