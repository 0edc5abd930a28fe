// Where the main window's cascade and tile commands place its child windows,
// in the area's coordinates.
#pragma once

#include <QRect>
#include <QSize>

namespace vexor {

// Qt's own cascade sizes each window after its size hint, which for our
// fixed-layout windows is next to nothing: they would end as title bars.
// Each keeps its size here, limited to the room left at its step. A window
// only ever shown maximized (as the program opens them) restores to no more
// than its title bar: it takes three quarters of the area.
class CascadePlacer {
 public:
  // step: the title bar's height (at least 1).
  CascadePlacer(QSize area, int step) : area_(area), step_(step) {}
  // The next window's place, from its restored size and its minimum size.
  QRect Place(QSize own, QSize minimum);

 private:
  QSize area_;
  int step_;
  int x_ = 0;
  int y_ = 0;
};

// The place of window `index` of `count` tiled one under the other
// (horizontal) or side by side.
QRect TilePlace(QSize area, int count, int index, bool horizontal);

}  // namespace vexor
