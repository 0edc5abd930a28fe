// The facility window and the all-units window as the program opens them
// from its menus, through reloads of the settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <filesystem>

#include "facility/ui/frmFacility.h"
#include "facility/ui/frmUnitsOperation.h"
#include "platform/SystemFolders.h"
#include "reports/ui/QtReportDialogs.h"
#include "setup/SetupSettings.h"
#include "support/EventLoopWait.h"
#include "ui_fixture.h"
#include "units/framework/modDatabaseSchema.h"

namespace vexor::test {
namespace {

class FacilityWindowsTest : public ShellTest {
 protected:
  // The registrar's three meters and, when named, facility 1 after them, as
  // the setup window saves them.
  void Save(const std::string& facilityName) {
    // The window writes the settings database anew at every save.
    std::filesystem::remove(DataFolder() + kSettingsDatabaseFileName);
    SaveThreeMeters();
    if (facilityName.empty()) return;
    SetupUnitsState s;
    SetupFacilityRow f;
    f.Id = "000001";
    f.Name = facilityName;
    f.Billings.resize(2);
    f.Billings[0].Date = 46000;
    f.Billings[1].Date = 46030;
    s.Facilities = {f};
    SetupEnvironment env;
    env.DataFolder = DataFolder();
    env.ExportFolder = ExportFolder();
    const SetupResult r = FacilitiesSave(s, env);
    ASSERT_TRUE(r.Ok) << r.Message;
  }

  void Register() {
    FacilityWindowHooks hooks(dialogs_);
    hooks.FacilityAt = [](std::int32_t i) -> Facility* {
      auto& objects = ProgramObjects();
      return i >= 0 && i < objects.FacilitiesCount() ? objects.Facilities[static_cast<std::size_t>(i)].get() : nullptr;
    };
    hooks.Messages = &presenter_;
    RegisterFacilityWindow(hooks);
    RegisterOperationPanel(OperationWindowHooks{});
  }

  QtReportDialogs dialogs_{presenter_};

  static frmUnitsOperation* Operation(QMdiArea* area) {
    for (QMdiSubWindow* s : area->subWindowList())
      if (auto* w = dynamic_cast<frmUnitsOperation*>(s->widget())) return w;
    return nullptr;
  }
};

TEST_F(FacilityWindowsTest, OneWindowPerFacilityRenamedOrClosedByAReload) {
  Save("Edifício");
  Register();
  Start();
  ASSERT_EQ(QuitState, 0);
  auto& objects = ProgramObjects();
  ASSERT_EQ(objects.FacilitiesCount(), 1);
  main_->MenuFacilities_Click(0);
  main_->MenuFacilities_Click(0);
  ASSERT_EQ(main_->MdiArea()->subWindowList().size(), 1);
  auto* window = dynamic_cast<frmFacility*>(objects.FacilityForms.Find("0"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Edifício"));
  EXPECT_TRUE(window->parentWidget()->isMaximized());
  main_->ShowOperationPanel();
  frmUnitsOperation* operation = Operation(main_->MdiArea());
  ASSERT_NE(operation, nullptr);
  EXPECT_EQ(operation->Rows().size(), 3u);
  EXPECT_EQ(main_->MdiArea()->subWindowList().size(), 2);

  // Both windows open through a reload: they follow the new objects.
  Save("Edifício Central");
  main_->SettingsWindowClosed(true);
  QApplication::processEvents();
  ASSERT_EQ(objects.FacilityForms.Find("0"), window);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Edifício Central"));
  EXPECT_EQ(window->CurrentFacility(), objects.Facilities[0].get());
  ASSERT_EQ(Operation(main_->MdiArea()), operation);
  ASSERT_EQ(operation->Rows().size(), 3u);
  for (std::size_t n = 0; n < 3; ++n) EXPECT_EQ(operation->Rows()[n]->Unit(), objects.Units[n].get());

  // The facility removed: its window closes.
  Save("");
  main_->SettingsWindowClosed(true);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QApplication::processEvents();
  EXPECT_EQ(objects.FacilitiesCount(), 0);
  EXPECT_EQ(objects.FacilityForms.Count(), 0u);
  EXPECT_EQ(main_->MdiArea()->subWindowList().size(), 1);
  EXPECT_EQ(Operation(main_->MdiArea()), operation);
}

// An export holds the program still and gives it back with the facility
// window in front and the box it left: the main window, activated again
// after the export dialog, would otherwise give the focus (and the front) to
// the first window in the tab order.
TEST_F(FacilityWindowsTest, AnExportGivesTheWindowBackInFront) {
  Save("Edifício");
  Register();
  Start();
  ASSERT_EQ(QuitState, 0);
  main_->ShowOperationPanel();  // another window, first in the tab order
  main_->MenuFacilities_Click(0);
  auto* window = dynamic_cast<frmFacility*>(ProgramObjects().FacilityForms.Find("0"));
  ASSERT_NE(window, nullptr);
  auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget());
  main_->show();
  QApplication::setActiveWindow(main_.get());
  ASSERT_TRUE(RunUntil([&] { return main_->isActiveWindow(); }, 5000));
  QWidget* box = nullptr;
  for (QWidget* w : window->findChildren<QWidget*>())
    if (box == nullptr && w->isVisible() && (w->focusPolicy() & Qt::TabFocus) != 0) box = w;
  ASSERT_NE(box, nullptr);
  box->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), box);
  ASSERT_EQ(main_->MdiArea()->activeSubWindow(), sub);

  QWidget dialog;  // the export dialog's place while the file is written
  dialog.show();
  QApplication::setActiveWindow(&dialog);
  main_->HoldStill(true);
  EXPECT_FALSE(main_->isEnabled());
  main_->HoldStill(false);
  dialog.hide();
  QApplication::setActiveWindow(main_.get());
  ASSERT_TRUE(RunUntil([&] { return main_->isActiveWindow(); }, 5000));
  EXPECT_TRUE(main_->isEnabled());
  EXPECT_EQ(main_->MdiArea()->activeSubWindow(), sub);
  EXPECT_EQ(QApplication::focusWidget(), box);
}

}  // namespace
}  // namespace vexor::test
