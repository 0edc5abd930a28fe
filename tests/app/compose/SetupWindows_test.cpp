// The setup window as the program opens it: through the shell's factory,
// with the registrar's editor windows and the device set-up window.
#include "app/compose/SetupWindows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "app/shell/ProgramValues.h"
#include "app/shell/QuitSignals.h"
#include "common/AppSettings.h"
#include "common/DaySerial.h"
#include "platform/DaoDatabase.h"
#include "platform/SystemFolders.h"
#include "platform/moduleRegistry.h"
#include "setup/SetupSettings.h"
#include "support/HeldFile.h"
#include "support/PeerSkip.h"
#include "support/UnitFileRows.h"
#include "compose_fixture.h"
#include "ui_fixture.h"
#include "units/framework/SettingsRows.h"
#include "units/framework/Unit_.h"
#include "units/framework/modDatabase.h"
#include "units/framework/modDatabaseSchema.h"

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

// The setup window as the shell's settings menu opens it on its units, over owner.
frmSetupUnits* OpenUnitsWindow(QWidget& owner, const std::string& dataFolder) {
  RegisterSetupUnitsWindow(dataFolder);
  QPointer<QWidget> window = (*SettingsWindowFactoryFor(SettingsWindow::Units))(&owner, "Units", [](bool) {});
  return qobject_cast<frmSetupUnits*>(window.data());
}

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

