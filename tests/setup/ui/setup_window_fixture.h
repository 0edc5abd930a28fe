// The setup window over a data folder of its own, with message boxes and
// questions answered here: what its tests and the program's composition
// tests share.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "setup/SetupSettings.h"
#include "setup/SetupUnitOps.h"
#include "setup/ui/frmSetupUnits.h"
#include "support/EventLoopWait.h"
#include "support/TempDir.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"

namespace vexor::test {

// Each test gets a fresh settings database in a folder of its own; Open loads the window from
// there, shows the named panel and waits until it is active. SaveFamilies fills that database, so
// it must run before Open. The services handed to the window record messages and fatal texts in
// the fixture's vectors through a captured this, so a window must not outlive the fixture.
class SetupWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "dados");
    // The closing slash matters: the database file name is appended to this string as it stands.
    env_.DataFolder = (dir_ / "dados").string() + "/";
    env_.ExportFolder = (dir_ / "exp").string() + "/";
    ASSERT_TRUE(DatabaseCreate(env_.DataFolder + kSettingsDatabaseFileName, GetSettingsDatabaseSchema()).ok());
    services_.Message = [this](const std::string& text, std::int32_t style) {
      messages_.push_back(text);
      messageStyles_.push_back(style);
    };
    services_.Fatal = [this](const std::string& text) { fatal_.push_back(text); };
    services_.Ask = [](const std::string&) { return false; };
  }

  // One unit of each family saved beforehand.
  void SaveFamilies() {
    SetupUnitsState s;
    s.Tree.AddRoot("Units", "Menu Unidades (padrão)", "MenuClosed");
    const auto add = [&](std::int32_t type, std::int32_t serial, std::int32_t context) {
      std::string key = UnitNodeInsert(s, "Units");
      ASSERT_EQ(UnitAddNew(s, key, {type, serial, context}, {}), UnitAddResult::Added);
      // The loop follows the key each move returns, until an empty one says the unit can go no
      // further in that direction.
      for (std::string next; !(next = UnitNodeMove(s, key, true)).empty();) key = next;
    };
    add(0, 4321, 1);
    add(4, 4322, 0);
    add(90, 55, 0);
    add(100, 42, 0);
    s.VexorUnitRows[0].MinLimit[1] = 0.92;
    s.VexorUnitRows[1].MaxLimit[2] = 10;
    s.VexorUnitRows[1].UnitPrefix[2] = 2;
    s.MeterUnitRows[0].Address = 300;
    s.MenuFlags = {true, true, false, false, true, false};
    // The last text names the first unit added above: serial 4321 padded to six digits, then
    // context 1.
    s.UnitsMenuItems = {{"1", "Registrador", "Vexor-004321-1"}};
    ASSERT_TRUE(SettingsSave(s, env_).Ok);
  }

  std::unique_ptr<frmSetupUnits> Open(const std::string& panel = "Units") {
    auto w = std::make_unique<frmSetupUnits>(nullptr, env_, services_);
    // EXPECT, because ASSERT needs a function returning void; the window is handed back even when
    // a check here fails.
    EXPECT_TRUE(w->LoadResult().Ok) << w->LoadResult().Message;
    w->ShowForm(panel);
    // Focus moves, and boxes are left, only in the active window.
    QApplication::setActiveWindow(w.get());
    EXPECT_TRUE(test::RunUntil([&] { return w->isActiveWindow(); }, 5000));
    return w;
  }

  std::vector<std::string> UnitKeys(frmSetupUnits& w) { return w.State().Tree.ChildKeys("Units"); }

  // Focuses a box and types into it.
  static void Type(QLineEdit* box, const QString& text) {
    box->setFocus();
    // With the old text selected, the first key replaces it instead of adding to it.
    box->selectAll();
    QTest::keyClicks(box, text);
  }

  test::TempDir dir_;
  SetupEnvironment env_;
  SetupUnitsServices services_;
  std::vector<std::string> messages_, fatal_;
  std::vector<std::int32_t> messageStyles_;
};

}  // namespace vexor::test
