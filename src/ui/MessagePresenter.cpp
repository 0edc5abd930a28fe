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
struct OpenBox;
std::vector<OpenBox*>& OpenBoxes() {
  static std::vector<OpenBox*> open;
  return open;
}

struct OpenBox {
  explicit OpenBox(QMessageBox& box) : box(&box) { OpenBoxes().push_back(this); }
  ~OpenBox() { std::erase(OpenBoxes(), this); }
  OpenBox(const OpenBox&) = delete;
  OpenBox& operator=(const OpenBox&) = delete;

  QMessageBox* box;
  bool closedByProgram = false;  // nobody answered it
};
}  // namespace

void QtMessagePresenter::CloseOpenBoxes() {
  // Newest first: an older box's loop ends only once the ones above it did.
  const std::vector<OpenBox*> open = OpenBoxes();
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    (*it)->closedByProgram = true;
    (*it)->box->done(QDialog::Rejected);
  }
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
    if (tracked.closedByProgram) return kAnswerClosed;
    // Closed without a click: not a Yes.
    return mb.clickedButton() == static_cast<QAbstractButton*>(yes) ? kAnswerYes : kAnswerNo;
  }
  if ((box.Buttons & 0x0F) == MsgBoxStyle::OkCancel) {
    auto* ok = mb.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    auto* cancel = mb.addButton(QStringLiteral("Cancelar"), QMessageBox::RejectRole);
    mb.setEscapeButton(cancel);
    mb.exec();
    if (tracked.closedByProgram) return kAnswerClosed;
    return mb.clickedButton() == static_cast<QAbstractButton*>(ok) ? kAnswerOk : kAnswerCancel;
  }
  mb.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
  mb.exec();
  if (tracked.closedByProgram) return kAnswerClosed;
  return kAnswerOk;
}

}  // namespace vexor
