#include "app/ui/ShellUtility.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>
#include <QObject>
#include <QWidget>

#include "app/ui/MdiFrmMain.h"

namespace vexor {

namespace {

// Refuses every close request while installed: the window system's close
// reaches the widget as an ordinary close event, so the two can not be told
// apart. The program ends such a window by hiding it or by finishing the dialog.
class CloseBlocker : public QObject {
 public:
  CloseBlocker(QWidget* window, Qt::WindowFlags saved) : QObject(window), Saved(saved) {}
  // The flags before the close box went, given back when it returns.
  const Qt::WindowFlags Saved;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      event->ignore();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

CloseBlocker* FindBlocker(const QWidget* window) {
  return window->findChild<CloseBlocker*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

bool IsAppForeground(const QWidget* window) {
  if (window == nullptr) return false;
  const QWidget* top = window->window();
  return top != nullptr && QApplication::activeWindow() == top;
}

QRect GetChildWindowRect(const MdiFrmMain& main) {
  const QMdiArea* area = main.MdiArea();
  if (area == nullptr) return {};
  return {QPoint(0, 0), area->viewport()->size()};
}

void SetCloseButtonEnabled(QWidget* window, bool enabled) {
  if (window == nullptr) return;
  CloseBlocker* blocker = FindBlocker(window);
  if (enabled == (blocker == nullptr)) return;
  Qt::WindowFlags flags;
  if (enabled) {
    flags = blocker->Saved;
    window->removeEventFilter(blocker);
    delete blocker;
  } else {
    const Qt::WindowFlags saved = window->windowFlags();
    window->installEventFilter(new CloseBlocker(window, saved));
    flags =
        (saved | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint) & ~Qt::WindowCloseButtonHint;
  }
  // A flag change hides a shown top-level window; show it again as it was.
  if (window->isWindow()) {
    const bool shown = window->isVisible();
    window->setWindowFlags(flags);
    if (shown) window->show();
  }
}

bool IsCloseButtonEnabled(const QWidget* window) { return window != nullptr && FindBlocker(window) == nullptr; }

}  // namespace vexor