// "Aj&uda" has no action in the setup window and the windows it opens: it is
// never offered enabled, on either page.
TEST_F(SetupWindowTest, TheAjudaButtonsAreNotOfferedEnabled) {
  SaveFamilies();
  QWidget owner;
  frmSetupUnits* setup = OpenUnitsWindow(owner, env_.DataFolder);
  ASSERT_NE(setup, nullptr);
  setup->show();
  for (int page = 0; page < 2; ++page) {
    Controls(*setup).MainTabs()->setCurrentIndex(page);
    int helps = 0;
    for (QPushButton* b : setup->findChildren<QPushButton*>()) {
      if (b->text() != QStringLiteral("Aj&uda")) continue;
      ++helps;
      EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    EXPECT_GE(helps, 1) << "page " << page;
  }
  setup->close();
  ClearWindowFactories();
}

// The windows that the setup window opens while it waits disabled take the
// user's input, as the program opens them: the meter settings editor (where K,
// contracts and tariffs of a new unit are typed), the device setup window and
// its connection dialog.
TEST_F(SetupWindowTest, WindowsOpenedOverTheDisabledWindowTakeInput) {
  SaveFamilies();
  QWidget owner;
  frmSetupUnits* setup = OpenUnitsWindow(owner, env_.DataFolder);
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

// SIGTERM while the Salvar waits out a member unit's file that another
// program holds for a moment: the main window stays, with the data folder's
// run mark, until the save has ended; then the program ends cleanly, with the
// save on disk, and reloads nothing.
class QuitDuringSaveTest : public test::ShellTest {
 protected:
  // The setup window as "&Configurações" > "&Unidades" opens it.
  frmSetupUnits* OpenSetupFromMenu() {
    RegisterSetupUnitsWindow(DataFolder());
    return test::OpenSetupUnitsFromMenu(*main_);
  }
  std::filesystem::path RunMark() const { return std::filesystem::path(DataFolder()) / kRunMarkName; }
  // The program started, its main window shown and usable, the data folder's
  // run mark made.
  void StartShown() {
    Start();
    ASSERT_EQ(QuitState, 0);
    main_->setEnabled(true);
    main_->show();
    ASSERT_TRUE(std::filesystem::exists(RunMark()));
  }
};

TEST_F(QuitDuringSaveTest, ASignalDuringASalvarEndsTheProgramOnceTheSaveHasEnded) {
  SaveThreeMeters();
  const std::string member = DataFolder() + "Kron-MultK-00000007.mdb";
  {
    ASSERT_TRUE(DatabaseCreate(member, GetUnitDatabaseSchema(32)).ok());
    // A bill of a period the facility does not have: the save's last step,
    // which lets the window's events run while it waits, drops it.
    ASSERT_NO_FATAL_FAILURE(test::AddBillRow(member, DateTimeSerial(2026, 6, 1, 0, 0, 0)));
    SetupUnitsState f;
    SetupFacilityRow facility;
    facility.Id = "000001";
    facility.Name = "Edifício";
    facility.Members = {{".0001", "Kron-MultK-00000007", "Loja", "Loja 1", 0.5, 2}};
    facility.Billings.resize(1);
    facility.Billings[0].Date = DateTimeSerial(2026, 11, 1, 0, 0, 0);
    f.Facilities = {facility};
    SetupEnvironment env;
    env.DataFolder = DataFolder();
    env.ExportFolder = ExportFolder();
    ASSERT_TRUE(FacilitiesSave(f, env).Ok);
  }
  const auto bills = [&] {
    DaoResult<DaoDatabase> db = DaoDatabase::Open(member);
    return db.ok() ? db->RecordCount("Faturamentos").value_or(-1) : -1;
  };
  ASSERT_NO_FATAL_FAILURE(StartShown());
  const std::filesystem::path mark = RunMark();
  int unloads = 0;
  long long billsAtUnload = -2;
  main_->OnUnloaded = [&] {
    ++unloads;
    billsAtUnload = bills();
  };
  // A reload would make the units anew.
  ASSERT_EQ(ProgramObjects().Units.size(), 3u);
  const Unit_* loaded = ProgramObjects().Units[0].get();
  bool saving = false;
  bool quitDuringSave = false;
  const QuitSignals signals([&] {
    quitDuringSave = quitDuringSave || saving;
    main_->QuitFromTray();
  });
  ASSERT_TRUE(signals.Installed());

  frmSetupUnits* setup = OpenSetupFromMenu();
  ASSERT_NE(setup, nullptr);

  // The save's slowed step: the member's file held for a second.
  test::FileHeldByAnotherProgram holder(member);
  if (!holder.Held()) VEXOR_SKIP_WITHOUT_PEER() << test::FileHeldByAnotherProgram::kShell << " is missing";
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    holder.Release();
  });
  // Timers run among the window's events while the save waits: the first
  // sends the signal, the later ones look at the program.
  bool signalled = false;
  int looksAfterQuit = 0;
  bool endedDuringSave = false;
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!signalled) {
      signalled = ::raise(SIGTERM) == 0;
      return;
    }
    if (!quitDuringSave) return;
    ++looksAfterQuit;
    if (!std::filesystem::exists(mark) || !main_->isVisible() || unloads != 0 || QuitState != 0) endedDuringSave = true;
  });
  look.start();
  saving = true;
  setup->findChild<QPushButton*>(QStringLiteral("cmdGeneral2"))->click();  // "&Salvar"
  saving = false;
  look.stop();
  release.join();
  ASSERT_TRUE(signalled);
  ASSERT_TRUE(quitDuringSave) << "the signal came after the save";
  EXPECT_GT(looksAfterQuit, 0);
  EXPECT_FALSE(endedDuringSave);
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(billsAtUnload, 0) << "the program ended before the save";
  EXPECT_EQ(QuitState, 1);
  EXPECT_FALSE(std::filesystem::exists(mark));
  std::string clean;
  RegistryGetValue(RegRoot::CurrentUser, "ShutDownOk", "", clean);
  EXPECT_EQ(clean, "True");
  ASSERT_EQ(ProgramObjects().Units.size(), 3u);
  EXPECT_EQ(ProgramObjects().Units[0].get(), loaded);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ClearWindowFactories();
}

