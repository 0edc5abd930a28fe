// The ABB PCD window: the display rules tick by tick, and commands that
// leave only through an accepted password dialog.
#include "units/legacy/abb_pcd/ui/frmUnit_ABB_PCD.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "platform/home_fixture.h"
#include "platform/moduleRegistry.h"
#include "support/PeerSkip.h"
#include "support/TempDir.h"
#include "ui/frmPassword.h"
#include "units/legacy/abb_pcd/abb_pcd_answers.h"
#include "units/legacy/support/LegacyPollAdapter.h"
#include "units/legacy/support/LegacyPtyLine.h"
#include "units/legacy/support/LegacySim.h"
#include "views/unitwindow/UnitWindowFrame.h"

namespace vexor {
namespace {

// Tests the window at three depths: the display model alone, the window over a unit fed with built
// answers, and the window with a simulated device on a line. Values reach the display in two
// steps, first into the unit or model and then, at a timer tick, onto the screen, so the tests
// call the tick themselves. Commands go from a button through a dialog into the unit's queue, and
// the queue's bytes show whether a command was let through. The last test opens the window through
// the registered factory.
ABBPCDVars Values(std::int32_t reg0092, std::int32_t reg03A4, std::int32_t reg0306 = 0) {
  ABBPCDVars v;
  v.Reg0092 = reg0092;
  v.Reg03A4 = reg03A4;
  v.Reg0306 = reg0306;
  return v;
}

TEST(ABBPCDWindowModel, ClosedAndOpenedStates) {
  const struct {
    std::int32_t reg03A4;
    // 8 and 0 count as closed. 15 contains the 8 and still counts as opened, so that bit alone
    // does not decide.
    bool closed;
  } cases[] = {{8, true}, {0, true}, {1, false}, {2, false}, {4, false}, {15, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reg03A4);
    ABBPCDWindowModel m;
    // The first value, 1, is what lets the states be shown at all; 12 becomes the caption.
    m.VarsUpdated(Values(1, c.reg03A4, 12));
    const ABBPCDDisplay lit = m.Tick();
    EXPECT_EQ(lit.Caption, "12");
    EXPECT_EQ(lit.Closed, c.closed ? kABBPCDRed : kABBPCDWhite);
    EXPECT_EQ(lit.Opened, c.closed ? kABBPCDWhite : kABBPCDGreen);
    EXPECT_EQ(lit.TripEnabled, c.closed);
    EXPECT_EQ(lit.CloseEnabled, !c.closed);
    EXPECT_EQ(lit.TripSquare, c.closed ? kABBPCDGreen : kABBPCDWhite);
    EXPECT_EQ(lit.CloseSquare, c.closed ? kABBPCDWhite : kABBPCDRed);
    EXPECT_TRUE(lit.SmallEnabled);
    EXPECT_EQ(lit.SmallSquares, kABBPCDYellow);
    // The next tick the lamp is white; the commands stay as they were.
    const ABBPCDDisplay dark = m.Tick();
    EXPECT_EQ(dark.Closed, kABBPCDWhite);
    EXPECT_EQ(dark.Opened, kABBPCDWhite);
    EXPECT_EQ(dark.TripEnabled, c.closed);
    // The third tick equals the first in all fields, so the blink has a period of two ticks.
    EXPECT_EQ(m.Tick(), lit);
  }
}

TEST(ABBPCDWindowModel, WithoutValuesOnlyTheCaption) {
  ABBPCDWindowModel m;
  // A display as constructed is the reference for "nothing changed".
  const ABBPCDDisplay initial;
  ABBPCDDisplay d = m.Tick();
  EXPECT_EQ(d.Caption, "0");
  // Levelling the caption lets one comparison cover the remaining fields.
  d.Caption = initial.Caption;
  EXPECT_EQ(d, initial);
  EXPECT_TRUE(initial.TripEnabled) << "TRIP is offered from the start";
  // The 0 means no values yet: the caption follows to 345, but the opened state that 1 would give
  // is not shown and blinking does not start.
  m.VarsUpdated(Values(0, 1, 345));
  d = m.Tick();
  EXPECT_EQ(d.Caption, "345");
  EXPECT_FALSE(m.Blink());
  d.Caption = initial.Caption;
  EXPECT_EQ(d, initial);
  EXPECT_EQ(ABBPCDWindowModel::CommandOf(0), kABBPCDTrip);
  EXPECT_EQ(ABBPCDWindowModel::CommandOf(1), kABBPCDClose);
  // Buttons without a command give -1.
  for (int i : {2, 3, -1}) EXPECT_EQ(ABBPCDWindowModel::CommandOf(i), -1);
}

class ABBPCDWindow : public test::HomeFixture {
 protected:
  // Both address and command text are needed, as the unit refuses to queue a command without
  // either.
  void SetUp() override {
    HomeFixture::SetUp();
    ASSERT_TRUE(unit.Address(3));
    ASSERT_TRUE(unit.CommandText("ABCD"));
  }
  // `ask` takes the place of the password dialog; left empty, the window opens the program's own.
  std::unique_ptr<frmUnit_ABB_PCD> Open(std::function<bool(QWidget*)> ask = {}) {
    return std::make_unique<frmUnit_ABB_PCD>(0, [this](std::int32_t i) { return i == 0 ? &unit : nullptr; },
                                             std::move(ask));
  }
  // The device answers one request with these registers.
  void Answer(const std::map<int, std::uint16_t>& regs) {
    (void)unit.ConnGetNextMessage();
    // The answer is shaped by the request in progress, so successive calls serve reads 0, 1, 2 and
    // 3 in turn.
    const ByteString a = test::ABBPCDAnswer(unit.Step(), 3, regs);
    ASSERT_FALSE(unit.ConnProcessResponse(a, static_cast<std::int32_t>(a.size()), false).Error);
  }

