// The panel "Reconfigurando o Sistema . . ." shown while every setting is
// reloaded: borderless, white, off the taskbar, centred, with a grey frame.
#pragma once

#include <QWidget>
#include <memory>

#include "app/load/frmLoadSettings.h"

namespace vexor {

class frmLoadSettingsPanel : public QWidget {
 public:
  // 2790 x 510 twips at 15 twips a pixel.
  static constexpr int kWidth = 186;
  static constexpr int kHeight = 34;
  static constexpr const char* kText = "Reconfigurando o Sistema . . .";

  explicit frmLoadSettingsPanel(QWidget* parent = nullptr);

  // Centres the panel on its screen, shows it and paints it at once.
  void ShowNow();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The ShowPanel and ClosePanel hooks of a reload: a new panel each time it is
// shown, deleted when closed.
void BindReloadPanel(ReloadShell& shell, QWidget* parent = nullptr);

}  // namespace vexor
