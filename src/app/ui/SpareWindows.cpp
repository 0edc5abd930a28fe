#include "app/ui/SpareWindows.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>

#include "app/ui/Controls.h"
#include "common/DaySerial.h"
#include "common/LocaleFormat.h"
#include "platform/moduleRegistry.h"
#include "units/vexor/settings/ui/IconAnimation.h"

namespace vexor {

frmPassword::frmPassword(QWidget* parent)
    : QDialog(parent), primary_(new QLineEdit(this)), secondary_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Comando protegido por senha"));
  setWindowFlags(windowFlags() & ~Qt::WindowMinMaxButtonsHint);
  primary_->setEchoMode(QLineEdit::Password);
  primary_->setMaxLength(50);
  secondary_->setMaxLength(50);
  connect(secondary_, &QLineEdit::textEdited, secondary_, [this] { secondary_->setEchoMode(QLineEdit::Password); });
  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Senha primária"), primary_);
  form->addRow(QStringLiteral("Senha secundária"), secondary_);
  for (const char* text : {"Solicitar senha primária", "Solicitar senha secundária"}) {
    auto* box = new QCheckBox(QString::fromUtf8(text), this);
    box->setChecked(true);
    form->addRow(box);
  }
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton(QStringLiteral("&Ok"), this);
  auto* cancel = new QPushButton(QStringLiteral("&Cancelar"), this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  form->addRow(buttons);
  connect(ok, &QPushButton::clicked, this, [this] { OkClicked(); });
  animation_ = new IconAnimation(this, IconAnimation::Mode::Always);
}

bool frmPassword::OkClicked() {
  std::string first;
  std::string second;
  const bool haveFirst = RegistryGetValue(RegRoot::CurrentUser, "PasswordPrimary", "", first);
  const bool haveSecond = RegistryGetValue(RegRoot::CurrentUser, "PasswordSecondary", "", second);
  if (!haveFirst || !haveSecond || first.empty() || second.empty()) return false;
  if (primary_->text().toStdString() != first || secondary_->text().toStdString() != second) return false;
  accept();
  return true;
}

frmDDE::frmDDE(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint), label_(new QLabel(this)) {
  setWindowTitle(QStringLiteral("DDE source"));
  resize(4680 / kTwipsPerPixel, 3195 / kTwipsPerPixel);
  timer_.setInterval(1000);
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
  setAttribute(Qt::WA_DeleteOnClose);
}

void frmPopUpMenu::ShowMenu(int left, int top) {
  move(left / kTwipsPerPixel, top / kTwipsPerPixel);
  show();
}

void frmPopUpMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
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
  emit LostFocus();
  close();
}

}  // namespace vexor
