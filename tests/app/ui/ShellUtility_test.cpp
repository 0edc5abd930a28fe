/*
 * Tests window helpers on real windows, and the passing of connection settings between units on
 * loaded unit files. The window tests let the event loop run after showing or resizing, since
 * activation and layout are not finished when the call returns. The unit tests save their files
 * with SaveThreeMeters before Start loads them, then change one unit's settings in memory and call
 * SyncUnitConnSettings. The results are looked for in the other units, in a unit's file and in the
 * transports.
 */
#include "app/ui/ShellUtility.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QToolBar>
#include <QWindow>

#include "support/EventLoopWait.h"
#include "ui_fixture.h"
#include "app/load/frmLoadSettings.h"
#include "platform/DaoDatabase.h"
#include "platform/DaoRecordset.h"
#include "ui/WindowHost.h"
#include "units/framework/Unit_.h"

#include <filesystem>

namespace vexor::test {
namespace {

// Activation is granted by the window system and may come late or not at all, so this waits up to
// five seconds and returns false if it never arrives. Callers assert the result, as their checks
// mean nothing without it.
bool Activate(QWidget& w) {
  w.show();
  w.activateWindow();
  return RunUntil([&] { return QApplication::activeWindow() == &w; }, 5000);
}

TEST_F(ShellTest, TheAppIsForegroundOnlyWhileItsTopLevelWindowIsActive) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  auto* edit = new QLineEdit;
  main_->MdiArea()->addSubWindow(edit)->show();
  ASSERT_TRUE(Activate(*main_));
  EXPECT_TRUE(IsAppForeground(main_.get()));
  // A control deep in a child window climbs to the main window.
  EXPECT_TRUE(IsAppForeground(edit));

  // The dialog has no parent, so activating it leaves the main window and its children in the
  // background.
  QDialog other;
  ASSERT_TRUE(Activate(other));
  EXPECT_FALSE(IsAppForeground(edit));
  EXPECT_FALSE(IsAppForeground(main_.get()));
  EXPECT_TRUE(IsAppForeground(&other));
  EXPECT_FALSE(IsAppForeground(nullptr));
}

TEST_F(ShellTest, TheChildWindowRectIsTheFreeAreaBetweenToolbarAndStatusBar) {
  main_ = std::make_unique<MdiFrmMain>(&presenter_);
  main_->resize(900, 700);
  main_->show();
  RunFor(50);
  const QRect r = GetChildWindowRect(*main_);
  // The rectangle is in the viewport's own coordinates, which is why it starts at zero and can be
  // given to a child window as it is.
  EXPECT_EQ(r.topLeft(), QPoint(0, 0));
  EXPECT_EQ(r.size(), main_->MdiArea()->viewport()->size());
  // Smaller than the window by at least the toolbar.
  const auto* toolbar = main_->findChild<QToolBar*>();
  ASSERT_NE(toolbar, nullptr);
  EXPECT_LE(r.height(), main_->height() - toolbar->height());
  EXPECT_LE(r.width(), main_->width());
  // A child window of that size shows no scroll bars and fills the area.
  auto* sub = main_->MdiArea()->addSubWindow(new QWidget);
  sub->setGeometry(r);
  sub->show();
  RunFor(20);
  EXPECT_EQ(sub->frameGeometry(), main_->MdiArea()->viewport()->rect());

  // The rectangle must follow the window's present size, not the one measured first.
  main_->resize(600, 500);
  RunFor(50);
  EXPECT_EQ(GetChildWindowRect(*main_).size(), main_->MdiArea()->viewport()->size());
}

TEST(CloseButton, WhileDisabledOnlyTheProgramClosesTheWindow) {
  QDialog box;
  box.show();
  ASSERT_TRUE(IsCloseButtonEnabled(&box));
  // Qt hides a shown window when its flags are set, so the helper has to show it again.
  SetCloseButtonEnabled(&box, false);
  EXPECT_FALSE(IsCloseButtonEnabled(&box));
  EXPECT_TRUE(box.isVisible()) << "the flag change keeps the window shown";
  EXPECT_FALSE(box.windowFlags() & Qt::WindowCloseButtonHint);

  // The window system's close (close box, Alt+F4) is refused...
  ASSERT_NE(box.windowHandle(), nullptr);
  // Closing through the window handle takes the path of a close from outside, not a direct call on
  // the dialog.
  box.windowHandle()->close();
  RunFor(20);
  EXPECT_TRUE(box.isVisible());

  // ...and asking twice changes nothing; one enabling brings it back.
  SetCloseButtonEnabled(&box, false);
  SetCloseButtonEnabled(&box, true);
  EXPECT_TRUE(IsCloseButtonEnabled(&box));
  SetCloseButtonEnabled(&box, true);
  EXPECT_TRUE(box.isVisible());
  box.windowHandle()->close();
  RunFor(20);
  EXPECT_FALSE(box.isVisible());

  // The program finishes a dialog whose close box is off.
  QDialog other;
  other.show();
  SetCloseButtonEnabled(&other, false);
  // close() asks the window and returns false when refused, whereas accept() ends the dialog with
  // a result and needs no such consent.
  EXPECT_FALSE(other.close());
  other.accept();
  EXPECT_FALSE(other.isVisible());
  EXPECT_EQ(other.result(), QDialog::Accepted);
}

TEST(CloseButton, EnablingGivesBackTheFlagsTheWindowHad) {
  QWidget w(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  // Read back from the widget, since Qt adds hints of its own to those passed in.
  const Qt::WindowFlags before = w.windowFlags();
  SetCloseButtonEnabled(&w, false);
  SetCloseButtonEnabled(&w, true);
  EXPECT_EQ(w.windowFlags(), before);
  EXPECT_FALSE(w.isVisible()) << "a hidden window is not shown by the change";
}

}  // namespace
}  // namespace vexor::test