// The tray's "Sair" while the Salvar's own box is open (a number box left
// with "abc" is refused on the way, before anything is written): the program
// ends as it would without the window, and the save writes nothing after it.
TEST_F(QuitDuringSaveTest, AQuitWhileTheSalvarsBoxIsOpenEndsTheProgramWithNothingWritten) {
  SaveThreeMeters();
  ASSERT_NO_FATAL_FAILURE(StartShown());
  const std::filesystem::path mark = RunMark();
  const auto databases = [&] {
    std::map<std::string, std::string> bytes;
    for (const auto& e : std::filesystem::directory_iterator(DataFolder())) {
      if (e.path().extension() != ".mdb") continue;
      std::ifstream in(e.path(), std::ios::binary);
      bytes[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return bytes;
  };
  const auto before = databases();
  int unloads = 0;
  main_->OnUnloaded = [&] { ++unloads; };
  SetShutDownOk(false);

  frmSetupUnits* setup = OpenSetupFromMenu();
  ASSERT_NE(setup, nullptr);
  QApplication::setActiveWindow(setup);
  ASSERT_TRUE(test::RunUntil([&] { return setup->isActiveWindow(); }, 5000));
  const auto V = PageFamily::Vexor;
  Controls(*setup).SelectNode(setup->State().Tree.ChildKeys("Units")[0]);
  const auto type = [&](QLineEdit* box, const char* text) {
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, QString::fromUtf8(text));
  };
  type(Controls(*setup).Text(V, 0), "Outro nome");
  QLineEdit* number = Controls(*setup).Text(V, 35);
  QTabBar* tabs = Controls(*setup).FamilyTabs(V);
  for (int t = 0; t < tabs->count() && !number->isVisibleTo(setup); ++t) tabs->setCurrentIndex(t);
  ASSERT_TRUE(number->isVisibleTo(setup));
  type(number, "abc");

  QString shown;
  QTimer quitter;
  QObject::connect(&quitter, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    quitter.stop();
    shown = box->text();
    main_->QuitFromTray();
    // In the running program the quit ends the box's loop too; a test runs none of its own.
    if (box->isVisible()) box->done(0);
  });
  quitter.start(10);
  QPointer<frmSetupUnits> window(setup);
  window->findChild<QPushButton*>(QStringLiteral("cmdGeneral2"))->click();  // "&Salvar"
  quitter.stop();
  EXPECT_TRUE(shown.contains(QStringLiteral("não é um número"))) << shown.toStdString();
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(QuitState, 1);
  EXPECT_FALSE(std::filesystem::exists(mark));
  std::string clean;
  RegistryGetValue(RegRoot::CurrentUser, "ShutDownOk", "", clean);
  EXPECT_EQ(clean, "True");
  EXPECT_TRUE(window.isNull() || !window->isVisible());
  std::vector<std::string> written;
  for (const auto& [name, bytes] : databases())
    if (const auto it = before.find(name); it == before.end() || it->second != bytes) written.push_back(name);
  EXPECT_EQ(written, std::vector<std::string>{}) << "the save wrote after the program unloaded";
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ClearWindowFactories();
}

// SIGTERM while the failed Salvar's box ("... O Sistema será encerrado.")
// waits for its OK, inside the save's quit hold: the box closes unanswered
// and the program ends at once, forced as the failure ends it, reloading
// nothing.
TEST_F(QuitDuringSaveTest, ASignalWhileTheFailedSalvarsBoxIsOpenEndsTheProgramAtOnce) {
  SaveThreeMeters();
  ASSERT_NO_FATAL_FAILURE(StartShown());
  const std::filesystem::path mark = RunMark();
  int unloads = 0;
  main_->OnUnloaded = [&] { ++unloads; };
  SetShutDownOk(false);
  ASSERT_EQ(ProgramObjects().Units.size(), 3u);
  const Unit_* loaded = ProgramObjects().Units[0].get();
  const QuitSignals signals([&] { main_->QuitFromTray(); });
  ASSERT_TRUE(signals.Installed());

  frmSetupUnits* setup = OpenSetupFromMenu();
  ASSERT_NE(setup, nullptr);
  // A unit's file that no second try can open: the save fails for good.
  const std::string unit = DataFolder() + "000018.mdb";
  std::filesystem::rename(unit, unit + ".fora");
  std::filesystem::create_directory(unit);

  QString shown;
  bool signalled = false;
  int looksAfterSignal = 0;
  bool answeredByTest = false;
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    if (!signalled) {
      shown = box->text();
      signalled = ::raise(SIGTERM) == 0;
      return;
    }
    // Still open long after the signal was handled: nobody else closes it.
    if (++looksAfterSignal > 100) {
      answeredByTest = true;
      box->done(0);
    }
  });
  look.start();
  setup->findChild<QPushButton*>(QStringLiteral("cmdGeneral2"))->click();  // "&Salvar"
  look.stop();
  ASSERT_TRUE(signalled) << "no box was shown";
  EXPECT_TRUE(shown.contains(QStringLiteral("O Sistema será encerrado."))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QString::fromStdString(unit))) << shown.toStdString();
  EXPECT_FALSE(answeredByTest) << "the box waited for an answer after the signal";
  EXPECT_EQ(unloads, 1);
  EXPECT_EQ(QuitState, 2);
  // Forced: the run mark stays and no clean shutdown is recorded.
  EXPECT_TRUE(std::filesystem::exists(mark));
  std::string clean;
  RegistryGetValue(RegRoot::CurrentUser, "ShutDownOk", "", clean);
  EXPECT_NE(clean, "True");
  ASSERT_EQ(ProgramObjects().Units.size(), 3u);
  EXPECT_EQ(ProgramObjects().Units[0].get(), loaded);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ClearWindowFactories();
}

}  // namespace
}  // namespace vexor
