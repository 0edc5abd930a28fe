// The strip of view buttons at the left edge of a unit window: one button per
// view, exactly one selected; it reports the choice and shows nothing itself.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <cstdint>

#include "views/panels/PanelSelectorModel.h"

namespace vexor {

// The "32x32" picture of the panel selector: 32 x 32-pixel cells, the
// column the state (normal, hover, selected), the row the panel (1, 2, 4, 8,
// 16 from the top).
QImage PanelSelectorStrip();

class xPanelSelector : public QWidget {
  Q_OBJECT

 public:
  explicit xPanelSelector(QWidget* parent = nullptr);

  // The strip the buttons are cut from; a null picture takes it away.
  const QPixmap& ImageList() const { return strip_; }
  void SetImageList(const QPixmap& strip);
  // The set of panels as a sum of identifiers.
  void SetPanels(std::int32_t panels);
  std::int32_t SelectedPanel() const { return model_.SelectedPanel(); }

  const PanelSelectorModel& Model() const { return model_; }

 Q_SIGNALS:
  void Click(std::int32_t panel);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Report(std::optional<std::int32_t> panel);

  PanelSelectorModel model_;
  QPixmap strip_;
  int wantedHeight_ = 5 * PanelSelectorModel::kButtonPx;
};

}  // namespace vexor
