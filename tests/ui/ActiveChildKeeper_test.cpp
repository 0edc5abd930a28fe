#include "ui/ActiveChildKeeper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <functional>

#include "support/EventLoopWait.h"
#include "ui/MessagePresenter.h"

namespace vexor::test {
namespace {

// A window holding three child windows with a box each, the last one worked
// in; the first in the tab order is the first opened.
class ActiveChildKeeperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    area_ = new QMdiArea(&main_);
    main_.setCentralWidget(area_);
    new ActiveChildKeeper(area_);
    for (std::size_t i = 0; i < subs_.size(); ++i) {
      auto* w = new QWidget;
      auto* l = new QVBoxLayout(w);
      boxes_[i] = new QLineEdit(w);
      l->addWidget(boxes_[i]);
      subs_[i] = area_->addSubWindow(w);
      subs_[i]->setGeometry(static_cast<int>(i) * 30, static_cast<int>(i) * 30, 200, 120);
      subs_[i]->show();
    }
    main_.resize(600, 400);
    main_.show();
    Activate(&main_);
    boxes_[1]->setFocus();
    ASSERT_EQ(area_->activeSubWindow(), subs_[1]);
    ASSERT_EQ(QApplication::focusWidget(), boxes_[1]);
  }

  static void Activate(QWidget* w) {
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(RunUntil([w] { return w->isActiveWindow(); }, 5000));
  }

  // A message box of the child window worked in, answered at once.
  void Box() {
    QtMessagePresenter presenter;
    presenter.Owner = subs_[1]->widget();
    QTimer::singleShot(0, [] { QtMessagePresenter::CloseOpenBoxes(); });
    presenter.Show({"O arquivo de destino já existe.", MsgBoxStyle::YesNo, "Mondrel"});
    // What a window manager does when the box goes.
    Activate(&main_);
  }

  // A window of its own opened over the disabled window, then closed.
  void Dialog() {
    main_.setEnabled(false);
    QWidget dialog;
    dialog.show();
    Activate(&dialog);
    main_.setEnabled(true);
    dialog.hide();
    Activate(&main_);
  }

  QMainWindow main_;
  QMdiArea* area_ = nullptr;
  std::array<QMdiSubWindow*, 3> subs_{};
  std::array<QLineEdit*, 3> boxes_{};
};

// Whatever took the window away (an export that disabled it, a box, the
// setup window's Cancel), the child window worked in is in front again with
// its box, and the others keep their order.
TEST_F(ActiveChildKeeperTest, TheWindowWorkedInIsInFrontAfterABoxOrADialog) {
  struct Case {
    const char* what;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"a box", [this] { Box(); }},
      {"an export, then its box",
       [this] {
         main_.setEnabled(false);
         main_.setEnabled(true);
         Box();
       }},
      {"a dialog", [this] { Dialog(); }},
      {"a dialog, then a box",
       [this] {
         Dialog();
         Box();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
    EXPECT_TRUE(main_.isActiveWindow());
    EXPECT_EQ(area_->activeSubWindow(), subs_[1]);
    EXPECT_EQ(QApplication::focusWidget(), boxes_[1]);
    const QList<QMdiSubWindow*> order = area_->subWindowList(QMdiArea::StackingOrder);
    ASSERT_EQ(order.size(), 3);
    EXPECT_EQ(order.back(), subs_[1]);
  }
}

// The box worked in may go meanwhile: its child window comes back in front
// all the same.
TEST_F(ActiveChildKeeperTest, AChildWindowWhoseBoxWentComesBackInFront) {
  main_.setEnabled(false);
  boxes_[1]->hide();
  main_.setEnabled(true);
  Box();
  EXPECT_EQ(area_->activeSubWindow(), subs_[1]);
}

}  // namespace
}  // namespace vexor::test
