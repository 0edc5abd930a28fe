#include "ui/MessagePresenter.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QMessageBox>
#include <vector>

#include "platform/ProgramIcons.h"

namespace vexor {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// The boxes open now; the program's one thread shows them all.
std::vector<QMessageBox*>& OpenBoxes() {
  static std::vector<QMessageBox*> open;
  return open;
}

struct OpenBox {
  explicit OpenBox(QMessageBox& box) : box_(&box) { OpenBoxes().push_back(box_); }
  ~OpenBox() { std::erase(OpenBoxes(), box_); }
  OpenBox(const OpenBox&) = delete;
  OpenBox& operator=(const OpenBox&) = delete;

 private:
  QMessageBox* box_;
};
}  // namespace

void QtMessagePresenter::CloseOpenBoxes() {
  // Newest first: an older box's loop ends only once the ones above it did.
  const std::vector<QMessageBox*> open = OpenBoxes();
  for (auto it = open.rbegin(); it != open.rend(); ++it) (*it)->done(QDialog::Rejected);
}

std::int32_t QtMessagePresenter::Show(const MsgBoxEntry& box) {
  QMessageBox mb(Owner);
  const OpenBox tracked(mb);
  // Its own: a box with no owner would carry the toolkit's generic icon.
  mb.setWindowIcon(ProgramIcon());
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
    auto* yes = mb.addButton(QStringLiteral("&Sim"), QMessageBox::YesRole);
    mb.addButton(QStringLiteral("&Não"), QMessageBox::NoRole);
    mb.exec();
    // Closed without a click: not a Yes.
    return mb.clickedButton() == static_cast<QAbstractButton*>(yes) ? kAnswerYes : kAnswerNo;
  }
  if ((box.Buttons & 0x0F) == MsgBoxStyle::OkCancel) {
    auto* ok = mb.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    auto* cancel = mb.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    mb.setEscapeButton(cancel);
    mb.exec();
    return mb.clickedButton() == static_cast<QAbstractButton*>(ok) ? kAnswerOk : kAnswerCancel;
  }
  mb.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  mb.exec();
  return kAnswerOk;
}

}  // namespace vexor
