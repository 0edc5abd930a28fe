/*
 * Checks the button strip first as a plain model, then as the widget that paints it and turns
 * mouse and key events into model calls. SetPanels takes a bit mask and fills five slots from the
 * top with the bits present, in rising order; a slot is 32 pixels high, so a y position divided by
 * 32 gives its slot. Selection, hover and keyboard focus are separate states, and the tests follow
 * how they affect one another. Press selects and Click then reports the choice, while on the
 * keyboard Space does both.
 */
#include "views/panels/xPanelSelector.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <cstdlib>
#include <vector>

namespace vexor {
namespace {

using S = PanelSelectorModel;

// Pictures come before the panels, so the first button is already drawn selected when the model is
// returned.
PanelSelectorModel Ready(std::int32_t panels) {
  PanelSelectorModel m;
  m.SetImageList(true);
  m.SetPanels(panels);
  return m;
}

std::vector<S::State> States(const PanelSelectorModel& m) {
  std::vector<S::State> out;
  for (int k = 0; k < S::kSlots; ++k) out.push_back(m.SlotState(k));
  return out;
}

TEST(PanelSelectorModel, SlotsFollowIncreasingIdentifiers) {
  struct Case {
    std::int32_t panels;
    std::vector<std::int32_t> want;
  };
  // 13 is 1 + 4 + 8, so the missing 2 leaves no gap: 4 moves up into the second slot and zeros
  // mark the unused ones at the end.
  const Case cases[] = {{13, {1, 4, 8, 0, 0}}, {15, {1, 2, 4, 8, 0}}, {7, {1, 2, 4, 0, 0}}, {2, {2, 0, 0, 0, 0}},
                        {31, {1, 2, 4, 8, 16}}};
  for (const Case& c : cases) {
    PanelSelectorModel m = Ready(c.panels);
    for (int k = 0; k < S::kSlots; ++k) EXPECT_EQ(m.SlotPanel(k), c.want[static_cast<std::size_t>(k)]) << c.panels;
    EXPECT_EQ(m.SelectedPanel(), c.want[0]);
    EXPECT_EQ(m.SlotState(0), S::Selected);
  }
}

TEST(PanelSelectorModel, NothingIsDrawnOrChosenWithoutThePictures) {
  PanelSelectorModel m;
  m.SetPanels(13);
  // 40 would hit the second button, panel 4, but without pictures the press is ignored and panel 1
  // stays selected.
  m.Press(40);
  EXPECT_EQ(States(m), std::vector<S::State>(5, S::Undrawn));
  EXPECT_FALSE(m.Click());
  EXPECT_EQ(m.SelectedPanel(), 1);
  // The pictures arriving later draw the first button selected.
  m.SetImageList(true);
  EXPECT_EQ(States(m), (std::vector<S::State>{S::Selected, S::Normal, S::Normal, S::Undrawn, S::Undrawn}));
}

TEST(PanelSelectorModel, PressSelectsTheButtonUnderThePointer) {
  PanelSelectorModel m = Ready(13);
  // 70 / 32 is slot 2, which holds panel 8 for a mask of 13.
  m.Press(70);
  EXPECT_EQ(m.SelectedPanel(), 8);
  EXPECT_EQ(m.Click(), 8);
  EXPECT_EQ(States(m), (std::vector<S::State>{S::Normal, S::Normal, S::Selected, S::Undrawn, S::Undrawn}));
  // Below the last button nothing is selected and a click reports nothing.
  m.Press(100);
  EXPECT_FALSE(m.Click());
}

TEST(PanelSelectorModel, MovingOutReturnsTheHoveredButtonAtOnce) {
  PanelSelectorModel m = Ready(15);
  // The arguments are x, y, width and height; 128 is four buttons of 32. 40 falls on slot 1, 70 on
  // slot 2 and 100 on slot 3.
  m.Move(10, 40, 32, 128);
  EXPECT_EQ(m.SlotState(1), S::Hover);
  m.Move(10, 70, 32, 128);
  EXPECT_EQ(m.SlotState(1), S::Normal);
  EXPECT_EQ(m.SlotState(2), S::Hover);
  // The selected button keeps its look under the pointer.
  m.Move(10, 5, 32, 128);
  EXPECT_EQ(m.SlotState(0), S::Selected);
  EXPECT_EQ(m.SlotState(2), S::Normal);
  m.Move(10, 100, 32, 128);
  // x = 40 lies beyond the width of 32, so this counts as leaving: the hover look ends and the
  // capture is given up.
  m.Move(40, 100, 32, 128);
  EXPECT_EQ(m.SlotState(3), S::Normal);
  EXPECT_FALSE(m.HoldsCapture());
}

TEST(PanelSelectorModel, ArrowsSkipTheSelectedButtonAndWrap) {
  PanelSelectorModel m = Ready(13);
  ASSERT_FALSE(m.KeyDown(S::Key::Down));
  EXPECT_EQ(m.FocusSlot(), 1);
  EXPECT_EQ(m.SlotState(1), S::Hover);
  // A held key acts once until released.
  m.KeyDown(S::Key::Down);
  EXPECT_EQ(m.FocusSlot(), 1);
  m.KeyUp();
  m.KeyDown(S::Key::Down);
  m.KeyUp();
  EXPECT_EQ(m.FocusSlot(), 2);
  EXPECT_EQ(m.SlotState(1), S::Normal);
  // Down from the last button wraps past the empty slots and the selected one.
  m.KeyDown(S::Key::Down);
  m.KeyUp();
  EXPECT_EQ(m.FocusSlot(), 1);
  // Up from slot 1 passes the selected slot 0 and the empty slots 4 and 3, and lands on 2.
  m.KeyDown(S::Key::Up);
  m.KeyUp();
  EXPECT_EQ(m.FocusSlot(), 2);
  // Space chooses the focused button.
  EXPECT_EQ(m.KeyDown(S::Key::Space), 8);
  m.KeyUp();
  EXPECT_EQ(m.SelectedPanel(), 8);
  EXPECT_EQ(States(m), (std::vector<S::State>{S::Normal, S::Normal, S::Selected, S::Undrawn, S::Undrawn}));
  // Losing and regaining the focus must not send the arrows back to the first slot.
  m.FocusOut();
  m.FocusIn();
  EXPECT_EQ(m.FocusSlot(), 2);
}

TEST(PanelSelectorModel, ALoneButtonKeepsItsSelectedLookUnderTheArrows) {
  PanelSelectorModel m = Ready(2);
  // There is no other button to move to, so the focus stays, and Space still reports the panel
  // although it is already selected.
  m.KeyDown(S::Key::Up);
  m.KeyUp();
  EXPECT_EQ(m.SlotState(0), S::Selected);
  EXPECT_EQ(m.KeyDown(S::Key::Space), 2);
}

TEST(xPanelSelector, ThirteenGivesThreeButtonsNinetySixPixelsHigh) {
  xPanelSelector w;
  const QImage strip = PanelSelectorStrip();
  ASSERT_EQ(strip.size(), QSize(96, 160));
  w.SetImageList(QPixmap::fromImage(strip));
  w.SetPanels(13);
  EXPECT_EQ(w.size(), QSize(32, 96));
  // The size follows from the panels, 3 buttons of 32, so an outside resize has no effect.
  w.resize(200, 300);
  EXPECT_EQ(w.size(), QSize(32, 96));
  // QImage comparison also looks at the pixel format, hence the conversion before comparing.
  const QImage shot = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Graphs selected on top, then exportation and connection in normal look.
  EXPECT_EQ(shot.copy(0, 0, 32, 32), strip.copy(64, 0, 32, 32));
  EXPECT_EQ(shot.copy(0, 32, 32, 32), strip.copy(0, 64, 32, 32));
  EXPECT_EQ(shot.copy(0, 64, 32, 32), strip.copy(0, 96, 32, 32));
  if (const char* dir = std::getenv("VEXOR_SHOTS")) {
    strip.save(QString::fromUtf8(dir) + "/i19r-selector-strip.png");
    shot.save(QString::fromUtf8(dir) + "/i19r-selector.png");
  }
}

TEST(xPanelSelector, MouseAndKeysReportTheChosenPanel) {
  xPanelSelector w;
  w.SetImageList(QPixmap::fromImage(PanelSelectorStrip()));
  w.SetPanels(15);
  w.show();
  QSignalSpy spy(&w, &xPanelSelector::Click);
  // With a mask of 15, slot 2 holds panel 4.
  QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(16, 70));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).toInt(), 4);
  EXPECT_EQ(w.SelectedPanel(), 4);

  // A held arrow (auto-repeated presses) moves the focus once.
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier, QString(), true);
  QKeyEvent repeatUp(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier, QString(), true);
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Down, Qt::NoModifier);
  // The click selected slot 2 but left the keyboard focus on slot 0, where the arrow starts.
  ASSERT_EQ(w.Model().FocusSlot(), 0);
  QCoreApplication::sendEvent(&w, &down);
  // Auto-repeat can deliver releases as well as presses. If a repeated release counted as a real
  // one, the next press would move the focus on from slot 1, past the selected slot 2, to slot 3.
  QCoreApplication::sendEvent(&w, &repeatUp);
  QCoreApplication::sendEvent(&w, &repeat);
  QCoreApplication::sendEvent(&w, &repeatUp);
  QCoreApplication::sendEvent(&w, &repeat);
  QCoreApplication::sendEvent(&w, &up);
  EXPECT_EQ(w.Model().FocusSlot(), 1);
  const std::int32_t focused = w.Model().SlotPanel(w.Model().FocusSlot());
  QTest::keyClick(&w, Qt::Key_Space);
  ASSERT_EQ(spy.count(), 2);
  EXPECT_EQ(spy.at(1).at(0).toInt(), focused);

  // The pointer leaving returns a hovered button to normal at once.
  QTest::mouseMove(&w, QPoint(16, 100));
  QMouseEvent move(QEvent::MouseMove, QPointF(16, 100), QPointF(16, 100), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &move);
  EXPECT_EQ(w.Model().SlotState(3), PanelSelectorModel::Hover);
  const int focus = w.Model().FocusSlot();
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&w, &leave);
  EXPECT_EQ(w.Model().SlotState(3), PanelSelectorModel::Normal);
  // Leaving clears the hover look but not the keyboard focus.
  EXPECT_EQ(w.Model().FocusSlot(), focus);
  EXPECT_EQ(w.Model().SlotState(0), PanelSelectorModel::Normal);
}

}  // namespace
}  // namespace vexor