namespace vexor::test {
namespace {

// Finds a loaded unit by its full id, or returns null. ProgramObjects keeps the ownership, so the
// pointer is good only while the unit stays loaded.
Unit_* LoadedUnit(const std::string& id) {
  for (Unit_* u : ProgramObjects().UnitPointers())
    if (u->Id() == id) return u;
  return nullptr;
}

// Reads the port from the first record in the unit's file, not from memory, to show that a setting
// was really saved. A file or table that does not open, or an empty table, gives -1, which cannot
// pass for the expected 1502.
std::int32_t StoredPort(const Unit_& u) {
  DaoResult<DaoDatabase> db = DaoDatabase::Open(u.MemMassName());
  if (!db) return -1;
  DaoResult<DaoRecordset> rs = db->OpenRecordset("Configurações gerais");
  if (!rs || rs->Eof()) return -1;
  return rs->Field("Porta")->AsInt32();
}

// Units "000017-1" and "000017-2" share the part before the dash and so count as one device;
// "000018-1" is another and must stay as it was.
TEST_F(ShellTest, TheUnitsOfTheReadDeviceTakeItsConnectionSettings) {
  SaveThreeMeters();
  Start();
  Unit_* first = LoadedUnit("000017-1");
  Unit_* second = LoadedUnit("000017-2");
  Unit_* other = LoadedUnit("000018-1");
  ASSERT_TRUE(first && second && other);
  // A copy, not a reference, so that it still holds the old values after the sync.
  const cConnPars otherBefore = other->ConnPars();
  const auto secondWritten = std::filesystem::last_write_time(second->MemMassName());

  // Settings equal to every unit's write nothing.
  main_->SyncUnitConnSettings(*first);
  EXPECT_EQ(std::filesystem::last_write_time(second->MemMassName()), secondWritten);

  // A reference to the unit's live settings: the assignments below change the unit itself, and the
  // sync takes them from there.
  cConnPars& read = first->ConnPars();
  read.ConnType = 1;
  read.IpAddress = "192.0.2.7";
  read.Port = 1502;
  read.Address = 3;
  read.PhoneNumber = "12345";
  main_->SyncUnitConnSettings(*first);
  const cConnPars& got = second->ConnPars();
  EXPECT_EQ(got.ConnType, 1);
  EXPECT_EQ(got.IpAddress, "192.0.2.7");
  EXPECT_EQ(got.Port, 1502);
  EXPECT_EQ(got.Address, 3);
  EXPECT_EQ(got.PhoneNumber, "12345");
  EXPECT_EQ(got.Baudrate, read.Baudrate);
  EXPECT_EQ(StoredPort(*second), 1502);
  // Another device keeps its own.
  EXPECT_EQ(other->ConnPars().ConnType, otherBefore.ConnType);
  EXPECT_EQ(other->ConnPars().Port, otherBefore.Port);
}

// Windows below the program reach the loaded units and the transports only
// through the host, which the main window is while it lives.
TEST_F(ShellTest, TheMainWindowHostsTheWindowsWhileItLives) {
  SaveThreeMeters();
  Start();
  IWindowHost_* host = WindowHost();
  ASSERT_EQ(host, static_cast<IWindowHost_*>(main_.get()));
  const std::vector<Unit_*> units = host->HostedUnits();
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units, ProgramObjects().UnitPointers());
  // Compares addresses: the host must hand out the main window's own transports, not a second set.
  EXPECT_EQ(&host->Transports(), &main_->xConnection);
  // Destroying the window must also withdraw it as host, or later callers would reach a dead
  // object.
  main_.reset();
  EXPECT_EQ(WindowHost(), nullptr);
}

TEST_F(ShellTest, AServedUnitMovesToTheTransportItsNewSettingsLeadTo) {
  SaveThreeMeters();
  Start();
  Unit_* first = LoadedUnit("000017-1");
  Unit_* second = LoadedUnit("000017-2");
  ASSERT_TRUE(first && second);
  second->ConnPars().ConnType = 5;
  second->ConnPars().Port = 0;
  main_->xConnection.AddClient(*second, false, false);
  ASSERT_TRUE(main_->xConnection.FindClient(*second).has_value());

  first->ConnPars().ConnType = 3;  // data source
  // The test does not add the second unit again, so the sync itself must move it when its type
  // goes from 5 to 3.
  main_->SyncUnitConnSettings(*first);
  EXPECT_EQ(second->ConnPars().ConnType, 3);
  // Looked up afresh, because the earlier answer was for the old transport.
  const auto served = main_->xConnection.FindClient(*second);
  ASSERT_TRUE(served.has_value());
  // Nothing was left behind in the listening transport.
  for (std::size_t i = 0; i < main_->xConnection.TCPServerCount(); ++i)
    EXPECT_EQ(main_->xConnection.xConnTCPServer(i).ClientCount(), 0U);
  main_->xConnection.RemoveClient(*second);
}

}  // namespace
}  // namespace vexor::test
