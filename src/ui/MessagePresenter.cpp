#include "ui/MessagePresenter.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>

namespace vexor {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

std::int32_t QtMessagePresenter::Show(const MsgBoxEntry& box) {
  QMessageBox mb(Owner);
  mb.setWindowTitle(Q(box.Title));
  mb.setText(Q(box.Prompt));
  switch (box.Buttons & 0x70) {
    case MsgBoxStyle::Critical: mb.setIcon(QMessageBox::Critical); break;
    case MsgBoxStyle::Exclamation: mb.setIcon(QMessageBox::Warning); break;
    case 32: mb.setIcon(QMessageBox::Question); break;
    case 64: mb.setIcon(QMessageBox::Information); break;
    default: break;
  }
  if ((box.Buttons & 0x0F) == MsgBoxStyle::YesNo) {
    mb.addButton(QStringLiteral("&Sim"), QMessageBox::YesRole);
    auto* no = mb.addButton(QStringLiteral("&Não"), QMessageBox::NoRole);
    mb.exec();
    return mb.clickedButton() == static_cast<QAbstractButton*>(no) ? kAnswerNo : kAnswerYes;
  }
  if ((box.Buttons & 0x0F) == MsgBoxStyle::OkCancel) {
    mb.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    auto* cancel = mb.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    mb.setEscapeButton(cancel);
    mb.exec();
    return mb.clickedButton() == static_cast<QAbstractButton*>(cancel) ? kAnswerCancel : kAnswerOk;
  }
  mb.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  mb.exec();
  return kAnswerOk;
}

}  // namespace vexor
