/*
 * Three self-contained windows that set up their look in the constructor, with designed twips
 * divided down to pixels. One shows the date and time, renewed by a timer; one lays out tabs and
 * caption labels; one is a popup that paints its own raised border. The popup is placed and shown
 * by ShowMenu, and losing the focus ends it.
 */
#include "app/ui/SpareWindows.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/moduleRegistry.h"
#include "ui/Controls.h"
#include "ui/IconAnimation.h"

namespace vexor {

frmDDE::frmDDE(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), label_(new QLabel(this)) {
  setWindowTitle(QStringLiteral("DDE source"));
  resize(4680 / kTwipsPerPixel, 3195 / kTwipsPerPixel);
  timer_.setInterval(1000);
  // The first timeout comes after a full interval, so the label stays empty for the first second.
  connect(&timer_, &QTimer::timeout, this,
          [this] { label_->setText(QString::fromStdString(FormatDatePattern(Now(), "dd/mm/yyyy hh:nn:ss"))); });
  timer_.start();
}

Form__::Form__(QWidget* parent) : QWidget(parent) {
  setWindowTitle(QStringLiteral("Form1"));
  resize(10095 / kTwipsPerPixel, 7380 / kTwipsPerPixel);
  auto* tabs = new QTabWidget(this);
  for (const char* t : {"I&dentificação  ", "Unidades  &remotas  ", "&Faturamento  ", "&Gráficos  ", "E&xportação  "}) {
    tabs->addTab(new QWidget, QString::fromUtf8(t));
  }
  tabs->setGeometry(8, 200, width() - 16, height() - 208);
  LoadScript();
}

// Adds three labels to captions_ at each call and clears none; the constructor has already called
// it once.
void Form__::LoadScript() {
  struct Place {
    const char* caption;
    int left;
    int top;
  };
  for (const Place& p :
       {Place{"Tensão fase A", 120, 120}, Place{"Tensão fase B", 2640, 120}, Place{"Tensão fase C", 5160, 120}}) {
    auto* label = new QLabel(QString::fromUtf8(p.caption), this);
    label->move(p.left / kTwipsPerPixel, p.top / kTwipsPerPixel);
    label->show();
    captions_.push_back(label);
  }
}

frmPopUpMenu::frmPopUpMenu(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
  resize(1665 / kTwipsPerPixel, 1800 / kTwipsPerPixel);
  setFocusPolicy(Qt::StrongFocus);
  // Closing also deletes the popup, so a caller must not use its pointer after the focus has left
  // it.
  setAttribute(Qt::WA_DeleteOnClose);
}

void frmPopUpMenu::ShowMenu(int left, int top) {
  move(left / kTwipsPerPixel, top / kTwipsPerPixel);
  show();
}

void frmPopUpMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  // The last drawable pixel is one less than the size: a width of 100 gives w = 99.
  const int w = width() - 1;
  const int h = height() - 1;
  p.fillRect(rect(), pal.color(QPalette::Button));
  p.setPen(pal.color(QPalette::Dark).darker());
  p.drawLine(0, h, w, h);
  p.drawLine(w, 0, w, h);
  p.setPen(pal.color(QPalette::Light));
  p.drawLine(1, 1, w - 1, 1);
  p.drawLine(1, 1, 1, h - 1);
  p.setPen(pal.color(QPalette::Dark));
  p.drawLine(1, h - 1, w - 1, h - 1);
  p.drawLine(w - 1, 1, w - 1, h - 1);
}

void frmPopUpMenu::focusOutEvent(QFocusEvent*) {
  // Sent before close(), while the popup still exists for its listeners.
  Q_EMIT LostFocus();
  close();
}

}  // namespace vexor
