// A window that hosts child windows, disabled while a dialog or an export
// runs or left for a message box, comes back with the child window and the
// box the user worked in.
#pragma once

#include <QObject>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace vexor {

// Disabling a window takes the focus away from it. Enabled or activated
// again without one, Qt gives the focus to the first box in the tab order,
// and the child window holding that box comes to the front: the first one
// opened, not the one worked in. The keeper follows the child window and
// the box last worked in and gives them back before that happens.
class ActiveChildKeeper final : public QObject {
 public:
  // Follows the area's child windows and its window; lives as long as the area.
  explicit ActiveChildKeeper(QMdiArea* area);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FocusChanged(QWidget* now);
  void GiveBack();

  QMdiArea* area_;
  QPointer<QWidget> window_;
  QPointer<QMdiSubWindow> child_;
  QPointer<QWidget> box_;
};

}  // namespace vexor
