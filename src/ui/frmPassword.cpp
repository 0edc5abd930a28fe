/*
 * Builds the two-field password dialog and decides whether it may close as accepted. The
 * constructor wires "&Ok" to OkClicked, which reads both stored passwords afresh on each click and
 * compares them with the fields.
 */
#include "ui/frmPassword.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>

#include "platform/moduleRegistry.h"
#include "ui/IconAnimation.h"

namespace vexor {

frmPassword::frmPassword(QWidget* parent)
    : QDialog(parent), primary_(new QLineEdit(this)), secondary_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Comando protegido por senha"));
  setWindowFlags(windowFlags() & ~Qt::WindowMinMaxButtonsHint);
  primary_->setEchoMode(QLineEdit::Password);
  primary_->setMaxLength(50);
  secondary_->setMaxLength(50);
  // Typing switches this field to masked echo; textEdited does not fire for setText, so text set
  // by code leaves the echo mode alone.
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

// A false result leaves the dialog open with the typed text intact; accept() ends it with
// QDialog::Accepted. The comparison is exact, including case.
bool frmPassword::OkClicked() {
  std::string first;
  std::string second;
  const bool haveFirst = RegistryGetValue(RegRoot::CurrentUser, "PasswordPrimary", "", first);
  const bool haveSecond = RegistryGetValue(RegRoot::CurrentUser, "PasswordSecondary", "", second);
  // A stored but empty password counts as unset, so blank fields cannot match it.
  if (!haveFirst || !haveSecond || first.empty() || second.empty()) return false;
  if (primary_->text().toStdString() != first || secondary_->text().toStdString() != second) return false;
  accept();
  return true;
}

}  // namespace vexor
