// Windows and menus held inside the screen's available area.
#include "ui/ScreenFit.h"

#include <QApplication>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollArea>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>

namespace vexor {

namespace {

std::optional<QRect>& AreaOverride() {
  static std::optional<QRect> area;
  return area;
}

// The application's style, told to scroll long menus.
class ScrollingMenuStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_Menu_Scrollable) return 1;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

QStyle* MenuStyle() {
  static QPointer<QStyle> style;
  // The QPointer turns null when the application deletes the style, so a later call makes a new
  // one.
  if (!style) {
    // A second instance made by name: QProxyStyle takes ownership of its base, so it must not get
    // the application's own style object.
    QStyle* base = QApplication::style() ? QStyleFactory::create(QApplication::style()->name()) : nullptr;
    style = new ScrollingMenuStyle(base);
    // Goes with the application, after every menu.
    style->setParent(QCoreApplication::instance());
  }
  return style;
}

}  // namespace

QRect AvailableScreenArea(const QWidget* window) {
  if (AreaOverride()) return *AreaOverride();
  const QScreen* screen = window != nullptr && window->screen() != nullptr ? window->screen()
                                                                           : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
}

void SetAvailableScreenArea(const QRect& area) {
  if (area.isEmpty()) {
    AreaOverride().reset();
  } else {
    AreaOverride() = area;
  }
}

QSize FittedWindowSize(QSize design, QSize area, QSize frame, int scrollBarExtent) {
  // At least 1 x 1, so a frame larger than the area gives no negative size.
  const QSize room = (area - frame).expandedTo(QSize(1, 1));
  QSize size = design;
  const bool tall = size.height() > room.height();
  // A cut height brings a vertical bar, so the width grows before it is tested. Design 800 x 700,
  // area 1000 x 640, frame 16 x 40 and bar 17 leave room for 984 x 600 and give 817 x 600.
  if (tall) {
    size.setHeight(room.height());
    size.rwidth() += scrollBarExtent;
  }
  if (size.width() > room.width()) {
    size.setWidth(room.width());
    // The horizontal bar needs height of its own; a height already cut has none left to give.
    if (!tall) size.setHeight(std::min(size.height() + scrollBarExtent, room.height()));
  }
  return size;
}

QWidget* FitFixedWindow(QWidget* window, QSize design, QWidget* page, QSize beside) {
  auto* scroll = new QScrollArea(window);
  scroll->setObjectName(QStringLiteral("screenFit"));
  scroll->setFrameShape(QFrame::NoFrame);
  // The tab order stays the controls' own.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidgetResizable(true);
  scroll->viewport()->setAutoFillBackground(false);
  if (page != nullptr) {
    // replaceWidget hands back the layout item that held the page, now the caller's to delete; the
    // page itself lives on.
    delete page->parentWidget()->layout()->replaceWidget(page, scroll);
  } else {
    page = new QWidget;
    // Children placed by position keep their place, order and shown state.
    const QObjectList children = window->children();
    for (QObject* child : children) {
      auto* w = qobject_cast<QWidget*>(child);
      if (w == nullptr || w == scroll || w->isWindow()) continue;
      // Before the window is shown its children all count as hidden; the attribute picks out those
      // hidden on purpose.
      const bool hidden = w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide);
      const QRect geometry = w->geometry();
      w->setParent(page);
      w->setGeometry(geometry);
      // setParent hides a widget, so its state is set again.
      w->setVisible(!hidden);
    }
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
  }
  // With a resizable scroll area the page grows with the viewport but stops shrinking at the
  // design size, where the bars appear.
  page->setMinimumSize(design);
  page->setAutoFillBackground(false);
  scroll->setWidget(page);
  const int extent = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
  window->setFixedSize(
      FittedWindowSize(design + beside, AvailableScreenArea(window).size(), kWindowFrameReserve, extent));
  return page;
}

void MoveOntoScreen(QWidget* window, QPoint wanted) {
  const QRect area = AvailableScreenArea(window);
  QSize frame = window->frameGeometry().size();
  // Equal sizes mean that no frame is known yet.
  if (frame == window->size()) frame += kWindowFrameReserve;
  // right() is left + width - 1, hence the + 1: an area 1366 wide from 0 and a frame of 400 allow
  // x up to 966. The inner max keeps the bounds in order when the frame is wider than the area;
  // the left edge then wins.
  const int x = std::clamp(wanted.x(), area.left(), std::max(area.left(), area.right() + 1 - frame.width()));
  const int y = std::clamp(wanted.y(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height()));
  window->move(x, y);
}

void DisableOwnerUnder(QWidget* owner, QWidget* window) {
  if (owner != nullptr) owner->setEnabled(false);
  // After the owner, whose disabling reaches its children; a child that is no window could not be
  // enabled under it.
  if (window != nullptr && window->isWindow()) window->setEnabled(true);
}

void ScrollWhenLong(QMenu* menu) {
  // setStyle takes no ownership, so the menus can share one style.
  if (menu != nullptr) menu->setStyle(MenuStyle());
}

}  // namespace vexor
