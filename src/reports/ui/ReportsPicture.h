// The report panel's picture boxes and the look they share: places in
// twips, 15 a pixel; the panel's font and colours.
#pragma once

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "views/graph/GraphMath.h"
#include "views/graph/PainterSurface.h"

class QWheelEvent;

namespace vexor {

namespace reports_panel {

inline constexpr double kTwips = 15;
inline constexpr graph::Colour kWhite = 0xFFFFFF;
inline constexpr graph::Colour kListBack = 0xF8F8F8;
inline constexpr graph::Colour kGreyText = 0x808080;
inline constexpr std::int32_t kScrollBarWidth = 255;
// The panel's own font: titles are measured in it to size the list.
inline constexpr const char* kPanelFace = "MS Sans Serif";
inline constexpr double kPanelPoints = 8.25;

inline int Px(double twips) { return graph::RoundEven(twips / kTwips); }

}  // namespace reports_panel

// One picture box of the panel: shows its retained image and hands its
// mouse (in twips), keys and focus to the panel.
class ReportsPicture : public QWidget {
 public:
  explicit ReportsPicture(QWidget* parent);

  QImage image;
  std::function<void(double x, double y)> onPress;
  std::function<void(double x, double y, bool buttons)> onMove;
  std::function<void()> onRelease;
  std::function<void()> onLeave;
  std::function<bool(int key, bool ctrl)> onKey;
  std::function<void(bool in)> onFocus;
  std::function<bool(QWheelEvent* e)> onWheel;

  // The panel goes before its children: a focus change while they are torn
  // down must not reach it.
  void Detach();
  // A white image of the widget's size.
  void Fit();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  // Capture ends as the pointer leaves, as a tracked move outside would.
  void leaveEvent(QEvent*) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
};

}  // namespace vexor
