#include "ui/ScreenFit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace vexor {
namespace {

// The smallest screen the program serves.
const QRect kSmallScreen(0, 0, 1366, 768);

class ScreenFitTest : public ::testing::Test {
 protected:
  void SetUp() override { SetAvailableScreenArea(kSmallScreen); }
  void TearDown() override { SetAvailableScreenArea({}); }
};

// Whether the widget can be scrolled wholly into its window's view.
bool Reachable(QWidget* window, QWidget* w) {
  auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("screenFit"));
  if (scroll == nullptr) return window->rect().contains(QRect(w->mapTo(window, QPoint()), w->size()));
  scroll->ensureWidgetVisible(w, 0, 0);
  const QRect shown(w->mapTo(scroll->viewport(), QPoint()), w->size());
  return scroll->viewport()->rect().contains(shown);
}

TEST(FittedWindowSize, CutsToTheAreaAndMakesRoomForTheOtherBar) {
  struct Case {
    QSize design, expected;
  };
  const QSize area(1366, 768), frame(16, 40);
  for (const Case& c : {
           Case{{603, 500}, {603, 500}},      // fits: the design size
           Case{{603, 728}, {603, 728}},      // fits exactly with its frame
           Case{{603, 775}, {603 + 17, 728}},  // too tall: a vertical bar beside
           Case{{1400, 500}, {1350, 517}},    // too wide: a horizontal bar below
           Case{{1400, 900}, {1350, 728}},    // both
       }) {
    EXPECT_EQ(FittedWindowSize(c.design, area, frame, 17), c.expected) << c.design.width() << "x" << c.design.height();
  }
}

// A window of placed controls taller than the screen: every control can be
// scrolled into view, and each keeps its place and shown state.
TEST_F(ScreenFitTest, PlacedControlsScrollIntoView) {
  QDialog window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  auto* top = new QLineEdit(&window);
  top->setGeometry(10, 10, 200, 24);
  auto* bottom = new QPushButton(QStringLiteral("&Sair"), &window);
  bottom->setGeometry(500, 740, 90, 26);
  auto* hidden = new QLabel(QStringLiteral("oculto"), &window);
  hidden->setGeometry(10, 60, 100, 20);
  hidden->hide();
  FitFixedWindow(&window, QSize(603, 775));
  window.show();
  EXPECT_LE(window.height() + kWindowFrameReserve.height(), kSmallScreen.height());
  EXPECT_EQ(bottom->geometry(), QRect(500, 740, 90, 26));
  EXPECT_FALSE(hidden->isVisible());
  EXPECT_TRUE(top->isVisible());
  EXPECT_TRUE(Reachable(&window, bottom));
  EXPECT_TRUE(Reachable(&window, top));
  QTest::keyClicks(top, QStringLiteral("abc"));
  EXPECT_EQ(top->text(), QStringLiteral("abc"));
}

// On a screen that holds it the window keeps its design size, bars hidden.
TEST_F(ScreenFitTest, AWindowThatFitsKeepsItsDesignSize) {
  SetAvailableScreenArea(QRect(0, 0, 1920, 1080));
  QDialog window;
  window.setAttribute(Qt::WA_DontShowOnScreen);
  (new QPushButton(QStringLiteral("Ok"), &window))->setGeometry(500, 740, 90, 26);
  FitFixedWindow(&window, QSize(603, 775));
  window.show();
  QCoreApplication::processEvents();  // the scroll area settles its bars
  EXPECT_EQ(window.size(), QSize(603, 775));
  auto* scroll = window.findChild<QScrollArea*>(QStringLiteral("screenFit"));
  ASSERT_NE(scroll, nullptr);
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
}

TEST_F(ScreenFitTest, MovedWindowsStayOnTheScreen) {
  QWidget window;
  window.setFixedSize(603, 700);
  MoveOntoScreen(&window, QPoint(700, 300));
  EXPECT_EQ(window.pos(), QPoint(700, 768 - 700 - kWindowFrameReserve.height()));
  MoveOntoScreen(&window, QPoint(1200, 0));
  EXPECT_EQ(window.pos(), QPoint(1366 - 603 - kWindowFrameReserve.width(), 0));
  MoveOntoScreen(&window, QPoint(-50, 10));
  EXPECT_EQ(window.pos(), QPoint(0, 10));
}

// The owner is disabled while the window is open over it; the window, made
// its child, still takes typing.
TEST_F(ScreenFitTest, AWindowOverADisabledOwnerStaysUsable) {
  QWidget owner;
  owner.setAttribute(Qt::WA_DontShowOnScreen);
  owner.show();
  auto* dialog = new QDialog(&owner);
  dialog->setAttribute(Qt::WA_DontShowOnScreen);
  auto* box = new QLineEdit(dialog);
  dialog->show();
  DisableOwnerUnder(&owner, dialog);
  EXPECT_FALSE(owner.isEnabled());
  EXPECT_TRUE(dialog->isEnabled());
  QTest::keyClicks(box, QStringLiteral("2,5"));
  EXPECT_EQ(box->text(), QStringLiteral("2,5"));
  owner.setEnabled(true);
  EXPECT_TRUE(dialog->isEnabled());
}

// A thousand entries: the menu stays on the screen and its last entry can be
// reached.
TEST(ScrollWhenLong, EveryEntryOfALongMenuIsOnTheScreen) {
  QMenu menu;
  QAction* last = nullptr;
  for (int i = 0; i < 1000; ++i) last = menu.addAction(QStringLiteral("Unidade %1").arg(100 + i, 6, 10, QChar('0')));
  ScrollWhenLong(&menu);
  menu.popup(QPoint(10, 20));
  const QRect screen = menu.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(menu.geometry()));
  menu.setActiveAction(last);
  EXPECT_TRUE(screen.contains(menu.actionGeometry(last).translated(menu.pos())));
  menu.close();
}

}  // namespace
}  // namespace vexor
