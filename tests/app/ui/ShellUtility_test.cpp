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

namespace vexor::test {
namespace {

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

  main_->resize(600, 500);
  RunFor(50);
  EXPECT_EQ(GetChildWindowRect(*main_).size(), main_->MdiArea()->viewport()->size());
}

TEST(CloseButton, WhileDisabledOnlyTheProgramClosesTheWindow) {
  QDialog box;
  box.show();
  ASSERT_TRUE(IsCloseButtonEnabled(&box));
  SetCloseButtonEnabled(&box, false);
  EXPECT_FALSE(IsCloseButtonEnabled(&box));
  EXPECT_TRUE(box.isVisible()) << "the flag change keeps the window shown";
  EXPECT_FALSE(box.windowFlags() & Qt::WindowCloseButtonHint);

  // The window system's close (close box, Alt+F4) is refused...
  ASSERT_NE(box.windowHandle(), nullptr);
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
  EXPECT_FALSE(other.close());
  other.accept();
  EXPECT_FALSE(other.isVisible());
  EXPECT_EQ(other.result(), QDialog::Accepted);
}

TEST(CloseButton, EnablingGivesBackTheFlagsTheWindowHad) {
  QWidget w(nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  const Qt::WindowFlags before = w.windowFlags();
  SetCloseButtonEnabled(&w, false);
  SetCloseButtonEnabled(&w, true);
  EXPECT_EQ(w.windowFlags(), before);
  EXPECT_FALSE(w.isVisible()) << "a hidden window is not shown by the change";
}

}  // namespace
}  // namespace vexor::test
