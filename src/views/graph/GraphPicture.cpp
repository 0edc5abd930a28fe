/*
 * Shows the graph's retained image and passes mouse events on to the owning control, with
 * positions converted from pixels to plot units. It keeps no state beyond the owner reference, so
 * the owner must outlive its use here.
 */
#include "views/graph/GraphPicture.h"

#include <QMouseEvent>
#include <QPainter>

#include "views/graph/xGraph.h"

namespace vexor::graph {
namespace {

std::int32_t Buttons(Qt::MouseButtons b) {
  return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0) | (b & Qt::MiddleButton ? 4 : 0);
}

std::int32_t ShiftOf(Qt::KeyboardModifiers m) {
  return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

}  // namespace

GraphPicture::GraphPicture(xGraph& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
  // Without tracking, Qt reports moves only while a button is held. The opaque attribute stops Qt
  // from erasing the background, so CopyGraph has to cover the whole widget.
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void GraphPicture::paintEvent(QPaintEvent*) {
  QPainter p(this);
  owner_.CopyGraph(p, 0, 0);
}

void GraphPicture::mousePressEvent(QMouseEvent* e) {
  owner_.PictureMouseDown(Buttons(e->button()), ShiftOf(e->modifiers()), owner_.PlotXOfPixel(e->position().x()),
                          owner_.PlotYOfPixel(e->position().y()));
}

void GraphPicture::mouseMoveEvent(QMouseEvent* e) {
  const bool outside = !rect().contains(e->position().toPoint());
  // A move passes all buttons held down, whereas press and release pass the one that changed.
  owner_.PictureMouseMove(Buttons(e->buttons()), owner_.PlotXOfPixel(e->position().x()),
                          owner_.PlotYOfPixel(e->position().y()), outside);
}

void GraphPicture::mouseReleaseEvent(QMouseEvent* e) {
  owner_.PictureMouseUp(Buttons(e->button()), owner_.PlotXOfPixel(e->position().x()),
                        owner_.PlotYOfPixel(e->position().y()));
}

void GraphPicture::mouseDoubleClickEvent(QMouseEvent*) { owner_.PictureDblClick(); }

// Leaving the picture counts as a move outside it, so the pointer rules
// drop the pointer of the plot.
void GraphPicture::leaveEvent(QEvent*) { owner_.PictureMouseMove(0, -1.0e6f, -1.0e6f, true); }

}  // namespace vexor::graph
