// The password window of protected commands.
#pragma once

#include <QDialog>
#include <QLineEdit>

namespace vexor {

class IconAnimation;

// "Comando protegido por senha": "&Ok" closes only when both fields match
// the settings "PasswordPrimary" and "PasswordSecondary", which have no
// default; while either is unset nothing is accepted.
class frmPassword : public QDialog {
 public:
  explicit frmPassword(QWidget* parent = nullptr);
  QLineEdit* Primary() const { return primary_; }
  QLineEdit* Secondary() const { return secondary_; }
  // What "&Ok" does; true when the window closed.
  bool OkClicked();
  // The title-bar icon turning from the moment the dialog loads.
  IconAnimation* Animation() const { return animation_; }

 private:
  IconAnimation* animation_ = nullptr;
  QLineEdit* primary_;
  QLineEdit* secondary_;
};

}  // namespace vexor
