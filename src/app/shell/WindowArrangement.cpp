#include "app/shell/WindowArrangement.h"

namespace vexor {

QRect CascadePlacer::Place(QSize own, QSize minimum) {
  // Restored from maximized without ever having had a size: a title bar.
  if (own.height() <= 2 * step_) own = area_ * 3 / 4;
  // Start again at the corner once a step would leave too little room.
  if (x_ + 4 * step_ > area_.width() || y_ + 4 * step_ > area_.height()) x_ = y_ = 0;
  const QSize size = own.boundedTo(QSize(area_.width() - x_, area_.height() - y_));
  const QRect place(QPoint(x_, y_), size.expandedTo(minimum));
  x_ += step_;
  y_ += step_;
  return place;
}

QRect TilePlace(QSize area, int count, int index, bool horizontal) {
  if (horizontal) {
    const int h = area.height() / count;
    return {0, index * h, area.width(), h};
  }
  const int w = area.width() / count;
  return {index * w, 0, w, area.height()};
}

}  // namespace vexor
