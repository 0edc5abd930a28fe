// The setup window as the program opens it: through the shell's factory,
// with the registrar's editor windows and the device set-up window.
#include "app/compose/SetupWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <vector>

#include "setup/ui/frmSetupUnits.h"
#include "setup/ui/frmSetupUnits_ConnSettings.h"
#include "setup/ui/setup_units_controls.h"
#include "setup/ui/setup_window_fixture.h"
#include "ui/ChildWindow.h"
#include "units/vexor/device_setup/ui/DeviceSetupWindows.h"
#include "units/vexor/device_setup/ui/frmSetupUnits_Vexor.h"
#include "units/vexor/settings/ui/frmSetupUnits_Vexor_Meters.h"

namespace vexor {
namespace {

using test::Controls;
using test::SetupWindowTest;

// The shell's settings menu opens the window through its factory; closing
// it reports whether the settings were saved.
TEST_F(SetupWindowTest, OpenedByTheShellsFactory) {
  RegisterSetupUnitsWindow(env_.DataFolder);
  const SettingsWindowFactory* factory = SettingsWindowFactoryFor(SettingsWindow::Facilities);
  ASSERT_NE(factory, nullptr);
  QWidget owner;
  std::vector<bool> closed;
  QPointer<QWidget> window = (*factory)(&owner, "Facilities", [&](bool changed) { closed.push_back(changed); });
  ASSERT_TRUE(window);
  auto* setup = qobject_cast<frmSetupUnits*>(window.data());
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(Controls(*setup).MainTabs()->currentIndex(), 1);
  EXPECT_FALSE(Controls(*setup).FacilitiesPage()->children().isEmpty());
  QTest::keyClick(setup, Qt::Key_Escape);
  EXPECT_EQ(closed, std::vector<bool>{false});
  ClearWindowFactories();
}

// The windows that the setup window opens while it waits disabled take the
// user's input, as the program opens them: the meter settings editor (where K,
// contracts and tariffs of a new unit are typed), the device setup window and
// its connection dialog.
TEST_F(SetupWindowTest, WindowsOpenedOverTheDisabledWindowTakeInput) {
  SaveFamilies();
  RegisterSetupUnitsWindow(env_.DataFolder);
  QWidget owner;
  QPointer<QWidget> window = (*SettingsWindowFactoryFor(SettingsWindow::Units))(&owner, "Units", [](bool) {});
  auto* setup = qobject_cast<frmSetupUnits*>(window.data());
  ASSERT_NE(setup, nullptr);
  Controls(*setup).SelectNode(UnitKeys(*setup)[0]);
  const auto command = [&](const char* caption) -> QPushButton* {
    QTabBar* tabs = Controls(*setup).FamilyTabs(PageFamily::Vexor);
    for (int t = 0; t < tabs->count(); ++t) {
      tabs->setCurrentIndex(t);
      for (QPushButton* b : setup->findChildren<QPushButton*>())
        if (b->text() == QString::fromUtf8(caption) && b->isVisible()) return b;
    }
    return nullptr;
  };
  const auto topLevel = [](auto* none) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<decltype(none)>(w); found && found->isVisible()) return found;
    return none;
  };

  QPushButton* billing = command("C&onfigurar faturamento");
  ASSERT_NE(billing, nullptr);
  QTest::mouseClick(billing, Qt::LeftButton);
  auto* editor = setup->findChild<frmSetupUnits_Vexor_Meters*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(setup->isEnabled());
  EXPECT_TRUE(editor->isEnabled());
  EXPECT_TRUE(editor->cmdCancel()->isEnabled());
  QTest::mouseClick(editor->cmdInsert(), Qt::LeftButton);
  Type(editor->txtGeneral(4), QStringLiteral("2,5"));  // "Constante de medição (kWh/p)"
  EXPECT_EQ(editor->txtGeneral(4)->text(), QStringLiteral("2,5"));
  QTest::mouseClick(editor->cmdCancel(), Qt::LeftButton);
  EXPECT_TRUE(setup->isEnabled());

  QPushButton* remote = command("C&onfigurar remota");
  ASSERT_NE(remote, nullptr);
  QTest::mouseClick(remote, Qt::LeftButton);
  auto* device = topLevel(static_cast<frmSetupUnits_Vexor*>(nullptr));
  ASSERT_NE(device, nullptr);
  EXPECT_FALSE(setup->isEnabled());
  EXPECT_TRUE(device->isEnabled());
  QTest::mouseClick(device->cmdGeneral(1), Qt::LeftButton);  // "Cone&xão"
  auto* connection = topLevel(static_cast<frmSetupUnits_ConnSettings*>(nullptr));
  ASSERT_NE(connection, nullptr);
  EXPECT_TRUE(connection->isEnabled());
  QLineEdit* box = nullptr;
  for (QLineEdit* e : connection->findChildren<QLineEdit*>())
    if (!box && e->isVisible()) box = e;
  ASSERT_NE(box, nullptr);
  Type(box, QStringLiteral("10"));
  EXPECT_EQ(box->text(), QStringLiteral("10"));
  QTest::keyClick(connection, Qt::Key_Escape);
  QTest::mouseClick(device->cmdGeneral(2), Qt::LeftButton);  // "&Sair"
  EXPECT_TRUE(setup->isEnabled());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QTest::keyClick(setup, Qt::Key_Escape);
  SetConnSettingsDialog({});
  ClearWindowFactories();
}

}  // namespace
}  // namespace vexor