  Unit_ABB_PCD unit;
};

TEST_F(ABBPCDWindow, ShowsTheUnitsValuesAtEachTick) {
  auto w = Open();
  EXPECT_EQ(w->DisplayTimer()->interval(), 500);
  EXPECT_TRUE(w->DisplayTimer()->isActive());
  // Before any values arrive TRIP is enabled and CLOSE is not.
  EXPECT_TRUE(w->Button(0)->isEnabled());
  EXPECT_FALSE(w->Button(1)->isEnabled());
  w->tmrDisplay_Timer();
  EXPECT_EQ(w->windowTitle(), "0");
  // One full pass. Registers 0x92 and 0x93 form the value 1, 0x306 gives the title, and 0x3A5 is
  // the low word of the state, 8 for closed.
  Answer({{0x92, 0}, {0x93, 1}});
  Answer({});
  Answer({{0x306, 77}});
  Answer({{0x3A5, 8}});
  w->tmrDisplay_Timer();
  EXPECT_EQ(w->windowTitle(), "77");
  EXPECT_EQ(w->Shape(1)->Look(), kABBPCDRed);
  EXPECT_TRUE(w->Button(0)->isEnabled());
  EXPECT_FALSE(w->Button(1)->isEnabled());
  EXPECT_TRUE(w->Button(2)->isEnabled());
  // The second tick with values is the dark half of the blink.
  w->tmrDisplay_Timer();
  EXPECT_EQ(w->Shape(1)->Look(), kABBPCDWhite);
  // The listener goes with the window.
  w.reset();
  EXPECT_EQ(unit.VarsUpdated.ListenerCount(), 0u);
  // Raises the update once more with the window gone; nothing may still be listening.
  Answer({});
}

TEST_F(ABBPCDWindow, CommandsOnlyAfterAnAcceptedDialog) {
  int asked = 0;
  bool accept = false;
  auto w = Open([&](QWidget*) {
    ++asked;
    return accept;
  });
  // Waiting reads make it visible that a command is appended and does not displace them.
  unit.mstrPendingRequests = std::string("\1\2\3", 3);
  w->cmdGeneral_Click(0);
  EXPECT_EQ(unit.mstrPendingRequests, std::string("\1\2\3", 3)) << "refused dialog";
  accept = true;
  w->cmdGeneral_Click(0);
  // TRIP adds the pair 100 and 101; CLOSE then adds 102 and 103.
  EXPECT_EQ(unit.mstrPendingRequests, std::string("\1\2\3\x64\x65", 5));
  w->cmdGeneral_Click(1);
  EXPECT_EQ(unit.mstrPendingRequests, std::string("\1\2\3\x64\x65\x66\x67", 7));
  const int before = asked;
  w->cmdGeneral_Click(2);
  w->cmdGeneral_Click(3);
  EXPECT_EQ(asked, before) << "the small buttons do nothing";
}

// The program's dialog: the pair is queued only when it closed on its passwords.
TEST_F(ABBPCDWindow, TheProgramsPasswordDialogDecides) {
  auto w = Open();
  const auto clickWhileDialog = [&](const std::function<void(frmPassword&)>& act) {
    bool seen = false;
    // Has to be posted before the click: cmdGeneral_Click does not return while the dialog is
    // open, so the action runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<frmPassword*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      seen = true;
      act(*dialog);
      // A dialog still open here would keep the click from returning.
      if (dialog->isVisible()) dialog->reject();
    });
    w->cmdGeneral_Click(0);
    // Without this a click that opened no dialog would pass as a refusal.
    EXPECT_TRUE(seen);
  };
  unit.mstrPendingRequests.clear();
  // Passwords unset: "&Ok" cannot close it; it is closed.
  clickWhileDialog([](frmPassword& d) {
    d.Primary()->setText("a");
    d.Secondary()->setText("b");
    // Typed text is not accepted while no passwords are stored.
    EXPECT_FALSE(d.OkClicked());
    d.close();
  });
  EXPECT_TRUE(unit.mstrPendingRequests.empty());
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "PasswordPrimary", "a"));
  ASSERT_TRUE(RegistrySetValue(RegRoot::CurrentUser, "PasswordSecondary", "b"));
  clickWhileDialog([](frmPassword& d) { d.reject(); });
  EXPECT_TRUE(unit.mstrPendingRequests.empty()) << "cancelled";
  clickWhileDialog([](frmPassword& d) {
    d.Primary()->setText("a");
    d.Secondary()->setText("b");
    EXPECT_TRUE(d.OkClicked());
  });
  // Exactly one pair: neither the closed nor the cancelled dialog left anything behind.
  EXPECT_EQ(unit.mstrPendingRequests, std::string("\x64\x65", 2));
}

