#include "ui/ActiveChildKeeper.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace vexor {

ActiveChildKeeper::ActiveChildKeeper(QMdiArea* area) : QObject(area), area_(area), window_(area->window()) {
  window_->installEventFilter(this);
  connect(area_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
    if (sub != nullptr) child_ = sub;
  });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { FocusChanged(now); });
}

void ActiveChildKeeper::FocusChanged(QWidget* now) {
  // A box of another window (a message box, a dialog) leaves these as they were.
  if (now == nullptr || window_ == nullptr || now->window() != window_) return;
  box_ = now;
  for (QWidget* w = now; w != nullptr; w = w->parentWidget()) {
    auto* sub = qobject_cast<QMdiSubWindow*>(w);
    if (sub != nullptr && sub->mdiArea() == area_) {
      child_ = sub;
      break;
    }
  }
}

bool ActiveChildKeeper::eventFilter(QObject* watched, QEvent* event) {
  // Seen before the window itself: activated, it looks for a focus next.
  if (watched == window_ && (event->type() == QEvent::WindowActivate || event->type() == QEvent::EnabledChange))
    GiveBack();
  return false;
}

void ActiveChildKeeper::GiveBack() {
  // Only a window that lost its focus: one that kept it gives it back itself.
  if (window_ == nullptr || !window_->isEnabled() || window_->focusWidget() != nullptr) return;
  const bool child = child_ != nullptr && child_->mdiArea() == area_ && child_->isVisible();
  if (child) area_->setActiveSubWindow(child_);
  if (box_ != nullptr && box_->window() == window_ && box_->isVisible() && box_->isEnabled()) {
    box_->setFocus(Qt::OtherFocusReason);
  } else if (child) {
    // The box went meanwhile: the child window holds the focus itself.
    child_->setFocus(Qt::OtherFocusReason);
  }
}

}  // namespace vexor
