/*
 * Builds help addresses and shows the about box. ShowAbout creates the box and waits in its own
 * event loop. A click or Escape closes the box, closing deletes it, and its destruction ends that
 * loop.
 */
#include "app/ui/AboutHelp.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "common/AppInfo.h"
#include "platform/TextMeasure.h"

namespace vexor {

std::string HelpUrl(const std::string& Topic) { return std::string(kHelpAddress) + "?Topic=" + Topic; }

frmAbout::frmAbout(QWidget* owner) : QWidget(owner, Qt::Dialog | Qt::FramelessWindowHint) {
  // At 15 twips per pixel, 6000 x 3450 twips are 400 x 230 pixels.
  setFixedSize(400, 230);
  // ShowAbout depends on this: without the deletion its loop would not end on close.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowModality(Qt::ApplicationModal);
  if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
}

void frmAbout::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  p.setPen(QColor(0xC0, 0xC0, 0xC0));
  // A one-pixel outline reaches one pixel past the rectangle's width and height, so both shrink by
  // one to keep the right and bottom edges visible.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  p.setFont(DesignFont("Verdana", 6.75));
  p.setPen(QColor(0, 0x80, 0));
  p.drawText(QRect(0, 0, 285, 60), Qt::AlignRight | Qt::AlignBottom,
             QString::fromUtf8(kVersionText.data(), static_cast<int>(kVersionText.size())));
  p.drawText(QRect(0, 210, width(), 20), Qt::AlignHCenter, QStringLiteral("© Vexor. Todos os direitos reservados."));
  p.setFont(DesignFont("Verdana", 20, true));
  p.drawText(QRect(0, 70, width(), 80), Qt::AlignCenter,
             QString::fromUtf8(kAppTitle.data(), static_cast<int>(kAppTitle.size())));
}

void frmAbout::mousePressEvent(QMouseEvent*) { close(); }
void frmAbout::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) close();
}

void ShowAbout(QWidget* owner) {
  auto* box = new frmAbout(owner);
  QEventLoop loop;
  // Waiting for destruction rather than for the close also ends the loop when the owner is
  // destroyed and takes the box with it.
  QObject::connect(box, &QObject::destroyed, &loop, &QEventLoop::quit);
  box->show();
  loop.exec();
}

}  // namespace vexor