TEST_F(ABBPCDWindow, NoCommandWithoutItsText) {
  Unit_ABB_PCD bare;
  ASSERT_TRUE(bare.Address(3));
  frmUnit_ABB_PCD w(0, [&](std::int32_t) { return &bare; }, [](QWidget*) { return true; });
  w.cmdGeneral_Click(0);
  EXPECT_TRUE(bare.mstrPendingRequests.empty());
}

// TRIP from the window reaches the device only through an accepted dialog.
TEST_F(ABBPCDWindow, TheDeviceSeesOnlyAcceptedCommands) {
  test::TempDir simDir;
  // The register values start the device in the closed state: 0x3A5, the sixth from 0x3A0, is 8.
  test::LegacySim sim{simDir.path(), 3, {"hr 0x92 0 1", "hr 0x3A0 0 0 0 0 0 8"}};
  if (!sim.SkipReason().empty()) VEXOR_SKIP_WITHOUT_PEER() << sim.SkipReason();
  ASSERT_EQ(sim.Failure(), "");
  test::LegacyPtyLine line(15, sim.A());
  test::LegacyPollAdapter adapter{[this] { return unit.ConnGetNextMessage(); },
                                  [this](const ByteString& r, std::int32_t n, bool t) {
                                    return unit.ConnProcessResponse(r, n, t);
                                  },
                                  20};
  bool accept = false;
  auto w = Open([&](QWidget*) { return accept; });
  // The first pass brings the values and the tick applies them; only then is the button state
  // taken from the device.
  ASSERT_TRUE(line.Pass(adapter));
  w->tmrDisplay_Timer();
  ASSERT_TRUE(w->Button(0)->isEnabled());
  w->Button(0)->click();
  ASSERT_TRUE(line.Pass(adapter));
  EXPECT_TRUE(sim.Lines("wr ").empty()) << "dialog not accepted";
  accept = true;
  w->Button(0)->click();
  ASSERT_TRUE(line.Pass(adapter));
  // 1154 is 0x0482, and 16706 and 17220 are 0x4142 and 0x4344, the text "ABCD". The second write
  // is the release to 1153.
  EXPECT_EQ(sim.Lines("wr "), (std::vector<std::string>{"wr 3 16 1154 16706 17220 0 1 1", "wr 3 16 1153 1"}));
}

TEST_F(ABBPCDWindow, Screenshot) {
  const char* dir = std::getenv("VEXOR_SHOT_DIR");
  // Runs only when an output folder is given; the pictures are for viewing and are not compared.
  if (dir == nullptr) GTEST_SKIP() << "VEXOR_SHOT_DIR not set";
  auto w = Open();
  Answer({{0x92, 0}, {0x93, 1}});
  Answer({});
  Answer({{0x306, 1234}});
  Answer({{0x3A5, 8}});
  w->show();
  w->tmrDisplay_Timer();
  QTest::qWait(300);
  w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/abb_pcd_closed.png"));
  // The optional 4 seconds keep the window on screen between the two pictures.
  QTest::qWait(std::getenv("VEXOR_SHOT_WAIT") ? 4000 : 0);
  Answer({{0x92, 0}, {0x93, 1}});
  Answer({});
  Answer({});
  // State 1 shows the opened side in the second picture.
  Answer({{0x3A5, 1}});
  w->tmrDisplay_Timer();
  // With no timer tick in between, the first call gives the dark half and this one the lit half
  // that the picture needs.
  w->tmrDisplay_Timer();
  QTest::qWait(300);
  w->grab().save(QString::fromUtf8(dir) + QStringLiteral("/abb_pcd_opened.png"));
  QTest::qWait(std::getenv("VEXOR_SHOT_WAIT") ? 4000 : 0);
}

TEST(ABBPCDWindowFactory, OpensOnlyOnAUnitItsOpenerFinds) {
  Unit_ABB_PCD unit;
  RegisterABBPCDUnitWindow([&unit](std::int32_t i) { return i == 4 ? &unit : nullptr; });
  // 60 is the unit type under which the window was registered.
  const ChildWindowFactory* factory = UnitWindowFactory(60);
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ((*factory)(3), nullptr);
  IChildWindow_* made = (*factory)(4);
  ASSERT_NE(made, nullptr);
  // The test takes ownership of the widget the factory made, so it is deleted at the end.
  std::unique_ptr<QWidget> owner(made->Widget());
  auto* pcd = dynamic_cast<frmUnit_ABB_PCD*>(owner.get());
  ASSERT_NE(pcd, nullptr);
  EXPECT_EQ(pcd->FormIndex(), 4);
  EXPECT_EQ(pcd->mUnit(), &unit);
  EXPECT_FALSE(pcd->ReadyToPrint());
  // The registered opener refers to the local `unit`, so it has to go before the unit does.
  ClearWindowFactories();
}

}  // namespace
}  // namespace vexor
