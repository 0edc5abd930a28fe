/*
 * Draws a small frameless notice by hand and supplies the two hooks a reload shows and closes it
 * with. Both hooks share one guarded pointer, so at most one panel made by them exists at a time,
 * and closing when none is open does nothing.
 */
#include "app/load/ui/frmLoadSettingsPanel.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPointer>
#include <QScreen>

#include "platform/TextMeasure.h"
#include "ui/Controls.h"

namespace vexor {

frmLoadSettingsPanel::frmLoadSettingsPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("frmLoadSettings");
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFixedSize(kWidth, kHeight);
  setFont(DesignFont("MS Sans Serif", 8));
  FillWhiteBackground(*this);
}

void frmLoadSettingsPanel::ShowNow() {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(kWidth / 2, kHeight / 2));
  }
  show();
  // The reload lets only timers and paint run between records: paint now.
  repaint();
}

void frmLoadSettingsPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(QColor(0xC0, 0xC0, 0xC0));
  // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so 185 x 33 keeps
  // the right and bottom edges inside the 186 x 34 panel.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.setPen(Qt::black);
  painter.drawText(rect(), Qt::AlignCenter, QString::fromUtf8(kText));
}

void BindReloadPanel(ReloadShell& shell, QWidget* parent) {
  // A parent that goes first takes the panel with it; QPointer notices.
  auto panel = std::make_shared<QPointer<frmLoadSettingsPanel>>();
  shell.ShowPanel = [panel, parent] {
    // Deleting null is harmless, and a panel still open from an earlier call goes before the new
    // one is made.
    delete panel->data();
    *panel = new frmLoadSettingsPanel(parent);
    (*panel)->ShowNow();
  };
  shell.ClosePanel = [panel] {
    delete panel->data();
    *panel = nullptr;
  };
}

}  // namespace vexor
