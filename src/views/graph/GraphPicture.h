// The plot picture of the graph control: shows the retained image and hands
// the mouse to the control in plot units.
#pragma once

#include <QWidget>

namespace vexor::graph {

class xGraph;

class GraphPicture : public QWidget {
  Q_OBJECT

 public:
  GraphPicture(xGraph& owner, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  xGraph& owner_;
};

}  // namespace vexor::graph
